// The playlist commands against the reference server and a local playlist on
// a temporary file: bulk additions and removals in both modes, the card
// toggle, the listing of the local playlist and its pages, poster uploads,
// a refused change, and a run without connection.

#include "GrilleFixture.h"
#include "WindowFixture.h"
#include "core/Criteres.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "remote/WebService.h"
#include "remote/sql/FilmWrites.h"
#include "remote/sql/ServerForms.h"
#include "support/ReferenceServer.h"
#include "ui/GFilm.h"
#include "ui/Grille.h"
#include "ui/Startup.h"
#include "ui/workers/Playlist.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest>

namespace {

// Both names are compared with the "image" property of a card's playlist button, as marque() reads
// it. A picture renamed in the interface must be renamed here too.
const QString kMarque = QStringLiteral("images/checkbox_marquee_blanc_pur_48x48.png");
const QString kVide = QStringLiteral("images/checkbox_vide_blanc_pur_48x48.png");
const QString kEditeur = QStringLiteral("EDI-PLAYLIST");

QStringList titresDe(const FilmList &films) {
  QStringList out;
  for (const FilmPtr &f : films) out << f->titre;
  return out;
}

// The local playlist, most recently added first.
FilmList playlistLocale() {
  // Reads the store itself and not the grid, so a test can set what was kept against what the
  // cards show.
  return DB_SQLITE::dbReadFilmsParDateDajout(QString(), false, QStringLiteral("0"),
                                             QStringLiteral("1000"))
      .films;
}

// Films of the view that the server does not hold yet.
FilmList nouveauxFilms(int n, const QString &prefixe) {
  // The films get no row id. Titles and dates both differ from one film to the next, because the
  // server refuses a change that gives two films the same title and date. The genre "Essai" keeps
  // them out of the search made by chercherLeLot().
  FilmList out;
  for (int i = 0; i < n; ++i) {
    auto f = std::make_shared<Film>();
    f->titre = prefixe + QString::number(i);
    // The year is built from two digits: i = 0 gives 02/02/2010 and i = 3 gives 02/02/2013. From i
    // = 90 on it would have five digits.
    f->date = QStringLiteral("02/02/20%1").arg(10 + i);
    f->fichierAffiche = QStringLiteral("affiche%1.png").arg(i);
    f->genres = QStringList{QStringLiteral("Essai")};
    out << f;
  }
  return out;
}

}  // namespace

// One server lives for the whole run, while the window and the local playlist file are renewed by
// ouvrir(). Films that a test leaves on the server are still there for the next one, so each
// editor test uses its own title prefix.
class TestPlaylistCommandes : public QObject {
  Q_OBJECT
  TestCa ca_;
  std::unique_ptr<ReferenceServer> server_;
  std::unique_ptr<MainWindow> w_;
  QTemporaryDir ressources_;  // interface pictures and twenty posters
  QTemporaryDir bases_;       // one local playlist file per test
  int numeroBase_ = 0;

  template <class T>
  T *widget(const QString &name) const {
    // Null when no child has that type and name. Most callers dereference the result directly, so
    // a renamed widget shows up as a crash and not as a failed check.
    return w_->findChild<T *>(name);
  }
  QString marque(int i) const {
    auto *b = widget<QPushButton>(QStringLiteral("boutonPlaylist") + QString::number(i));
    // An absent card gives an empty string, which equals neither kMarque nor kVide, so the
    // comparison fails cleanly.
    return b ? b->property("image").toString() : QString();
  }
  QString status() const { return w_->statusBar()->currentMessage(); }
  QString console() const { return Globals::console->toPlainText(); }
  // Triggers the menu action by its object name. A bulk command only starts a session, so the
  // caller follows it with attendrePlaylist() before it reads results. A failed QVERIFY2 leaves
  // this helper only, and the calling test goes on.
  void declencher(const char *action) {
    QAction *a = w_->findChild<QAction *>(QLatin1String(action));
    QVERIFY2(a, action);
    a->trigger();
  }
  // Runs the event loop until the session flag falls, for 20 seconds at most. It returns at once
  // when the flag is already down, so it is of use only after the command that raises it.
  void attendrePlaylist() { QTRY_VERIFY_WITH_TIMEOUT(!Globals::playlistSessionEnCours, 20000); }

  void ouvrir(const Mode &mode) {
    w_ = creerFenetre(mode);
    Resources::setDossier(ressources_.path());
    // The counter is raised before the name is built: the first call opens playlist-1.db, the next
    // playlist-2.db. Each test therefore starts from an empty playlist.
    QVERIFY(
        DB_SQLITE::ouvrirDb(bases_.filePath(QStringLiteral("playlist-%1.db").arg(++numeroBase_))));
    // Cleared last, so that a message found later in the console comes from the test's own actions
    // and not from the opening.
    Globals::console->clear();
  }

  // The twenty server films of genre "Lotessai", one page.
  void chercherLeLot() {
    w_->critere->setCurrentText(Critere::Genre);
    w_->saisie->setText(QStringLiteral("Lotessai"));
    // The search flag is already up when this call returns, and the films arrive later through the
    // event loop. Checking the flag first proves that the wait below does not pass merely because
    // no search began.
    w_->requeteThread();
    QVERIFY(w_->bddEnCours);
    QTRY_VERIFY_WITH_TIMEOUT(!w_->bddEnCours, 20000);
    QCOMPARE(Globals::dFilms.size(), 20);
  }

  // Asks the server's database directly, without the client or the network, so it shows what was
  // really stored.
  QStringList titresServeur() {
    QStringList out;
    for (const Db::Row &r :
         server_->db().execute(QStringLiteral("SELECT titre FROM films ORDER BY titre")).rows)
      out << r.text(0);
    return out;
  }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    QVERIFY(ressources_.isValid() && bases_.isValid());
    server_ = ReferenceServer::demarrer(ca_, QStringLiteral("sqlite"));
    QVERIFY(server_);
    // Posters of the lot in the resource folder: no page downloads anything.
    const FilmList lot = filmsAvecAffiches(ressources_, 20);
    Db::Executor &db = server_->db();
    for (const FilmPtr &f : lot) {
      // The film is copied because the list holds shared pointers. The copy drops its row id and
      // takes the one genre that chercherLeLot() looks for.
      Film copie = *f;
      copie.dbRowId.reset();
      copie.genres = QStringList{QStringLiteral("Lotessai")};
      SqlForms::ajouterFilm(db, copie);
    }
    server_->ajouterUtilisateur(kEditeur, QStringLiteral("EDI"));
  }

  void init() {
    server_->installer(ca_);
    // These globals outlive the window, so each test sets them again and does not inherit what an
    // earlier one left, such as the editor's user id.
    Globals::donneesUtilisateurOk = true;
    Globals::donneesVersionEtRacineUrlAfficheEtImageOk = true;
    Globals::charteAcceptee = true;
    Globals::idUtilisateur = QStringLiteral("STD-PLAYLIST");
    DB_MYSQL::Wbs::oublierIdentifiant();
    Globals::navigationItem.reset();
    Globals::cumulDesRecherches = false;
  }
  void cleanup() {
    // A failed check leaves a test early, perhaps with a session still running. The wait comes
    // before the window is released so that the session does not end on a destroyed window.
    attendrePlaylist();
    w_.reset();
    Globals::dFilms.clear();
  }

  // A server page shows every card unmarked; the bulk add stores the last
  // card first and marks all cards; the toggle and the bulk commands wait.
  void bulkAddStoresLastCardFirstAndMarksEveryCard() {
    ouvrir(Mode{});
    chercherLeLot();
    for (int i = 0; i < 20; ++i) QCOMPARE(marque(i), kVide);

    // Nothing shown is in the playlist: the bulk removal removes nothing.
    DB_SQLITE::dbAddFilm(*Globals::dFilms.at(5), QString());
    declencher("nePurgeQueLaPlaylistAffichee");
    attendrePlaylist();
    QCOMPARE(playlistLocale().size(), 1);
    // Taken out again so that the bulk add starts from an empty playlist; a row left here would
    // disturb the order compared below.
    DB_SQLITE::dbDeleteFilmParRowId(*Globals::dFilms.at(5)->dbRowId);

    // Copies the list but shares the film objects: it keeps the order of the cards as it was
    // before the add.
    const FilmList affiches = Globals::dFilms;
    declencher("toutMettreEnPlaylist");
    // The flag is up as soon as the command returns. The three refusals that follow depend on the
    // session still running, so nothing that handles events may be put between them.
    QVERIFY(Globals::playlistSessionEnCours);
    widget<QPushButton>(QStringLiteral("boutonPlaylist3"))->click();
    QCOMPARE(status(), QStringLiteral("Attendre la fin d'un autre traitement en cours"));
    declencher("toutMettreEnPlaylist");
    QCOMPARE(status(), QStringLiteral("Attendre la fin de la session actuelle"));
    declencher("nePurgeQueLaPlaylistAffichee");
    QCOMPARE(status(), QStringLiteral("Attendre la fin de la session précédente"));
    attendrePlaylist();

    // isVisibleTo() tells whether the label would show if the window did, so the check also holds
    // when the window is not on screen.
    QVERIFY(!widget<QLabel>(QStringLiteral("infoPlaylistProgress"))->isVisibleTo(w_.get()));
    for (int i = 0; i < 20; ++i) {
      QVERIFY(Globals::dFilms.at(i)->inPlaylist);
      QCOMPARE(marque(i), kMarque);
    }
    // Most recently added first: the first card was added last.
    const FilmList locale = playlistLocale();
    // Card 19 is stored first and card 0 last. Read back with the latest first, the playlist
    // begins with card 0 and so has the same order as the grid.
    QCOMPARE(titresDe(locale), titresDe(affiches));
    for (int i = 0; i < 20; ++i) QCOMPARE(locale.at(i)->dbRowId, affiches.at(i)->dbRowId);

    // Runs only when the variable is set, to save a picture of the window. The resource folder is
    // switched just long enough to read the style sheet, then set back to the one that holds the
    // posters.
    if (qEnvironmentVariableIsSet("TARVEL_CAPTURE_DIR")) {
      Resources::setDossier(QStringLiteral(TARVEL_BUILD_RESOURCES));  // styles.qss
      Startup::appliquerStyle(*qApp);
      Resources::setDossier(ressources_.path());
      w_->statusBar()->clearMessage();
      w_->resize(1180, 820);
      // Lets the pending layout and paint events run before the window is grabbed.
      QTest::qWait(200);
      w_->grab().save(QDir(qEnvironmentVariable("TARVEL_CAPTURE_DIR"))
                          .filePath(QStringLiteral("playlist-ajout.png")));
    }
  }

  // The listing of the local playlist and the bulk removal on it; an empty
  // playlist leaves the grid as it was.
  void listingShowsThePlaylistAndRemovalEmptiesIt() {
    ouvrir(Mode{});
    chercherLeLot();
    const QStringList serveur = titresDe(Globals::dFilms);
    QPushButton *bouton = widget<QPushButton>(QStringLiteral("boutonPlaylistMenu"));
    bouton->click();
    QCOMPARE(status(), QStringLiteral("La playlist est vide"));
    QVERIFY(!w_->bddEnCours);
    QCOMPARE(titresDe(Globals::dFilms), serveur);
    QVERIFY(carteFilm(19));
    QVERIFY(Globals::baseMySql);  // scrolling still pages the server result

    // Takes cards 0, 2, 4 and so on up to 18, which makes the ten films expected in the listing.
    for (int i = 0; i < 20; i += 2) DB_SQLITE::dbAddFilm(*Globals::dFilms.at(i), QString());
    // Raised by hand with no search behind it, so the refusal can be checked without timing. For
    // the same reason it has to be lowered by hand below.
    w_->bddEnCours = true;  // a search on its way
    bouton->click();
    QCOMPARE(status(),
             QStringLiteral("Recherche  en cours, attendre avant de relancer ou interrompre"));
    QCOMPARE(titresDe(Globals::dFilms), serveur);
    w_->bddEnCours = false;

    bouton->click();
    // Read right after the click without waiting: the local listing is complete when the click
    // returns, unlike a server search.
    QVERIFY(!w_->bddEnCours);
    QCOMPARE(Globals::dFilms.size(), 10);
    QCOMPARE(Globals::typeSession, QStringLiteral("playlist"));
    QVERIFY(!widget<QWidget>(QStringLiteral("nombreDeFilmsTrouves"))->isVisibleTo(w_.get()));
    for (int i = 0; i < 10; ++i) QCOMPARE(marque(i), kMarque);

    // Here the shown films are marked, so the same command that removed nothing from an unmarked
    // view empties the playlist. The cards stay in the grid, unmarked.
    declencher("nePurgeQueLaPlaylistAffichee");
    attendrePlaylist();
    QVERIFY(playlistLocale().isEmpty());
    for (int i = 0; i < 10; ++i) {
      QVERIFY(!Globals::dFilms.at(i)->inPlaylist);
      QCOMPARE(marque(i), kVide);
      QVERIFY(Globals::dFilms.at(i)->dbRowId);  // the server id stays
    }
  }

  void listingOf151FilmsGrowsByScrolling() {
    ouvrir(Mode{});
    // 151 films are one more than a page of 150. The number is padded to three digits, so i = 1
    // gives "Liste 001", and the row ids run from 5001 to 5151.
    for (int i = 1; i <= 151; ++i) {
      Film f;
      f.titre = QStringLiteral("Liste %1").arg(i, 3, 10, QLatin1Char('0'));
      f.date = QStringLiteral("01/01/2000");
      f.fichierAffiche = QStringLiteral("affiche0.png");
      f.dbRowId = QString::number(5000 + i);
      DB_SQLITE::dbAddFilm(f, QString());
    }
    widget<QPushButton>(QStringLiteral("boutonPlaylistMenu"))->click();
    // With the latest first, the first page holds films 151 down to 002. Only "Liste 001", the
    // oldest, is left for the next page.
    QCOMPARE(Globals::dFilms.size(), 150);
    QCOMPARE(Globals::dFilms.first()->titre, QStringLiteral("Liste 151"));
    QVERIFY(carteFilm(149) && !carteFilm(150));

    auto *bar = widget<QScrollBar>(QStringLiteral("scrollBarGFilm"));
    // Calls the handler directly with the bar's maximum, as if the user had reached the bottom.
    w_->scrolled(bar, bar->maximum());
    QCOMPARE(Globals::dFilms.size(), 151);
    QCOMPARE(Globals::dFilms.last()->titre, QStringLiteral("Liste 001"));
    QVERIFY(carteFilm(150));
    QCOMPARE(marque(150), kMarque);
  }

  // Off and on again through the card: the film keeps its server id.
  void cardToggleKeepsTheServerId() {
    ouvrir(Mode{});
    chercherLeLot();
    // Copied as a string, since the listing below replaces the films of the view.
    const QString id = *Globals::dFilms.at(2)->dbRowId;
    auto *bouton = widget<QPushButton>(QStringLiteral("boutonPlaylist2"));
    bouton->click();
    attendrePlaylist();
    QCOMPARE(marque(2), kMarque);
    QCOMPARE(playlistLocale().size(), 1);

    // The listing holds this film alone, so the former card 2 is now card 0 and its button is
    // boutonPlaylist0.
    widget<QPushButton>(QStringLiteral("boutonPlaylistMenu"))->click();
    QCOMPARE(Globals::dFilms.size(), 1);
    widget<QPushButton>(QStringLiteral("boutonPlaylist0"))->click();
    attendrePlaylist();
    QCOMPARE(marque(0), kVide);
    QVERIFY(playlistLocale().isEmpty());
    widget<QPushButton>(QStringLiteral("boutonPlaylist0"))->click();
    attendrePlaylist();
    QCOMPARE(marque(0), kMarque);
    const FilmList locale = playlistLocale();
    QCOMPARE(locale.size(), 1);
    QCOMPARE(locale.first()->dbRowId, OptText(id));
    QCOMPARE(Globals::dFilms.at(0)->dbRowId, OptText(id));
  }

  // A film the local store cannot keep stays unmarked.
  void failedLocalAddLeavesTheCardUnmarked() {
    ouvrir(Mode{});
    chercherLeLot();
    // The trigger is stored in the database file, so it also acts on the connection the
    // application has open. Any insert into films then fails with an SQLite error. The file
    // belongs to this test alone, so the trigger does not reach the others.
    Db::openSqlite(DB_SQLITE::cheminDb())
        ->execute(QStringLiteral("CREATE TRIGGER refus BEFORE INSERT ON films "
                                 "BEGIN SELECT RAISE(ABORT, 'disque plein'); END"));
    widget<QPushButton>(QStringLiteral("boutonPlaylist4"))->click();
    attendrePlaylist();
    QVERIFY(!Globals::dFilms.at(4)->inPlaylist);
    QCOMPARE(marque(4), kVide);
    QVERIFY(console().contains(QStringLiteral(" ligne No : dbAddFilm")));
  }

  void withoutConnectionNothingChanges() {
    ouvrir(Mode{});
    chercherLeLot();
    // Works on a copy that is then made current. The lot is fetched before this, because the
    // search needs the connection.
    Settings s = *Settings::current();
    s.probeUrl = QStringLiteral("http://127.0.0.1:1/");  // nothing listens there
    Settings::setCurrent(s);
    declencher("toutMettreEnPlaylist");
    attendrePlaylist();
    QVERIFY(console().contains(QStringLiteral("bug: Pas de connexion Internet")));
    QVERIFY(playlistLocale().isEmpty());
    for (int i = 0; i < 20; ++i) {
      QVERIFY(!Globals::dFilms.at(i)->inPlaylist);
      QCOMPARE(marque(i), kVide);
    }
  }

  // Editor: the films of the view go to the server catalogue with their
  // posters, the last one first, and leave it again.
  void editorAddsToTheServerWithPostersAndRemoves() {
    Mode mode;
    mode.editeur = true;
    ouvrir(mode);
    Globals::idUtilisateur = kEditeur;
    DB_MYSQL::Wbs::setIdentifiant(kEditeur, QString(64, QLatin1Char('e')));
    displayFilms(nouveauxFilms(3, QStringLiteral("Serveur neuf ")), true);
    declencher("toutMettreEnPlaylistEtAffiches");
    attendrePlaylist();

    QStringList recues = QDir(server_->posterDir()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(recues, (QStringList{"affiche0.png", "affiche1.png", "affiche2.png"}));
    // Starts at the largest value so that card 0 passes. Each later card must then have a smaller
    // id: 23, 22, 21 would pass, while 21, 22, 23 would fail at card 1.
    qint64 precedent = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 3; ++i) {
      const FilmPtr &f = Globals::dFilms.at(i);
      QVERIFY(f->inPlaylist);
      QCOMPARE(marque(i), kMarque);
      QVERIFY(titresServeur().contains(f->titre));
      // A missing id becomes an empty string and then 0, which the check id > 0 rejects.
      const qint64 id = f->dbRowId.value_or(QString()).toLongLong();
      QVERIFY2(id > 0 && id < precedent, "the last card is stored first");
      precedent = id;
    }

    declencher("nePurgeQueLaPlaylistAffichee");
    attendrePlaylist();
    for (int i = 0; i < 3; ++i) {
      QVERIFY(!Globals::dFilms.at(i)->inPlaylist);
      // Unlike a removal from the local playlist, which keeps the server id, a removal from the
      // server also clears the id of the film.
      QVERIFY(!Globals::dFilms.at(i)->dbRowId);
      QVERIFY(!titresServeur().contains(Globals::dFilms.at(i)->titre));
      QCOMPARE(marque(i), kVide);
    }
  }

  // Editor: a change that would duplicate another film is refused and the
  // former title and date come back; an accepted one is stored.
  void editorRefusedChangeRestoresTitleAndDate() {
    Mode mode;
    mode.editeur = true;
    ouvrir(mode);
    Globals::idUtilisateur = kEditeur;
    DB_MYSQL::Wbs::setIdentifiant(kEditeur, QString(64, QLatin1Char('e')));
    displayFilms(nouveauxFilms(2, QStringLiteral("Modifiable ")), true);
    declencher("toutMettreEnPlaylist");
    attendrePlaylist();
    // Shared pointers to the films of the view, so the values put back by the session are seen
    // through a and b.
    const FilmPtr a = Globals::dFilms.at(0);
    const FilmPtr b = Globals::dFilms.at(1);
    const QString titre = a->titre;
    const QString date = a->date;

    // The film is changed before the session starts, and the former title and date go along as
    // arguments. They are what the refusal puts back.
    a->titre = b->titre;
    a->date = b->date;
    QVERIFY(w_->threadingPlaylist(QStringLiteral("modifier"), false, 0, titre, date));
    attendrePlaylist();
    QCOMPARE(a->titre, titre);
    QCOMPARE(a->date, date);
    QCOMPARE(status(),
             QStringLiteral("Modification impossible : un autre film a même nom et date"));

    a->titre = QStringLiteral("Modifiable renommé");
    QVERIFY(w_->threadingPlaylist(QStringLiteral("modifier"), false, 0, titre, date));
    attendrePlaylist();
    QCOMPARE(a->titre, QStringLiteral("Modifiable renommé"));
    QVERIFY(titresServeur().contains(QStringLiteral("Modifiable renommé")));
    QVERIFY(!titresServeur().contains(titre));
  }

  // The worker's messages, read in order (run here on the test's thread).
  void editorUploadStopsAtAMissingPosterButAddsEveryFilm() {
    // No window is opened here, so the mode is set by hand and put back at the end.
    Globals::editeur = true;
    Globals::idUtilisateur = kEditeur;
    DB_MYSQL::Wbs::setIdentifiant(kEditeur, QString(64, QLatin1Char('e')));
    FilmList films = nouveauxFilms(4, QStringLiteral("Sans affiche "));
    films[2]->fichierAffiche = QStringLiteral("absente.png");
    films[0]->fichierAffiche = QStringLiteral("../../secret.png");
    films[1]->inPlaylist = true;  // already on the server: neither sent nor added
    Globals::dFilms = films;
    Workers::playlist worker(QStringLiteral("ajouter"), true, -1, QString(), QString());
    QSignalSpy spy(&worker, &Workers::Worker::progress);
    worker.run();
    QStringList messages;
    for (const QList<QVariant> &m : std::as_const(spy)) messages << m.first().toString();
    // Posters go up from the last film to the first. Film 3 is sent, then film 2 fails on its
    // missing file and ends the uploads, so film 0 and its odd name are not reached. The data step
    // still follows, which makes seven messages.
    QCOMPARE(messages.size(), 7);
    QCOMPARE(messages.mid(0, 4), (QStringList{"start", "Ajout en cours", "Upload Fichiers",
                                              "Upload Affiche De :Sans affiche 3"}));
    QVERIFY2(messages.at(4).startsWith(QLatin1String("bug: ")) &&
                 messages.at(4).contains(QLatin1String("absente.png")),
             qPrintable(messages.at(4)));
    QCOMPARE(messages.mid(5), (QStringList{"Upload Datas", "finToutAjouter"}));
    for (int i : {0, 2, 3}) QVERIFY(titresServeur().contains(films.at(i)->titre));
    QVERIFY(!titresServeur().contains(films.at(1)->titre));
    QVERIFY(!films.at(1)->dbRowId);

    // A poster name that leaves the poster folder is never sent.
    Globals::dFilms = FilmList{films.at(0)};
    // The first run added this film, so its mark is taken off again to make it a candidate for the
    // second worker.
    films.at(0)->inPlaylist = false;
    Workers::playlist seul(QStringLiteral("ajouterOneFilmOnly"), true, 0, QString(), QString());
    QSignalSpy spySeul(&seul, &Workers::Worker::progress);
    seul.run();
    // The third of the four messages refuses the name and the last is the normal end: a refused
    // poster does not stop the film's own add.
    QCOMPARE(spySeul.size(), 4);
    QVERIFY(spySeul.at(2).first().toString().startsWith(QLatin1String("bug: nom d'affiche")));
    QCOMPARE(spySeul.at(3).first().toString(), QStringLiteral("finAjouter%0%"));
    QVERIFY(!QDir(server_->posterDir()).exists(QStringLiteral("secret.png")));
    Globals::editeur = false;
  }

  void manualAddShowsTheBlankFilm() {
    Mode mode;
    mode.editeur = true;
    ouvrir(mode);
    w_->tabMainWindow()->setCurrentIndex(0);
    declencher("ajouterUnFilmManuellement");
    QCOMPARE(Globals::dFilms.size(), 1);
    QVERIFY(Globals::dFilms.first()->memesDonnees(Film::blank()));
    QVERIFY(carteFilm(0));
    QCOMPARE(w_->tabMainWindow()->currentIndex(), 0);  // without focus
  }
};

int main(int argc, char **argv) {
  // Declared first and therefore destroyed last, after the test object with its server and window.
  // The test is declared after the application for the same reason: widgets must go before
  // QApplication does.
  Http::GlobalInit http;
  QApplication app(argc, argv);
  TestPlaylistCommandes test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_playlistcommandes.moc"
