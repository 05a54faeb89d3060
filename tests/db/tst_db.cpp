// The database layer on every engine available: values in and out, keys,
// dialect helpers, errors, statement reuse, reset, use across threads,
// transactions and the accent-blind search.

#include "db/Database.h"
#include "db/Dialect.h"
#include "db/Pliage.h"
#include "net/Transliteration.h"
#include "support/TestDatabases.h"

#include <sqlite3.h>

#include <QtTest>

#include <limits>
#include <thread>

using Db::Dialect::autoIncrementKey;

namespace {

// Shared body of the _data slots that need nothing but an engine: one row per name from
// testEngines(), so the test runs once on each engine and opens its database by that name.
void engineRows() {
  QTest::addColumn<QString>("engine");
  for (const QString &e : testEngines()) QTest::newRow(qPrintable(e)) << e;
}

// On text, SQLite's length() counts characters, while MariaDB's LENGTH() counts bytes and would
// give 2 for "é". CHAR_LENGTH() is the one that agrees with SQLite.
QString charLength(Db::Engine engine) {
  return engine == Db::Engine::Sqlite ? QStringLiteral("length") : QStringLiteral("CHAR_LENGTH");
}

// Statements prepared so far on this connection.
qint64 preparedCount(Db::Connection &db) {
  // SQLite has no counter to ask, so this walks the statements that exist on the handle at this
  // moment; a finalized one is no longer counted. The server's counter below also includes
  // statements closed since. A statement that is reused changes neither, which is all
  // reusedStatement() needs.
  if (db.engine() == Db::Engine::Sqlite) {
    auto *handle = static_cast<sqlite3 *>(db.nativeHandle());
    qint64 n = 0;
    for (sqlite3_stmt *s = sqlite3_next_stmt(handle, nullptr); s; s = sqlite3_next_stmt(handle, s))
      ++n;
    return n;
  }
  const Db::Result r = db.execute(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_stmt_prepare'"));
  // SHOW STATUS gives the variable's name in column 0 and its value in column 1.
  return r.first("Com_stmt_prepare").integer(1);
}

// Gives the rows as one sorted text such as "1,3,5", so a test compares a whole table at once. A
// table name cannot be bound as a value, so it goes into the SQL text and must be a plain
// identifier.
QString contenu(Db::Executor &db, const QString &table) {
  QStringList out;
  for (const Db::Row &row :
       db.execute(QStringLiteral("SELECT n FROM %1 ORDER BY n").arg(table)).rows)
    out << row.text(0);
  return out.join(QLatin1Char(','));
}

// The texts of `lettres` that a search for `saisie` finds.
QSet<QString> trouvees(Db::Executor &db, const QString &saisie) {
  // The helper gives two parts that belong together: a condition with one placeholder, and the
  // pattern to bind to it. The result is a set because the query has no ORDER BY and the engines
  // may return rows in different orders.
  const Db::Dialect::Contient c =
      Db::Dialect::contientSansAccents(db.engine(), QStringLiteral("c"), saisie);
  QSet<QString> out;
  for (const Db::Row &row :
       db.execute(QStringLiteral("SELECT c FROM lettres WHERE ") + c.condition, {c.motif}).rows)
    out.insert(row.text(0));
  return out;
}

// Letters and digits of the Latin blocks, and samples of Greek, Cyrillic,
// fullwidth forms and other digits.
QStringList lettresEssayees() {
  // Each pair is a first code and an end that is not included, so {0xA0, 0x250} stops at 0x24F.
  // All the codes lie below 0x10000, so a single QChar holds each of them.
  const std::pair<uint, uint> blocs[] = {{0xA0, 0x250},   {0x386, 0x3CF},   {0x400, 0x460},
                                         {0x660, 0x66A},  {0x1E00, 0x1F00}, {0xFB00, 0xFB07},
                                         {0xFF10, 0xFF5B}};
  QStringList out;
  for (const auto &[debut, fin] : blocs)
    for (uint c = debut; c < fin; ++c)
      if (QChar(c).isLetterOrNumber()) out << QString(QChar(c));
  return out;
}

}  // namespace

// Each test opens its own database, so none depends on rows left by another. Cases with an engine
// column run on every engine listed. Those that call plier() or plierCorrespond() in SQL use
// SQLite alone, and the two that need a MariaDB server are skipped when there is none.
class TestDb : public QObject {
  Q_OBJECT

 private slots:
  void roundTrip_data() { engineRows(); }
  void roundTrip() {
    QFETCH(QString, engine);
    auto t = freshDatabase(engine);
    Db::Connection &db = t->db();
    db.execute(QStringLiteral("CREATE TABLE v (id %1, t LONGTEXT NULL, n BIGINT NULL, "
                              "x DOUBLE NULL, b LONGBLOB NULL)")
                   .arg(autoIncrementKey(db.engine())));

    // This text and the blob below both pass 65535 bytes, the most that MariaDB's plain TEXT and
    // BLOB types hold, so a value cut at that size would show.
    QString longText(70000, QChar(0xE9));  // 140 000 bytes of UTF-8
    longText += QStringLiteral("fin");
    QByteArray longBlob(100000, '\0');
    // The pattern repeats every 251 bytes, which does not line up with blocks of 256 or 4096, so a
    // block that was lost, repeated or moved changes the content. It also puts zero bytes all
    // through the blob.
    for (int i = 0; i < longBlob.size(); ++i) longBlob[i] = char(i % 251);
    const QString emoji = QStringLiteral("Le 🎬 de l'année");

    struct Case {
      QVariant t, n, x, b;
    };
    // The order counts. Short rows follow the very long one, so a length or buffer left over from
    // an earlier row would show, and the emoji row is searched for by its key below.
    // -9007199254740993 is -(2^53 + 1), which a double cannot hold: passing through one would end
    // in 992.
    const QVector<Case> cases = {
        {QString(QLatin1String("")), qlonglong(0), 0.0, QByteArray("\x01", 1)},
        {QVariant(), QVariant(), QVariant(), QVariant()},
        {QStringLiteral("L'été \"chaud\" \\ ; -- `x`"), qlonglong(-9007199254740993LL), 2.5,
         QByteArray("\0\xff\x01", 3)},
        {longText, std::numeric_limits<qlonglong>::max(), -1e300, longBlob},
        {emoji, std::numeric_limits<qlonglong>::min(), 1e-9, QByteArray("x")},
        {QStringLiteral("court"), 7, 3.0, QByteArray("y")},
    };
    const QString insert = QStringLiteral("INSERT INTO v (t, n, x, b) VALUES (?, ?, ?, ?)");
    for (int i = 0; i < cases.size(); ++i) {
      const Case &c = cases.at(i);
      const Db::Result r = db.execute(insert, {c.t, c.n, c.x, c.b});
      // The table is new and its keys start at 1, so the row at index i gets key i + 1.
      QCOMPARE(r.lastInsertId, qint64(i + 1));
      QCOMPARE(r.affectedRows, qint64(1));
    }

    const Db::Result r =
        db.execute(QStringLiteral("SELECT id, t, n, x, b, %1(t) FROM v ORDER BY id")
                       .arg(charLength(db.engine())));
    QCOMPARE(r.columns.size(), 6);
    QCOMPARE(r.columns.at(1), QByteArray("t"));
    // A SELECT changes nothing, and on MariaDB the result must say 0. Nothing is claimed here
    // about the count SQLite reports.
    if (db.engine() == Db::Engine::MariaDb) QCOMPARE(r.affectedRows, qint64(0));
    QCOMPARE(r.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
      const Case &c = cases.at(i);
      const Db::Row &row = r.rows.at(i);
      QCOMPARE(row.integer(0), qint64(i + 1));
      if (c.t.isNull()) {
        // Columns 1 to 4 were bound as NULL, and column 5 is the length of a NULL, which is NULL
        // too.
        for (int col = 1; col <= 5; ++col) QVERIFY(row.isNull(col));
        QCOMPARE(row.text(1), QString());
        continue;
      }
      QCOMPARE(row.values.at(1).type(), QVariant::String);
      QVERIFY(!row.isNull(1));  // empty text is not NULL
      QCOMPARE(row.text(1), c.t.toString());
      // Characters, not bytes: the server stored real UTF-8, not mislabelled bytes.
      QCOMPARE(row.integer(5), qint64(c.t.toString().toUcs4().size()));
      // The type is checked apart from the value, because toLongLong() would also accept a number
      // that came back as text. The 7 bound as a plain int must come back as a 64-bit integer as
      // well.
      QCOMPARE(row.values.at(2).type(), QVariant::LongLong);
      QCOMPARE(row.values.at(2).toLongLong(), c.n.toLongLong());
      QCOMPARE(row.values.at(3).toDouble(), c.x.toDouble());
      QCOMPARE(row.values.at(4).type(), QVariant::ByteArray);
      QCOMPARE(row.values.at(4).toByteArray(), c.b.toByteArray());
    }

    // Bound text in a WHERE matches the stored 4-byte character.
    const Db::Result found = db.execute(QStringLiteral("SELECT id FROM v WHERE t = ?"), {emoji});
    // The emoji is at index 4 of the cases, hence key 5.
    QCOMPARE(found.first("emoji").integer(0), qint64(5));
  }

  void keysAndDialect_data() { engineRows(); }
  void keysAndDialect() {
    QFETCH(QString, engine);
    auto t = freshDatabase(engine);
    Db::Connection &db = t->db();
    const Db::Engine e = db.engine();
    db.execute(QStringLiteral("CREATE TABLE f (id %1, code VARCHAR(20) NOT NULL UNIQUE, "
                              "seen VARCHAR(20) NULL)")
                   .arg(autoIncrementKey(e)));
    // The index gives the code, from c0 to c7. The list mixes valid dates with free text, a
    // missing value (c4), another date format (c5) and a date without leading zeros (c6).
    const QStringList dates = {QStringLiteral("03/02/2021"),
                               QStringLiteral("15/11/2023"),
                               QStringLiteral("bientôt"),
                               QStringLiteral("01/01/2020"),
                               QString(),
                               QStringLiteral("2021-01-01"),
                               QStringLiteral("1/2/2022"),
                               QStringLiteral("16/11/2023")};
    const QString insert =
        Db::Dialect::insertIgnore(e) + QStringLiteral(" INTO f (code, seen) VALUES (?, ?)");
    for (int i = 0; i < dates.size(); ++i) {
      // A missing text is bound as an invalid QVariant so that it is stored as NULL, as the second
      // row of roundTrip() shows.
      const QVariant seen = dates.at(i).isNull() ? QVariant() : QVariant(dates.at(i));
      QCOMPARE(db.execute(insert, {QStringLiteral("c%1").arg(i), seen}).affectedRows, qint64(1));
    }

    // A duplicate code is skipped, not an error.
    QCOMPARE(db.execute(insert, {QStringLiteral("c0"), QStringLiteral("01/01/1999")}).affectedRows,
             qint64(0));
    QCOMPARE(db.execute(QStringLiteral("SELECT COUNT(*) FROM f")).first("count").integer(0),
             qint64(dates.size()));
    QCOMPARE(db.execute(QStringLiteral("SELECT seen FROM f WHERE code = 'c0'")).first("c0").text(0),
             QStringLiteral("03/02/2021"));

    // Only c7 exists, so two bound values remove one row. This also takes out the newest date,
    // which leaves c1 at the head of the sort below.
    QCOMPARE(db.execute(QStringLiteral("DELETE FROM f WHERE code IN (?, ?)"),
                        {QStringLiteral("c7"), QStringLiteral("absent")})
                 .affectedRows,
             qint64(1));

    // Newest first, then the texts that are no "dd/mm/yyyy" date.
    const Db::Result sorted =
        db.execute(QStringLiteral("SELECT code, %1 AS k FROM f ORDER BY k IS NULL, k DESC, id")
                       .arg(Db::Dialect::dateSortKey(e, QStringLiteral("seen"))));
    QStringList order;
    for (const Db::Row &row : sorted.rows) order << row.text(0);
    // The keys are 20231115 for c1, 20210203 for c0 and 20200101 for c3, in descending order. The
    // four other rows have a NULL key, so they come last and id settles their order.
    QCOMPARE(order, QStringList({"c1", "c0", "c3", "c2", "c4", "c5", "c6"}));
    QCOMPARE(sorted.rows.at(0).text(1), QStringLiteral("20231115"));
  }

  void errors_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("sql");
    // How many times "a" is bound: 0 for plain SQL, 1 to repeat the key already stored, 2 to
    // exceed the single placeholder.
    QTest::addColumn<int>("values");
    // A piece of text the error must contain, either the missing table or the start of the
    // statement, so that a message tells which query failed.
    QTest::addColumn<QString>("named");
    for (const QString &e : testEngines()) {
      QTest::addRow("%s missing table", qPrintable(e))
          << e << QStringLiteral("SELECT * FROM missing_table") << 0 << "missing_table";
      QTest::addRow("%s syntax", qPrintable(e))
          << e << QStringLiteral("SELEC 1 FROM t") << 0 << "SELEC";
      QTest::addRow("%s duplicate key", qPrintable(e))
          << e << QStringLiteral("INSERT INTO t (k) VALUES (?)") << 1 << "INSERT INTO t (k)";
      QTest::addRow("%s too many values", qPrintable(e))
          << e << QStringLiteral("SELECT k FROM t WHERE k = ?") << 2 << "SELECT k FROM t";
    }
  }
  void errors() {
    QFETCH(QString, engine);
    QFETCH(QString, sql);
    QFETCH(int, values);
    QFETCH(QString, named);
    auto t = freshDatabase(engine);
    Db::Connection &db = t->db();
    db.execute(QStringLiteral("CREATE TABLE t (k VARCHAR(10) PRIMARY KEY)"));
    db.execute(QStringLiteral("INSERT INTO t (k) VALUES ('a')"));

    const QVector<QVariant> bound(values, QStringLiteral("a"));
    for (int attempt = 0; attempt < 2; ++attempt) {  // the failed statement stays usable
      try {
        db.execute(sql, bound);
        // QFAIL records the failure and returns from the function; it does not throw, so the catch
        // below cannot hide it.
        QFAIL("no error");
      } catch (const Db::DbError &e) {
        QVERIFY2(e.text().contains(named), qPrintable(e.text()));
      }
    }
    // Two failures in a row must leave the connection usable for other statements.
    QCOMPARE(
        db.execute(QStringLiteral("SELECT k FROM t WHERE k = ?"), {QStringLiteral("a")}).size(), 1);
    // Only the duplicate key rows bind one value. Their statement was sound and only the value
    // clashed, so "b" has to go in.
    if (values == 1) {  // the statement that failed now succeeds
      QCOMPARE(db.execute(sql, {QStringLiteral("b")}).affectedRows, qint64(1));
    }
  }

  void reusedStatement_data() { engineRows(); }
  void reusedStatement() {
    QFETCH(QString, engine);
    auto t = freshDatabase(engine);
    Db::Connection &db = t->db();
    db.execute(QStringLiteral("CREATE TABLE r (n INTEGER)"));
    const QString insert = QStringLiteral("INSERT INTO r (n) VALUES (?)");
    db.execute(insert, {0});
    // Counted after the first insert, so its preparation is already included. The 99 runs that
    // follow use the same text and must add none.
    const qint64 before = preparedCount(db);
    for (int i = 1; i < 100; ++i) db.execute(insert, {i});
    QCOMPARE(preparedCount(db), before);
    QCOMPARE(db.execute(QStringLiteral("SELECT SUM(n), COUNT(*) FROM r")).first("sum").integer(0),
             qint64(99 * 100 / 2));

    // Prepared again after a reset; the session is cleared, utf8mb4 kept.
    const QString select = QStringLiteral("SELECT ?, %1(?)").arg(charLength(db.engine()));
    // The values are integers before the reset and texts after it, so parameter types remembered
    // from the first run would spoil the second.
    db.execute(select, {1, 1});
    // A user variable lives as long as the server session. Reading NULL from it after reset()
    // proves that the session was cleared and not merely kept open.
    if (db.engine() == Db::Engine::MariaDb) db.execute(QStringLiteral("SET @marker = 5"));
    db.reset();
    const QString emoji = QStringLiteral("🎞️ « après »");
    const Db::Row row = db.execute(select, {emoji, emoji}).first("select");
    QCOMPARE(row.text(0), emoji);
    // SQL counts code points. The emoji needs two UTF-16 units for its first code point, so
    // emoji.size() would be too high; toUcs4() counts as the engines do.
    QCOMPARE(row.integer(1), qint64(emoji.toUcs4().size()));
    if (db.engine() == Db::Engine::MariaDb)
      QVERIFY(db.execute(QStringLiteral("SELECT @marker")).first("marker").isNull(0));
    // reset() clears the session, not the data: the 100 committed rows are still there.
    QCOMPARE(db.execute(QStringLiteral("SELECT COUNT(*) FROM r")).first("count").integer(0),
             qint64(100));
  }

  void otherThread_data() { engineRows(); }
  void otherThread() {
    QFETCH(QString, engine);
    auto t = freshDatabase(engine);
    Db::Connection &db = t->db();
    db.execute(QStringLiteral("CREATE TABLE th (n INTEGER)"));
    const QString insert = QStringLiteral("INSERT INTO th (n) VALUES (?)");
    db.execute(insert, {1});

    // Opened here, used there; opened there, used here after that thread ended.
    std::unique_ptr<Db::Connection> fromWorker;
    // An exception that left the thread's function would end the program. Its text is carried out
    // in this variable instead and checked after the join.
    QString error;
    std::thread worker([&] {
      try {
        db.execute(insert, {2});
        db.execute(QStringLiteral("INSERT INTO th (n) VALUES (3)"));
        fromWorker = t->openAnother();
        fromWorker->execute(insert, {4});
      } catch (const Db::DbError &e) {
        error = e.text();
      }
    });
    // The join keeps the two threads from using db at the same time, and makes error and
    // fromWorker ready to be read here.
    worker.join();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    db.execute(insert, {5});
    // 1 + 2 + 3 + 4 + 5 = 15. The sum is read through the worker's connection, so it must also see
    // the rows written through the other one.
    QCOMPARE(fromWorker->execute(QStringLiteral("SELECT SUM(n) FROM th")).first("sum").integer(0),
             qint64(15));
  }

  // All or nothing, also inside a transaction already open: an inner failure
  // undoes only its own rows and never ends the outer transaction.
  void transactions_data() { engineRows(); }
  void transactions() {
    QFETCH(QString, engine);
    auto t = freshDatabase(engine);
    Db::Connection &db = t->db();
    db.execute(QStringLiteral("CREATE TABLE tr (n INTEGER)"));
    const QString insert = QStringLiteral("INSERT INTO tr (n) VALUES (?)");
    // Writes n, then fails on a table that does not exist. The exception skips commit(), so tx is
    // destroyed without it and its destructor has to undo the row.
    const auto ecrireEtEchouer = [&](int n) {
      Db::Transaction tx(db);
      db.execute(insert, {n});
      db.execute(QStringLiteral("INSERT INTO absente (n) VALUES (1)"));
      tx.commit();
    };

    {
      Db::Transaction tx(db);
      QVERIFY(db.inTransaction());
      db.execute(insert, {1});
      tx.commit();
    }
    QVERIFY(!db.inTransaction());
    QVERIFY_EXCEPTION_THROWN(ecrireEtEchouer(2), Db::DbError);
    QVERIFY(!db.inTransaction());
    QCOMPARE(contenu(db, QStringLiteral("tr")), QStringLiteral("1"));

    {
      Db::Transaction outer(db);
      db.execute(insert, {3});
      // The failure is nested: row 4 must go while row 3, written just before by the outer
      // transaction, stays. The list below therefore reads "1,3,5".
      QVERIFY_EXCEPTION_THROWN(ecrireEtEchouer(4), Db::DbError);
      {
        Db::Transaction inner(db);
        db.execute(insert, {5});
        inner.commit();
      }
      // The inner commit has only closed its own level; the outer transaction still decides
      // whether 3 and 5 are kept.
      QVERIFY(db.inTransaction());
      outer.commit();
    }
    QCOMPARE(contenu(db, QStringLiteral("tr")), QStringLiteral("1,3,5"));

    // A caller's own BEGIN: the inner commit leaves it open, its ROLLBACK
    // undoes everything.
    db.execute(QStringLiteral("BEGIN"));
    {
      Db::Transaction inner(db);
      db.execute(insert, {6});
      inner.commit();
    }
    QVERIFY(db.inTransaction());
    db.execute(QStringLiteral("ROLLBACK"));
    QCOMPARE(contenu(db, QStringLiteral("tr")), QStringLiteral("1,3,5"));
  }

  void pliage_data() {
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("plie");
    QTest::newRow("accents, capitales") << "L'Émigrant À LA Fête"
                                        << "l'emigrant a la fete";
    QTest::newRow("lettres doubles") << "Œuvre Æsop Straße ẞ Ĳssel Þór ﬁn"
                                     << "oeuvre aesop strasse ss ijssel thor fin";
    QTest::newRow("lettres barrées") << "Ørsted Łódź Đorđe Ħal ð Kış Ŋ Ŧ"
                                     << "orsted lodz dorde hal d kis n t";
    QTest::newRow("accent sur une lettre barrée, s long, pleine chasse") << "Ǿ ẛ Ａb"
                                                                         << "o s ab";
    QTest::newRow("grec sans accents") << "Ἀθῆναι"
                                       << "αθηναι";
    // Not every mark is an accent to drop: "Ё" folds to "е", but "й" keeps its mark and only
    // changes case.
    QTest::newRow("cyrillique: й reste une lettre") << "ЙОШКАР-Ёлка"
                                                    << "йошкар-елка";
    QTest::newRow("chiffres") << "Film ٣ ٤٢"
                              << "film 3 42";
    // "Ƀ" only goes to lower case and keeps its bar, whereas the single characters "ǅ" and "Ǉ"
    // become two plain letters each.
    QTest::newRow("latin étendu") << "Ƀƀ ǅ Ǉ"
                                  << "ƀƀ dz lj";
    // Folding leaves "%" and "_" alone, so a pattern that is folded keeps its wildcards.
    QTest::newRow("jokers et apostrophes") << "50% _x_ l'été"
                                           << "50% _x_ l'ete";
  }
  void pliage() {
    QFETCH(QString, texte);
    QFETCH(QString, plie);
    // The same expected text is checked twice, through the C++ function and through the SQL
    // function of the SQLite connection, so the two cannot drift apart.
    QCOMPARE(Db::plier(texte), plie);
    auto t = freshDatabase(QStringLiteral("sqlite"));
    QCOMPARE(t->db().execute(QStringLiteral("SELECT plier(?)"), {texte}).first("plier").text(0),
             plie);
  }

  void pliageSql() {
    auto t = freshDatabase(QStringLiteral("sqlite"));
    const Db::Row row = t->db()
                            .execute(QStringLiteral("SELECT plier(NULL), plier(42), plier(?)"),
                                     {QByteArray("\xc3\x89t\xff\xc3")})
                            .first("plier");
    // NULL stays NULL instead of becoming an empty text, and a number is folded as its text.
    QVERIFY(row.isNull(0));
    QCOMPARE(row.text(1), QStringLiteral("42"));
    // Bytes that are no UTF-8 go through unchanged.
    std::string plie;
    // The length is given in bytes. The last one, 0xC3, would begin a two-byte character, so
    // folding has to stop at the fifth byte and copy it as it is.
    Db::plierUtf8("\xc3\x89T\xff\xc3", 5, plie);
    QCOMPARE(QByteArray::fromStdString(plie), QByteArray("et\xff\xc3"));
  }

  // plierCorrespond(texte, motif) answers as plier(texte) LIKE motif.
  void correspondance_data() {
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("motif");
    QTest::addColumn<bool>("attendu");
    QTest::newRow("lettre double") << "Le Cœur"
                                   << "%coeur%" << true;
    // Wildcards apply to the folded text. "cœur" becomes "coeur", with two letters between "c" and
    // "ur", so one "_" is too few and the two in the next row fit.
    QTest::newRow("_ sur le texte plié") << "cœur"
                                         << "c_ur" << false;
    QTest::newRow("__ sur le texte plié") << "cœur"
                                          << "c__ur" << true;
    // "о" takes two bytes in UTF-8, and "_" must step over the whole character, not over one byte.
    QTest::newRow("_ sur une lettre de deux octets") << "Москва"
                                                     << "м_с%" << true;
    // The first "ab" is followed by "c", so the match fails there and has to start again further
    // on, at the second "ab".
    QTest::newRow("reprise après un faux départ") << "abcabd"
                                                  << "%abd" << true;
    QTest::newRow("plusieurs %") << "aXbXc"
                                 << "%b%c" << true;
    QTest::newRow("fin de motif manquante") << "abc"
                                            << "%abcd%" << false;
    QTest::newRow("texte vide, %") << ""
                                   << "%" << true;
    QTest::newRow("texte vide, _") << ""
                                   << "_" << false;
    // Without a leading "%" the pattern is tied to the start of the text, which folds to
    // "l'emigrant" and begins with "l".
    QTest::newRow("début imposé") << "l'émigrant"
                                  << "emi%" << false;
    QTest::newRow("apostrophe") << "L'Émigrant"
                                << "%l'emi%" << true;
    QTest::newRow("texte vide, %%") << ""
                                    << "%%" << true;
    QTest::newRow("_ entre deux %") << "abcde"
                                    << "%b_d%" << true;
    QTest::newRow("% entre deux %") << "abxcd"
                                    << "%ab%cd%" << true;
    // Two bytes that fold to three: "Ⱥ" is "ⱥ" in lower case.
    QTest::newRow("pli plus long que le texte") << "ȺȺȺȺ"
                                                << "%ⱥⱥⱥⱥ%" << true;
  }
  void correspondance() {
    QFETCH(QString, texte);
    QFETCH(QString, motif);
    QFETCH(bool, attendu);
    auto t = freshDatabase(QStringLiteral("sqlite"));
    const Db::Row row =
        t->db()
            .execute(QStringLiteral("SELECT plierCorrespond(?, ?), plier(?) LIKE ?"),
                     {texte, motif, texte, motif})
            .first("correspondance");
    // The second column is SQLite's own LIKE on the folded text. Checking both against the
    // expected answer also proves that the expectation itself is right.
    QCOMPARE(row.integer(0) != 0, attendu);
    QCOMPARE(row.integer(1) != 0, attendu);
  }

  // A Latin letter folds as the client's transliteration writes it; the
  // only ones left as they are belong to Latin Extended-B and have no
  // accent to drop.
  void pliageCommeLaTranslitteration() {
    const std::pair<uint, uint> blocs[] = {{0xC0, 0x250}, {0x1E00, 0x1F00}, {0xFB00, 0xFB07}};
    int comparees = 0;
    for (const auto &[debut, fin] : blocs) {
      for (uint c = debut; c < fin; ++c) {
        const QChar ch(c);
        if (!ch.isLetter()) continue;
        const QString lettre(ch);
        const QString ascii = Transliteration::toAscii(lettre).toLower();
        // Letters that the transliteration drops have nothing to compare with, so they are left
        // out of the count too.
        if (ascii.isEmpty()) continue;  // the client sends nothing for it
        ++comparees;
        const QString plie = Db::plier(lettre);
        if (plie == ascii) continue;
        QVERIFY2(c >= 0x180 && c < 0x250 && ch.decompositionTag() == QChar::NoDecomposition &&
                     plie == QString(ch.toLower()),
                 qPrintable(QStringLiteral("%1 (U+%2): %3, transliteré %4")
                                .arg(lettre)
                                .arg(c, 4, 16, QLatin1Char('0'))
                                .arg(plie, ascii)));
      }
    }
    // Guards against a loop that skips nearly everything and passes without having compared much.
    QVERIFY(comparees > 500);
  }

  // The same texts match the same search on both engines.
  void memeReponseSurLesDeuxMoteurs() {
    if (!testEngines().contains(QStringLiteral("mariadb")))
      QSKIP("no MariaDB test server (TARVEL_TEST_MARIADB)");
    const QStringList lettres = lettresEssayees();
    std::unique_ptr<TestDatabase> bases[] = {freshDatabase(QStringLiteral("sqlite")),
                                             freshDatabase(QStringLiteral("mariadb"))};
    for (auto &b : bases) {
      Db::Connection &db = b->db();
      db.execute(QStringLiteral("CREATE TABLE lettres (c VARCHAR(8))"));
      // One transaction around all the inserts saves a commit for each letter.
      Db::Transaction tx(db);
      for (const QString &l : lettres)
        db.execute(QStringLiteral("INSERT INTO lettres (c) VALUES (?)"), {l});
      tx.commit();
    }

    QSet<QString> saisies;
    // Many letters fold to the same text, "é" and "è" both to "e" for instance; the set keeps each
    // search once.
    for (const QString &l : lettres) saisies.insert(Db::plier(l));
    for (char c = 'a'; c <= 'z'; ++c) saisies.insert(QString(QLatin1Char(c)));
    // Differences are gathered and reported together at the end, so one run shows the full list
    // instead of stopping at the first.
    QStringList ecarts;
    for (const QString &saisie : std::as_const(saisies)) {
      const QSet<QString> sqlite = trouvees(bases[0]->db(), saisie);
      const QSet<QString> mariadb = trouvees(bases[1]->db(), saisie);
      // An empty answer on both engines would count as equal, so it is reported apart. Each search
      // has something to find: it is the folded form of a stored letter, and the fullwidth letters
      // cover a to z.
      if (sqlite.isEmpty()) ecarts << QStringLiteral("%1: rien trouvé").arg(saisie);
      if (sqlite != mariadb)
        ecarts << QStringLiteral("%1: SQLite seul %2, MariaDB seul %3")
                      .arg(saisie, QStringList((sqlite - mariadb).values()).join(QString()),
                           QStringList((mariadb - sqlite).values()).join(QString()));
    }
    QVERIFY2(ecarts.isEmpty(), qPrintable(ecarts.join(QLatin1Char('\n'))));
  }

  void connectionFailure_data() {
    QTest::addColumn<int>("port");  // 0: the server's own
    QTest::newRow("wrong password") << 0;
    QTest::newRow("nobody listening") << 1;
  }
  void connectionFailure() {
    QFETCH(int, port);
    Db::MariaDbProfile profile = mariaDbTestProfile();
    if (profile.host.isEmpty()) QSKIP("no MariaDB test server (TARVEL_TEST_MARIADB)");
    // Row 0 keeps the server's port and fails on the password; row 1 replaces the port and fails
    // before any login.
    if (port) profile.port = port;
    profile.password = QStringLiteral("Wr0ng-S3cret-4711");
    QElapsedTimer timer;
    timer.start();
    try {
      Db::openMariaDb(profile);
      QFAIL("connected");
    } catch (const Db::DbError &e) {
      // The message may end up in front of the user, so it must name the account but never hold
      // the password. The value is unusual enough not to appear in the text by chance.
      QVERIFY2(!e.text().contains(profile.password), qPrintable(e.text()));
      QVERIFY2(e.text().contains(profile.user), qPrintable(e.text()));
      // Only a server that answered can refuse the login, so this word is not expected when nobody
      // listens.
      if (!port) QVERIFY2(e.text().contains(QLatin1String("denied")), qPrintable(e.text()));
    }
    // A failed connection has to be reported within ten seconds in both cases, and not hang.
    QVERIFY(timer.elapsed() < 10000);
  }
};

QTEST_GUILESS_MAIN(TestDb)
#include "tst_db.moc"
