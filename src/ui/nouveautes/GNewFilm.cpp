/*
 * Builds one card of the strip and keeps its poster, title and year in step with the film it
 * receives. The constructor makes an empty outlined card; setFilm stores the film and a card-size
 * pixmap, draws it, restarts the fade and drops the outline. Hovering redraws from that pixmap at
 * full opacity and leaving returns to kOpacite. Until a film is set, drawing and opening do
 * nothing.
 */
#include "ui/nouveautes/GNewFilm.h"

#include "core/Globals.h"
#include "services/Services.h"
#include "ui/Accessible.h"
#include "ui/Grille.h"
#include "ui/workers/BoucleNouveautes.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVariant>

namespace {

const QString kBordVide = QStringLiteral("border: 2px solid white;border-radius: 25px;");
const QString kBordPlein = QStringLiteral("border: 0px solid white;border-radius: 25px;");

QLabel *ligneTexte(const QString &classe) {
  auto *label = new QLabel;
  label->setProperty("class", classe);
  label->setAlignment(Qt::AlignCenter);
  label->setFixedSize(Nouveautes::kLargeurAffiche, 15);
  return label;
}

}  // namespace

gNewFilm::gNewFilm(int slot) {
  setObjectName(QStringLiteral("new") + QString::number(slot));
  affiche_ = new QLabel;
  affiche_->setFixedSize(Nouveautes::kLargeurAffiche, Nouveautes::kHauteurAffiche);
  affiche_->setAlignment(Qt::AlignCenter);
  affiche_->setScaledContents(true);
  affiche_->setStyleSheet(kBordVide);
  affiche_->setCursor(Qt::PointingHandCursor);
  // A layout receives no mouse events and QLabel has no clicked signal, so the card watches its
  // poster through eventFilter.
  affiche_->installEventFilter(this);
  effet_ = new QGraphicsOpacityEffect(affiche_);
  effet_->setOpacity(1.0);
  affiche_->setGraphicsEffect(effet_);
  // This fades the whole label from 0 to 1 and is separate from the opacity that dessiner passes
  // for the hover.
  animation_ = new QPropertyAnimation(effet_, "opacity", affiche_);
  animation_->setDuration(1000);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);

  titre_ = ligneTexte(QStringLiteral("blancUppercaseBold"));
  annee_ = ligneTexte(QStringLiteral("blancUppercase"));
  addWidget(affiche_, 0, Qt::AlignHCenter);
  addWidget(titre_, 0, Qt::AlignHCenter);
  addWidget(annee_, 0, Qt::AlignHCenter);
}

QString gNewFilm::titreCourt(const QString &titre) {
  // A title of 22 characters stays whole; one of 23 becomes 24 long, dots included.
  return titre.size() <= 22 ? titre : titre.left(22) + QStringLiteral("..");
}

void gNewFilm::setFilm(const FilmPtr &film, const QPixmap &affiche, int index) {
  // Set before dessiner is called, which returns at once without a film.
  film_ = film;
  index_ = index;
  // Kept at card size: the hover redraws from it.
  brute_ = affiche.isNull()
               ? affiche
               : affiche.scaled(Nouveautes::kLargeurAffiche, Nouveautes::kHauteurAffiche,
                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  dessiner(kOpacite);
  const QString titre = film ? film->titre : QString();
  titre_->setText(titreCourt(titre));
  titre_->setToolTip(titre);
  nommer(affiche_, film ? nomDuFilm(*film) : QString(),
         QStringLiteral("Ouvre la fiche de ce film"));
  // Relies on dates that end with the year: "12/05/2021" gives "2021".
  annee_->setText(film ? film->date.right(4) : QString());
  // start() does nothing on a running animation, so without the stop a film arriving during the
  // fade would not begin from 0.
  animation_->stop();
  animation_->start();
  affiche_->setStyleSheet(kBordPlein);
}

void gNewFilm::dessiner(qreal opacite) {
  if (!film_) return;
  affiche_->setPixmap(imageRounded(brute_, kRayon, opacite));
}

void gNewFilm::ouvrir() {
  if (!film_) return;
  // autoNewToRestart is raised only when a cycle was really running, so opening a film from a
  // still strip does not ask for a restart.
  if (Globals::autoNew) {
    Globals::autoNew = false;
    Globals::autoNewToRestart = true;
  }
  // The list may have moved since the film was shown: found by identity.
  const int i = positionDansDFilms(film_, index_);
  if (displayTabDetailFilm) displayTabDetailFilm(film_, i, QStringLiteral("display"), true);
}

bool gNewFilm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == affiche_) {
    switch (event->type()) {
      case QEvent::Enter:
        dessiner(1.0);
        break;
      case QEvent::Leave:
        dessiner(kOpacite);
        break;
      case QEvent::MouseButtonPress:
        ouvrir();
        // Only the press is consumed; hover events continue to the base class.
        return true;
      default:
        break;
    }
  }
  return QVBoxLayout::eventFilter(watched, event);
}
