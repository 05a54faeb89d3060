// What the workers' progress messages do to the window, and the finished
// handlers; the generic worker's backdrop read against a local HTTP peer.

#include "WindowFixture.h"
#include "core/ProgressMessages.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "net/Smtp.h"
#include "scraping/ScrapingState.h"
#include "support/TestHttpsServer.h"
#include "ui/DetailFilm.h"
#include "ui/GFilm.h"
#include "ui/Grille.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

namespace {

FilmList films(int n) {
  FilmList out;
  for (int i = 0; i < n; ++i) {
    auto f = std::make_shared<Film>();
    f->titre = QStringLiteral("Film %1").arg(i);
    f->date = QStringLiteral("01/01/2000");
    f->fichierAffiche = QStringLiteral("noThumbs.jpg");
    out << f;
  }
  return out;
}

QByteArray png() {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

class TestProgressReports : public QObject {
  Q_OBJECT
  TestHttpsServer peer_;  // plain HTTP on loopback: the probe and a backdrop
  std::unique_ptr<MainWindow> w_;

  template <class T>
  T *widget(const char *name) const {
    return w_->findChild<T *>(QLatin1String(name));
  }
  bool visible(const char *name) const { return widget<QWidget>(name)->isVisibleTo(w_.get()); }
  int consoleLines(const QString &line) const {
    return Globals::console->toPlainText().split(QLatin1Char('\n')).count(line);
  }
  QString status() const { return w_->statusBar()->currentMessage(); }

 private slots:
  void initTestCase() {
    peer_.route("/", TestResponse{200, "ok"});
    TestResponse image{200, png()};
    image.contentType = "image/png";
    peer_.route("/fond.png", image);
    QVERIFY(peer_.start());
  }
  void init() {
    Settings s;
    s.probeUrl = peer_.url(QStringLiteral("/"));
    Settings::setCurrent(s);
    w_ = creerFenetre(Mode{});
    Globals::console->clear();
    Globals::dFilms.clear();
    Globals::dFilmsIndex = -1;
    Globals::dFilmsIndexDisplayed = -1;
    Globals::cumulDesRecherches = false;
    Globals::newButtonClicked = false;
  }
  void cleanup() {
    w_.reset();
    displayTabDetailFilm = nullptr;
    MainWindow::fondEcranFill = nullptr;
    MainWindow::afficherNouveaute = nullptr;
  }

  void scrapingMessages_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("console");  // times the message is written to the console
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("maximum");  // the bar's range 0..maximum, -1: untouched
    QTest::addColumn<int>("value");
    QTest::newRow("full scrape, rules 2 and 7")
        << "Full scraping :60 films obtenus sur 29940" << 2 << "" << 29940 << 60;
    QTest::newRow("count") << "Nombre de films trouvés : 12" << 1 << "" << 12 << 0;
    QTest::newRow("count of none")
        << "Nombre de films trouvés : 0" << 1 << "Pas de résultats" << 0 << 0;
    QTest::newRow("a film, one step") << "Titre : Nosferatu" << 1 << "" << -1 << 5;
    QTest::newRow("page") << "Début scraping page: 3" << 1 << "" << -1 << -1;
    QTest::newRow("no connection")
        << "bug: pas de connexion internet" << 0 << " pas de connexion internet" << -1 << -1;
    QTest::newRow("cycle limit")
        << "limitation:Interruption du cycle automatique au delà de 300 films" << 0
        << "Interruption du cycle automatique au delà de 300 films" << -1 << -1;
    QTest::newRow("limit without colon")
        << "Au vu du nombre, limitation aux 60 plus récents" << 0 << "" << -1 << -1;
    QTest::newRow("capital S") << "Scraping terminé : pas de résultats" << 0 << "" << -1 << -1;
  }
  void scrapingMessages() {
    QFETCH(QString, message);
    QFETCH(int, console);
    QFETCH(QString, status);
    QFETCH(int, maximum);
    QFETCH(int, value);
    auto *bar = widget<QProgressBar>("progressBar");
    bar->setRange(0, 1000);
    bar->setValue(4);
    Globals::progressBarIndex = 4;
    w_->reportScrapProgress(message);
    QCOMPARE(consoleLines(message), console);
    QCOMPARE(this->status(), status);
    // What the report showed during a notice appears at the notice's end.
    w_->statusBar()->clearMessage();
    if (maximum >= 0) {
      QCOMPARE(bar->minimum(), 0);
      QCOMPARE(bar->maximum(), maximum);
      QVERIFY(visible("progressBar"));
      // The full scrape is not stopped by hand: its messages never show Stop.
      QCOMPARE(visible("stop"), !message.startsWith(QLatin1String("Full scraping")));
    } else {
      QCOMPARE(bar->maximum(), 1000);
    }
    QCOMPARE(bar->value(), value >= 0 ? value : 4);
    if (value >= 0) QCOMPARE(Globals::progressBarIndex, value);
  }

  void newReleaseSlotGoesToTheStripWhileABlockLoads() {
    QStringList recus;
    MainWindow::afficherNouveaute = [&](const QString &slot) { recus << slot; };
    w_->reportScrapProgress(QStringLiteral("new1"));
    Globals::newButtonClicked = true;
    w_->reportScrapProgress(QStringLiteral("new2"));
    QCOMPARE(recus, QStringList{"new2"});
  }

  void queryMessages() {
    w_->reportBddProgress(QStringLiteral("start"));
    QVERIFY(visible("loader"));
    w_->reportBddProgress(QStringLiteral(" 612 Film(s) Trouvé(s)"));
    QCOMPARE(widget<QLabel>("nombreDeFilmsTrouves")->text(),
             QStringLiteral(" 612 Film(s) Trouvé(s)"));
    QVERIFY(visible("nombreDeFilmsTrouves"));
    w_->reportBddProgress(QStringLiteral("Slider :31"));
    auto *slider = widget<QSlider>("slider");
    QVERIFY(visible("slider"));
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 30);
    QCOMPARE(slider->value(), 0);
    QCOMPARE(slider->tickPosition(), QSlider::TicksBelow);
    QCOMPARE(slider->tickInterval(), 10);
    w_->reportBddProgress(QStringLiteral("Navigation12/31"));
    QCOMPARE(widget<QLabel>("noPageNbPages")->text(), QStringLiteral("[12-31]"));
    QVERIFY(visible("forward") && visible("backward") && visible("noPageNbPages"));
    // A failed poster changes nothing.
    w_->reportBddProgress(QStringLiteral("url: https://127.0.0.1/a.jpg erreur =404"));
    QCOMPARE(widget<QLabel>("noPageNbPages")->text(), QStringLiteral("[12-31]"));
  }

  // An empty page empties the grid, closes the detail tab and takes the
  // search out of the cache; the cache index stays on a real item.
  void emptyPageLeavesTheCache() {
    displayFilms(films(3), true);
    QTabWidget *tabs = w_->tabMainWindow();
    auto *detail = new QWidget;
    detail->setObjectName(QStringLiteral("WDetailFilm"));
    tabs->addTab(detail, QStringLiteral("Détail"));
    Globals::dFilmsIndexDisplayed = 1;
    const NavigationItem x{"Titre", "Xxxx"}, y{"Genre", "Yyyy"}, z{"Acteur", "Zzzz"};
    Globals::navigationCache = {x, y, z};
    Globals::navigationItem = z;
    Globals::navCacheIndex = 2;
    Globals::NavigationCacheEncours = true;
    Globals::filmsDerequeteThreadingBdd.clear();
    Globals::indexOffsetRows = 0;
    w_->reportBddProgress(QStringLiteral("Affichage"));
    QTRY_VERIFY(!carteFilm(0));
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(Globals::dFilmsIndexDisplayed, -1);
    QCOMPARE(Globals::navigationCache, (QVector<NavigationItem>{x, y}));
    QCOMPARE(Globals::navCacheIndex, 1);
    QVERIFY(!Globals::NavigationCacheEncours);
    QCOMPARE(w_->boutonCashBefore->property("image").toString(),
             QStringLiteral("images/before.png"));
    QCOMPARE(w_->boutonCashNext->property("image").toString(),
             QStringLiteral("images/next-gris.png"));

    // A replay of x finding nothing takes out the search last started (y), not x.
    Globals::navigationItem = y;
    Globals::navCacheIndex = 0;
    w_->reportBddProgress(QStringLiteral("Affichage"));
    QCOMPARE(Globals::navigationCache, QVector<NavigationItem>{x});
    QCOMPARE(Globals::navCacheIndex, 0);
  }

  // A later page keeps the current tab; a pending detail request opens the
  // page's last film.
  void laterPageOpensThePendingDetail() {
    w_->tabMainWindow()->setCurrentIndex(0);
    QVector<int> ouverts;
    displayTabDetailFilm = [&](const FilmPtr &, int index, const QString &kind, bool focus) {
      QCOMPARE(kind, QStringLiteral("display"));
      QVERIFY(focus);
      ouverts << index;
    };
    Globals::filmsDerequeteThreadingBdd = films(7);
    Globals::indexOffsetRows = 1;
    Globals::displayDetailFilmEnSus = QStringLiteral("dernier du bloc");
    w_->reportBddProgress(QStringLiteral("Affichage"));
    QCOMPARE(w_->tabMainWindow()->currentIndex(), 0);
    QCOMPARE(Globals::dFilms.size(), 7);
    QCOMPARE(ouverts, QVector<int>{6});
    QVERIFY(Globals::displayDetailFilmEnSus.isEmpty());
  }

  void playlistMessages() {
    displayFilms(films(4), true);
    auto *info = widget<QLabel>("infoPlaylistProgress");
    w_->reportPlaylistProgress(QStringLiteral("start"));
    QCOMPARE(info->text(), QStringLiteral("start"));
    QVERIFY(visible("infoPlaylistProgress") && visible("loader"));

    // A refused change of film 3: its former title (with "%") and date come
    // back into the record and into the open detail tab's fields.
    auto *titre = new QLineEdit(w_.get());
    titre->setObjectName(QStringLiteral("titreDetailEdit"));
    auto *annee = new QLineEdit(w_.get());
    annee->setObjectName(QStringLiteral("anneeDetailEdit"));
    Globals::dFilms[3]->titre = QStringLiteral("Nouveau");
    Globals::dFilms[3]->date = QStringLiteral("02/02/2002");
    Globals::dFilmsIndexDisplayed = 3;
    const QString nok =
        ProgressMessages::modificationNok(3, QStringLiteral("100% Old"), "01/01/2000");
    w_->reportPlaylistProgress(nok);
    QCOMPARE(Globals::dFilms[3]->titre, QStringLiteral("100% Old"));
    QCOMPARE(Globals::dFilms[3]->date, QStringLiteral("01/01/2000"));
    QCOMPARE(titre->text(), QStringLiteral("100% Old"));
    QCOMPARE(annee->text(), QStringLiteral("01/01/2000"));
    QCOMPARE(status(),
             QStringLiteral("Modification impossible : un autre film a même nom et date"));
    QCOMPARE(info->text(), nok);

    // Card 0 and the mark of the detail tab showing film 0 follow the
    // record; the end of another film's toggle leaves the tab's mark alone.
    for (const FilmPtr &f : std::as_const(Globals::dFilms))
      f->genres = QStringList{QStringLiteral("Drame")};  // nothing to complete
    displayTabDetailFilm(Globals::dFilms[0], 0, QStringLiteral("display"), false);
    auto *detail = widget<QPushButton>("boutonPlaylistDetail");
    QVERIFY(detail);
    const QString marquee = QStringLiteral("images/checkbox_marquee_blanc_pur_48x48.png");
    Globals::dFilms[0]->inPlaylist = true;
    w_->reportPlaylistProgress(ProgressMessages::finAjouter(0));
    QVERIFY(carteFilm(0)->inPlaylist());
    QVERIFY(!carteFilm(1)->inPlaylist());
    QCOMPARE(detail->property("image").toString(), marquee);
    QVERIFY(detailFilmAffiche()->inPlaylist());
    w_->reportPlaylistProgress(ProgressMessages::finRetirer(1));
    QCOMPARE(detail->property("image").toString(), marquee);
    QVERIFY(detailFilmAffiche()->inPlaylist());

    for (const FilmPtr &f : std::as_const(Globals::dFilms)) f->inPlaylist = true;
    Globals::dFilms[2]->inPlaylist = false;
    w_->reportPlaylistProgress(QStringLiteral("finToutAjouter"));
    for (int i = 0; i < 4; ++i) QCOMPARE(carteFilm(i)->inPlaylist(), i != 2);

    // Indexes that name no film are ignored.
    for (const QString &m : {ProgressMessages::finRetirer(99), ProgressMessages::modificationOk(-1),
                             QStringLiteral("modificationNok :%x%")})
      w_->reportPlaylistProgress(m);

    w_->reportPlaylistProgress(QStringLiteral("bug: disque plein"));
    QCOMPARE(consoleLines(QStringLiteral("bug: disque plein")), 1);

    Globals::playlistSessionEnCours = true;
    w_->playlistFinished();
    QVERIFY(!visible("infoPlaylistProgress") && !visible("loader"));
    QVERIFY(!Globals::playlistSessionEnCours);
  }

  void scrapingFinishedHandsOverTheFilms() {
    w_->stopScraping();
    QCOMPARE(status(), QStringLiteral("Arrêt Scraping demandé"));
    QVERIFY(Movie_Search::stopScrapingSignal());

    const NavigationItem y{"Genre", "Yyyy"}, scrape{"Titre", "Xxxx"};
    Globals::navigationCache = {y};
    Globals::navCacheIndex = 0;
    Globals::navigationItem = scrape;
    Globals::filmsDerequeteThreadingScraped = films(2);
    w_->scrapingEnCours = true;
    widget<QWidget>("progressBar")->show();
    w_->scrapingFinished();
    QVERIFY(!w_->scrapingEnCours);
    QCOMPARE(Globals::dFilms.size(), 2);
    QCOMPARE(Globals::navigationCache, (QVector<NavigationItem>{y, scrape}));
    QCOMPARE(Globals::navCacheIndex, 1);
    QCOMPARE(w_->boutonCashBefore->property("image").toString(),
             QStringLiteral("images/before.png"));
    QVERIFY(Globals::filmsDerequeteThreadingScraped.isEmpty());
    QVERIFY(!visible("progressBar") && !visible("stop"));
    QVERIFY(!Movie_Search::stopScrapingSignal());

    // A scrape that found nothing stays out of the cache.
    Globals::navigationItem = NavigationItem{"Titre", "Rien"};
    w_->scrapingFinished();
    QCOMPARE(Globals::navigationCache.size(), 2);

    // The end of a new-release block.
    Globals::newButtonClicked = true;
    Globals::autoNew = true;
    w_->scrapingFinished();
    QVERIFY(!Globals::newButtonClicked);
    QVERIFY(!Globals::autoNew);
  }

  void cumulativeSearchesToggle() {
    auto editor = creerFenetre(Mode{true, false, true});
    auto *action = editor->findChild<QAction *>(QStringLiteral("cumulDesRequetes"));
    action->trigger();
    QVERIFY(Globals::cumulDesRecherches);
    QVERIFY(!action->icon().isNull());
    action->trigger();
    QVERIFY(!Globals::cumulDesRecherches);
    QVERIFY(action->icon().isNull());
  }

  // The backdrop is read and decoded on the worker; the detail tab paints it
  // only when it still shows the film it was asked for.
  void backdropRead_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("indexAuDepart");
    QTest::addColumn<bool>("painted");
    QTest::addColumn<QString>("erreur");
    QTest::newRow("same film") << "/fond.png" << 1 << true << "";
    QTest::newRow("detail moved on") << "/fond.png" << 2 << false << "";
    QTest::newRow("missing picture") << "/absent.png" << 1 << false << "lireFondEcran";
  }
  void backdropRead() {
    QFETCH(QString, path);
    QFETCH(int, indexAuDepart);
    QFETCH(bool, painted);
    QFETCH(QString, erreur);
    QList<QSize> peints;
    MainWindow::fondEcranFill = [&](const QImage &image) { peints << image.size(); };
    FilmPtr film = films(1).first();
    film->urlFondEcran = peer_.url(path);
    Globals::dFilmsIndexDisplayed = 1;
    w_->threadingFonctionEnCours = true;
    QVERIFY(w_->threadingFonction({QStringLiteral("lireFondEcran"), film, indexAuDepart, {}, 0}));
    QTRY_VERIFY_WITH_TIMEOUT(!w_->threadingFonctionEnCours, 10000);
    QCOMPARE(film->picFondEcran.size(), erreur.isEmpty() ? QSize(8, 6) : QSize(0, 0));
    QCOMPARE(peints, painted ? QList<QSize>{QSize(8, 6)} : QList<QSize>{});
    const QString console = Globals::console->toPlainText();
    QCOMPARE(console.contains(QStringLiteral("Erreur  : ")), !erreur.isEmpty());
    if (!erreur.isEmpty())
      QVERIFY(console.contains(QStringLiteral(" ligne No : fonction ") + erreur));
  }

  void genericWorkerOtherActions() {
    // No mail account to be read: said on the console, no connection, and finished.
    Workers::ActionFonction smtp{QStringLiteral("ouvrirSmtp"), nullptr, -1, {}, 0};
    smtp.connexionSmtp = std::make_shared<std::unique_ptr<Smtp::Connexion>>();
    w_->threadingFonctionEnCours = true;
    QVERIFY(w_->threadingFonction(smtp));
    QTRY_VERIFY_WITH_TIMEOUT(!w_->threadingFonctionEnCours, 10000);
    QVERIFY(!*smtp.connexionSmtp);
    QVERIFY(
        Globals::console->toPlainText().contains(QStringLiteral("ligne No : fonction ouvrirSmtp")));

    // Offline: nothing at all, and still finished.
    Settings::setCurrent(Settings{});
    Globals::console->clear();
    FilmPtr film = films(1).first();
    film->urlFondEcran = peer_.url(QStringLiteral("/fond.png"));
    peer_.clearRequests();
    w_->threadingFonctionEnCours = true;
    QVERIFY(w_->threadingFonction({QStringLiteral("lireFondEcran"), film, -1, {}, 0}));
    QTRY_VERIFY_WITH_TIMEOUT(!w_->threadingFonctionEnCours, 10000);
    QVERIFY(film->picFondEcran.isNull());
    QCOMPARE(peer_.requestCount("/fond.png"), 0);
    QCOMPARE(Globals::console->toPlainText(), QString());
  }
};

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QApplication app(argc, argv);
  TestProgressReports test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_progressreports.moc"
