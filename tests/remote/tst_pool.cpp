// The direct mode's connections: pool, permanent connections, renewal and
// the query caches, on each engine of the tests.

#include "core/Reporting.h"
#include "db/Dialect.h"
#include "net/HttpClient.h"
#include "remote/DbMysql.h"
#include "remote/DirectMode.h"
#include "remote/QueryCache.h"
#include "remote/sql/Schema.h"
#include "support/TestDatabases.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

using namespace DB_MYSQL;

// The tests call preparer first, except unreachableServerFailsTheCaller, which installs its own
// failing factory. The pool, caches, clock and factory belong to the program and not to this
// object, so cleanup has to undo them after each row.
class TestPool : public QObject {
  Q_OBJECT
  std::unique_ptr<TestDatabase> base_;
  // Number of connections opened through the factory that preparer installs, counted from just
  // before its resetPool.
  std::atomic<int> ouvertures_{0};
  // The time the direct mode sees: a test moves it forward by assignment instead of waiting.
  QDateTime maintenant_;

  // A fresh database, and a direct mode whose connections open on it.
  void preparer(bool cache = true) {
    // Reads the "engine" column, so only a test whose data slot defines that column can call this.
    QFETCH(QString, engine);
    base_ = freshDatabase(engine);
    SqlForms::creerSchema(base_->db());
    base_->db().execute(QStringLiteral("CREATE TABLE compteur (id %1, v TEXT)")
                            .arg(Db::Dialect::autoIncrementKey(base_->db().engine())));
    ouvertures_ = 0;
    maintenant_ = QDateTime::currentDateTime();
    setHorloge([this] { return maintenant_; });
    setFabriqueConnexion([this] {
      ++ouvertures_;
      // Another connection to the same database, so rows written through one connection can be
      // read through the others.
      return base_->openAnother();
    });
    setCacheActif(cache);
    setWbsConnexion(false);
    // Comes last because it opens the connections: the factory, the clock and the cache setting
    // must be in place by then.
    resetPool();
  }

  // The SQL text is the same at each call, which is what lets a repeated read be answered by the
  // cache.
  static int lireCompte(Db::Executor &cursor) {
    return int(
        cursor.execute(QStringLiteral("SELECT COUNT(*) FROM compteur")).first("compte").integer(0));
  }

 private slots:
  // The connections are closed and both callbacks removed before the database goes, since the
  // factory uses base_. The cache setting is left alone because preparer sets it each time.
  void cleanup() {
    fermerConnexions();
    setFabriqueConnexion(nullptr);
    setHorloge(nullptr);
    setWbsConnexion(true);
    base_.reset();
  }

  void pool_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testEngines()) QTest::newRow(qPrintable(e)) << e;
  }
  void pool() {
    preparer();
    // Three connections: two permanent, one idle for the pooled calls.
    QCOMPARE(ouvertures_.load(), 3);
    QCOMPARE(connexionsLibres(), 1);
    {
      // The loan lasts as long as this object: the single idle connection is out until the block
      // ends.
      Bail premier = getConnexion(QString());
      QCOMPARE(connexionsLibres(), 0);
      // With none free the call throws at once instead of waiting for a return.
      QVERIFY_EXCEPTION_THROWN(getConnexion(QStringLiteral("autre")), Db::DbError);
    }
    QCOMPARE(connexionsLibres(), 1);  // given back
  }

  void identicalReadsComeFromTheCache_data() { pool_data(); }
  void identicalReadsComeFromTheCache() {
    preparer();
    Bail menu = getConnexion(QStringLiteral("bddMenu"));
    QCOMPARE(lireCompte(menu.cursor()), 0);
    {
      // Written through another connection, which does not empty the menu cache, so the next read
      // there still gives the old count of 0.
      Bail pooled = getConnexion(QString());
      pooled.cursor().execute(QStringLiteral("INSERT INTO compteur (v) VALUES (?)"),
                              {QStringLiteral("a")});
    }
    QCOMPARE(lireCompte(menu.cursor()), 0);  // answered by the cache
    QCOMPARE(cacheMenu().size(), 1);

    // Other bound values make another entry; an insert always reaches the server.
    const QString lecture = QStringLiteral("SELECT COUNT(*) FROM compteur WHERE v = ?");
    menu.cursor().execute(lecture, {QStringLiteral("a")});
    menu.cursor().execute(lecture, {QStringLiteral("b")});
    QCOMPARE(cacheMenu().size(), 3);
    // The same statement and value twice: were it cached like a read, the second insert would be
    // lost. One "a" and two "c" make the 3 rows counted below.
    for (int i = 0; i < 2; ++i)
      menu.cursor().execute(QStringLiteral("INSERT INTO compteur (v) VALUES (?)"),
                            {QStringLiteral("c")});
    QCOMPARE(cacheMenu().size(), 3);
    Bail pooled = getConnexion(QString());
    QCOMPARE(lireCompte(pooled.cursor()), 3);
  }

  void withoutCacheEveryReadReachesTheServer_data() { pool_data(); }
  void withoutCacheEveryReadReachesTheServer() {
    preparer(false);
    Bail menu = getConnexion(QStringLiteral("bddScraping"));
    QCOMPARE(lireCompte(menu.cursor()), 0);
    menu.cursor().execute(QStringLiteral("INSERT INTO compteur (v) VALUES ('x')"));
    // The very read that gave 0 a moment ago now gives 1, so it was not answered from memory.
    QCOMPARE(lireCompte(menu.cursor()), 1);
    QCOMPARE(cacheScraping().size(), 0);
  }

  void livenessProbeAndRenewal_data() { pool_data(); }
  void livenessProbeAndRenewal() {
    preparer();
    QVERIFY(connexionBddOn());
    QVERIFY(connexionBddOn());  // the second probe is answered from the cache
    QCOMPARE(cacheMenu().size(), 1);
    {
      Bail menu = getConnexion(QStringLiteral("bddMenu"));
      lireCompte(menu.cursor());
    }
    const int ouvertures = ouvertures_;
    // The deadline is four hours after the opening: three hours on, the connections are kept; two
    // more make five, which is past it.
    maintenant_ = maintenant_.addSecs(3 * 3600);
    getConnexion(QStringLiteral("bddMenu"));
    QCOMPARE(ouvertures_.load(), ouvertures);  // before the deadline: kept
    maintenant_ = maintenant_.addSecs(2 * 3600);
    // The returned loan is dropped at once: asking for a connection is enough to trigger the check
    // of the deadline.
    getConnexion(QStringLiteral("bddMenu"));
    // All three are opened again, the two permanent ones and the pooled one, even though a single
    // one was asked for.
    QCOMPARE(ouvertures_.load(), ouvertures + 3);  // past it: renewed, caches emptied
    QCOMPARE(cacheMenu().size(), 0);
    QCOMPARE(dateResetConnexionPermanente(), maintenant_.addSecs(4 * 3600));
  }

  // Two pooled calls at once: the second operation fails with the store
  // error line and keeps its default.
  void busyPoolGivesTheStoreErrorLine_data() { pool_data(); }
  void busyPoolGivesTheStoreErrorLine() {
    preparer();
    // Holds the only pooled connection to the end of the test, so the read below finds none.
    Bail occupe = getConnexion(QString());
    QSignalSpy lines(&ReportHub::instance(), &ReportHub::consoleLine);
    const DroitsUtilisateur d = dbReadDroitsUtilisateur(QStringLiteral("AB12"));
    QVERIFY(!d.charteAcceptee && !d.cineMenuAuteur);
    QCOMPARE(lines.count(), 1);
    QVERIFY2(lines.first().first().toString().startsWith(
                 QStringLiteral("Erreur  : aucune connexion libre")),
             qPrintable(lines.first().first().toString()));
  }

  void directFormsThroughTheStore_data() { pool_data(); }
  void directFormsThroughTheStore() {
    preparer();
    dbAddUtilisateur(QStringLiteral("QX4521"), true, false, QStringLiteral("WIN"),
                     QStringLiteral("1.2.3.4"));
    dbUpdateDroitsUtilisateur(QStringLiteral("QX4521"), true, false);
    const DroitsUtilisateur d = dbReadDroitsUtilisateur(QStringLiteral("QX4521"));
    QVERIFY(d.charteAcceptee);
    QVERIFY(!d.cineMenuAuteur);
    // The add, the update and the read each gave their connection back; one kept by mistake would
    // leave 0 here.
    QCOMPARE(connexionsLibres(), 1);
  }

  void unreachableServerFailsTheCaller() {
    setFabriqueConnexion([]() -> std::unique_ptr<Db::Connection> {
      throw Db::DbError(QStringLiteral("serveur injoignable"));
    });
    setWbsConnexion(false);
    // The error of the factory must reach whoever resets the pool, whereas the probe below turns
    // it into a plain false.
    QVERIFY_EXCEPTION_THROWN(resetPool(), Db::DbError);
    QVERIFY(!connexionBddOn());
  }
};

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QCoreApplication app(argc, argv);
  TestPool test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_pool.moc"
