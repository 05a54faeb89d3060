// Link reports and link health in the detail tab against the reference
// server: a standard user's report counted once per user, the editor's line
// of each link (last check, reports), and a peer without these services,
// which leaves the tab as it was with one short status text.

#include "WindowFixture.h"
#include "core/Settings.h"
#include "remote/DbMysqlSante.h"
#include "remote/DirectMode.h"
#include "remote/WebService.h"
#include "remote/sql/FilmWrites.h"
#include "remote/sql/SanteLiens.h"
#include "remote/sql/Schema.h"
#include "support/ReferenceServer.h"
#include "support/TestHttpsServer.h"
#include "ui/DetailFilm.h"
#include "ui/Grille.h"
#include "ui/HorsFil.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

namespace {

// Opens films in the detail tab as a standard user or as an editor, and checks the link reports
// and health lines against the server's database. fenetre() chooses the role, filmServeur() stores
// a film with its links, and ouvrir() shows it; answers arrive later, so the tests wait on the
// status bar, on the labels or on the requests received. Two tests replace the usual server, one
// with a peer answering errors and one with direct database access, and the console must stay
// unchanged in both.
const QString kUtilisateur = QStringLiteral("UtilisateurSignal");
const QString kEditeur = QStringLiteral("EditeurSignal");

Lien lien(const QString &url) {
  Lien l;
  l.urlLien = url;
  l.nomPlayer = QStringLiteral("Lecteur");
  l.dateAjout = QStringLiteral("2024-01-02 10:00:00");
  // The link starts out as not marked dead.
  l.lienMort = QStringLiteral("Non");
  return l;
}

// Genres filled: the tab does not ask the server to complete the record.
FilmPtr film(const QString &titre, const QStringList &urls) {
  auto f = std::make_shared<Film>();
  f->titre = titre;
  f->date = QStringLiteral("15/03/2001");
  f->fichierAffiche = QStringLiteral("noThumbs.jpg");
  f->genres = QStringList{QStringLiteral("Drame")};
  for (const QString &u : urls) f->liens << lien(u);
  return f;
}

}  // namespace

class TestSignalerLien : public QObject {
  Q_OBJECT
  TestCa ca_;
  std::unique_ptr<ReferenceServer> server_;
  std::unique_ptr<MainWindow> w_;

  void fenetre(bool editeur) {
    // The old window is destroyed before the new one is built; the assignment alone would build
    // the new one first, and both would exist for a moment.
    w_.reset();
    w_ = creerFenetre(Mode{editeur});
    Globals::idUtilisateur = editeur ? kEditeur : kUtilisateur;
    DB_MYSQL::Wbs::setIdentifiant(Globals::idUtilisateur, QString(64, QLatin1Char('s')));
  }
  // A film of the server catalogue with its links.
  FilmPtr filmServeur(const QString &titre, const QStringList &urls) {
    FilmPtr f = film(titre, urls);
    // The insertion gives the row number of the film. It is copied into the film and into each of
    // its links, so that what the tab asks the server refers to the stored rows.
    f->dbRowId = QString::number(SqlForms::ajouterFilm(server_->db(), *f));
    for (Lien &l : f->liens) l.idFilm = f->dbRowId;
    return f;
  }
  void ouvrir(const FilmPtr &f) {
    // The tab is opened for index 0, so the film has to be the one entry of the global list.
    Globals::dFilms = {f};
    displayTabDetailFilm(f, 0, QStringLiteral("display"), true);
    QVERIFY(detailFilmAffiche());
  }
  qint64 signalements(const QString &url) {
    // Counts the rows for the address, whoever reported it. COUNT(*) gives one row even when
    // nothing matches, so first() has a row to read.
    return server_->db()
        .execute(QStringLiteral("SELECT COUNT(*) FROM signalementsLiens WHERE urlLien = ?"), {url})
        .rows.first()
        .integer(0);
  }
  QPushButton *boutonSignaler(int n) const {
    // Buttons are numbered from 0 in the order of the links. The result is null when the tab has
    // no such button, which the tests use to check its absence.
    return w_->findChild<QPushButton *>(QStringLiteral("boutonSignalerLienDetail") +
                                        QString::number(n));
  }
  QStringList lignesSante() const {
    QStringList out;
    // Hidden labels are left out, so an empty list means that no health line is on display,
    // whether or not labels exist.
    for (QLabel *l : w_->findChildren<QLabel *>(QStringLiteral("santeLienDetail")))
      if (l->isVisibleTo(w_.get())) out << l->text();
    return out;
  }
  QString barre() const { return w_->statusBar()->currentMessage(); }
  QString console() const { return w_->consoleWidget()->toPlainText(); }
  // A peer that has none of the new services: every path answers 404, or
  // the status given for the two services.
  void pair(TestHttpsServer &p, int statut) {
    QVERIFY(p.start());
    p.route("/api/signalerLien.php", TestResponse(statut, "Not Found"));
    p.route("/api/santeLiens.php", TestResponse(statut, "Not Found"));
    Settings s = *Settings::current();
    // Requests now go to the peer. The change is global and lasts until the next init() installs
    // the reference server again.
    s.wbsBaseUrl = p.url(QStringLiteral("/api/"));
    Settings::setCurrent(s);
  }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    server_ = ReferenceServer::demarrer(ca_, QStringLiteral("sqlite"));
    QVERIFY(server_);
    server_->ajouterUtilisateur(kUtilisateur, QStringLiteral("STD"));
    server_->ajouterUtilisateur(kEditeur, QStringLiteral("EDI"));
  }
  void init() {
    // Repeated before each test, because pair() changes the base address in the settings.
    server_->installer(ca_);
    Globals::donneesUtilisateurOk = true;
    Globals::donneesVersionEtRacineUrlAfficheEtImageOk = true;
    Globals::dFilms.clear();
    fenetre(false);
  }
  void cleanup() { w_.reset(); }

  // One report per user and link, whatever the number of clicks; the editor
  // has no report button, the standard user no health line.
  void reportCountsOncePerUser() {
    const FilmPtr f =
        filmServeur(QStringLiteral("Signalé"), {QStringLiteral("https://127.0.0.1:9/signale/1"),
                                                QStringLiteral("https://127.0.0.1:9/signale/2")});
    // The second link is the one reported, which lets the test check at the end that the first
    // received nothing.
    const QString url = f->liens.at(1).urlLien.value();
    ouvrir(f);
    QPushButton *b = boutonSignaler(1);
    QVERIFY(b);
    QCOMPARE(b->accessibleName(), QStringLiteral("Signaler un lien mort"));
    QCOMPARE(b->toolTip(), QStringLiteral("Signaler un lien mort"));
    QVERIFY(w_->findChildren<QLabel *>(QStringLiteral("santeLienDetail")).isEmpty());
    for (int clic = 1; clic <= 2; ++clic) {
      // Without this, the second round would find the thanks left by the first click and pass
      // before the server had answered.
      w_->statusBar()->clearMessage();
      b->click();
      QTRY_COMPARE_WITH_TIMEOUT(barre(), QStringLiteral("Lien signalé, merci"), 20000);
      // The second report by the same user adds no row, and the button is enabled again after each
      // answer.
      QCOMPARE(signalements(url), 1);
      QVERIFY(b->isEnabled());
    }
    QCOMPARE(signalements(f->liens.at(0).urlLien.value()), 0);

    // The same stored film is opened again, so the missing buttons are due to the editor's role
    // and not to the film.
    fenetre(true);
    ouvrir(f);
    QVERIFY(!boutonSignaler(0));
    QVERIFY(!boutonSignaler(1));
  }

  // The editor's line for each link: never checked, checked alive, failing;
  // the count of distinct reporters.
  void editorSeesLastCheckAndReports() {
    Db::Executor &db = server_->db();
    const FilmPtr f =
        filmServeur(QStringLiteral("Santé"), {QStringLiteral("https://127.0.0.1:9/sante/1"),
                                              QStringLiteral("https://127.0.0.1:9/sante/2"),
                                              QStringLiteral("https://127.0.0.1:9/sante/3")});
    const QString u1 = f->liens.at(1).urlLien.value();
    const QString u2 = f->liens.at(2).urlLien.value();
    // The first link receives neither a check nor a report, to get the line of a link never
    // checked. The second is recorded as alive and the third as failing with 404.
    SqlForms::enregistrerVerification(db, u1, QStringLiteral("2026-12-14 10:00:00"), true,
                                      QStringLiteral("vivant"));
    SqlForms::enregistrerVerification(db, u2, QStringLiteral("2026-12-13 08:30:12"), false,
                                      QStringLiteral("404"));
    // Two different users make two reports, while the same user reporting the third link twice, at
    // different times, counts once.
    for (const char *qui : {"Un", "Deux"})
      SqlForms::signalerLien(db, u1, QLatin1String(qui), QStringLiteral("2026-12-14 09:00:00"));
    SqlForms::signalerLien(db, u2, QStringLiteral("Un"), QStringLiteral("2026-12-14 09:00:00"));
    SqlForms::signalerLien(db, u2, QStringLiteral("Un"), QStringLiteral("2026-12-14 09:05:00"));

    fenetre(true);
    ouvrir(f);
    // The lines come with the server's answer, after the tab has opened, hence the wait for all
    // three.
    QTRY_COMPARE_WITH_TIMEOUT(lignesSante().size(), 3, 20000);
    // The seconds are cut from the date, 08:30:12 becoming 08:30, and the wording follows the
    // count: none, one in the singular, two in the plural.
    QCOMPARE(lignesSante(),
             (QStringList{
                 QStringLiteral("jamais vérifié · aucun signalement"),
                 QStringLiteral("vérifié le 2026-12-14 10:00 : vivant · 2 signalements"),
                 QStringLiteral("vérifié le 2026-12-13 08:30 : 404 · 1 signalement"),
             }));
    QVERIFY(!console().contains(QStringLiteral("dbReadSanteLiens")));
  }

  void peerWithoutTheServices_data() {
    QTest::addColumn<int>("statut");
    QTest::addColumn<QString>("notice");
    // A 404 means that the peer does not know the service and gets its own wording; another
    // failure, here 500, gives the general error text.
    QTest::newRow("sans les services (404)")
        << 404 << QStringLiteral("Signalement non pris en charge par ce serveur");
    QTest::newRow("statut 500") << 500 << QStringLiteral("erreur sur l'API signaler lien");
  }
  // A report: one short status text, nothing on the console. The editor's
  // tab: no health line and no word either.
  void peerWithoutTheServices() {
    QFETCH(int, statut);
    QFETCH(QString, notice);
    TestHttpsServer p(&ca_);
    pair(p, statut);
    FilmPtr f =
        film(QStringLiteral("Ailleurs"), {QStringLiteral("https://127.0.0.1:9/ailleurs")});
    // The film is stored in no database; it just needs an identifier for the tab to ask about its
    // links.
    f->dbRowId = QStringLiteral("7");
    // The text is kept before the action, so the comparison shows whatever the report or the tab
    // would have added.
    const QString avant = console();
    ouvrir(f);
    boutonSignaler(0)->click();
    QTRY_COMPARE_WITH_TIMEOUT(barre(), notice, 20000);
    // One click makes exactly one request: a failure is not tried again.
    QCOMPARE(p.requestCount("/api/signalerLien.php"), 1);
    QCOMPARE(console(), avant);

    fenetre(true);
    // Read again because fenetre() has created another window.
    const QString avantEditeur = console();
    ouvrir(f);
    // Counting the request shows that it reached the peer, not that the tab has handled the
    // answer, so a second wait follows before the absence of lines is checked.
    QTRY_COMPARE_WITH_TIMEOUT(p.requestCount("/api/santeLiens.php"), 1, 20000);
    // The answer has reached the tab.
    QTRY_VERIFY_WITH_TIMEOUT(HorsFil::enCours().isEmpty(), 20000);
    QVERIFY(lignesSante().isEmpty());
    QCOMPARE(console(), avantEditeur);
  }

  // Direct mode runs the shared forms; a database without the health tables
  // (a server laid out as documented) does not support reports, silently.
  void directMode() {
    const FilmPtr f =
        filmServeur(QStringLiteral("Direct"), {QStringLiteral("https://127.0.0.1:9/direct")});
    const QString url = f->liens.at(0).urlLien.value();
    const QString avant = console();
    // Turns the web service off; the calls below then open their own connections through the
    // function given to setFabriqueConnexion(), here on the reference server's database.
    DB_MYSQL::setWbsConnexion(false);
    TestDatabase *serveur = &server_->database();
    DB_MYSQL::setFabriqueConnexion([serveur] { return serveur->openAnother(); });
    // The rule of one report per user holds in this mode too: the second call succeeds and the
    // count stays at 1.
    for (int fois = 0; fois < 2; ++fois) {
      const DB_MYSQL::Signalement s = DB_MYSQL::dbSignalerLienMort(url);
      QCOMPARE(s.etat, DB_MYSQL::Signalement::Etat::Fait);
      QCOMPARE(s.signalements, 1);
    }
    const QVector<SqlForms::SanteLien> sante = DB_MYSQL::dbReadSanteLiens(f->dbRowId->toLongLong());
    QCOMPARE(sante.size(), 1);
    QCOMPARE(sante.first().signalements, 1);

    // Builds a second database with the full schema and the same link, then drops the two tables
    // of the reports and checks, so that nothing else is missing.
    std::unique_ptr<TestDatabase> ancienne = freshDatabase(QStringLiteral("sqlite"));
    SqlForms::creerSchema(ancienne->db());
    SqlForms::ajouterFilm(ancienne->db(), *film(QStringLiteral("Direct"), {url}));
    for (const char *table : {"signalementsLiens", "santeLiens"})
      ancienne->db().execute(QStringLiteral("DROP TABLE `%1`").arg(QLatin1String(table)));
    // Connections already open lead to the first database; they are closed so that the next call
    // uses the new function.
    DB_MYSQL::fermerConnexions();
    TestDatabase *sansTables = ancienne.get();
    DB_MYSQL::setFabriqueConnexion([sansTables] { return sansTables->openAnother(); });
    QCOMPARE(DB_MYSQL::dbSignalerLienMort(url).etat, DB_MYSQL::Signalement::Etat::NonPrisEnCharge);
    QVERIFY(DB_MYSQL::dbReadSanteLiens(1).isEmpty());
    // The function keeps a plain pointer to the second database, which disappears at the end of
    // this test. Connections are closed and the function removed before that, and the web service
    // is turned on again because the mode is global.
    DB_MYSQL::fermerConnexions();
    DB_MYSQL::setFabriqueConnexion(nullptr);
    DB_MYSQL::setWbsConnexion(true);
    // Lets queued messages reach the console before it is compared, so that a late one would be
    // noticed.
    QCoreApplication::processEvents();
    QCOMPARE(console(), avant);
  }
};

// Supplies main() with the application object that the windows need.
QTEST_MAIN(TestSignalerLien)
#include "tst_signalerlien.moc"
