// The command-line manners of the five programs: --help and --version answer
// without a display and start nothing, a wrong command line is one line on
// stderr and exit status 2. The programs run as real processes from the build
// tree, in an environment without any display.

#include "LigneDeCommande.h"
#include "TarvelVersion.h"
#include "core/Globals.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using LigneDeCommande::Issue;

// Registers the type with Qt's meta-type system, which the `issue` column and its QFETCH below go
// through. The macro has to stand outside any namespace, ahead of that use.
Q_DECLARE_METATYPE(LigneDeCommande::Issue)

namespace {

// Keeps the inherited environment but points settings, resources and the XDG folders into the
// test's own folder, so that a run does not depend on the user's files. None of these paths is
// created here, which lets a test check afterwards what a program wrote.
QProcessEnvironment sansAffichage(const QString &dossier) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // QT_QPA_PLATFORM goes too: an inherited "offscreen" would let the client start without a
  // display and hide a late decision.
  for (const char *nom : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(QString::fromLatin1(nom));
  env.insert(QStringLiteral("TARVEL_SETTINGS"), dossier + QStringLiteral("/rien.ini"));
  env.insert(QStringLiteral("TARVEL_RESOURCES"), dossier + QStringLiteral("/ressources"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), dossier + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dossier + QStringLiteral("/config"));
  return env;
}

}  // namespace

// Tests at two levels: `decision` calls the parser inside the test process, while `programmes` and
// `serveDitSaVersion` start the built executables. A slot with a `_data` twin runs once per row of
// that table, and a failed check ends the current row while the next ones still run.
class TstCli : public QObject {
  Q_OBJECT

 private slots:
  // The client's own decision, before QApplication: Qt's options pass, ours
  // answer, anything else is refused by name.
  void decision_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Issue>("issue");
    QTest::addColumn<QString>("nomme");  // named in the error line

    QTest::newRow("nothing") << QStringList{} << Issue::Lancer << QString();
    QTest::newRow("--help") << QStringList{"--help"} << Issue::Aide << QString();
    QTest::newRow("-h") << QStringList{"-h"} << Issue::Aide << QString();
    QTest::newRow("--version") << QStringList{"--version"} << Issue::Version << QString();
    // "-platform" has to take "offscreen" with it, or the parser would stop at a stray word before
    // reaching --version.
    QTest::newRow("after a Qt option")
        << QStringList{"-platform", "offscreen", "--version"} << Issue::Version << QString();
    // Pairs of an option and its value. If the parser did not know that one of them takes a value,
    // the word after it, such as "Fusion", would count as a stray argument and the row would end
    // in Erreur.
    QTest::newRow("Qt options with a value") << QStringList{"-platform",
                                                            "offscreen",
                                                            "-style",
                                                            "Fusion",
                                                            "-stylesheet",
                                                            "a.qss",
                                                            "-display",
                                                            ":1",
                                                            "-geometry",
                                                            "800x600",
                                                            "-qwindowgeometry",
                                                            "800x600+0+0",
                                                            "-session",
                                                            "s",
                                                            "-name",
                                                            "n",
                                                            "-title",
                                                            "t",
                                                            "-plugin",
                                                            "p",
                                                            "-visual",
                                                            "v",
                                                            "-ncols",
                                                            "8",
                                                            "-fn",
                                                            "f",
                                                            "-bg",
                                                            "red",
                                                            "-fg",
                                                            "blue",
                                                            "-btn",
                                                            "grey",
                                                            "-im",
                                                            "ibus",
                                                            "-platformpluginpath",
                                                            "/p",
                                                            "-platformtheme",
                                                            "gtk3"}
                                             << Issue::Lancer << QString();
    // Flags without a value. "-cmap" ends the list, so a parser that expected a value after it
    // would report an error, as it must for the trailing "-style" further down.
    QTest::newRow("Qt flags") << QStringList{"-reverse", "-widgetcount", "-nograb",
                                             "-dograb",  "-sync",        "-cmap"}
                              << Issue::Lancer << QString();
    QTest::newRow("Qt's joined and double-dash forms")
        << QStringList{"-style=Fusion", "-stylesheet=a.qss", "-qmljsdebugger=port:1234",
                       "--platform", "offscreen"}
        << Issue::Lancer << QString();
    // The value of a Qt option is not read as an option.
    QTest::newRow("value that looks like an argument")
        << QStringList{"-title", "film.mkv"} << Issue::Lancer << QString();

    QTest::newRow("unknown option") << QStringList{"--bogus"} << Issue::Erreur << "--bogus";
    QTest::newRow("unknown single-dash option") << QStringList{"-x"} << Issue::Erreur << "-x";
    QTest::newRow("stray argument") << QStringList{"film.mkv"} << Issue::Erreur << "film.mkv";
    // Many tools read a lone "-" as standard input; here it is refused like any stray word.
    QTest::newRow("lone dash") << QStringList{"-"} << Issue::Erreur << "-";
    // The first pair is complete, so the error has to name "-style", the option left without its
    // value.
    QTest::newRow("Qt option without its value")
        << QStringList{"-platform", "offscreen", "-style"} << Issue::Erreur << "-style";
    // The joined form is accepted option by option: "-style=Fusion" passes above, while this one
    // is refused and quoted whole, value included.
    QTest::newRow("joined value Qt does not read")
        << QStringList{"-platform=offscreen"} << Issue::Erreur << "-platform=offscreen";
    // Arguments are judged from left to right, so a request for help does not excuse a fault that
    // stands before it.
    QTest::newRow("first fault wins over --help")
        << QStringList{"--bogus", "--help"} << Issue::Erreur << "--bogus";
  }
  void decision() {
    QFETCH(QStringList, arguments);
    QFETCH(Issue, issue);
    QFETCH(QString, nomme);
    const LigneDeCommande::Decision d = LigneDeCommande::decider(arguments);
    QCOMPARE(d.issue, issue);
    // The rows that expect no error stop here; their `nomme` is empty and the error text is not
    // looked at.
    if (issue != Issue::Erreur) return;
    // The quotation marks are part of the search. For the lone dash, a plain "-" would be found in
    // the "--help" of the closing hint whatever the message named; « - » matches just the quoted
    // argument.
    QVERIFY2(d.erreur.contains(QStringLiteral("« %1 »").arg(nomme)), qPrintable(d.erreur));
    QVERIFY2(d.erreur.endsWith(QLatin1String("(tarvel-vadi --help)")), qPrintable(d.erreur));
    QVERIFY(!d.erreur.contains(QLatin1Char('\n')));
  }

  // The running client reports the version the build gives every program.
  void versionDuClient() { QCOMPARE(Globals::version, QStringLiteral(TARVEL_VERSION)); }

  // A row with status 0 gives a pattern for stdout and leaves `nomme` empty; a row with status 2
  // expects an empty stdout and gives the word that the error line must contain. A row that fills
  // `absent` also proves that the refusal came before the database file was created.
  void programmes_data() {
    QTest::addColumn<QString>("programme");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("statut");
    QTest::addColumn<QRegularExpression>("sortie");  // matched against stdout
    QTest::addColumn<QString>("nomme");              // named on the error line
    QTest::addColumn<QString>("absent");             // must not be created
    QTest::addColumn<int>("delaiMs");

    const QString client = QStringLiteral(TARVEL_CLIENT_EXE);
    const QString serveur = QStringLiteral(TARVEL_SERVER_EXE);
    const QString download = QStringLiteral(TARVEL_DOWNLOAD);
    const QString initdb = QStringLiteral(TARVEL_INITDB);
    const QString version = QStringLiteral(TARVEL_VERSION);
    const QRegularExpression rien(QStringLiteral("^$"));
    // The whole output must be this one line and its newline. Escaping keeps the dots of the
    // version literal: unescaped, "0.31" would also accept "0x31".
    auto seule = [](const QString &ligne) {
      return QRegularExpression(QStringLiteral("^%1\n$").arg(QRegularExpression::escape(ligne)));
    };
    auto usage =
        QRegularExpression(QStringLiteral("^usage"), QRegularExpression::CaseInsensitiveOption);
    // "@" is the test's temporary folder.
    const QString db = QStringLiteral("@/x.db");
    // Without a display: the client would abort past its decision, so a
    // second is plenty for an answer.
    const int vite = 3000;
    // Equal to the limit that `programmes` puts on waitForFinished, so these rows get no tighter
    // bound than that wait, unlike the client's.
    const int normal = 10000;

    // The dot has to match line breaks as well, because the pattern runs from the first line of
    // the help down to the two variables, which must come in this order.
    QTest::newRow("tarvel-vadi --help")
        << client << QStringList{"--help"} << 0
        << QRegularExpression(
               QStringLiteral("^Usage : tarvel-vadi.*TARVEL_SETTINGS.*TARVEL_RESOURCES"),
               QRegularExpression::DotMatchesEverythingOption)
        << QString() << QString() << vite;
    QTest::newRow("tarvel-vadi --version")
        << client << QStringList{"--version"} << 0 << seule("tarvel-vadi " + version) << QString()
        << QString() << vite;
    // The xcb platform needs a display and there is none here, so an answer shows that the client
    // decides before Qt loads its platform.
    QTest::newRow("tarvel-vadi -platform X --version")
        << client << QStringList{"-platform", "xcb", "--version"} << 0
        << seule("tarvel-vadi " + version) << QString() << QString() << vite;
    QTest::newRow("tarvel-vadi --bogus")
        << client << QStringList{"--bogus"} << 2 << rien << "--bogus" << QString() << vite;
    QTest::newRow("tarvel-vadi stray argument")
        << client << QStringList{"film.mkv"} << 2 << rien << "film.mkv" << QString() << vite;

    QTest::newRow("tarvel-server --help")
        << serveur << QStringList{"--help"} << 0 << usage << QString() << QString() << normal;
    QTest::newRow("tarvel-server --version")
        << serveur << QStringList{"--version"} << 0 << seule("tarvel-server " + version)
        << QString() << QString() << normal;
    // The server takes the bare word as a command too, and must print the same line as for the
    // option.
    QTest::newRow("tarvel-server version")
        << serveur << QStringList{"version"} << 0 << seule("tarvel-server " + version) << QString()
        << QString() << normal;
    // There is no argument to quote in this case, so a fixed phrase of the message is looked for
    // instead.
    QTest::newRow("tarvel-server without a command")
        << serveur << QStringList{} << 2 << rien << "no command" << QString() << normal;
    QTest::newRow("tarvel-server unknown command")
        << serveur << QStringList{"frobnicate"} << 2 << rien << "frobnicate" << QString() << normal;
    // Everything before "--bogus" is well formed, and the database file must still be missing
    // afterwards: the options are checked to the end before the database is touched.
    QTest::newRow("tarvel-server list-users --bogus")
        << serveur << QStringList{"list-users", "--db", "sqlite:" + db, "--bogus"} << 2 << rien
        << "--bogus" << db << normal;
    // serve would block serving its port: a prompt exit 2 is the proof it did not.
    QTest::newRow("tarvel-server serve --bogus")
        << serveur
        << QStringList{"serve",     "--db", "sqlite:" + db, "--listen", "127.0.0.1:0", "--http",
                       "--posters", "@",    "--images",     "@",        "--bogus"}
        << 2 << rien << "--bogus" << db << normal;
    // --version of add-version is its own option, not a question.
    QTest::newRow("tarvel-server add-version --version V")
        << serveur << QStringList{"add-version", "--version", "0.31", "--bogus"} << 2 << rien
        << "--bogus" << QString() << normal;

    QTest::newRow("download --help")
        << download << QStringList{"--help"} << 0 << usage << QString() << QString() << normal;
    QTest::newRow("download --version")
        << download << QStringList{"--version"} << 0 << seule("download " + version) << QString()
        << QString() << normal;
    // The three positional arguments are all present, which leaves the unknown option as the
    // single fault.
    QTest::newRow("download --bogus")
        << download << QStringList{"--bogus", "http://127.0.0.1:9/x", "x", "y"} << 2 << rien
        << "--bogus" << QString() << normal;
    // Two of the three arguments are given; the error names the missing one by its placeholder, as
    // there is no typed word to quote.
    QTest::newRow("download missing argument")
        << download << QStringList{"http://127.0.0.1:9/x", "x"} << 2 << rien << "APPLICATION"
        << QString() << normal;
    // The fourth word is the one too many, so "z" is named rather than the three before it.
    QTest::newRow("download extra argument")
        << download << QStringList{"http://127.0.0.1:9/x", "x", "y", "z"} << 2 << rien << "z"
        << QString() << normal;

    QTest::newRow("tarvel-initdb --help")
        << initdb << QStringList{"--help"} << 0 << usage << QString() << QString() << normal;
    QTest::newRow("tarvel-initdb --version")
        << initdb << QStringList{"--version"} << 0 << seule("tarvel-initdb " + version) << QString()
        << QString() << normal;
    QTest::newRow("tarvel-initdb --bogus") << initdb << QStringList{"--bogus", "MAC", "STD", db}
                                           << 2 << rien << "--bogus" << db << normal;
    // "--si-absent" is an option and fills no position: MAC and STD take the first two, and the
    // third, FICHIER, is reported missing.
    QTest::newRow("tarvel-initdb missing argument")
        << initdb << QStringList{"--si-absent", "MAC", "STD"} << 2 << rien << "FICHIER" << QString()
        << normal;
    QTest::newRow("tarvel-initdb extra argument")
        << initdb << QStringList{"MAC", "STD", db, "encore"} << 2 << rien << "encore" << db
        << normal;
    // The number of arguments is right this time and the value itself is refused, with the same
    // status 2 and no file left behind.
    QTest::newRow("tarvel-initdb unknown platform")
        << initdb << QStringList{"LINUX", "STD", db} << 2 << rien << "LINUX" << db << normal;
  }
  // Runs one row as a real process, then checks in turn how it ended, its status, stdout, stderr,
  // the files it left and the time it took. The order puts the checks that explain a failure best
  // ahead of the timing.
  void programmes() {
    QFETCH(QString, programme);
    QFETCH(QStringList, arguments);
    QFETCH(int, statut);
    QFETCH(QRegularExpression, sortie);
    QFETCH(QString, nomme);
    QFETCH(QString, absent);
    QFETCH(int, delaiMs);
    // A fresh folder per row, removed at the end of the row, so that a file made by one run cannot
    // upset the `absent` check of another.
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    // QFETCH made local copies, so the table keeps its "@". With a folder /tmp/t, "sqlite:@/x.db"
    // becomes "sqlite:/tmp/t/x.db", and `absent` must get the same replacement to name the same
    // file.
    for (QString &a : arguments) a.replace(QLatin1Char('@'), dossier.path());
    absent.replace(QLatin1Char('@'), dossier.path());

    QProcess p;
    p.setProcessEnvironment(sansAffichage(dossier.path()));
    QElapsedTimer chrono;
    chrono.start();
    p.start(programme, arguments);
    // A program that hangs fails here; returning destroys `p`, and QProcess kills a child that is
    // still running.
    QVERIFY2(p.waitForFinished(10000), qPrintable(programme));
    const qint64 duree = chrono.elapsed();
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    // Comes before the status check because an exit code means nothing after a crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // Prints both outputs on failure, which a bare comparison of numbers would not. They are
    // inserted by one two-argument call, so a "%3" inside the program's output is not taken for a
    // place marker.
    QVERIFY2(p.exitCode() == statut,
             qPrintable(QStringLiteral("status %1\n%2%3").arg(p.exitCode()).arg(out, err)));
    QVERIFY2(sortie.match(out).hasMatch(), qPrintable(out));
    if (statut == 0) {
      QVERIFY2(err.isEmpty(), qPrintable(err));
    } else {
      // One line: the program's name, the fault, the hint.
      const QString nom = QFileInfo(programme).fileName();
      // A count of one together with a newline at the end rules out both a second line and an
      // unfinished one.
      QVERIFY2(err.count(QLatin1Char('\n')) == 1 && err.endsWith(QLatin1Char('\n')),
               qPrintable(err));
      QVERIFY2(err.startsWith(nom) && err.contains(nomme) &&
                   err.endsWith(QStringLiteral("(%1 --help)\n").arg(nom)),
               qPrintable(err));
    }
    if (!absent.isEmpty()) QVERIFY2(!QFileInfo::exists(absent), qPrintable(absent));
    // Nothing of the client's first start either.
    QVERIFY(!QDir(dossier.filePath(QStringLiteral("data"))).exists());
    QVERIFY2(duree < delaiMs, qPrintable(QString::number(duree)));
  }

  // serve names its version first in the log, before it listens, with or
  // without --quiet.
  void serveDitSaVersion_data() {
    QTest::addColumn<bool>("quiet");
    QTest::newRow("logging") << false;
    QTest::newRow("--quiet") << true;
  }
  // Creates a database, starts serve on it, waits for its first line on stdout, then compares what
  // stderr holds and asks the server to stop.
  void serveDitSaVersion() {
    QFETCH(bool, quiet);
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    const QString db = QStringLiteral("sqlite:") + dossier.filePath(QStringLiteral("s.db"));
    QProcess init;
    init.setProcessEnvironment(sansAffichage(dossier.path()));
    // The database is made by the server's own init command, and a failure there ends the test
    // before serve could fail for that reason.
    init.start(QStringLiteral(TARVEL_SERVER_EXE), {"init", "--db", db});
    QVERIFY(init.waitForFinished(10000));
    QCOMPARE(init.exitCode(), 0);

    // Port 0 lets the system pick a free port, so runs side by side do not collide. The number is
    // unknown in advance, which is why the check on stdout stops at the colon.
    QStringList arguments{"serve",       "--db",        db,          "--listen",
                          "127.0.0.1:0", "--http",      "--posters", dossier.path(),
                          "--images",    dossier.path()};
    if (quiet) arguments << QStringLiteral("--quiet");
    QProcess serveur;
    serveur.setProcessEnvironment(sansAffichage(dossier.path()));
    serveur.start(QStringLiteral(TARVEL_SERVER_EXE), arguments);
    QByteArray out;
    QElapsedTimer chrono;
    chrono.start();
    // Ends at the first complete line, after ten seconds, or as soon as the server has exited, so
    // a failed start does not use up the whole delay. Output may arrive in pieces, hence the
    // appending.
    while (!out.contains('\n') && chrono.elapsed() < 10000 &&
           serveur.state() != QProcess::NotRunning) {
      serveur.waitForReadyRead(200);
      out += serveur.readAllStandardOutput();
    }
    // Read before the server is told to stop, so that anything it logs while closing stays out of
    // the exact comparison below.
    const QByteArray err = serveur.readAllStandardError();
    // On Unix this sends SIGTERM. The server has to handle it and return 0, since a process killed
    // by the signal would be reported as CrashExit by the last checks.
    serveur.terminate();
    QVERIFY(serveur.waitForFinished(10000));
    QVERIFY2(out.startsWith("listening on http://127.0.0.1:"), out.constData());
    // Written before the listening line, so it is there when that line is.
    QCOMPARE(err, QByteArray("tarvel-server " TARVEL_VERSION "\n"));
    QCOMPARE(serveur.exitStatus(), QProcess::NormalExit);
    QCOMPARE(serveur.exitCode(), 0);
  }
};

// Builds a QCoreApplication instead of a GUI one, so the test program itself also runs without a
// display.
QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
