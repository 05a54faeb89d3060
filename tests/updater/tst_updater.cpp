// The updater as the client starts it: the real program, copied into a
// folder of its own with the public key and an "old application", fetching a
// signed "new application" from an HTTPS server on loopback. Whatever goes
// wrong, the old file must stay byte for byte, no temporary file may stay
// behind, a one-line note must say why, and the old application must start.

#include "Installation.h"
#include "core/NoteMiseAJour.h"
#include "net/Signature.h"
#include "support/TestCa.h"
#include "support/TestHttpsServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kAppli = QStringLiteral("appli");

// A missing or unreadable file reads as empty, which lets the tests poll a marker file that the
// restarted script has not created yet.
QByteArray lire(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening for writing truncates, so a file already there is replaced. The three execute bits are
// added to the permissions the file got at creation; without them the scripts could not be
// started.
bool ecrire(const QString &path, const QByteArray &bytes, bool executable = false) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
  f.close();
  if (executable)
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                     QFileDevice::ExeOther);
  return true;
}

// A script that appends its word to the marker file the test names.
QByteArray script(const QByteArray &mot) {
  // Appending keeps a trace of each start: old then new would leave "old\nnew\n", which matches
  // neither single word the tests compare with. The final exit 0 also stops the shell before the
  // filler that initTestCase adds.
  return "#!/bin/sh\necho " + mot + " >> \"$TARVEL_TEST_MARQUEUR\"\nexit 0\n";
}

// The number of a case also goes into its URL and its marker name, so rows never share them:
// Coupure is 4, hence /rel/4/appli and marqueur-4. DisquePlein and HorsDossier change no response;
// they act on how the updater is launched.
enum class Cas {
  Signee,
  AutreCle,
  OctetModifie,
  SansSignature,
  Coupure,
  Silence,
  DisquePlein,
  RedirectionFichier,
  HorsDossier
};

}  // namespace

// Needed to carry a Cas through addColumn and QFETCH. It specialises a Qt template, so it must
// stay outside the anonymous namespace.
Q_DECLARE_METATYPE(Cas)

class TestUpdater : public QObject {
  Q_OBJECT

  TestCa ca_;
  // Holds a pointer to ca_, so it must be declared after it: members are built in this order and
  // destroyed in reverse.
  TestHttpsServer server_{&ca_};
  QTemporaryDir config_;  // settings and markers: outside the updater's folder
  // The public half of this pair is the key installed beside the updater. The other pair plays a
  // signer the updater does not know.
  Signature::PaireDeCles cles_;
  Signature::PaireDeCles autresCles_;
  // The release and its signature are built once in initTestCase. Each row of release() alters
  // copies, so these two must stay unchanged.
  QByteArray nouvelle_;
  QByteArray signature_;

  // The updater's own folder: the program, the key and the old application.
  bool preparer(const QTemporaryDir &dossier) {
    // QFile::copy keeps the permissions, so the copy can be run, but it refuses to overwrite: each
    // call needs a fresh folder.
    const QString programme = dossier.filePath(QStringLiteral("download"));
    return QFile::copy(QStringLiteral(TARVEL_DOWNLOAD), programme) &&
           ecrire(dossier.filePath(QString::fromLatin1(Installation::kNomCle)), cles_.publique) &&
           ecrire(dossier.filePath(kAppli), script("old"), true);
  }

  QProcessEnvironment environnement(const QString &marqueur) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARVEL_SETTINGS"), config_.filePath(QStringLiteral("tarvel.ini")));
    env.insert(QStringLiteral("TARVEL_TEST_MARQUEUR"), marqueur);
    // A value inherited from the caller's shell would change what the updater waits for or
    // restarts. The test that needs these two variables sets them after this call.
    env.remove(QStringLiteral("TARVEL_APPLICATION_COURANTE"));
    env.remove(QStringLiteral("TARVEL_PID_APPLICATION"));
    return env;
  }

  // Runs the updater to its end; its exit status, or -1.
  static int lancer(QProcess &p, const QString &programme, const QStringList &arguments,
                    bool limiteFichier = false) {
    // The word "sh" fills $0, so the program becomes $1 and "$@" expands to the program and its
    // arguments. With exec the updater takes the shell's place, keeping the limit and giving its
    // own exit status.
    if (limiteFichier) {
      // 64 blocks of 1 KiB: far less than the release, enough for the note.
      p.start(QStringLiteral("/bin/sh"),
              QStringList{QStringLiteral("-c"), QStringLiteral("ulimit -f 64; exec \"$@\""),
                          QStringLiteral("sh"), programme} +
                  arguments);
    } else {
      p.start(programme, arguments);
    }
    // Also false when the program could not be started. A start failure, a timeout and a crash all
    // give -1, a status that no test expects.
    if (!p.waitForFinished(60000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

  // The installer's temporary file is named like .appli.XXXXXX, so a leftover shows up here.
  // Without QDir::Hidden the listing would skip it and the check would pass for nothing.
  static QStringList fichiersCaches(const QString &dossier) {
    QStringList caches;
    for (const QString &nom :
         QDir(dossier).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
      if (nom.startsWith(QLatin1Char('.'))) caches << nom;
    return caches;
  }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    QVERIFY(config_.isValid());
    QVERIFY(server_.start());
    cles_ = Signature::genererPaire();
    autresCles_ = Signature::genererPaire();
    QVERIFY(!cles_.publique.isEmpty() && !autresCles_.publique.isEmpty());
    // With equal keys, the "another key" rows would verify and prove nothing.
    QVERIFY(cles_.publique != autresCles_.publique);

    // About 1 MB, so that a cut or a size limit falls inside it.
    nouvelle_ = script("new");
    while (nouvelle_.size() < 1024 * 1024) nouvelle_ += "# " + QByteArray(78, 'x') + '\n';
    // Signed once the filler is complete, since the signature covers the exact bytes served.
    signature_ = Signature::signer(cles_.privee, nouvelle_);
    QCOMPARE(signature_.size(), 64);
    // The updater finds this file through TARVEL_SETTINGS. It names the test authority, without
    // which the loopback server's certificate would not be accepted.
    QVERIFY(ecrire(config_.filePath(QStringLiteral("tarvel.ini")),
                   "[network]\nextraCaFile=" + QFile::encodeName(ca_.caFile()) + '\n'));
  }

  void signature_data() {
    // This number is the index into pem[] in signature(), so the two orders must stay the same.
    QTest::addColumn<int>("cle");  // 0 the signer's public key, 1 another, 2 garbage, 3 private
    QTest::addColumn<bool>("donneesModifiees");
    QTest::addColumn<int>("tailleSignature");
    QTest::addColumn<bool>("valide");
    QTest::newRow("good") << 0 << false << 64 << true;
    QTest::newRow("another key") << 1 << false << 64 << false;
    QTest::newRow("altered data") << 0 << true << 64 << false;
    // The size is applied with left(): 63 drops the last byte of a real signature, 0 leaves
    // nothing. Both must give a plain refusal.
    QTest::newRow("truncated signature") << 0 << false << 63 << false;
    QTest::newRow("empty signature") << 0 << false << 0 << false;
    QTest::newRow("garbage PEM") << 2 << false << 64 << false;
    QTest::newRow("private key given as public") << 3 << false << 64 << false;
  }
  void signature() {
    QFETCH(int, cle);
    QFETCH(bool, donneesModifiees);
    QFETCH(int, tailleSignature);
    QFETCH(bool, valide);
    const QByteArray donnees = "release bytes\n";
    const QByteArray sig = Signature::signer(cles_.privee, donnees);
    QCOMPARE(sig.size(), 64);
    // Index 2 has the PEM frame around a body that is no key. Index 3 is a well-formed key of the
    // wrong kind.
    const QByteArray pem[] = {cles_.publique, autresCles_.publique,
                              "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n",
                              cles_.privee};
    // The signature is made over the unaltered data, so the added "x" leaves a valid signature
    // that belongs to other bytes.
    QCOMPARE(Signature::verifier(pem[cle], donneesModifiees ? donnees + "x" : donnees,
                                 sig.left(tailleSignature)),
             valide);
  }

  // A signing failure is reported as an empty array, so callers must test for it before using the
  // result.
  void signerRefusesAPublicKey() {
    QVERIFY(Signature::signer(cles_.publique, "data").isEmpty());
    QVERIFY(Signature::signer("garbage", "data").isEmpty());
  }

  void noteIsReadOnceAsOneLine() {
    QTemporaryDir dossier;
    // Without a note the result has no value at all, which differs from an empty text.
    QVERIFY(!NoteMiseAJour::lireEtRetirer(dossier.path()).has_value());
    QVERIFY(NoteMiseAJour::ecrire(dossier.path(), QStringLiteral("première")));
    // The second note replaces the first, and its newline must come back as a space to keep the
    // note on one line.
    QVERIFY(NoteMiseAJour::ecrire(dossier.path(), QStringLiteral("Mise à jour\nnon installée")));
    QCOMPARE(NoteMiseAJour::lireEtRetirer(dossier.path()),
             std::optional<QString>(QStringLiteral("Mise à jour non installée")));
    // Reading removes the note, so the same message is not shown twice. The folder must then be
    // empty, hidden files included.
    QVERIFY(!NoteMiseAJour::lireEtRetirer(dossier.path()).has_value());
    QVERIFY(QDir(dossier.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  }

  void pathsOutsideTheFolderAreRefused_data() {
    QTest::addColumn<QString>("chemin");  // "D" stands for the folder
    // The file name expected back; empty means the path is refused.
    QTest::addColumn<QString>("nom");
    QTest::newRow("plain name") << "D/appli"
                                << "appli";
    // Accepted because the parent folder is resolved before the comparison: D/lien leads back to
    // D.
    QTest::newRow("through a link to the folder") << "D/lien/appli"
                                                  << "appli";
    QTest::newRow("relative") << "appli"
                              << "";
    // The subfolder does exist, so the refusal comes from the parent being another folder, not
    // from a missing one.
    QTest::newRow("subfolder") << "D/sous/appli"
                               << "";
    QTest::newRow("parent") << "D/../appli"
                            << "";
    // Refused on its last part, before the parent is looked at. The parent here is the right
    // folder, so comparing folders alone would let it through.
    QTest::newRow("dot dot") << "D/.."
                             << "";
    QTest::newRow("dot") << "D/."
                         << "";
    QTest::newRow("folder itself") << "D/"
                                   << "";
    QTest::newRow("leading dash") << "D/-appli"
                                  << "";
    // A folder that does not exist has no canonical path, and that empty result must count as a
    // refusal.
    QTest::newRow("missing folder") << "D/absent/appli"
                                    << "";
  }
  void pathsOutsideTheFolderAreRefused() {
    QFETCH(QString, chemin);
    QFETCH(QString, nom);
    QTemporaryDir dossier;
    QVERIFY(QDir(dossier.path()).mkdir(QStringLiteral("sous")));
    QVERIFY(QFile::link(dossier.path(), dossier.filePath(QStringLiteral("lien"))));
    // The function compares canonical paths, and the temporary folder may itself be reached
    // through a link, as /tmp is on macOS. The rows keep the plain path, so that the function has
    // to resolve it.
    const QString canonique = QFileInfo(dossier.path()).canonicalFilePath();
    chemin.replace(QLatin1Char('D'), dossier.path());
    QCOMPARE(Installation::nomDansDossier(canonique, chemin), nom);
  }

  void addresses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("acceptee");
    QTest::newRow("https") << "https://maj.example/rel/appli" << true;
    // Plain http is accepted as an address; what gets installed still depends on the signature.
    QTest::newRow("http") << "http://127.0.0.1:8080/appli" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("no host") << "https:///appli" << false;
    QTest::newRow("not an address") << "appli" << false;
    QTest::newRow("ftp") << "ftp://maj.example/appli" << false;
  }
  void addresses() {
    QFETCH(QString, url);
    QFETCH(bool, acceptee);
    QCOMPARE(Installation::adresseAcceptee(url), acceptee);
  }

  void commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    // 2 stands for a wrong command line; a failed update gives 1, as release() checks.
    QTest::addColumn<int>("statut");
    QTest::addColumn<QByteArray>("sortie");  // expected at the start of stdout
    QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("usage: download");
    QTest::newRow("version") << QStringList{"--version"} << 0 << QByteArray("download 0.30");
    // The empty expected output matches anything, so in the rows with status 2 stdout is not
    // really tested; stderr is.
    QTest::newRow("no argument") << QStringList{} << 2 << QByteArray();
    QTest::newRow("two arguments")
        << QStringList{"https://a.example/x", "/tmp/x"} << 2 << QByteArray();
    QTest::newRow("unknown option")
        << QStringList{"-x", "https://a.example/x", "/tmp/x"} << 2 << QByteArray();
  }
  void commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, statut);
    QFETCH(QByteArray, sortie);
    QTemporaryDir dossier;
    QVERIFY(preparer(dossier));
    QProcess p;
    p.setProcessEnvironment(environnement(config_.filePath(QStringLiteral("rien"))));
    QCOMPARE(lancer(p, dossier.filePath(QStringLiteral("download")), arguments), statut);
    const QByteArray out = p.readAllStandardOutput();
    QVERIFY2(out.startsWith(sortie), out.constData());
    if (statut != 0) {
      // One line naming the fault, then the hint.
      const QByteArray erreurs = p.readAllStandardError();
      QVERIFY2(erreurs.startsWith("download : ") && erreurs.endsWith("(download --help)\n") &&
                   erreurs.count('\n') == 1,
               erreurs.constData());
    }
    // A wrong command line is not a failed update, so no note may be left for the application to
    // show.
    QVERIFY(!QFileInfo::exists(dossier.filePath(QString::fromLatin1(NoteMiseAJour::kNomFichier))));
  }

  void release_data() {
    QTest::addColumn<Cas>("cas");
    // Compared to the letter with the note, after its fixed prefix, so a cause reworded in the
    // updater must be changed here too.
    QTest::addColumn<QString>("cause");  // empty: installed
    QTest::newRow("signed release") << Cas::Signee << QString();
    QTest::newRow("signed by another key") << Cas::AutreCle << "signature invalide";
    QTest::newRow("one altered byte") << Cas::OctetModifie << "signature invalide";
    QTest::newRow("no signature (404)") << Cas::SansSignature << "signature absente";
    QTest::newRow("cut in the middle") << Cas::Coupure << "téléchargement interrompu";
    QTest::newRow("silence after the headers") << Cas::Silence << "serveur muet";
    QTest::newRow("file size limit") << Cas::DisquePlein << "écriture impossible (disque plein ?)";
    QTest::newRow("redirect to file://") << Cas::RedirectionFichier << "adresse refusée";
    QTest::newRow("file outside the folder")
        << Cas::HorsDossier << "fichier hors du dossier du programme de mise à jour";
  }
  void release() {
    QFETCH(Cas, cas);
    QFETCH(QString, cause);
    const QByteArray chemin = "/rel/" + QByteArray::number(int(cas)) + "/appli";
    TestResponse fichier{200, nouvelle_};
    TestResponse sig{200, signature_};
    fichier.contentType = sig.contentType = "application/octet-stream";
    switch (cas) {
      case Cas::AutreCle:
        sig.body = Signature::signer(autresCles_.privee, nouvelle_);
        break;
      case Cas::OctetModifie:
        // The middle falls in the filler, which holds no y, so a byte really changes. The size
        // stays the same, so only the signature can tell.
        fichier.body[fichier.body.size() / 2] = 'y';
        break;
      case Cas::Coupure:
        // Half of about 1 MB: the headers and many bytes arrive before the cut, so this is a
        // broken transfer and not a refused connection.
        fichier.cutAfterBytes = fichier.body.size() / 2;
        break;
      case Cas::Silence:
        fichier.stallMs = 9000;  // past the client's 5 s of silence
        break;
      case Cas::RedirectionFichier:
        // The first address is an accepted https one, so adresseAcceptee lets it pass. The refusal
        // has to come from the transfer, when it is sent on to another protocol.
        fichier = TestResponse{302, ""};
        fichier.headers.append(qMakePair(QByteArray("Location"), QByteArray("file:///etc/passwd")));
        break;
      default:
        break;
    }
    server_.route(chemin, fichier);
    // Without this route the server answers 404 for the signature, while the release itself
    // downloads normally.
    if (cas != Cas::SansSignature) server_.route(chemin + ".sig", sig);

    QTemporaryDir dossier;
    QVERIFY(preparer(dossier));
    const QString marqueur = config_.filePath(QStringLiteral("marqueur-%1").arg(int(cas)));
    const QString appli = dossier.filePath(kAppli);
    // Only the file to write is outside the folder. The application argument stays inside, so the
    // updater can still restart the old one.
    const QString cible =
        cas == Cas::HorsDossier ? dossier.path() + QStringLiteral("/../") + kAppli : appli;
    QProcess p;
    p.setProcessEnvironment(environnement(marqueur));
    const int statut =
        lancer(p, dossier.filePath(QStringLiteral("download")),
               {server_.url(QString::fromLatin1(chemin)), cible, appli}, cas == Cas::DisquePlein);
    const QByteArray journal = p.readAllStandardError();
    const QString note = dossier.filePath(QString::fromLatin1(NoteMiseAJour::kNomFichier));

    if (cause.isEmpty()) {
      QVERIFY2(statut == 0, journal.constData());
      // The application is started detached and may write its marker after the updater has ended,
      // hence the polling for up to 10 s.
      QTRY_COMPARE_WITH_TIMEOUT(lire(marqueur), QByteArray("new\n"), 10000);
      QCOMPARE(lire(appli), nouvelle_);
      // Qt gives each class of user one hexadecimal digit: owner, current user, group, others.
      // 0x7755 is therefore mode 0755, which the installer sets on an application.
      QCOMPARE(QFileInfo(appli).permissions() & 0x7777, QFileDevice::Permissions(0x7755));
      QVERIFY(!QFileInfo::exists(note));
    } else {
      QVERIFY2(statut == 1, journal.constData());
      QTRY_COMPARE_WITH_TIMEOUT(lire(marqueur), QByteArray("old\n"), 10000);
      QCOMPARE(lire(appli), script("old"));
      // An exact comparison: one line, the prefix, the cause and a single newline.
      QCOMPARE(lire(note), ("Mise à jour non installée : " + cause + '\n').toUtf8());
      QVERIFY(!QFileInfo::exists(dossier.path() + QStringLiteral("/../") + kAppli));
    }
    // Holds for success and failure alike: the temporary file is either renamed into place or
    // removed.
    QCOMPARE(fichiersCaches(dossier.path()), QStringList());
  }

  // The client quits right after starting the updater; the application it
  // restarts must not run beside it, and the running one is started again
  // when the client names it.
  void waitsForTheClientAndRestartsTheCurrentApplication() {
    QTemporaryDir dossier;
    QVERIFY(preparer(dossier));
    // A second program beside the old application, with its own word, so that the marker tells
    // which of the two was restarted.
    const QString courante = dossier.filePath(QStringLiteral("courante"));
    QVERIFY(ecrire(courante, script("courante"), true));
    const QString marqueur = config_.filePath(QStringLiteral("marqueur-attente"));

    QProcess client;
    // Stands in for the client: a process that lives for 2 s and whose pid the updater must watch.
    client.start(QStringLiteral("/bin/sleep"), {QStringLiteral("2")});
    QVERIFY(client.waitForStarted());
    QProcessEnvironment env = environnement(marqueur);
    env.insert(QStringLiteral("TARVEL_PID_APPLICATION"), QString::number(client.processId()));
    env.insert(QStringLiteral("TARVEL_APPLICATION_COURANTE"), courante);

    QElapsedTimer chrono;
    chrono.start();
    QProcess p;
    p.setProcessEnvironment(env);
    const QString appli = dossier.filePath(kAppli);
    // This address is refused before any transfer, so the time measured is almost all spent
    // waiting for the client.
    p.start(dossier.filePath(QStringLiteral("download")),
            {QStringLiteral("file:///etc/passwd"), appli, appli});
    // The event loop runs meanwhile, so that the ended "client" is reaped
    // and its pid is gone, as it would be for the real client.
    QTRY_COMPARE_WITH_TIMEOUT(p.state(), QProcess::NotRunning, 30000);
    // Still 1 although the restart works: the status tells of the update, not of the application.
    QCOMPARE(p.exitCode(), 1);
    const qint64 attente = chrono.elapsed();
    // The clock starts a little after the 2 s sleep does, and the updater polls in steps, so the
    // lower bound is 1.5 s. Without the wait the updater would end well before it.
    QVERIFY2(attente >= 1500 && attente < 9000, QByteArray::number(attente).constData());
    QTRY_COMPARE_WITH_TIMEOUT(lire(marqueur), QByteArray("courante\n"), 10000);
    client.waitForFinished();
  }
};

// Gives a QCoreApplication without a display: enough for the processes and the event loop used
// above.
QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
