// The new-release strip against the reference server: blocks of three films
// in order of addition, the radio buttons, the arrow keys, the automatic
// cycle with its limit and its pause, a lost connection and quick clicks.

#include "Accessibilite.h"
#include "GrilleFixture.h"
#include "WindowFixture.h"
#include "core/Settings.h"
#include "remote/WebService.h"
#include "remote/sql/FilmWrites.h"
#include "scraping/Affiches.h"
#include "support/ReferenceServer.h"
#include "ui/DetailFilm.h"
#include "ui/nouveautes/GNewFilm.h"
#include "ui/nouveautes/Nouveautes.h"
#include "ui/workers/BoucleNouveautes.h"

#include <QApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

namespace {

const QString kUtilisateur = QStringLiteral("UtilisateurNouveautes");
// Forty films make thirteen full blocks, well past block 7, the highest that the tests reach.
constexpr int kFilms = 40;

// The films were added in the order of their numbers: the newest has the
// highest, and position p of the "Date d'ajout" order is film kFilms-1-p.
QString titre(int position) { return QStringLiteral("Film numéro %1").arg(kFilms - 1 - position); }
// Block b covers positions 3b to 3b+2. Block 1, for example, is positions 3, 4 and 5, that is
// films 36, 35 and 34.
QStringList bloc(int b) { return {titre(3 * b), titre(3 * b + 1), titre(3 * b + 2)}; }

// Titles of the whole list, not of the three cards: each loaded block is appended to it, so the
// result also tells which blocks were loaded and in what order.
QStringList titresVus() {
  QStringList out;
  for (const FilmPtr &f : std::as_const(Globals::dFilms)) out << f->titre;
  return out;
}

}  // namespace

// The server and its films are made once and shared by all the tests, which only read them; the
// window is new for each test. Loading runs in a worker that reports to the window, so most tests
// start a load, call attendre, then compare.
class TestNouveautes : public QObject {
  Q_OBJECT
  TestCa ca_;
  std::unique_ptr<ReferenceServer> server_;
  QTemporaryDir ressources_;
  std::unique_ptr<MainWindow> w_;

  // Finds a widget by its object name and gives null when there is none of that name and type. The
  // helpers below use the result directly, so they need the window to be built.
  template <class T>
  T *widget(const QString &name) const {
    return w_->findChild<T *>(name);
  }
  // The list has three entries whatever the state of the strip, with a null string for a missing
  // card or film, so at(0) can be polled while a block is loading.
  QStringList affichees() const {
    QStringList out;
    for (int i = 0; i < 3; ++i) {
      gNewFilm *carte = carteNouveaute(i);
      out << (carte && carte->film() ? carte->film()->titre : QString());
    }
    return out;
  }
  // Returns the number of the checked button, -1 when none is checked and -2 when several are, so
  // that a broken exclusivity cannot pass for a valid selection.
  int coche() const {
    int k = -1, n = 0;
    for (int j = 0; j < 5; ++j)
      if (widget<QRadioButton>(QStringLiteral("b%1").arg(j))->isChecked()) k = j, ++n;
    return n > 1 ? -2 : k;
  }
  QString statut() const { return w_->statusBar()->currentMessage(); }
  QString imageDefilement() const {
    return widget<QLabel>(QStringLiteral("defilement"))->property("image").toString();
  }
  void cliquerNouveautes() {
    QTest::mouseClick(widget<QPushButton>(QStringLiteral("boutonNouveautes")), Qt::LeftButton);
  }
  // newButtonClicked stays true while a block loads. The macro processes events as it waits, which
  // lets the worker's queued messages reach the window; a plain sleep would hold them back.
  void attendre() { QTRY_VERIFY_WITH_TIMEOUT(!Globals::newButtonClicked, 20000); }
  // The flag must be up as soon as the click returns. Otherwise attendre could succeed at once,
  // before the loading had begun.
  void ouvrirBandeau() {
    cliquerNouveautes();
    QVERIFY(Globals::newButtonClicked);
    attendre();
    QCOMPARE(affichees(), bloc(0));
  }
  // Just the probe address changes, to a local port where no answer is expected. The server keeps
  // running, so what a test then sees comes from the connection check and not from failed
  // requests.
  void couperConnexion() {
    Settings s = *Settings::current();
    s.probeUrl = QStringLiteral("https://127.0.0.1:1/probe");
    Settings::setCurrent(s);
  }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    server_ = ReferenceServer::demarrer(ca_, QStringLiteral("sqlite"));
    QVERIFY(server_);
    server_->ajouterUtilisateur(kUtilisateur, QStringLiteral("STD"));
    // Posters drawn into a resource folder of this test: none is downloaded.
    const FilmList films = filmsAvecAffiches(ressources_, kFilms);
    Db::Executor &db = server_->db();
    // One transaction for all the films instead of a commit for each. They are inserted in the
    // order of their numbers, which titre relies on.
    db.execute(QStringLiteral("BEGIN"));
    for (const FilmPtr &f : films) SqlForms::ajouterFilm(db, *f);
    db.execute(QStringLiteral("COMMIT"));
  }

  void init() {
    server_->installer(ca_);
    Globals::donneesUtilisateurOk = true;
    Globals::donneesVersionEtRacineUrlAfficheEtImageOk = true;
    Globals::charteAcceptee = true;
    Globals::cumulDesRecherches = false;
    Globals::displayDetailFilmEnSus.clear();
    w_ = creerFenetre(Mode{});
    // Set after the window is built, so that the posters come from this test's folder while the
    // window was made with the usual resources.
    Resources::setDossier(ressources_.path());
    Globals::idUtilisateur = kUtilisateur;
    DB_MYSQL::Wbs::setIdentifiant(kUtilisateur, QString(64, QLatin1Char('n')));
    Movie_Search::setRacineUrlAffiche(server_->publicUrl() + QStringLiteral("/affiches/"));
    // No waiting by default. Tests that act in the middle of a block raise the first value, the
    // pace of its films; tests of the automatic cycle raise the second, the wait between two
    // blocks.
    Nouveautes::setRythme({0, 0});
    w_->show();
    // Key events need a focus widget, and QApplication::focusWidget gives null as long as no
    // window of the application is active.
    QApplication::setActiveWindow(w_.get());
  }

  // The cycle is switched off first, or the worker would go on to another block and the wait could
  // run out. The window goes once the worker has finished, since the worker still reports to it.
  void cleanup() {
    Globals::autoNew = false;
    attendre();
    w_.reset();
    Globals::cumulDesRecherches = false;
  }

  void titleIsCutAfterTwentyTwoCharacters_data() {
    QTest::addColumn<QString>("titre");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("22 whole") << QString(22, 'a') << QString(22, 'a');
    // The two dots come on top of the 22 characters kept, so a title of 23 becomes a text of 24.
    QTest::newRow("23 cut") << QString(23, 'b') << QString(22, 'b') + "..";
  }
  void titleIsCutAfterTwentyTwoCharacters() {
    QFETCH(QString, titre);
    QFETCH(QString, attendu);
    QCOMPARE(gNewFilm::titreCourt(titre), attendu);
  }

  void stripShowsBlockZeroWithItsCards() {
    // Starts from another tab, so that finding tab 1 afterwards proves that the button switched to
    // it.
    w_->tabMainWindow()->setCurrentIndex(0);
    ouvrirBandeau();
    QCOMPARE(w_->tabMainWindow()->currentIndex(), 1);
    QCOMPARE(Globals::typeSession, QStringLiteral("nouveautes"));
    QCOMPARE(coche(), 0);
    QCOMPARE(titresVus(), bloc(0));
    QCOMPARE(imageDefilement(), QStringLiteral("images/auto_blanc_20x17_pur.png"));
    gNewFilm *carte = carteNouveaute(1);
    QCOMPARE(carte->index(), 1);
    // "Film numéro 38" has 14 characters, below the limit of 22, so the label and the tooltip are
    // the same here.
    QCOMPARE(carte->titreLabel()->text(), titre(1));
    QCOMPARE(carte->titreLabel()->toolTip(), titre(1));
    QCOMPARE(carte->anneeLabel()->text(), carte->film()->date.right(4));
    QCOMPARE(carte->afficheLabel()->styleSheet(),
             QStringLiteral("border: 0px solid white;border-radius: 25px;"));
    QCOMPARE(carte->afficheLabel()->size(), QSize(220, 330));
    QVERIFY(!carte->afficheLabel()->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(carte->animation()->duration(), 1000);
    QTRY_COMPARE(carte->animation()->state(), QAbstractAnimation::Stopped);
    // The cards, series buttons and scrolling switch say what they do.
    int vues = 0;
    const QStringList incompletes = commandesIncompletes(w_.get(), &vues);
    // Guards the next check: a search that met no control would also return an empty list of
    // incomplete ones.
    QVERIFY(vues > 10);
    QVERIFY2(incompletes.isEmpty(), qPrintable(incompletes.join(QStringLiteral(", "))));
  }

  void blocksShowTheirFilms_data() {
    QTest::addColumn<int>("numero");
    QTest::addColumn<int>("bouton");
    QTest::newRow("b2 selects b2") << 2 << 2;
    QTest::newRow("block 5 selects none") << 5 << -1;
  }
  void blocksShowTheirFilms() {
    QFETCH(int, numero);
    QFETCH(int, bouton);
    ouvrirBandeau();
    // Only blocks 0 to 4 have a radio button; a higher one is asked for through setBloc and must
    // leave none of them checked.
    if (numero < 5)
      QTest::mouseClick(widget<QRadioButton>(QStringLiteral("b%1").arg(numero)), Qt::LeftButton);
    else
      setBloc(numero);
    attendre();
    QCOMPARE(affichees(), bloc(numero));
    QCOMPARE(coche(), bouton);
    // The new block is added after block 0, which stays in the list: for block 5 that is films 39,
    // 38, 37, then 24, 23, 22.
    QCOMPARE(titresVus(), bloc(0) + bloc(numero));
  }

  void arrowKeysStepThroughBlocks() {
    ouvrirBandeau();
    // The keys go where the focus is: the strip gave it to its button row.
    QWidget *rangee = QApplication::focusWidget();
    QCOMPARE(rangee, widget<QWidget>(QStringLiteral("rangeeBoutonsNouveautes")));
    // Block 0 is the lower end: Left must neither start a load nor take the block number below
    // zero.
    QTest::keyClick(rangee, Qt::Key_Left);
    QVERIFY(!Globals::newButtonClicked);
    QCOMPARE(Globals::newButtonNoBloc.load(), 0);
    QTest::keyClick(rangee, Qt::Key_Right);
    QVERIFY(Globals::newButtonClicked);
    attendre();
    QCOMPARE(affichees(), bloc(1));
    QCOMPARE(coche(), 1);
  }

  void secondClickWhileLoadingDoesNothingMore() {
    // At this pace the first load is still running when the second click comes. That click may
    // bring the tab back, but must not build a second strip or load the block twice.
    Nouveautes::setRythme({300, 0});
    cliquerNouveautes();
    w_->tabMainWindow()->setCurrentIndex(0);
    cliquerNouveautes();
    QCOMPARE(w_->tabMainWindow()->currentIndex(), 1);
    attendre();
    QCOMPARE(w_->findChildren<QLayout *>(QStringLiteral("blocNewFilms")).size(), 1);
    QCOMPARE(titresVus(), bloc(0));
  }

  void cycleRunsFromBlockFourUntilSwitchedOff() {
    ouvrirBandeau();
    setBloc(4);
    attendre();
    // The long wait between blocks leaves time to switch the cycle off before block 8 starts.
    Nouveautes::setRythme({0, 1500});
    setAuto();
    QVERIFY(Globals::autoNew);
    QCOMPARE(imageDefilement(), QStringLiteral("images/pause_blanc_25x25_pur.png"));
    // Three films of block 0 and three of block 4 make 6; the cycle brings 9, 12 and then 15 with
    // block 7.
    QTRY_VERIFY_WITH_TIMEOUT(Globals::dFilms.size() >= 15, 20000);
    setAuto();
    QCOMPARE(imageDefilement(), QStringLiteral("images/auto_blanc_20x17_pur.png"));
    attendre();
    QCOMPARE(titresVus(), bloc(0) + bloc(4) + bloc(5) + bloc(6) + bloc(7));
    QCOMPARE(affichees(), bloc(7));
  }

  void cycleStopsBeyondThreeHundredFilms() {
    // Cumulative: the strip keeps the list, which already holds 297 films.
    Globals::cumulDesRecherches = true;
    Globals::dFilms.clear();
    for (int i = 0; i < 297; ++i) Globals::dFilms << std::make_shared<Film>();
    // The index of the last of the 297 films. Opening the strip then adds block 0 and makes
    // exactly 300.
    Globals::dFilmsIndex = 296;
    ouvrirBandeau();
    QCOMPARE(Globals::dFilms.size(), 300);
    setAuto();
    // No second setAuto here: the cycle has to end by itself for this wait to succeed.
    attendre();
    QCOMPARE(Globals::dFilms.size(), 303);  // 300 is not beyond: one more block
    QCOMPARE(affichees(), bloc(1));
    QCOMPARE(statut(), QStringLiteral("Interruption du cycle automatique au delà de 300 films"));
    QCOMPARE(imageDefilement(), QStringLiteral("images/auto_blanc_20x17_pur.png"));
    QVERIFY(!Globals::autoNew);
  }

  void openingAFilmPausesTheCycleUntilTheFilmPage() {
    ouvrirBandeau();
    // The wait between blocks is far longer than the test, so after block 1 no further film can
    // come unless the cycle is paused and started again.
    Nouveautes::setRythme({0, 600000});
    setAuto();
    QTRY_COMPARE_WITH_TIMEOUT(Globals::dFilms.size(), 6, 20000);
    QTest::mouseClick(carteNouveaute(0)->afficheLabel(), Qt::LeftButton);
    QVERIFY(!Globals::autoNew);
    QVERIFY(Globals::autoNewToRestart);
    // Block 0 holds indexes 0 to 2 of the list, so the first card of block 1 is index 3.
    QCOMPARE(Globals::dFilmsIndexDisplayed, 3);
    QVERIFY(w_->tabMainWindow()->currentIndex() != 1);
    attendre();  // the worker leaves its wait
    w_->tabMainWindow()->setCurrentIndex(1);
    QVERIFY(Globals::autoNew);
    QVERIFY(!Globals::autoNewToRestart);
    // Coming back to the tab starts the cycle at once, without the rest of the long wait, and
    // brings block 2: 6 films become 9.
    QTRY_COMPARE_WITH_TIMEOUT(Globals::dFilms.size(), 9, 20000);
    QCOMPARE(affichees(), bloc(2));
    setAuto();
  }

  void detailArrowsPastTheEndLoadTheNeighbourBlocks() {
    ouvrirBandeau();
    QTest::mouseClick(carteNouveaute(2)->afficheLabel(), Qt::LeftButton);
    QCOMPARE(Globals::dFilmsIndexDisplayed, 2);
    // Index 2 is the end of the list, so going forward has to load block 1 first and open its film
    // when it arrives.
    detailFilmAffiche()->DisplayNextTabFilmdetail();
    attendre();
    QCOMPARE(affichees(), bloc(1));
    QCOMPARE(Globals::dFilmsIndexDisplayed, 3);  // the first film of block 1
    QVERIFY(Globals::displayDetailFilmEnSus.isEmpty());
    // From the first film of the list, Left loads block 0 again and opens its last.
    detailFilmAffiche()->DisplayPreviousTabFilmDetail();  // film 2
    detailFilmAffiche()->DisplayPreviousTabFilmDetail();  // film 1
    detailFilmAffiche()->DisplayPreviousTabFilmDetail();  // film 0
    detailFilmAffiche()->DisplayPreviousTabFilmDetail();
    attendre();
    QCOMPARE(affichees(), bloc(0));
    // The list held blocks 0 and 1, indexes 0 to 5. Block 0 loaded again takes 6 to 8, so its last
    // film is at 8 and not at 2.
    QCOMPARE(Globals::dFilmsIndexDisplayed, 8);
    QCOMPARE(Globals::dFilms.at(8)->titre, titre(2));
  }

  void buttonRefuses_data() {
    QTest::addColumn<bool>("charte");
    QTest::addColumn<bool>("scrape");
    QTest::addColumn<QString>("message");
    QTest::newRow("terms not accepted")
        << false << false << "Vous devez au préalable accepter les conditions générales";
    // The terms are accepted in this row, or their refusal would hide the one for the scrape.
    QTest::newRow("editor scrape running")
        << true << true << "Scraping en cours, attendre avant de relancer";
  }
  void buttonRefuses() {
    QFETCH(bool, charte);
    QFETCH(bool, scrape);
    QFETCH(QString, message);
    Globals::charteAcceptee = charte;
    w_->scrapingEnCours = scrape;
    cliquerNouveautes();
    // Put back before the checks, as a failed one returns from the test at once.
    w_->scrapingEnCours = false;
    QVERIFY(!Globals::newButtonClicked);
    QCOMPARE(statut(), message);
    // A refused click must stop before the strip is built, not leave an empty one behind.
    QVERIFY(!w_->findChild<QLayout *>(QStringLiteral("blocNewFilms")));
  }

  void withoutConnectionNoStripIsBuilt() {
    couperConnexion();
    cliquerNouveautes();
    QVERIFY(!Globals::newButtonClicked);
    QCOMPARE(statut(), QStringLiteral("pas de connexion internet"));
    QVERIFY(!w_->findChild<QLayout *>(QStringLiteral("blocNewFilms")));
  }

  void connectionLostMidBlockKeepsTheOtherSlots() {
    ouvrirBandeau();
    // The slow pace leaves time to cut the connection between the first film of the block and the
    // second.
    Nouveautes::setRythme({600, 0});
    setBloc(1);
    QTRY_COMPARE_WITH_TIMEOUT(affichees().at(0), titre(3), 20000);
    couperConnexion();
    attendre();
    // The first card already shows block 1, the two others keep block 0: films 36, 38 and 37.
    QCOMPARE(affichees(), (QStringList{titre(3), titre(1), titre(2)}));
    // The message given during a load begins with a space, unlike the one given when the button
    // itself is refused.
    QCOMPARE(statut(), QStringLiteral(" pas de connexion internet"));
  }

  void quickClicksEndOnTheLastBlockAsked() {
    ouvrirBandeau();
    Nouveautes::setRythme({50, 0});
    // No event is processed between the clicks: block 1's first films are
    // already handed over, their messages still queued, when b3 and b2 come.
    widget<QRadioButton>(QStringLiteral("b1"))->click();
    // Blocks this thread without processing events while the worker goes on at its pace of 50,
    // which is what leaves its messages queued.
    QThread::msleep(400);
    // Both clicks come while block 1 is loading. The later one must win, so block 3 is given up as
    // well as block 1.
    for (int k : {3, 2}) widget<QRadioButton>(QStringLiteral("b%1").arg(k))->click();
    QCOMPARE(statut(), QStringLiteral("Doucement les Basses !"));
    QCOMPARE(coche(), 2);
    attendre();
    QCOMPARE(affichees(), bloc(2));
    QCOMPARE(coche(), 2);
    QCOMPARE(titresVus(), bloc(0) + bloc(2));  // nothing fetched for 1 or 3 is shown
  }

  void purgeDropsWhatTheLoadingBlockStillBrings() {
    ouvrirBandeau();
    Nouveautes::setRythme({300, 0});
    setBloc(1);
    QTRY_COMPARE_WITH_TIMEOUT(affichees().at(0), titre(3), 20000);
    // Purges between the first film of the block and the second. The films still to come belong to
    // a strip that is gone, and must neither refill the list nor build the strip again.
    w_->corbeilleMenu();
    attendre();
    QVERIFY(Globals::dFilms.isEmpty());
    QVERIFY(!w_->findChild<QLayout *>(QStringLiteral("blocNewFilms")));
  }
};

QTEST_MAIN(TestNouveautes)
#include "tst_nouveautes.moc"
