/*
 * Builds the main window on top of the compiled frame, then runs its searches, paging and playlist
 * work on worker threads. A request passes through requeteThread, which checks it and starts a
 * scrape or a database query. lancer wires the worker so that its progress text reaches a report
 * function and the end of its thread a finished handler, both on the main thread. Films found
 * travel through Globals, not in the messages, and flags such as bddEnCours refuse a second query
 * meanwhile. Paging reruns rechercheAffichee; the toolbar arrows replay entries of
 * Globals::navigationCache. Many widgets are looked up by object name, so names must match
 * exactly.
 */
#include "ui/MainWindow.h"

#include "core/Criteres.h"
#include "core/Globals.h"
#include "core/ProgressMessages.h"
#include "core/Reporting.h"
#include "core/Resources.h"
#include "local/DbSqlite.h"
#include "remote/DbMysql.h"
#include "scraping/Recherche.h"
#include "scraping/ScrapingState.h"
#include "services/Services.h"
#include "ui/Accessible.h"
#include "ui/BarreEtat.h"
#include "ui/DetailFilm.h"
#include "ui/EtatFenetre.h"
#include "ui/Grille.h"
#include "ui/RappelMessages.h"
#include "ui/Startup.h"
#include "ui/Suggestions.h"
#include "ui/Tabs.h"
#include "ui/UiGlobals.h"
#include "ui/fondsecran/GFondsEcran.h"
#include "ui/maintenance/Cache.h"
#include "ui/maintenance/MiseAJour.h"
#include "ui/messagerie/GMessagerie.h"
#include "ui/messagerie/Messagerie.h"
#include "ui/nouveautes/Nouveautes.h"
#include "ui/programmes/FicheMenu.h"
#include "ui/programmes/GTables.h"
#include "ui/workers/Bdd.h"
#include "ui/workers/Playlist.h"
#include "ui/workers/Scrap.h"
#include "ui/workers/ScrapLinks.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMovie>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QSlider>
#include <QSpacerItem>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>

namespace {

// The mark under a toolbar control: kSpotVide when it is off, kSpotBlanc when it is on. setSpots
// swaps them.
const QString kSpotVide = QStringLiteral("images/disque_vide_4x4.png");
const QString kSpotBlanc = QStringLiteral("images/disque_blanc_4x4.png");
const QString kOccupe =
    QStringLiteral("Recherche  en cours, attendre avant de relancer ou interrompre");
const QString kTropCourt =
    QStringLiteral("Il faut plus de Trois caractères pour traiter cette demande");
const QString kBefore = QStringLiteral("images/before.png");
const QString kBeforeGris = QStringLiteral("images/before-gris.png");
const QString kNext = QStringLiteral("images/next.png");
const QString kNextGris = QStringLiteral("images/next-gris.png");

// The running editor scrape is a TMDB import (one window at a time).
bool importTmdbEnCours = false;

void info(const QString &message) { Reporting::printInfoMessage(Composant::Main, message); }

QPixmap picture(const QString &relative) { return QPixmap(getImage(relative)); }

// Shows a picture on a label and remembers which one (the property "image").
void montrer(QLabel *label, const QString &relative) {
  label->setPixmap(picture(relative));
  label->setProperty("image", relative);
}
QIcon icon(const QString &relative) { return QIcon(getImage(relative)); }

// Gives a button its icon and remembers which one (the property "image").
void iconer(QPushButton *button, const QString &relative) {
  button->setIcon(icon(relative));
  button->setProperty("image", relative);
}

// Made without a parent: the layout it is added to gives it one, and with it an owner.
QFrame *separateur() {
  auto *line = new QFrame;
  line->setFrameShape(QFrame::VLine);
  line->setStyleSheet(QStringLiteral("color: white;"));
  line->setLineWidth(2);
  line->setMaximumHeight(25);
  line->setProperty("class", QStringLiteral("styleBoutonsMargin"));
  return line;
}

}  // namespace

// The order matters: setupUi creates the objects that the later findChild calls look for,
// stylesMac restyles buttons that construireToolbar must have made, and the saved state is
// restored before show. The status-bar widgets are only created here, as children of the window;
// setStatusBarWidgets moves them into the bar.
MainWindow::MainWindow() {
  setObjectName(QStringLiteral("myMain"));
  // 1. The frame, compiled from mainwindow.ui at build time.
  Ui::MainWindow cadre;
  // The Ui structure is a local that only holds pointers. The widgets themselves belong to the
  // window and outlive it, which is why they are found by name afterwards.
  cadre.setupUi(this);
  // Every column keeps a card's width, however few cards there are.
  if (auto *grid = findChild<QGridLayout *>(QStringLiteral("movieGrid"))) {
    for (int c = 0; c < Globals::nbFilmsParLigne; ++c) {
      grid->setColumnStretch(c, 1);
      grid->setColumnMinimumWidth(c, 127);
    }
  }

  // 2-3. The toolbar row.
  construireToolbar();

  // 4. Looks of the "MAC" platform.
  if (Globals::plateForme == QLatin1String("MAC")) stylesMac();

  // 5. Title and icon.
  setWindowTitle(QStringLiteral("- Tarvel Vadi -"));
  setWindowIcon(icon(QStringLiteral("images/peloche_en_carre.ico")));

  // 6. The status bar.
  auto *bar = new QStatusBar;
  bar->setObjectName(QStringLiteral("infoMessage"));
  setStatusBar(bar);

  // 7. Film page scroll bar and console cursor.
  if (auto *scroll = findChild<QScrollArea *>(QStringLiteral("scrollAreaF"))) {
    QScrollBar *bar = scroll->verticalScrollBar();
    bar->setObjectName(QStringLiteral("scrollBarGFilm"));
    // Reaching the bottom of the page loads the next block of a local listing, see scrolled.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { scrolled(bar, value); });
    // New cards are laid out later (and only once the film page shows): the
    // bar keeps to the bottom while its range grows, until the user scrolls.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
      if (garderEnBas_) bar->setValue(maximum);
    });
    // actionTriggered comes from the user's own moves of the bar and not from setValue, so the
    // automatic jump to the bottom above does not switch itself off.
    connect(bar, &QScrollBar::actionTriggered, this, [this](int) { garderEnBas_ = false; });
  }
  // The cursor is set on the viewport, since that is the widget under the mouse in a scroll area.
  if (QPlainTextEdit *c = consoleWidget()) c->viewport()->setCursor(Qt::ArrowCursor);

  // 8. Menus.
  construireMenus();

  // 9. Status-bar widgets, all hidden but the spacer; placed by setStatusBarWidgets.
  auto *spacer = new QLabel(QStringLiteral(" "), this);
  spacer->setObjectName(QStringLiteral("statusSpacer"));
  auto *nombre = new QLabel(this);
  nombre->setObjectName(QStringLiteral("nombreDeFilmsTrouves"));
  // Makes one flat arrow button of the page navigation. It is a child of the window at once, so
  // findChild reaches it before it has a place in the status bar.
  auto navigation = [this](const char *name, const QString &image) {
    auto *b = new QPushButton(this);
    b->setObjectName(QLatin1String(name));
    b->setIcon(icon(image));
    b->setIconSize(QSize(20, 20));
    b->setStyleSheet(QStringLiteral("border:0px"));
    b->setProperty("class", QStringLiteral("styleBoutonNavigation"));
    b->setCursor(Qt::PointingHandCursor);
    return b;
  };
  QPushButton *backward =
      navigation("backward", QStringLiteral("images/flechegauche_blanc_pur.png"));
  nommer(backward, QStringLiteral("Page précédente"),
         QStringLiteral("Montre la page de résultats d'avant"));
  connect(backward, &QPushButton::clicked, this, &MainWindow::beforeDisplay);
  auto *page = new QLabel(this);
  page->setObjectName(QStringLiteral("noPageNbPages"));
  page->setStyleSheet(QStringLiteral("color: white;"));
  QPushButton *forward = navigation("forward", QStringLiteral("images/flechedroite_blanc_pur.png"));
  nommer(forward, QStringLiteral("Page suivante"),
         QStringLiteral("Montre la page de résultats d'après"));
  connect(forward, &QPushButton::clicked, this, &MainWindow::nextDisplay);
  auto *slider = new QSlider(Qt::Horizontal, this);
  slider->setObjectName(QStringLiteral("slider"));
  // Connected to the release and not to valueChanged: demarrerPage and reportBddProgress call
  // setValue themselves, and each such call would otherwise start another query.
  connect(slider, &QSlider::sliderReleased, this, &MainWindow::sliderDisplay);
  auto *loader = new QLabel(this);
  loader->setObjectName(QStringLiteral("loader"));
  // setMovie does not take ownership, so the loader label is given as the parent and the movie
  // ends with it.
  auto *movie = new QMovie(getImage(QStringLiteral("images/loader.gif")), QByteArray(), loader);
  movie->setScaledSize(QSize(20, 20));
  loader->setMovie(movie);
  loader->setFixedSize(20, 20);
  movie->start();
  auto *progress = new QProgressBar(this);
  progress->setObjectName(QStringLiteral("progressBar"));
  progress->setFixedHeight(13);
  auto *stop = new QPushButton(this);
  stop->setObjectName(QStringLiteral("stop"));
  stop->setIcon(icon(QStringLiteral("images/arret.png")));
  stop->setIconSize(QSize(20, 20));
  stop->setStyleSheet(QStringLiteral("border:0px"));
  nommer(stop, QStringLiteral("Arrêter le traitement en cours"),
         QStringLiteral("Interrompt la recherche sur le Web en cours"));
  connect(stop, &QPushButton::clicked, this, &MainWindow::stopScraping);
  auto *playlistInfo = new QLabel(this);
  playlistInfo->setObjectName(QStringLiteral("infoPlaylistProgress"));
  versionAffichee = new QLabel(this);
  versionAffichee->setObjectName(QStringLiteral("versionAffichee"));
  // Hidden one by one here; the report functions show them when there is something to tell. The
  // spacer and the version label are left out of the list.
  for (QWidget *w : std::initializer_list<QWidget *>{nombre, findChild<QWidget *>("backward"), page,
                                                     findChild<QWidget *>("forward"), slider,
                                                     loader, progress, stop, playlistInfo})
    w->hide();

  // Single shot: requeteThread restarts it at each request, so requests that follow one another
  // within 100 ms lead to one unread check, after the last of them.
  timer = new QTimer(this);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, [] { informerMessagesNonLus(); });

  // Return anywhere in the window runs the search.
  for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
    auto *shortcut = new QShortcut(QKeySequence(key), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &MainWindow::requeteThread);
  }

  // 10. Tabs.
  if (QTabWidget *tabs = tabMainWindow()) {
    tabs->setStyleSheet(QStringLiteral("QTabWidget::tab-bar { alignment: center;}"));
    // The first tab is chosen before the signal is connected, so that onTabIndexChanged does not
    // run on a window still being built.
    tabs->setCurrentIndex(1);
    connect(tabs, &QTabWidget::currentChanged, this,
            [](int index) { Tabs::onTabIndexChanged(index); });
  }

  // The detail tab: the cards' opening hook and the backdrop painting.
  installerDetailFilm();
  Programmes::installerProgrammes();
  installerVuesProgrammes();
  installerVueMessagerie();
  Messagerie::installerMessagerie();
  installerNouveautes();
  // The mailbox opens its mail connection on the generic worker when it is free.
  Messagerie::lancerFonction = [this](const Workers::ActionFonction &action) {
    if (threadingFonctionEnCours || !threadingFonction(action)) return false;
    threadingFonctionEnCours = true;
    return true;
  };

  // The card's playlist toggle starts the worker through this window.
  demarrerPlaylist = [this](const QString &typeMaj, bool upload, int i, const QString &titre,
                            const QString &date) {
    return threadingPlaylist(typeMaj, upload, i, titre, date);
  };

  // The size, place and splitters of the last run, before the window shows.
  EtatFenetre::restaurer(this);

  // 11.
  show();
}

QTabWidget *MainWindow::tabMainWindow() const {
  return findChild<QTabWidget *>(QStringLiteral("tabMainWindow"));
}

QPlainTextEdit *MainWindow::consoleWidget() const {
  return findChild<QPlainTextEdit *>(QStringLiteral("console"));
}

// Stacks a control over its spot label in a box of its own. The box has no parent until the
// toolbar row takes it. `spot` may be null when the caller never lights the spot, and a width of 0
// leaves the label its natural width.
QWidget *MainWindow::boiteAvecSpot(QWidget *control, QLabel **spot, int width) {
  auto *box = new QWidget;
  auto *v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  v->setAlignment(Qt::AlignVCenter);
  auto *label = new QLabel;
  montrer(label, kSpotVide);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(QStringLiteral("border:0px solid white"));
  if (width > 0) label->setFixedWidth(width);
  v->addWidget(control, 0, Qt::AlignHCenter);
  v->addWidget(label, 0, Qt::AlignHCenter);
  if (spot) *spot = label;
  return box;
}

QPushButton *MainWindow::boutonMenu(const QString &text, const QString &image, int width) {
  auto *b = new QPushButton(text);
  b->setIcon(icon(image));
  b->setFixedWidth(width);
  b->setProperty("class", QStringLiteral("styleBoutonsMenu"));
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// Fills the row from left to right, in one of two shapes. The editor gets the Serveur and Web
// radio buttons; the other mode gets the Nouveautés, Playlist and bin buttons and their spots.
// Members built for one shape must not be used in the other, hence the mode tests in setSpots and
// requeteThread. The frame must contain horizontalLayout: the row is used without a null test.
void MainWindow::construireToolbar() {
  auto *row = findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout"));
  const bool editeur = Globals::editeur;

  auto *logo = new QLabel;
  logo->setObjectName(QStringLiteral("logo"));
  logo->setFixedSize(55, 62);
  logo->setScaledContents(true);
  logo->setPixmap(picture(QStringLiteral("images/tarvel-cine-nuage-blanc-creux_pur.png")));

  boutonCashBefore = new QPushButton;
  boutonCashBefore->setObjectName(QStringLiteral("boutonCashBefore"));
  boutonCashBefore->setFixedWidth(25);
  iconer(boutonCashBefore, QStringLiteral("images/before-gris.png"));
  nommer(boutonCashBefore, QStringLiteral("Recherche précédente"),
         QStringLiteral("Reprend la recherche faite avant celle-ci"));
  boutonCashNext = new QPushButton;
  boutonCashNext->setObjectName(QStringLiteral("boutonCashNext"));
  boutonCashNext->setFixedWidth(25);
  iconer(boutonCashNext, QStringLiteral("images/next-gris.png"));
  nommer(boutonCashNext, QStringLiteral("Recherche suivante"),
         QStringLiteral("Reprend la recherche faite après celle-ci"));
  connect(boutonCashBefore, &QPushButton::clicked, this, &MainWindow::navCashBefore);
  connect(boutonCashNext, &QPushButton::clicked, this, &MainWindow::navCashNext);
  QWidget *boxBefore = boiteAvecSpot(boutonCashBefore, nullptr, 25);
  QWidget *boxNext = boiteAvecSpot(boutonCashNext, nullptr, 25);

  critere = new QComboBox;
  critere->setObjectName(QStringLiteral("critere"));
  auto *liste = new QListView(critere);
  liste->setObjectName(QStringLiteral("listeCritere"));
  critere->setView(liste);
  // Filled before the signal is connected: the first item added becomes the current one, and
  // onCritereChanged would then run while `saisie` does not exist yet.
  critere->addItems(criteresDeRecherche(editeur));
  connect(critere, &QComboBox::currentTextChanged, this, &MainWindow::onCritereChanged);
  QWidget *boxCritere = boiteAvecSpot(critere, &spotCritere, 0);

  tofsDuFilm = new QWidget;
  tofsDuFilm->setObjectName(QStringLiteral("tofsDuFilm"));
  tofsDuFilm->hide();
  // The viewer is built inside tofsDuFilm, which stays hidden and so takes no room in the row
  // until it is opened.
  fondEcran = new gFondsEcran(tofsDuFilm);

  saisie = new QLineEdit;
  saisie->setObjectName(QStringLiteral("saisie"));
  saisie->setFixedWidth(editeur ? 300 : 120);
  saisie->setProperty("class", QStringLiteral("styleBoutonsMargin"));
  saisie->setAccessibleName(QStringLiteral("Texte à chercher"));
  saisie->setAccessibleDescription(
      QStringLiteral("Titre, nom ou date selon le critère choisi ; Entrée lance la recherche"));

  auto *go = new QPushButton;
  go->setObjectName(QStringLiteral("boutonGo"));
  go->setProperty("class", QStringLiteral("styleBoutonGo"));
  go->setIcon(icon(QStringLiteral("images/chercher_blanc_pur.png")));
  go->setIconSize(QSize(20, 20));
  go->setStyleSheet(QStringLiteral("border:0px"));
  go->setCursor(Qt::PointingHandCursor);
  nommer(go, QStringLiteral("Rechercher"),
         QStringLiteral("Cherche le texte saisi selon le critère choisi (touche Entrée)"));
  connect(go, &QPushButton::clicked, this, &MainWindow::requeteThread);

  row->addWidget(logo);
  if (editeur) {
    radioServeur = new QRadioButton(QStringLiteral("Serveur"));
    radioServeur->setObjectName(QStringLiteral("radioServeur"));
    radioWeb = new QRadioButton(QStringLiteral("Web"));
    radioWeb->setObjectName(QStringLiteral("radioWeb"));
    for (QRadioButton *r : {radioServeur, radioWeb})
      r->setProperty("class", QStringLiteral("styleBoutonsMargin "));
    // Web is the starting choice, so the two history arrows, which go with the server searches,
    // are hidden just below. Choosing Serveur shows them through displayBoutonNav.
    radioWeb->setChecked(true);
    connect(radioServeur, &QRadioButton::clicked, this, &MainWindow::displayBoutonNav);
    connect(radioWeb, &QRadioButton::clicked, this, &MainWindow::hideBoutonNav);
    boutonCashBefore->hide();
    boutonCashNext->hide();
    row->addWidget(radioServeur);
    row->addWidget(radioWeb);
  } else {
    QPushButton *nouveautes =
        boutonMenu(QStringLiteral("Nouveautés"), QStringLiteral("images/new.png"), 120);
    nouveautes->setObjectName(QStringLiteral("boutonNouveautes"));
    QPushButton *playlist =
        boutonMenu(QStringLiteral("Playlist"), QStringLiteral("images/coeur.png"), 90);
    playlist->setObjectName(QStringLiteral("boutonPlaylistMenu"));
    playlist->setIconSize(QSize(15, 15));
    QPushButton *corbeille = boutonMenu(QString(), QStringLiteral("images/corbeille_menu.png"), 35);
    corbeille->setObjectName(QStringLiteral("boutonCorbeilleMenu"));
    nommer(corbeille, QStringLiteral("Vider la vue Films"),
           QStringLiteral("Retire tous les films de la grille et ferme leur fiche"));
    // The bin empties the grid, the list and the detail view, and puts out the spots, see
    // corbeilleMenu.
    connect(corbeille, &QPushButton::clicked, this, &MainWindow::corbeilleMenu);
    connect(playlist, &QPushButton::clicked, this, &MainWindow::playlistDateDajout);
    connect(nouveautes, &QPushButton::clicked, this, [] { newFilms(); });
    row->addWidget(boiteAvecSpot(nouveautes, &spotNouveautes, 120));
    row->addWidget(boiteAvecSpot(playlist, &spotPlaylist, 90));
    row->addWidget(separateur());
    row->addWidget(boiteAvecSpot(corbeille, nullptr, 35));
    row->addWidget(separateur());
  }
  row->addWidget(boxBefore);
  row->addWidget(boxNext);
  // The search controls keep to the right; the commands to the left.
  row->addStretch(1);
  row->addWidget(boxCritere);
  // Opened, the viewer takes the row from the stretch (hidden, it counts for nothing).
  row->addWidget(tofsDuFilm, 1000);
  row->addWidget(saisie);
  row->addWidget(go);
  row->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Fixed));
}

// Needs the toolbar to exist: it uses `critere` and `saisie` directly and finds the menu buttons
// among the window's children.
void MainWindow::stylesMac() {
  critere->setStyleSheet(QStringLiteral("QComboBox::down-arrow  {image: url(") +
                         getImage(QStringLiteral("images/arrow.png")) +
                         QStringLiteral("); width : 20px;}"));
  const QString style = QStringLiteral(
      "QPushButton.styleBoutonsMenu{border-radius: 4px;background-color:whitesmoke;"
      "border-style: outset;border-width: 2px;border-color: black;padding: 2px;}"
      "QPushButton.styleBoutonsMenu:pressed {background-color: grey;}");
  // A style sheet set on a button applies to that button, so it is set on each one whose "class"
  // property is styleBoutonsMenu, the value given by boutonMenu.
  for (QPushButton *b : findChildren<QPushButton *>())
    if (b->property("class").toString() == QLatin1String("styleBoutonsMenu"))
      b->setStyleSheet(style);
  saisie->setAttribute(Qt::WA_MacShowFocusRect, false);
  critere->setAttribute(Qt::WA_MacShowFocusRect, false);
}

// The menus depend on the mode: Affichage and the poster upload exist for the editor only, and the
// second menu speaks of the server or of the playlist. The fiche commands need
// Globals::cineMenuAuteur.
void MainWindow::construireMenus() {
  const bool editeur = Globals::editeur;
  QMenuBar *bar = menuBar();
  // Adds an entry and, when a name is given, sets it as object name, so that code elsewhere can
  // find the action again, as cumulRequete does with "cumulDesRequetes".
  auto add = [](QMenu *menu, const QString &text, const char *name = nullptr) {
    QAction *a = menu->addAction(text);
    if (name) a->setObjectName(QLatin1String(name));
    return a;
  };

  if (editeur) {
    QMenu *affichage = bar->addMenu(QStringLiteral("Affichage"));
    QAction *purger = add(affichage, QStringLiteral("Purger la vue Films"), "purgerVueFilms");
    purger->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    connect(purger, &QAction::triggered, this, [] { purgeVueFilmsEtDetailEtDatas(); });
    QAction *cumul = add(affichage, QStringLiteral("Cumul des recherches"), "cumulDesRequetes");
    connect(cumul, &QAction::triggered, this, &MainWindow::cumulRequete);
  }

  QMenu *cible = bar->addMenu(editeur ? QStringLiteral("Serveur") : QStringLiteral("Playlist"));
  // The same slot serves both bulk commands; its argument tells whether the posters go up as well.
  connect(add(cible,
              editeur ? QStringLiteral("Vue Films -> Ajouter au Serveur")
                      : QStringLiteral("Vue Films -> Ajouter à la Playlist"),
              "toutMettreEnPlaylist"),
          &QAction::triggered, this, [this] { toutMettreEnPlaylist(false); });
  if (editeur)
    connect(add(cible, QStringLiteral("Vue Films -> Ajouter au Serveur Et Affiches"),
                "toutMettreEnPlaylistEtAffiches"),
            &QAction::triggered, this, [this] { toutMettreEnPlaylist(true); });
  connect(add(cible,
              editeur ? QStringLiteral("Vue Films -> Retirer du Serveur")
                      : QStringLiteral("Vue Films -> Retirer de la Playlist"),
              "nePurgeQueLaPlaylistAffichee"),
          &QAction::triggered, this, &MainWindow::nePurgeQueLaPlaylistAffichee);

  QMenu *admin = bar->addMenu(QStringLiteral("Administration"));
  connect(add(admin, QStringLiteral("Messagerie"), "afficherMessages"), &QAction::triggered, this,
          [] { Messagerie::afficherMessages(); });
  add(admin, QStringLiteral("Droits d'Auteur"), "droitsAuteur");
  connect(add(admin, QStringLiteral("Mise à jour"), "miseAJourVersion"), &QAction::triggered, this,
          [] { Maintenance::miseAJourVersion(); });
  // An editor without a wbs connection gets a switch for the cache, shown checked from the start.
  // Everyone else gets a command that empties it.
  if (editeur && !DB_MYSQL::wbsConnexion()) {
    QAction *cache = add(admin, QStringLiteral("Cache Actif"), "cacheActif");
    cache->setIcon(icon(QStringLiteral("images/checked.png")));
    connect(cache, &QAction::triggered, this, [] { Maintenance::cacheOnOff(); });
  } else {
    connect(add(admin, QStringLiteral("Vider le Cache"), "viderCache"), &QAction::triggered, this,
            [] { Maintenance::viderCache(); });
  }
  admin->addSeparator();
  QAction *quitter = add(admin, QStringLiteral("Quitter"), "quitter");
  quitter->setShortcuts(QKeySequence::Quit);
  // A platform without a binding for Quit still gets the usual key.
  if (quitter->shortcuts().isEmpty()) quitter->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
  quitter->setShortcutContext(Qt::WindowShortcut);
  connect(quitter, &QAction::triggered, this, [] { Startup::quitte(); });

  QMenu *vaza = bar->addMenu(QStringLiteral("Le Vaza Vuro"));
  connect(add(vaza, QStringLiteral("Au Programme"), "lireProgramme"), &QAction::triggered, this,
          [] { Programmes::lireProgramme(); });
  if (Globals::cineMenuAuteur) {
    connect(add(vaza, QStringLiteral("Mes Fiches"), "lireMesFiches"), &QAction::triggered, this,
            [] { Programmes::lireMesFiches(); });
    connect(add(vaza, QStringLiteral("Nouvelle Fiche"), "ajouterUneFiche"), &QAction::triggered,
            this, [] { Programmes::ajouterUneFiche(); });
    connect(add(vaza, QStringLiteral("Enregistrer et Soumettre"), "enregistrerFicheEtSoumettre"),
            &QAction::triggered, this, [] { Programmes::enregistrerFicheEtSoumettre(); });
  }
  if (editeur)
    connect(add(vaza, QStringLiteral("Ajouter Un Film"), "ajouterUnFilmManuellement"),
            &QAction::triggered, this, &MainWindow::ajouterUnFilmManuellement);
}

// Moves the widgets made by the constructor into the status bar, in the order of the list, which
// is their order from left to right. A name that finds no widget is skipped.
void MainWindow::setStatusBarWidgets() {
  saisie->setFocus();
  QStatusBar *bar = statusBar();
  for (const char *name :
       {"statusSpacer", "nombreDeFilmsTrouves", "backward", "noPageNbPages", "forward", "slider",
        "loader", "progressBar", "stop", "infoPlaylistProgress"}) {
    if (QWidget *w = findChild<QWidget *>(QLatin1String(name))) {
      // Read before addWidget and put back after it, so that the move does not change what shows.
      // The state is taken relative to the window, which gives the same answer when the window is
      // not on screen. The spacer is shown in every case.
      const bool visible = w->isVisibleTo(this) || qstrcmp(name, "statusSpacer") == 0;
      bar->addWidget(w);
      w->setVisible(visible);
      BarreEtat::attendreFinDesMessages(bar, w);
    }
  }
  bar->addPermanentWidget(versionAffichee);
}

// Lights at most one of the three spots and records the choice in Globals::typeSession. A kind
// other than the three known ones counts as empty: setSpots(QString()) puts all three out and
// clears typeSession. The editor's toolbar has no Nouveautés or Playlist spot, so nothing happens
// there and typeSession stays as it was.
void MainWindow::setSpots(const QString &kind) {
  if (Globals::editeur) return;
  const QString known = kind == QLatin1String("nouveautes") || kind == QLatin1String("playlist") ||
                                kind == QLatin1String("critere")
                            ? kind
                            : QString();
  montrer(spotNouveautes, known == QLatin1String("nouveautes") ? kSpotBlanc : kSpotVide);
  montrer(spotPlaylist, known == QLatin1String("playlist") ? kSpotBlanc : kSpotVide);
  montrer(spotCritere, known == QLatin1String("critere") ? kSpotBlanc : kSpotVide);
  Globals::typeSession = known;
}

// Takes away the count and the paging controls of the former result before a new search. The
// loader, the progress bar and the Stop button are left to the report and finished functions.
void MainWindow::hideStatusbar() {
  for (const char *name :
       {"forward", "noPageNbPages", "backward", "slider", "nombreDeFilmsTrouves"})
    if (QWidget *w = findChild<QWidget *>(QLatin1String(name))) w->hide();
}

// Shows the history arrows in the state that fits the place in the cache; nothing happens when the
// cache is off. With three searches and index 0, Before is grey and Next is active; at index 2 it
// is the reverse. With an empty cache and index -1 both are grey.
void MainWindow::displayBoutonNav() {
  if (!Globals::cacheActif) return;
  const int index = Globals::navCacheIndex;
  iconer(boutonCashBefore, index <= 0 ? QStringLiteral("images/before-gris.png")
                                      : QStringLiteral("images/before.png"));
  const bool last = index == Globals::navigationCache.size() - 1;
  iconer(boutonCashNext,
         last ? QStringLiteral("images/next-gris.png") : QStringLiteral("images/next.png"));
  boutonCashBefore->show();
  boutonCashNext->show();
}

void MainWindow::griserBoutonNav() {
  iconer(boutonCashBefore, QStringLiteral("images/before-gris.png"));
  iconer(boutonCashNext, QStringLiteral("images/next-gris.png"));
}

void MainWindow::hideBoutonNav() {
  griserBoutonNav();
  boutonCashBefore->hide();
  boutonCashNext->hide();
}

void MainWindow::corbeilleMenu() {
  setSpots(QString());
  purgeVueFilmsEtDetailEtDatas();
}

// ---- search dispatch --------------------------------------------------------

void MainWindow::requeteThread() {
  // The way of every search: checks first, then a scrape when the editor has chosen Web, else a
  // database query that is also put in the history. It is reached from the Go button, from Return
  // or Enter, and from onCritereChanged. Each refusal leaves early, before a worker starts or the
  // history changes.
  setSpots(QStringLiteral("critere"));
  if (!Globals::charteAcceptee) {
    info(QStringLiteral("Vous devez au préalable accepter les conditions générales"));
    return;
  }
  if (const QString cause =
          serveurInjoignable(QStringLiteral("Il n'y a pas de connexion Internet"));
      !cause.isEmpty()) {
    info(cause);
    return;
  }
  // From here on every request, refused or not, is followed by the unread check.
  timer->start(100);

  const QString s = saisie->text();
  const QString c = critere->currentText();
  setDonneesUtilisateur();
  Startup::setVersionEtRacineUrlAfficheEtImage();
  // Only these four criteria need at least four characters: "Ali" is refused, "Alien" passes.
  // Spaces count, since the text is not trimmed. Other criteria, such as a date, take a short or
  // empty text.
  const bool texteRequis =
      c == Critere::Genre || c == Critere::Titre || c == Critere::Acteur || c == Critere::Directeur;
  const bool tropCourt = texteRequis && s.size() < 4;

  // The radio buttons exist for the editor only, hence the test of the pointer before its use.
  if (Globals::editeur && radioWeb && radioWeb->isChecked()) {
    if (tropCourt) {
      info(kTropCourt);
      return;
    }
    if (c == Critere::Doublons) return;
    // The new-release cycle is refused too: scrapingFinished serves both and tells them apart by
    // newButtonClicked, so the two must not overlap.
    if (scrapingEnCours || Globals::newButtonClicked) {
      info(QStringLiteral("Scraping en cours, attendre avant de relancer"));
      return;
    }
    hideStatusbar();
    if (!DB_MYSQL::wbsConnexion())
      if (QTabWidget *tabs = tabMainWindow()) tabs->setCurrentIndex(0);
    // Kept for scrapingFinished, which adds it to the history once the scrape has found films. A
    // database search is added before it runs instead, and reportBddProgress takes it out again
    // when it finds nothing.
    Globals::navigationItem = NavigationItem{c, s};
    // Set on every scrape, to false as well, so that a value left by an earlier import cannot pass
    // for this one.
    importTmdbEnCours = c == Critere::TmdbImport;
    if (threadingScraper(c, s)) scrapingEnCours = true;
    return;
  }

  // A running query is named first: a shorter text would not be run either.
  if (bddEnCours) {
    info(kOccupe);
    return;
  }
  if (tropCourt) {
    info(kTropCourt);
    return;
  }
  const NavigationItem item{c, s};
  Globals::navigationItem = item;
  // Removed, then appended, so that a search appears once and the latest is last. With A, B, C in
  // the cache, searching A again gives B, C, A and index 2.
  Globals::navigationCache.removeAll(item);
  Globals::navigationCache.append(item);
  Globals::navCacheIndex = Globals::navigationCache.size() - 1;
  hideStatusbar();
  // Raised before the start so that the next request is refused at once; bddFinished lowers it, or
  // this function when the worker could not be started.
  bddEnCours = true;
  if (!threadingBdd(c, s, false, QString())) bddEnCours = false;
}

// Adapts the text field to the criterion. DateDajout needs no text: the field is emptied and
// disabled and the search starts by itself.
void MainWindow::onCritereChanged(const QString &texte) {
  if (texte == Critere::DateDajout) {
    saisie->clear();
    saisie->setEnabled(false);
    saisie->setStyleSheet(QStringLiteral("QLineEdit { background-color: whitesmoke }"));
    // rejouerCache changes the criterion too, which calls this slot at once. The flag it raises
    // beforehand keeps that change from starting a second search, which would also reorder the
    // history.
    if (!Globals::NavigationCacheEncours) requeteThread();
  } else if (texte == Critere::DateDeSortie) {
    saisie->clear();
    saisie->setEnabled(true);
    saisie->setFocus();
  } else {
    saisie->setEnabled(true);
    saisie->setFocus();
    saisie->setStyleSheet(QStringLiteral("QLineEdit { background-color: white }"));
  }
}

// ---- paging -----------------------------------------------------------------

void MainWindow::demarrerPage(int index) {
  // Shows page `index` of the search on display. The callers have checked that no query runs and
  // that the index exists. The former index is kept so that a worker that fails to start leaves
  // the current page number as it was.
  const int avant = Globals::indexOffsetRows;
  bddEnCours = true;
  Globals::indexOffsetRows = index;
  if (auto *slider = findChild<QSlider *>(QStringLiteral("slider"))) slider->setValue(index);
  QWidget *loader = findChild<QWidget *>(QStringLiteral("loader"));
  if (loader) loader->show();
  // The `true` marks a change of page: threadingBdd then leaves rechercheAffichee alone. The text
  // comes from there and not from the input field, which the user may have edited since.
  if (!threadingBdd(rechercheAffichee.critere, rechercheAffichee.saisie, true, QString())) {
    bddEnCours = false;
    Globals::indexOffsetRows = avant;
    if (loader) loader->hide();
  }
}

void MainWindow::nextDisplay() {
  if (bddEnCours) {
    info(kOccupe);
    return;
  }
  // The last page has index size - 1. With no page at all the bound is -1 and nothing starts.
  if (Globals::indexOffsetRows < Globals::offsetRows.size() - 1)
    demarrerPage(Globals::indexOffsetRows + 1);
}

void MainWindow::beforeDisplay() {
  if (bddEnCours) {
    info(kOccupe);
    return;
  }
  // The upper test matters when the page list is shorter than the index: stepping back from beyond
  // its end could still land outside it.
  if (Globals::indexOffsetRows > 0 && Globals::indexOffsetRows < Globals::offsetRows.size())
    demarrerPage(Globals::indexOffsetRows - 1);
}

void MainWindow::sliderDisplay() {
  if (bddEnCours) {
    info(kOccupe);
    return;
  }
  auto *slider = findChild<QSlider *>(QStringLiteral("slider"));
  // Releasing the slider on the page already shown runs its query again; only a value outside the
  // page list is ignored.
  if (!slider || slider->value() < 0 || slider->value() >= Globals::offsetRows.size()) return;
  demarrerPage(slider->value());
}

// Endless scrolling of a local listing: at the bottom of the bar the next page is read and
// appended, on the main thread. Nothing happens while Globals::baseMySql is set, as threadingBdd
// does, since those results are paged by the arrows and the slider. With three pages, the bottom
// is followed by a load at index 0 and at index 1, and by nothing at index 2.
void MainWindow::scrolled(QScrollBar *bar, int value) {
  if (!bar || value < bar->maximum() || Globals::baseMySql) return;
  if (Globals::indexOffsetRows < 0 || Globals::indexOffsetRows >= Globals::offsetRows.size() - 1)
    return;
  info(QStringLiteral("......"));
  ++Globals::indexOffsetRows;
  const PageEntry page = Globals::offsetRows.at(Globals::indexOffsetRows);
  const FilmList films =
      Movie_Search::searchFilmsFromDb(Globals::critereToScroll, false, Globals::saisieToScroll,
                                      false, page.offset, page.nbRows, QString())
          .films;
  // The listing grows by the page.
  const bool cumul = Globals::cumulDesRecherches;
  // displayFilms replaces the grid unless searches are cumulative. The user's own choice is put
  // back right after, as it belongs to the Cumul menu entry.
  Globals::cumulDesRecherches = true;
  displayFilms(films, false);
  Globals::cumulDesRecherches = cumul;
}

// ---- navigation cache -------------------------------------------------------

void MainWindow::rejouerCache(int index) {
  // Runs a search of the history again without adding or moving an entry. The callers guarantee an
  // index inside the cache and no running query. Each has already lit the opposite arrow, so only
  // the end that is reached has to be greyed here.
  const NavigationItem item = Globals::navigationCache.at(index);
  // Must be raised before setCurrentText below, which runs onCritereChanged at once. It comes down
  // when reportBddProgress has shown the result, or below when the worker does not start.
  Globals::NavigationCacheEncours = true;
  Globals::navCacheIndex = index;
  if (index == 0) iconer(boutonCashBefore, kBeforeGris);
  if (index == Globals::navigationCache.size() - 1) iconer(boutonCashNext, kNextGris);
  critere->setCurrentText(item.critere);
  // After the criterion, because onCritereChanged may clear the field.
  saisie->setText(item.saisie);
  hideStatusbar();
  bddEnCours = true;
  if (!threadingBdd(item.critere, item.saisie, false, QString())) {
    bddEnCours = false;
    Globals::NavigationCacheEncours = false;
  }
  setSpots(QStringLiteral("critere"));
}

void MainWindow::navCashBefore() {
  // An index equal to the size is accepted, since the step back lands on the last entry. Anything
  // outside these bounds only greys the arrow.
  if (Globals::navCacheIndex < 1 || Globals::navCacheIndex > Globals::navigationCache.size()) {
    iconer(boutonCashBefore, kBeforeGris);
    return;
  }
  if (bddEnCours) {
    info(QStringLiteral("patienter un peu .."));
    return;
  }
  iconer(boutonCashNext, kNext);
  rejouerCache(Globals::navCacheIndex - 1);
}

void MainWindow::navCashNext() {
  // An empty cache gives -1 on the right, so an index of 0 or -1 stops here as well.
  if (Globals::navCacheIndex >= Globals::navigationCache.size() - 1) {
    iconer(boutonCashNext, kNextGris);
    return;
  }
  if (bddEnCours) {
    info(QStringLiteral("patienter un peu .."));
    return;
  }
  iconer(boutonCashBefore, kBefore);
  rejouerCache(Globals::navCacheIndex + 1);
}

// The icon is the only sign of the state in the menu: a check mark when on, an empty icon when
// off. The action exists in the editor's menu only, hence the lookup.
void MainWindow::cumulRequete() {
  Globals::cumulDesRecherches = !Globals::cumulDesRecherches;
  if (auto *action = findChild<QAction *>(QStringLiteral("cumulDesRequetes")))
    action->setIcon(Globals::cumulDesRecherches ? icon(QStringLiteral("images/checked.png"))
                                                : QIcon());
}

void MainWindow::stopScraping() {
  // Only raises a signal, which the scrapers poll; the scrape ends a little later.
  // scrapingFinished lowers the signal again.
  Movie_Search::setStopScraping(true);
  info(QStringLiteral("Arrêt Scraping demandé"));
}

// ---- workers ----------------------------------------------------------------

bool MainWindow::lancer(Workers::Worker *worker, Execution &kept,
                        void (MainWindow::*report)(const QString &), void (MainWindow::*fin)(),
                        const QString &lieu) {
  // The common start of all workers. `run` begins when the thread does, the worker's `finished`
  // stops the thread, and the thread's own `finished` calls `fin`. Reports and `fin` are queued
  // from the worker's thread to this window in the order sent, so the reports are handled before
  // `fin` lowers the busy flag. The worker belongs to this function from the call on: it is
  // deleted after it finishes, or in the catch when the start fails.
  QThread *thread = nullptr;
  try {
    thread = new QThread;
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &Workers::Worker::run);
    // Direct: the thread may stop even while the main thread is busy waiting for it.
    connect(worker, &Workers::Worker::finished, thread, &QThread::quit, Qt::DirectConnection);
    connect(worker, &Workers::Worker::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, fin, Qt::QueuedConnection);
    connect(worker, &Workers::Worker::progress, this, report, Qt::QueuedConnection);
    // Recorded before the start, so that attendreLesTravaux and the destructor can find the
    // running thread.
    kept.thread = thread;
    kept.worker = worker;
    thread->start();
    return true;
  } catch (const std::exception &e) {
    delete worker;
    delete thread;
    Reporting::printErreur(QString::fromLocal8Bit(e.what()), lieu);
    return false;
  }
}

// Keeps a copy of the action, because fonctionFinished needs to know what was asked. The caller
// must have made sure that the previous action has ended, as this overwrites it.
bool MainWindow::threadingFonction(const Workers::ActionFonction &action) {
  actionFonction = action;
  return lancer(new Workers::fonction(action), executionFonction,
                &MainWindow::reportFonctionProgress, &MainWindow::fonctionFinished,
                QStringLiteral("threadingFonction"));
}

bool MainWindow::threadingScraper(const QString &critere, const QString &saisie) {
  return lancer(new Workers::scrap(critere, saisie), executionScraper,
                &MainWindow::reportScrapProgress, &MainWindow::scrapingFinished,
                QStringLiteral("threadingScraper"));
}

bool MainWindow::threadingBdd(const QString &critere, const QString &saisie, bool navBddEnCours,
                              const QString &modeDisplay) {
  // Remembers the search for demarrerPage and the report function. A page change passes true and
  // keeps the former one, so paging stays on the same search.
  if (!navBddEnCours) rechercheAffichee = NavigationItem{critere, saisie};
  // Set here rather than on the worker: scrolling reads it on the main thread.
  Globals::baseMySql = true;
  return lancer(new Workers::bdd(critere, saisie, navBddEnCours, modeDisplay), executionBdd,
                &MainWindow::reportBddProgress, &MainWindow::bddFinished,
                QStringLiteral("threadingBdd"));
}

bool MainWindow::threadingPlaylist(const QString &typeMaj, bool filesToUpload, int idFilm,
                                   const QString &oldTitre, const QString &oldDate) {
  // Raised before the thread starts: the worker walks dFilms by index, and removing a film from
  // the view is refused while this is set. A failed start lowers it again, otherwise
  // playlistFinished does.
  Globals::playlistSessionEnCours = true;
  if (lancer(new Workers::playlist(typeMaj, filesToUpload, idFilm, oldTitre, oldDate),
             executionPlaylist, &MainWindow::reportPlaylistProgress, &MainWindow::playlistFinished,
             QStringLiteral("threadingPlaylist")))
    return true;
  Globals::playlistSessionEnCours = false;
  return false;
}

bool MainWindow::threadingLinks(const QString &titre, const QString &date, const FilmPtr &film,
                                int index) {
  // Holds the film itself, so that linksFinished adds the links to the right one even when the
  // view shows something else by then. A null film gives an empty number here and an error message
  // in linksFinished.
  filmLinks = film;
  indexLinks = index;
  const QString numeroTmdb = film ? film->numeroTmdb : QString();
  return lancer(new Workers::scrapLinks(titre, date, numeroTmdb), executionLinks,
                &MainWindow::reportLinksProgress, &MainWindow::linksFinished,
                QStringLiteral("threadingLinks"));
}

void MainWindow::attendreLesTravaux() {
  // The scrapers and the new-release cycle poll these: they end sooner.
  const bool arret = Movie_Search::stopScrapingSignal();
  // Raised for the time of the wait only. The value found is put back at the end, so a stop that
  // the user had already asked for stays in force.
  Movie_Search::setStopScraping(true);
  Globals::autoNew = false;
  // Waits without a time limit and blocks the main thread. That works because lancer connects the
  // worker's end to quit directly; a queued quit would wait for the very thread that is blocked
  // here.
  for (Execution *e :
       {&executionFonction, &executionScraper, &executionBdd, &executionPlaylist, &executionLinks})
    if (QThread *thread = e->thread) thread->wait();
  Movie_Search::setStopScraping(arret);
}

void MainWindow::closeEvent(QCloseEvent *event) {
  // A worker still running writes into the globals, the stores and this
  // window: the window goes, and the stores close, only once it has ended.
  attendreLesTravaux();
  EtatFenetre::enregistrer(this);
  QMainWindow::closeEvent(event);
}

// The two hooks go first, as they capture this window and must not be called from now on. The wait
// is repeated here because a window can be destroyed without having received a close event.
MainWindow::~MainWindow() {
  demarrerPlaylist = nullptr;
  Messagerie::lancerFonction = nullptr;
  // Its reports to this window are dropped with it.
  for (Execution *e :
       {&executionFonction, &executionScraper, &executionBdd, &executionPlaylist, &executionLinks})
    if (QThread *thread = e->thread) disconnect(thread, nullptr, this, nullptr);
  attendreLesTravaux();
  // The mail connection of this window's mailbox ends with it.
  Messagerie::fermerMessagerie();
  // Only when the globals still name this window: one created since keeps its own entries.
  if (Globals::myMain == this) {
    Globals::myMain = nullptr;
    Globals::console = nullptr;
    Globals::infoMessage = nullptr;
  }
}

// ---- report functions -------------------------------------------------------

namespace {

void montrerWidget(MainWindow *w, const char *name, bool visible) {
  if (QWidget *widget = w->findChild<QWidget *>(QLatin1String(name))) widget->setVisible(visible);
}

// Also false for a null entry, so callers may use the film at `i` without a further test.
bool indexValide(int i) { return i >= 0 && i < Globals::dFilms.size() && Globals::dFilms.at(i); }

// The film index that a playlist message names in its second field; -1 when
// that field is no number.
int indexDuMessage(const QString &message) {
  bool ok = false;
  const int i = ProgressMessages::champ(message, 1).toInt(&ok);
  return ok ? i : -1;
}

}  // namespace

// Empty, because lancer needs a report function for each worker and this one has no progress to
// show.
void MainWindow::reportFonctionProgress(const QString &message) { Q_UNUSED(message) }

// Sorts a message by the words it contains. The tests are independent, so one message can pass
// several of them.
void MainWindow::reportBddProgress(const QString &message) {
  using namespace ProgressMessages;
  Suggestions::suivreRecherche(this, rechercheAffichee, message);
  if (message.contains(QLatin1String("start"))) montrerWidget(this, "loader", true);
  if (message.contains(QLatin1String("Affichage"))) {
    montrerWidget(this, "loader", false);
    // A stay at the bottom asked for by an earlier page must not carry over to this one.
    garderEnBas_ = false;
    const FilmList page = Globals::filmsDerequeteThreadingBdd;
    // The first page of a result takes the focus and closes the detail view; a later page is laid
    // out behind a detail view that may stay open.
    if (Globals::indexOffsetRows == 0) {
      displayFilms(page, true);
      purgeVueGdetailFilm();
    } else {
      displayFilms(page, false);
    }
    if (!page.isEmpty()) {
      auto *scroll = findChild<QScrollArea *>(QStringLiteral("scrollAreaF"));
      const QString detail = Globals::displayDetailFilmEnSus;
      int index = -1;
      // Looked up rather than computed, because in cumulative mode the block does not start at 0:
      // after 20 films already listed, the first of a new block is at 20.
      if (detail == QLatin1String("premier du bloc")) index = Globals::dFilms.indexOf(page.first());
      if (detail == QLatin1String("dernier du bloc")) index = Globals::dFilms.indexOf(page.last());
      if (index >= 0 && index < Globals::dFilms.size()) {
        if (displayTabDetailFilm)
          displayTabDetailFilm(Globals::dFilms.at(index), index, QStringLiteral("display"), true);
        if (scroll) {
          QScrollBar *bar = scroll->verticalScrollBar();
          // The bar's maximum is still that of the cards laid out so far. The flag makes the bar
          // follow as its range grows, until the user scrolls.
          garderEnBas_ = detail == QLatin1String("dernier du bloc");
          bar->setValue(garderEnBas_ ? bar->maximum() : bar->minimum());
        }
      }
    }
    // Cleared even when the page is empty, so that the request serves once and does not open a
    // film of a later search.
    Globals::displayDetailFilmEnSus.clear();
    // A search without result leaves the history. With A, B, C and index 2, an empty C is removed
    // and the index becomes 1. When the only entry goes, the index becomes -1.
    if (page.isEmpty() && Globals::navigationItem) {
      const int at = Globals::navigationCache.indexOf(*Globals::navigationItem);
      if (at >= 0) {
        Globals::navigationCache.removeAt(at);
        // Keep the index on the item it showed, or on the last one left.
        if (at < Globals::navCacheIndex ||
            Globals::navCacheIndex >= Globals::navigationCache.size())
          --Globals::navCacheIndex;
      }
    }
    if (Globals::navCacheIndex > 0) iconer(boutonCashBefore, kBefore);
    if (Globals::navCacheIndex == Globals::navigationCache.size() - 1)
      iconer(boutonCashNext, kNextGris);
    Globals::NavigationCacheEncours = false;
  }
  if (message.contains(QLatin1String("Slider"))) {
    if (auto *slider = findChild<QSlider *>(QStringLiteral("slider"))) {
      // Pages are numbered from 0 on the slider: 12 pages give a range of 0 to 11.
      slider->setRange(0, nombre(message, 0) - 1);
      slider->setValue(0);
      slider->setTickPosition(QSlider::TicksBelow);
      slider->setTickInterval(10);
      slider->show();
    }
  }
  if (message.contains(QLatin1String("Navigation"))) {
    montrerWidget(this, "forward", true);
    montrerWidget(this, "noPageNbPages", true);
    montrerWidget(this, "backward", true);
    if (auto *label = findChild<QLabel *>(QStringLiteral("noPageNbPages")))
      label->setText(QLatin1Char('[') + QString::number(nombre(message, 0)) + QLatin1Char('-') +
                     QString::number(nombre(message, 1)) + QLatin1Char(']'));
  }
  if (message.contains(QStringLiteral("Film(s) Trouvé(s)"))) {
    if (auto *label = findChild<QLabel *>(QStringLiteral("nombreDeFilmsTrouves"))) {
      label->setText(message);
      label->show();
    }
  }
}

// Drives the progress bar and the console from the scraper's messages. The position is kept in
// Globals::progressBarIndex, set by the counting messages and raised by one at each "Titre :".
// After 12 films are announced, the third title puts the bar at 3 of 12.
void MainWindow::reportScrapProgress(const QString &message) {
  using namespace ProgressMessages;
  auto *bar = findChild<QProgressBar *>(QStringLiteral("progressBar"));
  auto montrerBarre = [&] {
    montrerWidget(this, "stop", true);
    if (bar) bar->show();
  };
  if (message.contains(QStringLiteral("Nombre de films trouvés"))) {
    Reporting::printConsole(message);
    const int n = nombre(message, 0);
    if (n == 0) info(QStringLiteral("Pas de résultats"));
    montrerBarre();
    Globals::progressBarIndex = 0;
    if (bar) {
      // With no film the range is 0 to 0, which Qt draws as a busy bar; scrapingFinished then
      // hides it.
      bar->setRange(0, n);
      bar->setValue(0);
    }
  }
  if (message.contains(QLatin1String("Full scraping"))) {
    Reporting::printConsole(message);
    // The full scrape is never stopped by hand: no Stop button for it.
    if (bar) bar->show();
    Globals::progressBarIndex = nombre(message, 0);
    if (bar) {
      bar->setRange(0, nombre(message, 1));
      bar->setValue(Globals::progressBarIndex);
    }
  }
  if (message.contains(QLatin1String("Titre :"))) {
    Reporting::printConsole(message);
    ++Globals::progressBarIndex;
    if (bar) bar->setValue(Globals::progressBarIndex);
  }
  // The word alone is too common to rely on: the message is passed on only during a new-release
  // cycle, and only when its hook is installed.
  if (message.contains(QLatin1String("new")) && Globals::newButtonClicked && afficherNouveaute)
    afficherNouveaute(message);
  if (message.contains(QLatin1String("bug:")))
    info(QString(message).remove(QStringLiteral("bug:")));
  if (message.contains(QLatin1String("limitation:"))) {
    if (auto *label = findChild<QLabel *>(QStringLiteral("defilement"))) {
      label->setPixmap(picture(QStringLiteral("images/auto_blanc_20x17_pur.png")));
      label->setProperty("image", QStringLiteral("images/auto_blanc_20x17_pur.png"));
    }
    info(QString(message).remove(QStringLiteral("limitation:")));
  }
  if (message.contains(QLatin1String("scraping"))) Reporting::printConsole(message);
}

void MainWindow::reportPlaylistProgress(const QString &message) {
  using namespace ProgressMessages;
  auto *infoPlaylist = findChild<QLabel *>(QStringLiteral("infoPlaylistProgress"));
  if (infoPlaylist) infoPlaylist->setText(message);
  if (message.contains(QLatin1String("start"))) {
    if (infoPlaylist) infoPlaylist->show();
    montrerWidget(this, "loader", true);
  }
  if (message.contains(QLatin1String("modificationOk"))) {
    const int i = indexDuMessage(message);
    // The detail view is closed and opened again to show the new values, but only when it shows
    // this very film; another film on display is left alone.
    if (indexValide(i) && Globals::dFilmsIndexDisplayed == i) {
      purgeVueGdetailFilm();
      if (displayTabDetailFilm)
        displayTabDetailFilm(Globals::dFilms.at(i), i, QStringLiteral("display"), true);
    }
  }
  if (message.contains(QLatin1String("modificationNok"))) {
    const QStringList f = champs(message);
    const int i = indexDuMessage(message);
    // Four fields are needed: the message's kind, the index, the former title and the former date.
    // A film refused at index 5 gets fields 2 and 3 back, and so do the edit fields when the
    // detail view shows index 5.
    if (indexValide(i) && f.size() >= 4) {
      Globals::dFilms.at(i)->titre = f.at(2);
      Globals::dFilms.at(i)->date = f.at(3);
      if (Globals::dFilmsIndexDisplayed == i) {
        if (QWidget *titre = findChild<QWidget *>(QStringLiteral("titreDetailEdit")))
          titre->setProperty("text", f.at(2));
        if (QWidget *date = findChild<QWidget *>(QStringLiteral("anneeDetailEdit")))
          date->setProperty("text", f.at(3));
      }
    }
    info(QStringLiteral("Modification impossible : un autre film a même nom et date"));
  }
  auto marquer = [this](int i) {
    if (!indexValide(i)) return;
    setMarquePlaylist(i, Globals::dFilms.at(i)->inPlaylist);
  };
  // The bulk messages name no film, so every card is marked again. They do not contain
  // "finAjouter" or "finRetirer", so the single-film branch below does not run for them.
  if (message == QLatin1String("finToutAjouter") || message == QLatin1String("finToutRetirer"))
    for (int i = 0; i < Globals::dFilms.size(); ++i) marquer(i);
  if (message.contains(QLatin1String("finAjouter")) ||
      message.contains(QLatin1String("finRetirer"))) {
    const int i = indexDuMessage(message);
    marquer(i);
    // The tab's mark follows its own film only: a card toggled meanwhile
    // may name another one.
    gFilmDetail *detail = detailFilmAffiche();
    if (indexValide(i) && detail && detail->film() == Globals::dFilms.at(i))
      detail->suivreMarquePlaylist();
  }
  if (message.contains(QLatin1String("bug:"))) Reporting::printConsole(message);
}

void MainWindow::reportLinksProgress(const QString &message) {
  Q_UNUSED(message)
  montrerWidget(this, "loader", true);
}

// ---- finished handlers ------------------------------------------------------

void MainWindow::fonctionFinished() {
  // A reference, not a copy: threadingFonction overwrites actionFonction, so the busy flag is
  // lowered as the last step, once nothing reads it any more.
  const Workers::ActionFonction &a = actionFonction;
  // The backdrop is painted only when the index on display is still the one for which it was read.
  // The user may have opened another film in the meantime.
  if (a.action == QLatin1String("lireFondEcran") &&
      a.dFilmsIndexDisplayed == Globals::dFilmsIndexDisplayed && a.film &&
      !a.film->picFondEcran.isNull() && fondEcranFill) {
    try {
      fondEcranFill(a.film->picFondEcran);
    } catch (...) {
      // The detail tab may have gone meanwhile: nothing to paint.
    }
  }
  Messagerie::fonctionTerminee(a);
  threadingFonctionEnCours = false;
}

void MainWindow::scrapingFinished() {
  scrapingEnCours = false;
  // The scraper serves both a search and the new-release cycle. This copy is needed because the
  // flag is lowered below, before the last test uses it.
  const bool nouveautes = Globals::newButtonClicked;
  if (!nouveautes) {
    const FilmList films = Globals::filmsDerequeteThreadingScraped;
    // An imported TMDB film is shown at once; a replay of its address would
    // search the server, so it stays out of the cache.
    const bool tmdb = std::exchange(importTmdbEnCours, false);
    displayFilms(films, tmdb);
    // Added only when films were found and the search is not there yet. An entry already present
    // keeps its place, and the index does not move.
    if (!tmdb && !films.isEmpty() && Globals::navigationItem &&
        !Globals::navigationCache.contains(*Globals::navigationItem)) {
      Globals::navigationCache.append(*Globals::navigationItem);
      Globals::navCacheIndex = Globals::navigationCache.size() - 1;
      if (Globals::navigationCache.size() > 1) iconer(boutonCashBefore, kBefore);
    }
  } else {
    Globals::autoNew = false;
    Globals::newButtonClicked = false;
  }
  // After displayFilms, so that the next scrape starts from an empty list.
  Globals::filmsDerequeteThreadingScraped.clear();
  montrerWidget(this, "progressBar", false);
  montrerWidget(this, "stop", false);
  // Lowered here, or a stop asked for during this scrape would end the next one as well.
  Movie_Search::setStopScraping(false);
  // Last, so that the hook finds the flags down and the bar and the Stop button hidden.
  if (nouveautes && finNouveautes) finNouveautes();
}

// Runs after the last queued report, so a new query is refused until the page has been shown.
void MainWindow::bddFinished() { bddEnCours = false; }

void MainWindow::playlistFinished() {
  montrerWidget(this, "loader", false);
  montrerWidget(this, "infoPlaylistProgress", false);
  Globals::playlistSessionEnCours = false;
}

void MainWindow::linksFinished() {
  try {
    const FilmPtr film = filmLinks;
    if (!film) throw std::runtime_error("aucun film pour les liens obtenus");
    // The addresses the film already has. Links without one are left out of the comparison.
    QSet<QString> connues;
    for (const Lien &lien : std::as_const(film->liens))
      if (lien.urlLien) connues.insert(*lien.urlLien);
    QVector<Lien> nouveaux;
    // Each link is copied, so the film's id is written on the copy and not in Globals::newLinks.
    // If the film has address a and the worker brings a, b, b, a single b is added.
    for (Lien lien : std::as_const(Globals::newLinks)) {
      lien.idFilm = film->dbRowId;
      // Also keeps one copy of an address that two candidates share.
      if (!lien.urlLien || connues.contains(*lien.urlLien)) continue;
      connues.insert(*lien.urlLien);
      film->liens.append(lien);
      nouveaux.append(lien);
    }
    if (!nouveaux.isEmpty()) {
      // The editor writes to the server only for a film marked as in the playlist; otherwise the
      // links stay in the film in memory. The other mode always writes to the server, and to the
      // local base as well when the film is in the playlist.
      if (Globals::editeur) {
        if (film->inPlaylist) DB_MYSQL::dbAddLinks(nouveaux);
      } else {
        DB_MYSQL::dbAddLinks(nouveaux);
        if (film->inPlaylist) DB_SQLITE::dbAddLinks(*film, nouveaux);
      }
      info(QStringLiteral("Nouveaux Liens Obtenus"));
    } else {
      info(QStringLiteral("Pas de Nouveaux Liens depuis la dernière Recherche"));
    }
    montrerWidget(this, "loader", false);
    Globals::newLinks.clear();
    // Closed and opened again on the same film, so that the detail view is built with the new
    // links.
    purgeVueGdetailFilm();
    if (displayTabDetailFilm)
      displayTabDetailFilm(film, indexLinks, QStringLiteral("display"), true);
  } catch (const std::exception &e) {
    info(QString::fromLocal8Bit(e.what()));
  }
  // Outside the try, so the flag also comes down after a caught error and another search for links
  // can start.
  scrapingLinkEnCours = false;
}
