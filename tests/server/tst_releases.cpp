// Signed releases: the update key pair, publish-release (files, signature,
// style sheet, version rows) and the /releases/ root of a running server.

#include "core/Settings.h"
#include "net/HttpClient.h"
#include "net/Signature.h"
#include "remote/sql/ServerForms.h"
#include "server/Cli.h"
#include "support/ReferenceServer.h"
#include "support/TestCa.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Runs an administration command inside the test process and returns its exit code. When `sortie`
// is given it receives the whole normal output followed by the whole error output, so checks on it
// cover both, but the order in which the two were interleaved is lost.
int commande(const QStringList &args, QString *sortie = nullptr) {
  QString out, err;
  QTextStream o(&out), e(&err);
  const int code = Server::runCommand(args, o, e);
  o.flush();
  e.flush();
  if (sortie) *sortie = out + err;
  return code;
}

// A file that cannot be opened reads as empty, so comparing with a non-empty expected content also
// catches a missing file.
QByteArray lire(const QString &chemin) {
  QFile f(chemin);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces any earlier content, but does not create parent folders: callers make those first. A
// short write counts as failure.
bool ecrire(const QString &chemin, const QByteArray &contenu) {
  QFile f(chemin);
  return f.open(QIODevice::WriteOnly) && f.write(contenu) == contenu.size();
}

// Keeps the permission bits and drops the file type, so a regular file's 0100600 becomes 0600. A
// file that cannot be examined gives 0, which matches none of the modes expected below.
mode_t mode(const QString &chemin) {
  struct stat st {};
  return ::stat(QFile::encodeName(chemin).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Hidden entries are included so that a leftover dot file would break the comparison. A folder
// that does not exist also gives an empty list, which is why the tests create it beforehand.
QStringList contenuDe(const QString &dossier) {
  return QDir(dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                 QDir::Name);
}

}  // namespace

// The tests share only the authority `ca_`; each works in its own temporary folder, so they can
// run alone or in any order once `initTestCase` has passed.
class TestReleases : public QObject {
  Q_OBJECT

  TestCa ca_;

 private slots:
  // Qt Test runs this first and skips the tests if it fails. The HTTP client must know the
  // authority before the later tests contact servers launched with the same `ca_`.
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    Settings s;
    s.extraCaFile = ca_.caFile();
    Settings::setCurrent(s);
  }

  // The modes are set, not left to the umask.
  void releaseKeyMakesAPrivateFileOfItsOwn_data() {
    QTest::addColumn<int>("umask");
    // Each mask exposes a different mistake: with 000, a private key created with the usual 0666
    // would stay readable by everyone; with 077, a public key requested as 0644 would end up 0600.
    QTest::newRow("umask 000") << 0;
    QTest::newRow("umask 077") << 077;
  }
  void releaseKeyMakesAPrivateFileOfItsOwn() {
    QFETCH(int, umask);
    QTemporaryDir dir;
    const QString privee = dir.filePath("privee.pem"), publique = dir.filePath("publique.pem");
    // The mask belongs to the whole process. It is restored before the first check, because a
    // failing QCOMPARE returns at once and would leave it in force for the following tests.
    const mode_t avant = ::umask(mode_t(umask));
    QString sortie;
    const int code =
        commande({"release-key", "--private-key", privee, "--public-key", publique}, &sortie);
    ::umask(avant);
    QCOMPARE(code, 0);
    QVERIFY(sortie.contains(publique));
    QVERIFY(!sortie.contains("PRIVATE"));
    QCOMPARE(mode(privee), mode_t(0600));
    QCOMPARE(mode(publique), mode_t(0644));
    // A working pair.
    const QByteArray signature = Signature::signer(lire(privee), "octets");
    QVERIFY(Signature::verifier(lire(publique), "octets", signature));
  }

  void releaseKeyNeverOverwrites_data() {
    QTest::addColumn<QString>("existant");
    QTest::newRow("private key") << "privee.pem";
    QTest::newRow("public key") << "publique.pem";
  }
  void releaseKeyNeverOverwrites() {
    QFETCH(QString, existant);
    QTemporaryDir dir;
    QVERIFY(ecrire(dir.filePath(existant), "à garder"));
    QString sortie;
    QCOMPARE(commande({"release-key", "--private-key", dir.filePath("privee.pem"), "--public-key",
                       dir.filePath("publique.pem")},
                      &sortie),
             1);
    // No newline is left after trimming, so the refusal takes one line at most.
    QCOMPARE(sortie.trimmed().count('\n'), 0);
    QCOMPARE(lire(dir.filePath(existant)), QByteArray("à garder"));
    // The other half of the pair must be absent too: when only the public key exists, a private
    // key written before the refusal would show up here.
    QCOMPARE(contenuDe(dir.path()), QStringList{existant});
  }

  // Two versions of the same file: the folder holds the second, signed, and
  // nothing else; the newest rows name it under the release root.
  void publishReleaseSignsCopiesAndAddsTheRows() {
    QTemporaryDir dir;
    const QString db = "sqlite:" + dir.filePath("t.db");
    const QString releases = dir.filePath("releases");
    QVERIFY(QDir(dir.path()).mkpath("releases"));
    QCOMPARE(commande({"init", "--db", db}), 0);
    QCOMPARE(commande({"release-key", "--private-key", dir.filePath("k.pem"), "--public-key",
                       dir.filePath("k.pub")}),
             0);
    QVERIFY(ecrire(dir.filePath("styles.css"), "QWidget { color: red; }"));
    const QString fichier = dir.filePath("TarvelVadi.zip");
    QByteArray contenu;
    for (const char *version : {"0.31", "0.32"}) {
      // The padding brings the file to 100012 bytes and fills it with NULs, so a copy that treated
      // it as text would be cut short. `contenu` is declared outside the loop and still holds the
      // 0.32 bytes for the checks below.
      contenu = QByteArray("release ") + version + QByteArray(100000, '\0');
      QVERIFY(ecrire(fichier, contenu));
      QString sortie;
      QCOMPARE(commande({"publish-release", "--db", db, "--releases", releases, "--key",
                         dir.filePath("k.pem"), "--file", fichier, "--version", version, "--styles",
                         dir.filePath("styles.css"), "--public-url", "https://maj.test:8443/"},
                        &sortie),
               0);
      QVERIFY(!sortie.contains("PRIVATE"));
    }
    QCOMPARE(contenuDe(releases),
             (QStringList{"TarvelVadi.zip", "TarvelVadi.zip.sig", "styles.qss"}));
    QCOMPARE(lire(releases + "/TarvelVadi.zip"), contenu);
    QCOMPARE(lire(releases + "/styles.qss"), QByteArray("QWidget { color: red; }"));
    // A signature left over from 0.31 would fail here, since the content differs.
    QVERIFY(Signature::verifier(lire(dir.filePath("k.pub")), contenu,
                                lire(releases + "/TarvelVadi.zip.sig")));

    auto base = Db::openSqlite(dir.filePath("t.db"));
    for (const bool editeur : {false, true})
      for (const char *plateforme : {"WIN", "MAC"}) {
        const SqlForms::Version v = SqlForms::lireDerniereVersion(*base, editeur, plateforme);
        QCOMPARE(v.version, QStringLiteral("0.32"));
        // The public URL was given with a trailing slash, which must not be doubled. The address
        // stops at the folder; the file name has its own column.
        QCOMPARE(v.url, QStringLiteral("https://maj.test:8443/releases/"));
        QCOMPARE(v.fichier, QStringLiteral("TarvelVadi.zip"));
        // No release type was passed to the command, so this is the value it falls back on.
        QCOMPARE(v.typeRelease, QStringLiteral("mineure"));
      }
  }

  // A key that cannot sign, or a name the server would not serve: nothing
  // is published, no row added.
  void publishReleaseRefusals_data() {
    QTest::addColumn<QString>("cle");
    QTest::addColumn<QString>("app");
    // An empty `app` leaves out the `--app` option, so the first two rows can fail only on the
    // key. The name rows use the good private key, so only the name can be refused.
    QTest::newRow("public key") << "k.pub"
                                << "";
    QTest::newRow("no key") << "absente.pem"
                            << "";
    QTest::newRow("hidden name") << "k.pem"
                                 << ".app";
    QTest::newRow("a path") << "k.pem"
                            << "../app";
    QTest::newRow("a signature's name") << "k.pem"
                                        << "app.sig";
  }
  void publishReleaseRefusals() {
    QFETCH(QString, cle);
    QFETCH(QString, app);
    QTemporaryDir dir;
    const QString db = "sqlite:" + dir.filePath("t.db");
    QVERIFY(QDir(dir.path()).mkpath("releases"));
    QCOMPARE(commande({"init", "--db", db}), 0);
    QCOMPARE(commande({"release-key", "--private-key", dir.filePath("k.pem"), "--public-key",
                       dir.filePath("k.pub")}),
             0);
    QVERIFY(ecrire(dir.filePath("app"), "octets"));
    QStringList args{"publish-release",
                     "--db",
                     db,
                     "--releases",
                     dir.filePath("releases"),
                     "--key",
                     dir.filePath(cle),
                     "--file",
                     dir.filePath("app"),
                     "--version",
                     "0.31"};
    if (!app.isEmpty()) args << "--app" << app;
    QCOMPARE(commande(args), 1);
    QCOMPARE(contenuDe(dir.filePath("releases")), QStringList());
    // The rows are counted directly in the database, whose table `init` created, so a refusal that
    // came after the insertion would be seen.
    auto base = Db::openSqlite(dir.filePath("t.db"));
    QCOMPARE(base->execute("SELECT COUNT(*) FROM versions").first("compte").integer(0), 0);
  }

  // Served byte for byte, plain names only; refused names look missing.
  void releasesServed_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("statut");
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("release") << "app.zip" << 200 << QByteArray("application/octet-stream");
    QTest::newRow("signature") << "app.zip.sig" << 200 << QByteArray("application/octet-stream");
    QTest::newRow("style sheet") << "styles.qss" << 200 << QByteArray("text/css");
    QTest::newRow("missing") << "autre.zip" << 404 << QByteArray();
    QTest::newRow("no listing") << "" << 404 << QByteArray();
    QTest::newRow("dot segments") << "../x" << 404 << QByteArray();
    // Decodes to `../x`, the file placed beside the release folder; a check made before decoding
    // would miss it.
    QTest::newRow("encoded dots") << "%2e%2e%2fx" << 404 << QByteArray();
    QTest::newRow("encoded slash") << "..%2fx" << 404 << QByteArray();
    QTest::newRow("hidden file") << ".hidden" << 404 << QByteArray();
    QTest::newRow("subfolder") << "a/b" << 404 << QByteArray();
    QTest::newRow("encoded subfolder") << "a%2fb" << 404 << QByteArray();
  }
  void releasesServed() {
    QFETCH(QString, path);
    QFETCH(int, statut);
    QFETCH(QByteArray, type);
    // Every refused name exists, next to or under the folder.
    QTemporaryDir dir;
    const QDir racine(dir.path());
    QVERIFY(racine.mkpath("releases/a"));
    const QString releases = racine.filePath("releases");
    // The explicit length 6 keeps the bytes after the NUL, where a plain string conversion would
    // stop. With its padding the archive is 70006 bytes.
    const QHash<QString, QByteArray> fichiers = {
        {"releases/app.zip", QByteArray("PK\x03\x04\0\xff", 6) + QByteArray(70000, 'z')},
        {"releases/app.zip.sig", QByteArray(64, '\xa5')},
        {"releases/styles.qss", "QLabel { }"},
        {"releases/.hidden", "caché"},
        {"releases/a/b", "dessous"},
        {"x", "à côté"}};
    for (auto it = fichiers.cbegin(); it != fichiers.cend(); ++it)
      QVERIFY(ecrire(racine.filePath(it.key()), it.value()));

    ReferenceServer avec;
    QVERIFY(avec.lancer(ca_, "sqlite", [&](Server::ServeOptions &o) { o.releaseDir = releases; }));
    const HttpResponse r = Http::get(avec.publicUrl() + "/releases/" + path);
    // Tells a request that got no answer from one that was refused with a status.
    QVERIFY2(r.answered, qPrintable(r.failure));
    QCOMPARE(r.status, statut);
    // Refused rows end here: they have no type or body to compare, and the second server matters
    // only for paths that the first one serves.
    if (statut != 200) return;
    QCOMPARE(r.contentType, type);
    QCOMPARE(r.body, fichiers.value("releases/" + path));

    // Without a release folder, nothing is served there.
    ReferenceServer sans;
    QVERIFY(sans.lancer(ca_, "sqlite"));
    QCOMPARE(Http::get(sans.publicUrl() + "/releases/" + path).status, 404);
  }

  void releasesAreReadOnly() {
    QTemporaryDir dir;
    QVERIFY(ecrire(dir.filePath("app.zip"), "octets"));
    ReferenceServer b;
    QVERIFY(b.lancer(ca_, "sqlite", [&](Server::ServeOptions &o) { o.releaseDir = dir.path(); }));
    HttpRequest req;
    req.url = b.publicUrl() + "/releases/app.zip";
    req.method = HttpRequest::Method::Post;
    req.encoding = HttpRequest::Encoding::Empty;
    // The file exists and a GET would serve it, so the 405 comes from the method alone.
    QCOMPARE(Http::send(req).status, 405);
    QCOMPARE(lire(dir.filePath("app.zip")), QByteArray("octets"));
  }
};

// A hand-written main lets the HTTP library's global set-up be declared first, and so destroyed
// last, after the test object and the application.
int main(int argc, char **argv) {
  Http::GlobalInit http;
  QCoreApplication app(argc, argv);
  TestReleases test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_releases.moc"
