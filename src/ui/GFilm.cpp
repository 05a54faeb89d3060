#include "ui/GFilm.h"

#include "core/Globals.h"
#include "core/Reporting.h"
#include "services/AffichesCartes.h"
#include "services/Services.h"
#include "ui/Accessible.h"
#include "ui/Affichage.h"
#include "ui/Grille.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QVariant>

namespace {

const QString kMarque = QStringLiteral("images/checkbox_marquee_blanc_pur_48x48.png");
const QString kVide = QStringLiteral("images/checkbox_vide_blanc_pur_48x48.png");
constexpr int kLargeur = AffichesCartes::kTaille.width();

QString nomIndexe(const char *nom, int index) {
  return QLatin1String(nom) + QString::number(index);
}

QLabel *ligneTexte(const QString &nom, const QString &classe, const QString &texte) {
  auto *label = new QLabel(texte);
  label->setObjectName(nom);
  label->setProperty("class", classe);
  label->setAlignment(Qt::AlignCenter);
  label->setFixedSize(kLargeur, 15);
  return label;
}

// One icon per picture file for every card: each QIcon made from a path
// would read and decode its file again.
const QIcon &icone(const QString &relative) {
  static QHash<QString, QIcon> icones;
  const QString chemin = getImage(relative);
  auto it = icones.find(chemin);
  if (it == icones.end()) it = icones.insert(chemin, QIcon(chemin));
  return *it;
}

void iconer(QPushButton *button, const QString &relative, int taille) {
  button->setIcon(icone(relative));
  button->setIconSize(QSize(taille, taille));
  button->setProperty("image", relative);
}

}  // namespace

gFilm::gFilm(const FilmPtr &film, int index)
    : film_(film), index_(index), inPlaylist_(film && film->inPlaylist) {
  setObjectName(nomIndexe("gFilm", index));
  setSpacing(1);
  const Film vide;
  const Film &f = film_ ? *film_ : vide;

  affiche_ = new QLabel;
  affiche_->setObjectName(nomIndexe("film", index));
  affiche_->setFixedSize(AffichesCartes::kTaille);
  affiche_->setAlignment(Qt::AlignCenter);
  affiche_->setCursor(Qt::PointingHandCursor);
  dessinerAffiche(kOpacite);
  affiche_->installEventFilter(this);
  nommer(affiche_, nomDuFilm(f));

  QLabel *titre = ligneTexte(nomIndexe("titre", index), QStringLiteral("blancUppercaseBold"),
                             titreCourt(f.titre));
  titre->setToolTip(Affichage::abrege(f.titre, Affichage::kCaracteresTitre));
  QLabel *annee = ligneTexte(nomIndexe("annee", index), QStringLiteral("blancUppercase"),
                             Affichage::abrege(f.date));

  auto *boutons = new QHBoxLayout;
  boutons->setObjectName(nomIndexe("boutonLayout", index));
  boutons->setSpacing(0);
  QPushButton *poubelle = bouton(nomIndexe("boutonCorbeille", index),
                                 QStringLiteral("images/corbeille_blanc_pur.png"), 16);
  QPushButton *play = bouton(nomIndexe("boutonPlay", index),
                             QStringLiteral("images/play_blanc_pur_bis_48x48.png"), 13);
  boutonPlaylist_ = bouton(nomIndexe("boutonPlaylist", index), inPlaylist_ ? kMarque : kVide, 13);
  nommerBouton(poubelle, QStringLiteral("Retirer de la vue"));
  nommerBouton(play, QStringLiteral("Ouvrir la fiche"));
  nommerBoutonPlaylist();
  connect(poubelle, &QPushButton::clicked, this, &gFilm::corbeille);
  connect(play, &QPushButton::clicked, this, &gFilm::goDetail);
  connect(boutonPlaylist_, &QPushButton::clicked, this, &gFilm::playlist);
  boutons->addWidget(poubelle);
  boutons->addWidget(play);
  boutons->addWidget(boutonPlaylist_);

  addWidget(affiche_);
  addWidget(titre);
  addWidget(annee);
  addLayout(boutons);
}

QString gFilm::titreCourt(const QString &titre) {
  return titre.size() <= 14 ? titre : titre.left(13) + QStringLiteral("..");
}

QPushButton *gFilm::bouton(const QString &nom, const QString &image, int taille) {
  auto *b = new QPushButton;
  b->setObjectName(nom);
  b->setFixedSize(19, 19);
  // "border:0px" comes with the class from the style sheet: a style sheet per
  // widget would cost every card its own style computation.
  b->setProperty("class", QStringLiteral("styleBoutonGFilm"));
  b->setCursor(Qt::PointingHandCursor);
  iconer(b, image, taille);
  return b;
}

void gFilm::dessinerAffiche(qreal opacite) {
  // Rounded at card size, so that the corners keep their radius on screen.
  // Only the look shown is kept: the hover look is made when the mouse comes.
  const Film vide;
  affiche_->setPixmap(QPixmap::fromImage(AffichesCartes::carte(film_ ? *film_ : vide, opacite)));
}

bool gFilm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == affiche_) {
    switch (event->type()) {
      case QEvent::Enter:
        dessinerAffiche(1.0);
        break;
      case QEvent::Leave:
        dessinerAffiche(kOpacite);
        break;
      case QEvent::MouseButtonPress:
        detail();
        return true;
      default:
        break;
    }
  }
  return QVBoxLayout::eventFilter(watched, event);
}

void gFilm::setInPlaylist(bool inPlaylist) {
  inPlaylist_ = inPlaylist;
  iconer(boutonPlaylist_, inPlaylist ? kMarque : kVide, 13);
  nommerBoutonPlaylist();
}

void gFilm::nommerBouton(QPushButton *bouton, const QString &action) {
  // The tool tip says what the button does; the accessible name says on which film.
  bouton->setToolTip(action);
  bouton->setAccessibleName(action + QStringLiteral(" : ") + nomDuFilm(film_ ? *film_ : Film{}));
}

void gFilm::nommerBoutonPlaylist() {
  // In editor mode the card's list is the server's catalogue.
  const bool editeur = Globals::editeur;
  nommerBouton(boutonPlaylist_, inPlaylist_ ? (editeur ? QStringLiteral("Retirer du serveur")
                                                       : QStringLiteral("Retirer de la playlist"))
                                            : (editeur ? QStringLiteral("Ajouter au serveur")
                                                       : QStringLiteral("Ajouter à la playlist")));
}

void gFilm::detail() {
  Reporting::printInfoMessage(Composant::Main,
                              QStringLiteral("Touches <- et -> pour naviguer dans les films"));
  if (displayTabDetailFilm) displayTabDetailFilm(film_, index_, QStringLiteral("display"), true);
}

void gFilm::corbeille() { retirerFilmDeLaVue(index_); }

void gFilm::playlist() {
  if (Globals::playlistSessionEnCours) {
    Reporting::printInfoMessage(Composant::Main,
                                QStringLiteral("Attendre la fin d'un autre traitement en cours"));
    return;
  }
  if (!film_ || index_ < 0 || index_ >= Globals::dFilms.size()) return;
  const bool retirer = inPlaylist_;
  if (!retirer) {
    inPlaylist_ = true;
    film_->inPlaylist = true;
  }
  Globals::dFilms[index_] = film_;
  const QString typeMaj =
      retirer ? QStringLiteral("retirerOneFilmOnly") : QStringLiteral("ajouterOneFilmOnly");
  if (!demarrerPlaylist) {
    Reporting::printErreur(QStringLiteral("traitement de la playlist indisponible"),
                           QStringLiteral("gFilm::playlist"));
  } else if (demarrerPlaylist(typeMaj, true, index_, QString(), QString())) {
    Globals::playlistSessionEnCours = true;
    return;
  }
  // Nothing was started: the film is not in the playlist after all.
  if (!retirer) {
    inPlaylist_ = false;
    film_->inPlaylist = false;
  }
}
