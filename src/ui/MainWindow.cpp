#include "ui/MainWindow.h"

#include "core/Criteres.h"
#include "core/Globals.h"
#include "core/Reporting.h"
#include "core/Resources.h"
#include "remote/DbMysql.h"
#include "services/Services.h"
#include "ui/Startup.h"
#include "ui/Tabs.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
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
#include <QShortcut>
#include <QSlider>
#include <QSpacerItem>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QUiLoader>
#include <QVBoxLayout>

namespace {

const QString kSpotVide = QStringLiteral("images/disque_vide_4x4.png");
const QString kSpotBlanc = QStringLiteral("images/disque_blanc_4x4.png");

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

// The frame of the window, as mainwindow.ui describes it; built in code only
// when the file is missing or unreadable, so that the window still works.
QWidget *chargerCadre(QMainWindow *window) {
  QFile file(resource_path(QStringLiteral("mainwindow.ui")));
  if (file.open(QIODevice::ReadOnly)) {
    QUiLoader loader;
    QWidget *loaded = loader.load(&file);
    if (auto *frame = qobject_cast<QMainWindow *>(loaded)) {
      window->resize(frame->size());
      window->setMinimumSize(frame->minimumSize());
      QWidget *central = frame->takeCentralWidget();
      delete frame;
      if (central) return central;
    } else if (loaded && loaded->objectName() == QLatin1String("centralwidget")) {
      return loaded;
    }
    delete loaded;
    Reporting::printConsole(QStringLiteral("mainwindow.ui illisible : ") + loader.errorString());
  } else {
    Reporting::printConsole(QStringLiteral("mainwindow.ui introuvable : ") + file.fileName());
  }
  auto *central = new QWidget;
  central->setObjectName(QStringLiteral("centralwidget"));
  auto *v = new QVBoxLayout(central);
  auto *row = new QHBoxLayout;
  row->setObjectName(QStringLiteral("horizontalLayout"));
  v->addLayout(row);
  auto *tabs = new QTabWidget;
  tabs->setObjectName(QStringLiteral("tabMainWindow"));
  auto *console = new QPlainTextEdit;
  console->setObjectName(QStringLiteral("console"));
  console->setReadOnly(true);
  tabs->addTab(console, QStringLiteral("Console"));
  auto *scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("scrollAreaF"));
  scroll->setWidgetResizable(true);
  auto *contents = new QWidget;
  auto *grid = new QGridLayout(contents);
  grid->setObjectName(QStringLiteral("movieGrid"));
  scroll->setWidget(contents);
  tabs->addTab(scroll, QStringLiteral("Films"));
  v->addWidget(tabs);
  window->resize(1180, 820);
  return central;
}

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

MainWindow::MainWindow() {
  setObjectName(QStringLiteral("myMain"));
  // 1. The frame.
  setCentralWidget(chargerCadre(this));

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
  if (auto *scroll = findChild<QScrollArea *>(QStringLiteral("scrollAreaF")))
    scroll->verticalScrollBar()->setObjectName(QStringLiteral("scrollBarGFilm"));
  if (QPlainTextEdit *c = consoleWidget()) c->viewport()->setCursor(Qt::ArrowCursor);

  // 8. Menus.
  construireMenus();

  // 9. Status-bar widgets, all hidden but the spacer; placed by setStatusBarWidgets.
  auto *spacer = new QLabel(QStringLiteral(" "), this);
  spacer->setObjectName(QStringLiteral("statusSpacer"));
  auto *nombre = new QLabel(this);
  nombre->setObjectName(QStringLiteral("nombreDeFilmsTrouves"));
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
  navigation("backward", QStringLiteral("images/flechegauche_blanc_pur.png"));
  auto *page = new QLabel(this);
  page->setObjectName(QStringLiteral("noPageNbPages"));
  page->setStyleSheet(QStringLiteral("color: white;"));
  navigation("forward", QStringLiteral("images/flechedroite_blanc_pur.png"));
  auto *slider = new QSlider(Qt::Horizontal, this);
  slider->setObjectName(QStringLiteral("slider"));
  auto *loader = new QLabel(this);
  loader->setObjectName(QStringLiteral("loader"));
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
  auto *playlistInfo = new QLabel(this);
  playlistInfo->setObjectName(QStringLiteral("infoPlaylistProgress"));
  versionAffichee = new QLabel(this);
  versionAffichee->setObjectName(QStringLiteral("versionAffichee"));
  for (QWidget *w : std::initializer_list<QWidget *>{nombre, findChild<QWidget *>("backward"), page,
                                                     findChild<QWidget *>("forward"), slider,
                                                     loader, progress, stop, playlistInfo})
    w->hide();

  timer = new QTimer(this);
  timer->setSingleShot(true);

  // Return anywhere in the window runs the search.
  for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
    auto *shortcut = new QShortcut(QKeySequence(key), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &MainWindow::requeteThread);
  }

  // 10. Tabs.
  if (QTabWidget *tabs = tabMainWindow()) {
    tabs->setStyleSheet(QStringLiteral("QTabWidget::tab-bar { alignment: center;}"));
    tabs->setCurrentIndex(1);
    connect(tabs, &QTabWidget::currentChanged, this,
            [](int index) { Tabs::onTabIndexChanged(index); });
  }

  // 11.
  show();
}

QTabWidget *MainWindow::tabMainWindow() const {
  return findChild<QTabWidget *>(QStringLiteral("tabMainWindow"));
}

QPlainTextEdit *MainWindow::consoleWidget() const {
  return findChild<QPlainTextEdit *>(QStringLiteral("console"));
}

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
  boutonCashNext = new QPushButton;
  boutonCashNext->setObjectName(QStringLiteral("boutonCashNext"));
  boutonCashNext->setFixedWidth(25);
  iconer(boutonCashNext, QStringLiteral("images/next-gris.png"));
  QWidget *boxBefore = boiteAvecSpot(boutonCashBefore, nullptr, 25);
  QWidget *boxNext = boiteAvecSpot(boutonCashNext, nullptr, 25);

  critere = new QComboBox;
  critere->setObjectName(QStringLiteral("critere"));
  auto *liste = new QListView(critere);
  liste->setObjectName(QStringLiteral("listeCritere"));
  critere->setView(liste);
  critere->addItems(criteresDeRecherche(editeur));
  QWidget *boxCritere = boiteAvecSpot(critere, &spotCritere, 0);

  tofsDuFilm = new QWidget;
  tofsDuFilm->setObjectName(QStringLiteral("tofsDuFilm"));
  tofsDuFilm->hide();

  saisie = new QLineEdit;
  saisie->setObjectName(QStringLiteral("saisie"));
  saisie->setFixedWidth(editeur ? 300 : 120);
  saisie->setProperty("class", QStringLiteral("styleBoutonsMargin"));

  auto *go = new QPushButton;
  go->setObjectName(QStringLiteral("boutonGo"));
  go->setProperty("class", QStringLiteral("styleBoutonGo"));
  go->setIcon(icon(QStringLiteral("images/chercher_blanc_pur.png")));
  go->setIconSize(QSize(20, 20));
  go->setStyleSheet(QStringLiteral("border:0px"));
  go->setCursor(Qt::PointingHandCursor);
  connect(go, &QPushButton::clicked, this, &MainWindow::requeteThread);

  row->addWidget(logo);
  if (editeur) {
    radioServeur = new QRadioButton(QStringLiteral("Serveur"));
    radioServeur->setObjectName(QStringLiteral("radioServeur"));
    radioWeb = new QRadioButton(QStringLiteral("Web"));
    radioWeb->setObjectName(QStringLiteral("radioWeb"));
    for (QRadioButton *r : {radioServeur, radioWeb})
      r->setProperty("class", QStringLiteral("styleBoutonsMargin "));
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
    connect(corbeille, &QPushButton::clicked, this, &MainWindow::corbeilleMenu);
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
  row->addWidget(tofsDuFilm);
  row->addWidget(saisie);
  row->addWidget(go);
  row->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Fixed));
}

void MainWindow::stylesMac() {
  critere->setStyleSheet(QStringLiteral("QComboBox::down-arrow  {image: url(") +
                         getImage(QStringLiteral("images/arrow.png")) +
                         QStringLiteral("); width : 20px;}"));
  const QString style = QStringLiteral(
      "QPushButton.styleBoutonsMenu{border-radius: 4px;background-color:whitesmoke;"
      "border-style: outset;border-width: 2px;border-color: black;padding: 2px;}"
      "QPushButton.styleBoutonsMenu:pressed {background-color: grey;}");
  for (QPushButton *b : findChildren<QPushButton *>())
    if (b->property("class").toString() == QLatin1String("styleBoutonsMenu"))
      b->setStyleSheet(style);
  saisie->setAttribute(Qt::WA_MacShowFocusRect, false);
  critere->setAttribute(Qt::WA_MacShowFocusRect, false);
}

void MainWindow::construireMenus() {
  const bool editeur = Globals::editeur;
  QMenuBar *bar = menuBar();
  auto add = [](QMenu *menu, const QString &text, const char *name = nullptr) {
    QAction *a = menu->addAction(text);
    if (name) a->setObjectName(QLatin1String(name));
    return a;
  };

  if (editeur) {
    QMenu *affichage = bar->addMenu(QStringLiteral("Affichage"));
    QAction *purger = add(affichage, QStringLiteral("Purger la vue Films"), "purgerVueFilms");
    purger->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    connect(purger, &QAction::triggered, this, &MainWindow::purgeDemandee);
    add(affichage, QStringLiteral("Cumul des recherches"), "cumulDesRequetes");
  }

  QMenu *cible = bar->addMenu(editeur ? QStringLiteral("Serveur") : QStringLiteral("Playlist"));
  add(cible,
      editeur ? QStringLiteral("Vue Films -> Ajouter au Serveur")
              : QStringLiteral("Vue Films -> Ajouter à la Playlist"),
      "toutMettreEnPlaylist");
  if (editeur)
    add(cible, QStringLiteral("Vue Films -> Ajouter au Serveur Et Affiches"),
        "toutMettreEnPlaylistEtAffiches");
  add(cible,
      editeur ? QStringLiteral("Vue Films -> Retirer du Serveur")
              : QStringLiteral("Vue Films -> Retirer de la Playlist"),
      "nePurgeQueLaPlaylistAffichee");

  QMenu *admin = bar->addMenu(QStringLiteral("Administration"));
  add(admin, QStringLiteral("Messagerie"), "afficherMessages");
  add(admin, QStringLiteral("Droits d'Auteur"), "droitsAuteur");
  add(admin, QStringLiteral("Mise à jour"), "miseAJourVersion");
  if (editeur && !DB_MYSQL::wbsConnexion()) {
    QAction *cache = add(admin, QStringLiteral("Cache Actif"), "cacheActif");
    cache->setIcon(icon(QStringLiteral("images/checked.png")));
  } else {
    add(admin, QStringLiteral("Vider le Cache"), "viderCache");
  }

  QMenu *vaza = bar->addMenu(QStringLiteral("Le Vaza Vuro"));
  add(vaza, QStringLiteral("Au Programme"), "lireProgramme");
  if (Globals::cineMenuAuteur) {
    add(vaza, QStringLiteral("Mes Fiches"), "lireMesFiches");
    add(vaza, QStringLiteral("Nouvelle Fiche"), "ajouterUneFiche");
    add(vaza, QStringLiteral("Enregistrer et Soumettre"), "enregistrerFicheEtSoumettre");
  }
  if (editeur) add(vaza, QStringLiteral("Ajouter Un Film"), "ajouterUnFilmManuellement");
}

void MainWindow::setStatusBarWidgets() {
  saisie->setFocus();
  QStatusBar *bar = statusBar();
  for (const char *name :
       {"statusSpacer", "nombreDeFilmsTrouves", "backward", "noPageNbPages", "forward", "slider",
        "loader", "progressBar", "stop", "infoPlaylistProgress"}) {
    if (QWidget *w = findChild<QWidget *>(QLatin1String(name))) {
      const bool visible = w->isVisibleTo(this) || qstrcmp(name, "statusSpacer") == 0;
      bar->addWidget(w);
      w->setVisible(visible);
    }
  }
  bar->addPermanentWidget(versionAffichee);
}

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

void MainWindow::hideStatusbar() {
  for (const char *name :
       {"forward", "noPageNbPages", "backward", "slider", "nombreDeFilmsTrouves"})
    if (QWidget *w = findChild<QWidget *>(QLatin1String(name))) w->hide();
}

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

void MainWindow::hideBoutonNav() {
  iconer(boutonCashBefore, QStringLiteral("images/before-gris.png"));
  iconer(boutonCashNext, QStringLiteral("images/next-gris.png"));
  boutonCashBefore->hide();
  boutonCashNext->hide();
}

void MainWindow::corbeilleMenu() {
  setSpots(QString());
  emit purgeDemandee();
}

void MainWindow::requeteThread() {
  setSpots(QStringLiteral("critere"));
  if (!Globals::charteAcceptee) {
    info(QStringLiteral("Vous devez au préalable accepter les conditions générales"));
    return;
  }
  if (!internetOn() || !connexionBddOn()) {
    info(QStringLiteral("Il n'y a pas de connexion Internet"));
    return;
  }
  const QString s = saisie->text();
  const QString c = critere->currentText();
  setDonneesUtilisateur();
  Startup::setVersionEtRacineUrlAfficheEtImage();
  const bool texteRequis =
      c == Critere::Genre || c == Critere::Titre || c == Critere::Acteur || c == Critere::Directeur;
  if (texteRequis && s.size() < 4) {
    info(QStringLiteral("Il faut plus de Trois caractères pour traiter cette demande"));
    return;
  }
  emit rechercheDemandee(c, s);
}
