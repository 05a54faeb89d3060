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
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVariant>

namespace {

const QString kMarque = QStringLiteral("images/checkbox_marquee_blanc_pur_48x48.png");
const QString kVide = QStringLiteral("images/checkbox_vide_blanc_pur_48x48.png");
const QString kDescriptionCarte = QStringLiteral(
    "Flèches : changer de film ; Entrée : ouvrir la fiche ; Espace : cocher ou décocher sa "
    "case ; Suppr : retirer de la vue");
constexpr int kLargeur = AffichesCartes::kTaille.width();
constexpr qreal kCadre = 4;  // width of the focus frame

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

// The keys a card answers, without modifiers (the keypad's Enter aside).
bool toucheDeCarte(const QKeyEvent *k) {
  if ((k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  switch (k->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Delete:
      return true;
    default:
      return false;
  }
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
  // The style sheet frames the focused poster through this class.
  affiche_->setProperty("class", QStringLiteral("afficheCarte"));
  affiche_->setFocusPolicy(Qt::StrongFocus);
  nommer(affiche_, nomDuFilm(f), kDescriptionCarte);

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
  nommerBouton(poubelle, QStringLiteral("Retirer de la vue"),
               QStringLiteral("Retire le film de la grille, sans le retirer d'aucune liste"));
  nommerBouton(play, QStringLiteral("Ouvrir la fiche"),
               QStringLiteral("Ouvre l'onglet de détail du film, avec ses liens"));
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
  // The card's keys do what its buttons do: one focus stop per card.
  b->setFocusPolicy(Qt::NoFocus);
  iconer(b, image, taille);
  return b;
}

void gFilm::dessinerAffiche(qreal opacite) {
  // Rounded at card size, so that the corners keep their radius on screen.
  // Only the look shown is kept: the hover look is made when the mouse comes.
  const Film vide;
  QImage image = AffichesCartes::carte(film_ ? *film_ : vide, opacite);
  if (affiche_->hasFocus()) {
    // The keyboard's card is framed inside the poster, which fills its label;
    // the colour is the style sheet's selection colour for the poster.
    QPainter peintre(&image);
    peintre.setRenderHint(QPainter::Antialiasing);
    peintre.setPen(QPen(affiche_->palette().color(QPalette::Highlight), kCadre));
    peintre.drawRoundedRect(
        QRectF(image.rect()).adjusted(kCadre / 2, kCadre / 2, -kCadre / 2, -kCadre / 2),
        AffichesCartes::kRayon, AffichesCartes::kRayon);
  }
  affiche_->setPixmap(QPixmap::fromImage(image));
}

bool gFilm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == affiche_) {
    switch (event->type()) {
      case QEvent::Enter:
      case QEvent::FocusIn:
        dessinerAffiche(1.0);
        if (event->type() == QEvent::FocusIn) montrerCarte(index_);
        break;
      case QEvent::Leave:
        if (!affiche_->hasFocus()) dessinerAffiche(kOpacite);
        break;
      case QEvent::FocusOut:
        if (!affiche_->underMouse()) dessinerAffiche(kOpacite);
        break;
      case QEvent::MouseButtonPress:
        detail();
        return true;
      case QEvent::ShortcutOverride:
        // Return runs the search anywhere in the window, but not on a card.
        if (toucheDeCarte(static_cast<QKeyEvent *>(event))) {
          event->accept();
          return true;
        }
        break;
      case QEvent::KeyPress:
        if (toucheDeCarte(static_cast<QKeyEvent *>(event)))
          return touche(static_cast<QKeyEvent *>(event)->key());
        break;
      default:
        break;
    }
  }
  return QVBoxLayout::eventFilter(watched, event);
}

bool gFilm::touche(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      detail();
      break;
    case Qt::Key_Space:
      playlist();
      break;
    case Qt::Key_Delete: {
      const int i = index_;
      corbeille();
      // The focus stays in the grid, on the card that took this one's place.
      focaliserCarte(qMin(i, Globals::dFilms.size() - 1));
      break;
    }
    default:
      deplacerFocusCarte(index_, key);
      break;
  }
  return true;
}

void gFilm::setInPlaylist(bool inPlaylist) {
  inPlaylist_ = inPlaylist;
  iconer(boutonPlaylist_, inPlaylist ? kMarque : kVide, 13);
  nommerBoutonPlaylist();
}

void gFilm::nommerBouton(QPushButton *bouton, const QString &action, const QString &description) {
  // The tool tip says what the button does; the accessible name says on which film.
  bouton->setToolTip(action);
  bouton->setAccessibleName(action + QStringLiteral(" : ") + nomDuFilm(film_ ? *film_ : Film{}));
  bouton->setAccessibleDescription(description);
}

void gFilm::nommerBoutonPlaylist() {
  // In editor mode the card's list is the server's catalogue.
  const bool editeur = Globals::editeur;
  nommerBouton(boutonPlaylist_,
               inPlaylist_ ? (editeur ? QStringLiteral("Retirer du serveur")
                                      : QStringLiteral("Retirer de la playlist"))
                           : (editeur ? QStringLiteral("Ajouter au serveur")
                                      : QStringLiteral("Ajouter à la playlist")),
               inPlaylist_ ? QStringLiteral("Le film est marqué ; un clic le retire")
                           : QStringLiteral("Le film n'est pas marqué ; un clic l'ajoute"));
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
