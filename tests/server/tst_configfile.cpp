// The configuration file of tarvel-server: the reading of its text, and
// "--config FILE" on the command line (the command line wins, a name of
// another command is ignored, an unknown one refused with its line).

#include "server/Cli.h"
#include "server/ConfigFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// lu hands these two sets to the parser: a name here takes a value, a name in kFlags takes yes or
// no, and a name in neither is refused, as 'colour' is below. The commande rows go through
// Server::runCommand and do not use them, so their file can also hold images.
const QSet<QString> kValued{"db", "listen", "posters", "public-url"};
const QSet<QString> kFlags{"http", "quiet"};

// "name=value|name=value", or "line N: part of the message".
QString lu(const QByteArray &text) {
  Server::ConfigError error;
  const auto entries = Server::lireConfig(text, kValued, kFlags, &error);
  if (!entries) return QStringLiteral("line %1: %2").arg(error.line).arg(error.text);
  QStringList parts;
  // The number after the @ is the line the entry was read from, counted from 1 with comments and
  // blank lines included.
  for (const Server::ConfigEntry &e : *entries)
    parts << QStringLiteral("%1=%2@%3").arg(e.name, e.value).arg(e.line);
  return parts.join(QLatin1Char('|'));
}

}  // namespace

// Two table-driven tests. lecture feeds text straight to the parser and compares what lu makes of
// it; commande writes a file into a folder of its own, runs the whole command on it and checks the
// exit status, the output and the database file left behind.
class TestConfigFile : public QObject {
  Q_OBJECT

 private slots:
  void lecture_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");  // entries, or the start of the error
    // Empty text is no error: the parser returns a list without entries, which lu joins to an
    // empty string.
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("comments, blanks, CRLF, byte-order mark")
        << QByteArray(
               "\xEF\xBB\xBF# comment\r\n\r\n  db = sqlite:/var/lib/t.db \r\n"
               "   # indented comment\nhttp=yes\n")
        << "db=sqlite:/var/lib/t.db@3|http=yes@5";
    // The first = ends the name and later ones belong to the value; a # starts a comment at the
    // head of a line, not inside a value.
    QTest::newRow("value keeps '=' and '#', and UTF-8")
        << QByteArray("public-url = https://127.0.0.1/p?a=b#frag\nposters = /srv/affich\xC3\xA9s\n")
        << QString::fromUtf8("public-url=https://127.0.0.1/p?a=b#frag@1|posters=/srv/affichés@2");
    QTest::newRow("flag no") << QByteArray("quiet = no\n") << "quiet=no@1";
    QTest::newRow("unknown name") << QByteArray("db = x\n\ncolour = blue\n")
                                  << "line 3: unknown name 'colour'";
    QTest::newRow("dashes") << QByteArray("--db = x\n") << "line 1: '--db'";
    QTest::newRow("no equals sign") << QByteArray("db x\n") << "line 1: 'name = value'";
    QTest::newRow("no name") << QByteArray("= x\n") << "line 1: no name";
    QTest::newRow("no value") << QByteArray("# c\ndb =\n") << "line 2: no value for 'db'";
    QTest::newRow("flag not yes or no") << QByteArray("http = true\n") << "line 1: 'http' is yes";
    QTest::newRow("twice") << QByteArray("db = a\nlisten = b\ndb = c\n")
                           << "line 3: 'db' given twice";
    QTest::newRow("not UTF-8") << QByteArray("db = a\nposters = /srv/\xE9t\xE9\n")
                               << "line 2: not UTF-8";
  }
  void lecture() {
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    const QString got = lu(text);
    // Error rows give just the start of the message, so its ending may change freely; entries must
    // match in full.
    if (expected.startsWith(QLatin1String("line ")))
      QVERIFY2(got.startsWith(expected), qPrintable(got));
    else
      QCOMPARE(got, expected);
  }

  // Through the real command line, on throwaway SQLite files.
  void commande_data() {
    QTest::addColumn<QStringList>("args");  // DIR stands for the folder
    QTest::addColumn<QByteArray>("file");   // written to DIR/c.conf
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");   // part of stdout + stderr
    QTest::addColumn<QString>("created");  // a file that must exist after, or ""
    // Shared by several rows. init needs db from it and has to pass over names such as listen and
    // posters without complaint.
    const QByteArray service =
        "# as packaged\ndb = sqlite:DIR/a.db\nlisten = 127.0.0.1:8080\nhttp = yes\n"
        "posters = DIR\nimages = DIR\n";
    QTest::newRow("other commands' names ignored")
        << QStringList{"init", "--config", "DIR/c.conf"} << service << 0 << "schema ready"
        << "a.db";
    QTest::newRow("command line wins")
        << QStringList{"init", "--config=DIR/c.conf", "--db", "sqlite:DIR/b.db"} << service << 0
        << "schema ready"
        << "b.db";
    QTest::newRow("unknown name: file and line")
        << QStringList{"init", "--config", "DIR/c.conf"}
        << QByteArray("db = sqlite:DIR/a.db\n\n# x\ncolour = blue\n") << 2
        << "DIR/c.conf:4: unknown name 'colour' (tarvel-server --help)"
        << "";
    // serve refuses plain HTTP off loopback before it opens anything: the
    // flag came from the file.
    QTest::newRow("flag yes from the file")
        << QStringList{"serve", "--config", "DIR/c.conf"}
        << QByteArray("db = sqlite:DIR/a.db\nlisten = 192.0.2.1:80\nhttp = yes\n") << 2
        << "plain HTTP only on a loopback address"
        << "";
    // The address is on loopback, where plain HTTP is accepted, so the request for a certificate
    // shows that "http = no" was not taken as the flag being set.
    QTest::newRow("flag no from the file")
        << QStringList{"serve", "--config", "DIR/c.conf"}
        << QByteArray("db = sqlite:DIR/a.db\nlisten = 127.0.0.1:0\nhttp = no\n") << 2
        << "--tls-cert is required"
        << "";
    // A file that cannot be read ends with status 1, while the mistakes in the other rows end with
    // 2.
    QTest::newRow("missing file") << QStringList{"init", "--config", "DIR/none.conf"}
                                  << QByteArray() << 1
                                  << "cannot read the configuration file DIR/none.conf"
                                  << "";
    QTest::newRow("config twice") << QStringList{"init", "--config", "DIR/c.conf", "--config",
                                                 "DIR/c.conf"}
                                  << service << 2 << "--config given twice"
                                  << "";
  }
  void commande() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, file);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, created);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString d = dir.path();
    // A row without file content leaves DIR/c.conf unwritten. The block also ends the life of f,
    // which closes the file before the command reads it.
    if (!file.isEmpty()) {
      QFile f(d + QStringLiteral("/c.conf"));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(file).replace("DIR", QFile::encodeName(d)));
    }
    // QFETCH made a local copy of the list, so replacing DIR in place leaves the table row as it
    // was.
    for (QString &a : args) a.replace(QLatin1String("DIR"), d);
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code = Server::runCommand(args, o, e);
    o.flush();
    e.flush();
    QVERIFY2(code == status, qPrintable(QStringLiteral("%1: %2%3").arg(code).arg(out, err)));
    // The expected text may hold DIR as well, as in the row about the missing file, so it gets the
    // real folder before the search.
    QVERIFY2((out + err).contains(QString(output).replace(QLatin1String("DIR"), d)),
             qPrintable(out + err));
    if (!created.isEmpty()) QVERIFY(QFile::exists(d + QLatin1Char('/') + created));
    // The command line's database, never also the file's.
    if (created == QLatin1String("b.db")) QVERIFY(!QFile::exists(d + QStringLiteral("/a.db")));
  }
};

QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
