/*
 * Puts up the new-release strip, moves it between blocks of three films and shows what a
 * background scraper delivers. displayNewFilms builds the cards and buttons, then lancerChargement
 * numbers a request and starts the worker; deliveries arrive by slot name in afficherNouveaute,
 * and finChargement ends the run. The request number decides which deliveries still count.
 * Globals::newButtonClicked marks a load in progress, newButtonNoBloc the block wanted and autoNew
 * the automatic cycle. installerNouveautes has to run before the first load, since it fills
 * lancerScraper and the window's hooks.
 */
#include "ui/nouveautes/Nouveautes.h"

#include "core/Globals.h"
#include "core/Reporting.h"
#include "services/Services.h"
#include "ui/Accessible.h"
#include "ui/DetailFilm.h"
#include "ui/Grille.h"
#include "ui/Layouts.h"
#include "ui/MainWindow.h"
#include "ui/Tabs.h"
#include "ui/UiGlobals.h"
#include "ui/nouveautes/GNewFilm.h"
#include "ui/workers/BoucleNouveautes.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QShortcut>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QVariant>

#include <functional>

namespace {

const QString kAuto = QStringLiteral("images/auto_blanc_20x17_pur.png");
const QString kPause = QStringLiteral("images/pause_blanc_25x25_pur.png");
const QString kRangee = QStringLiteral("rangeeBoutonsNouveautes");

void info(const QString &message) { Reporting::printInfoMessage(Composant::Main, message); }

// Searches by object name at each call instead of keeping pointers, so a strip that has been
// removed gives null and the callers can stop there.
template <class T>
T *trouver(const QString &nom) {
  return Globals::myMain ? Globals::myMain->findChild<T *>(nom) : nullptr;
}

// The text names what a click would do, not the current state: the pause picture shows while the
// cycle runs and offers to stop it.
void nommerDefilement(QLabel *label, const QString &relative) {
  if (relative == kPause)
    nommer(label, QStringLiteral("Arrêter le défilement"),
           QStringLiteral("Arrête le passage automatique d'une série de nouveautés à la suivante"));
  else
    nommer(label, QStringLiteral("Défilement automatique"),
           QStringLiteral("Lance le passage automatique d'une série de nouveautés à la suivante"));
}

void imageDefilement(const QString &relative) {
  if (auto *label = trouver<QLabel>(QStringLiteral("defilement"))) {
    label->setPixmap(QPixmap(getImage(relative)));
    // A pixmap does not remember its file, so the path is kept beside it as a property.
    label->setProperty("image", relative);
    nommerDefilement(label, relative);
  }
}

// A mouse press on a label does what a click on a button would.
class Clic : public QObject {
 public:
  Clic(QObject *parent, std::function<void()> action)
      : QObject(parent), action_(std::move(action)) {}

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      action_();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> action_;
};

// The scraping worker for the block newButtonNoBloc; the flag falls back
// when it cannot be started.
void lancerChargement() {
  Globals::newButtonClicked = true;
  // No worker runs: nothing is left to claim what an earlier one handed over.
  Nouveautes::viderLivraisons();
  // Numbered before the start, so that the worker's very first delivery can match
  // demandeCourante() in afficherNouveaute.
  Nouveautes::nouvelleDemande();
  Nouveautes::publierNombreDeFilms(Globals::dFilms.size());
  // An unset hook counts as a refusal. The flag also serves as the result of this function:
  // setAuto reads it to learn whether a load began.
  if (!lancerScraper || !lancerScraper()) Globals::newButtonClicked = false;
}

QWidget *rangeeDeBoutons() {
  auto *rangee = new QWidget;
  rangee->setObjectName(kRangee);
  // A plain QWidget takes no focus by default, and the arrow shortcuts below work only while this
  // row or one of its children has it.
  rangee->setFocusPolicy(Qt::StrongFocus);
  auto *ligne = new QHBoxLayout(rangee);
  ligne->addItem(new QSpacerItem(100, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
  for (int k = 0; k < 5; ++k) {
    auto *b = new QRadioButton;
    b->setObjectName(QStringLiteral("b") + QString::number(k));
    // Radio buttons under one parent exclude each other by default and one then stays checked.
    // Without that, setBoutonCheck can clear all five.
    b->setAutoExclusive(false);
    b->setProperty("class", QStringLiteral("styleRadioBouton"));
    b->setFixedHeight(20);
    nommer(b, QStringLiteral("Nouveautés, série ") + QString::number(k + 1),
           QStringLiteral("Montre la série ") + QString::number(k + 1) +
               QStringLiteral(" des nouveautés (flèches : série voisine)"));
    // clicked is emitted for a user's click and not by setChecked, so correcting the buttons here
    // does not call setBloc again.
    QObject::connect(b, &QRadioButton::clicked, b, [k] {
      setBloc(k);
      // The buttons show the block asked for, not the click's toggle.
      setBoutonCheck(Globals::newButtonNoBloc);
    });
    ligne->addWidget(b);
  }
  auto *defilement = new QLabel;
  defilement->setObjectName(QStringLiteral("defilement"));
  defilement->setPixmap(QPixmap(getImage(kAuto)));
  defilement->setProperty("image", kAuto);
  nommerDefilement(defilement, kAuto);
  defilement->setProperty("class", QStringLiteral("styleBoutonDefilementAuto"));
  defilement->setAlignment(Qt::AlignCenter);
  defilement->setFixedSize(28, 28);
  defilement->setCursor(Qt::PointingHandCursor);
  // The filter is a child of the label it watches and is destroyed with it.
  defilement->installEventFilter(new Clic(defilement, [] { setAuto(); }));
  ligne->addWidget(defilement);
  ligne->addItem(new QSpacerItem(100, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
  new QShortcut(
      QKeySequence(Qt::Key_Right), rangee, [] { blocNext(); }, Qt::WidgetWithChildrenShortcut);
  new QShortcut(
      QKeySequence(Qt::Key_Left), rangee, [] { blocPrevious(); }, Qt::WidgetWithChildrenShortcut);
  return rangee;
}

}  // namespace

gNewFilm *carteNouveaute(int slot) {
  return trouver<gNewFilm>(QStringLiteral("new") + QString::number(slot));
}

void newFilms() {
  if (!Globals::charteAcceptee) {
    info(QStringLiteral("Vous devez au préalable accepter les conditions générales"));
    return;
  }
  MainWindow *main = Globals::myMain;
  if (!main) return;
  if (main->scrapingEnCours) {
    info(QStringLiteral("Scraping en cours, attendre avant de relancer"));
    return;
  }
  main->hideStatusbar();
  if (QTabWidget *tab = Tabs::tabWidget()) tab->setCurrentIndex(1);
  // Tested after the tab change: a command that gets this far during a load brings tab 1 forward
  // but does not rebuild the strip.
  if (Globals::newButtonClicked) return;
  // An empty cause means the server can be reached; otherwise it is the text to show.
  const QString cause = serveurInjoignable(QStringLiteral("pas de connexion internet"));
  if (cause.isEmpty()) {
    displayNewFilms();
    main->setSpots(QStringLiteral("nouveautes"));
  } else {
    info(cause);
  }
}

void displayNewFilms() {
  if (Globals::cumulDesRecherches)
    purgeVueGfilms();
  else
    purgeVueFilmsEtDetailEtDatas();
  // Reset before the row is built, because its buttons start with the kAuto picture and the load
  // below reads block 0 as the one wanted.
  Globals::autoNew = false;
  Globals::autoNewToRestart = false;
  Globals::newButtonNoBloc = 0;

  auto *bloc = new QVBoxLayout;
  bloc->setObjectName(QStringLiteral("blocNewFilms"));
  auto *cartes = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) cartes->addLayout(new gNewFilm(i));
  bloc->addLayout(cartes);
  QWidget *rangee = rangeeDeBoutons();
  bloc->addWidget(rangee);
  auto *grille = trouver<QGridLayout>(QStringLiteral("movieGrid"));
  if (!grille) {
    // No parent has taken the block yet, so it is deleted here, and no load starts for cards that
    // do not exist.
    deleteLayoutAndChildren(bloc);
    return;
  }
  // This gives the new widgets their place under the window. Until then trouver cannot find them,
  // which is why the load is started last.
  grille->addLayout(bloc, 0, 0);
  // Shown now rather than by the event loop: a hidden widget takes no focus.
  if (rangee->parentWidget() && rangee->parentWidget()->isVisible()) rangee->show();
  rangee->setFocus();
  info(QStringLiteral("Touches <- et -> pour naviguer dans les films"));

  lancerChargement();
}

// An idle strip starts a worker for block k, while a load in progress is only redirected. If block
// 1 is loading and 3 is asked for, newButtonNoBloc becomes 3 and the request is renumbered; what
// still arrives for block 1 is ignored, and finChargement asks for 3 again if the worker ended
// without serving it.
void setBloc(int k) {
  MainWindow *main = Globals::myMain;
  if (const QString cause = serveurInjoignable(QStringLiteral("pas de connexion internet"));
      !cause.isEmpty()) {
    info(cause);
    return;
  }
  if (Globals::newButtonClicked || (main && main->scrapingEnCours)) {
    info(QStringLiteral("Doucement les Basses !"));
    // The block loading turns to the one asked for last; what it fetched
    // for the earlier one is dropped.
    if (Globals::newButtonClicked && k >= 0) {
      Globals::newButtonNoBloc = k;
      Nouveautes::nouvelleDemande();
    }
    return;
  }
  Globals::newButtonNoBloc = k;
  lancerChargement();
}

void blocNext() {
  // There is no upper limit here. The buttons cover blocks 0 to 4, so going on from 4 asks for 5
  // and setBoutonCheck leaves all five unchecked.
  Globals::newButtonNoBloc += 1;
  setBloc(Globals::newButtonNoBloc);
}

void blocPrevious() {
  // Block 0 is the lower limit: from 1 the key leads to 0, and pressing it again does nothing.
  if (Globals::newButtonNoBloc <= 0) return;
  Globals::newButtonNoBloc -= 1;
  setBloc(Globals::newButtonNoBloc);
}

void setAuto() {
  if (Globals::autoNew) {
    Globals::autoNew = false;
    imageDefilement(kAuto);
    return;
  }
  // Raised before setBloc, so that the cycle is already on when the worker starts. A load in
  // progress is left to run and only the picture changes.
  Globals::autoNew = true;
  if (!Globals::newButtonClicked) {
    // The worker goes straight into the cycle: the next block comes first.
    setBloc(Globals::newButtonNoBloc);
    // setBloc returns nothing, so the flag tells the outcome: an unreachable server, another
    // scrape or a failed start all leave it false, and the kAuto picture stays.
    if (!Globals::newButtonClicked) {
      Globals::autoNew = false;  // refused: nothing runs
      return;
    }
  }
  imageDefilement(kPause);
}

void setBoutonCheck(int k) {
  for (int j = 0; j < 5; ++j)
    if (auto *b = trouver<QRadioButton>(QStringLiteral("b") + QString::number(j)))
      b->setChecked(j == k);
}

void afficherNouveaute(const QString &message) {
  static const QStringList kSlots{QStringLiteral("new0"), QStringLiteral("new1"),
                                  QStringLiteral("new2")};
  // The message carries only the slot name; the film and its poster are fetched from the delivery.
  // Any other text gives -1 and is ignored.
  const int slot = kSlots.indexOf(message);
  if (slot < 0) return;
  const std::optional<Nouveautes::Livraison> livraison = Nouveautes::prendreLivraison(slot);
  if (!livraison) return;
  gNewFilm *carte = carteNouveaute(slot);
  // Fetched for a block no longer asked for, or the strip is gone.
  if (!carte || livraison->demande != Nouveautes::demandeCourante()) return;
  QString &enSus = Globals::displayDetailFilmEnSus;
  // A delivery without a film leaves the card alone but still reaches the clearing at the end, so
  // a pending request does not outlive its block.
  if (const FilmPtr &film = livraison->film) {
    film->inPlaylist = false;
    Globals::dFilms.append(film);
    // Moves with the append so that it names the new film's position: with six films and an index
    // of 5, the film lands at 6.
    ++Globals::dFilmsIndex;
    Nouveautes::publierNombreDeFilms(Globals::dFilms.size());
    carte->setFilm(film, QPixmap::fromImage(livraison->affiche), Globals::dFilmsIndex);
    setBoutonCheck(Globals::newButtonNoBloc);
    // "premier du bloc" is answered by the first delivery accepted, whatever its slot, then
    // cleared. "dernier du bloc" passes slots 0 and 1 unchanged and opens the film of slot 2.
    const bool ouvrir = enSus == QLatin1String("premier du bloc") ||
                        (enSus == QLatin1String("dernier du bloc") && slot == 2);
    if (ouvrir && displayTabDetailFilm)
      displayTabDetailFilm(film, Globals::dFilmsIndex, QStringLiteral("display"), true);
  }
  // The request for the last film waits for the block's last slot.
  if (enSus != QLatin1String("dernier du bloc") || slot == 2) enSus.clear();
}

void finChargement() {
  if (!carteNouveaute(0)) return;  // the strip is gone
  // Opening a film from a card drops autoNew without touching the picture, which catches up here.
  if (!Globals::autoNew) imageDefilement(kAuto);
  if (Nouveautes::demandeServie() != Nouveautes::demandeCourante()) {
    // Reached when another block was asked for after the last one served. newButtonClicked must be
    // down again by now, or setBloc would only renumber the request.
    setBloc(Globals::newButtonNoBloc);
    setBoutonCheck(Globals::newButtonNoBloc);
  }
}

void installerNouveautes() {
  MainWindow::afficherNouveaute = &afficherNouveaute;
  MainWindow::finNouveautes = &finChargement;
  Tabs::relancerAutoNew = &setAuto;
  detailBlocNext = &blocNext;
  detailBlocPrevious = &blocPrevious;
  lancerScraper = [] {
    // Looked up at each call, so the hook can be installed before the window exists; having no
    // window counts as a refusal.
    MainWindow *main = Globals::myMain;
    return main && main->threadingScraper(QString(), QString());
  };
}
