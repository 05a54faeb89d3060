// The search facade: each criterion reaches its own operation of the server
// catalogue (the reference server with its demo catalogue) or of the local
// playlist (a temporary file), with or without the search text.

#include "core/Reporting.h"
#include "core/Settings.h"
#include "local/DbSqlite.h"
#include "net/HttpClient.h"
#include "remote/DbMysql.h"
#include "scraping/Recherche.h"
#include "server/DemoCatalogue.h"
#include "support/ReferenceServer.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Builds a film with one genre, one actor and one director, so a search on a field has a single
// value to hit. The poster name derives from the id: "101" gives "101.jpg".
Film filmLocal(const QString &titre, const QString &date, const QString &genre,
               const QString &acteur, const QString &directeur, const QString &id) {
  Film f;
  f.titre = titre;
  f.date = date;
  f.duree = QStringLiteral("1h 30m");
  f.fichierAffiche = id + QStringLiteral(".jpg");
  f.dbRowId = id;
  f.genres = QStringList{genre};
  f.acteurs = QStringList{acteur};
  f.directeurs = QStringList{directeur};
  return f;
}

}  // namespace

// Both catalogues are filled once and then only read, so the data rows can run in any order. The
// local database lives in dir_, which deletes its files on destruction.
class TestRecherche : public QObject {
  Q_OBJECT
  TestCa ca_;
  std::unique_ptr<ReferenceServer> server_;
  QTemporaryDir dir_;

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    server_ = ReferenceServer::demarrer(ca_, QStringLiteral("sqlite"));
    QVERIFY(server_);
    // The demo films go straight into the server's own database. The poster and image addresses
    // need publicUrl(), so the server has to be started first.
    chargerDemo(server_->db(),
                {server_->posterDir(), server_->publicUrl() + QStringLiteral("/affiches/"),
                 server_->publicUrl() + QStringLiteral("/images/")});
    server_->installer(ca_);
    DB_MYSQL::setWbsConnexion(true);

    const QString db = dir_.filePath(QStringLiteral("vodorirurerev.db"));
    // The file is new: it is opened with false, given its initial content by initBaseLocale, then
    // opened again in the ordinary way before films are added.
    QVERIFY(DB_SQLITE::ouvrirDb(db, false));
    QVERIFY(DB_SQLITE::initBaseLocale(QStringLiteral("WIN"), QStringLiteral("STD")));
    QVERIFY(DB_SQLITE::ouvrirDb(db));
    // The two films differ in title, genre, actor, director and year, so a local search text can
    // select exactly one of them.
    DB_SQLITE::dbAddFilm(
        filmLocal("Nosferatu", "04/03/1922", "Horreur", "Max Schreck", "F. W. Murnau", "101"),
        QString());
    DB_SQLITE::dbAddFilm(filmLocal("Metropolis", "10/01/1927", "Science-fiction", "Brigitte Helm",
                                   "Fritz Lang", "102"),
                         QString());
  }
  // Closes the database before dir_ is destroyed and removes the file.
  void cleanupTestCase() { DB_SQLITE::closeDb(); }

  // Each search text matches in one field only, so a criterion routed to
  // another operation, or without its text, finds another number.
  void routes_data() {
    QTest::addColumn<QString>("critere");
    QTest::addColumn<bool>("baseMySql");
    QTest::addColumn<QString>("saisie");
    QTest::addColumn<int>("total");
    QTest::newRow("server Titre") << "Titre" << true << "Arroseur" << 1;
    QTest::newRow("server Acteur") << "Acteur" << true << "Clerc" << 1;
    QTest::newRow("server Directeur") << "Directeur" << true << "Murnau" << 4;
    QTest::newRow("server Genre") << "Genre" << true << "Western" << 4;
    QTest::newRow("server Date de sortie") << "Date de sortie" << true << "1902" << 1;
    // "Arroseur" finds one film by title but 78 here, which shows that this criterion ignores the
    // text.
    QTest::newRow("server Date d'ajout, no text") << "Date d'ajout" << true << "Arroseur" << 78;
    QTest::newRow("local Titre") << "Titre" << false << "Metro" << 1;
    QTest::newRow("local Acteur") << "Acteur" << false << "Schreck" << 1;
    QTest::newRow("local Directeur") << "Directeur" << false << "Lang" << 1;
    QTest::newRow("local Genre") << "Genre" << false << "Horreur" << 1;
    QTest::newRow("local Année") << "Année" << false << "1927" << 1;
    // Dates are matched on part of their text: "03/1922" lies inside "04/03/1922".
    QTest::newRow("local Date de sortie") << "Date de sortie" << false << "03/1922" << 1;
    QTest::newRow("local Date d'ajout, no text") << "Date d'ajout" << false << "zzz" << 2;
    // The two local films are distinct, so there is no duplicate to find.
    QTest::newRow("local Doublons") << "Doublons" << false << "" << 0;
  }
  void routes() {
    QFETCH(QString, critere);
    QFETCH(bool, baseMySql);
    QFETCH(QString, saisie);
    QFETCH(int, total);
    // With the count flag set, only the total is filled and no limits are needed; the film list
    // must stay empty.
    const Movie_Search::ResultatRecherche compte = Movie_Search::searchFilmsFromDb(
        critere, baseMySql, saisie, true, QString(), QString(), QStringLiteral("bddScraping"));
    QVERIFY(compte.films.isEmpty());
    QCOMPARE(compte.total, total);

    // Without the flag the roles reverse: films are returned and the total stays 0. Starting at 0
    // with 20 per page, the 78 films give 20 and a total of 4 gives 4.
    const Movie_Search::ResultatRecherche page = Movie_Search::searchFilmsFromDb(
        critere, baseMySql, saisie, false, QStringLiteral("0"), QStringLiteral("20"), QString());
    QCOMPARE(page.films.size(), std::min(total, 20));
    QCOMPARE(page.total, 0);
  }

  // Criteria are compared exactly: "titre" in lower case is not "Titre". An unknown one gives an
  // empty result and a console line, not an exception.
  void otherCriteriaAreNotRouted() {
    for (const QString &critere :
         {QStringLiteral("Full"), QStringLiteral("Tmdb Import"), QStringLiteral("titre")}) {
      // A new spy for each criterion, so the count of one applies to that call alone.
      QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
      const Movie_Search::ResultatRecherche r = Movie_Search::searchFilmsFromDb(
          critere, true, QStringLiteral("Nosferatu"), true, QString(), QString(), QString());
      QVERIFY(r.films.isEmpty());
      QCOMPARE(r.total, 0);
      QCOMPARE(console.count(), 1);
      QCOMPARE(console.first().first().toString(), QStringLiteral("Pas encore traité"));
    }
  }
};

// Locals are destroyed in reverse order, so the HTTP setup made first outlives the application and
// the test object with its server.
int main(int argc, char **argv) {
  Http::GlobalInit http;
  QGuiApplication app(argc, argv);
  TestRecherche test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_recherche.moc"
