// Start-up against a server on loopback: version notices, the version label,
// the unread-message notice, and the fallbacks when the server cannot give
// the user data.

#include "WindowFixture.h"
#include "core/Reporting.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "support/TestCa.h"
#include "support/TestHttpsServer.h"
#include "ui/Startup.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// The same prefix registers the routes, ends the client's base address and starts the path
// expected in versionNotice, so a change here moves all three together.
const QByteArray kBase = "/wp-content/plugins/tarvelcine/";
}  // namespace

class TestStartup : public QObject {
  Q_OBJECT
  TestCa ca_;
  // Declared after ca_ because it is built with that object's address; members are built in this
  // order and destroyed in reverse, so the authority outlives the server.
  TestHttpsServer server_{&ca_};
  // This answer and racines_ are read by the route handlers at the time of each request. A test
  // changes what the server says by assigning the member, with no new route.
  QByteArray lastVersion_ =
      R"({"version":"0.30","url":"u","fichier":"f","appli":"a","typeRelease":"mineure"})";
  QByteArray racines_ =
      R"({"urlAffiche":"https://posters.test/","urlImage":"https://images.test/"})";

  // The first two routes capture this and answer from the members; the message route always gives
  // the fixed text 3, which startsWithFallbackIdentity relies on for its unread notice.
  void serve() {
    server_.route(kBase + "GetlastVersion.php", [this](const TestRequest &) {
      return TestResponse{200, lastVersion_};
    });
    server_.route(kBase + "getRacineUrlAfficheEtImage.php", [this](const TestRequest &) {
      return TestResponse{200, racines_};
    });
    server_.route(kBase + "getMaxIdMessageEnvoye.php", TestResponse{200, "3"});
  }

 private slots:
  // The certificate authority is checked first, since the server depends on it. The settings are
  // made current last, when the server has started and can give its address, so that client calls
  // from the tests reach this server.
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    serve();
    QVERIFY(server_.start());
    Settings s;
    s.extraCaFile = ca_.caFile();
    s.wbsBaseUrl = server_.url(QString::fromLatin1(kBase));
    Settings::setCurrent(s);
  }
  // The requests are cleared so that first() and the count in versionNotice concern the current
  // row only. The flag is cleared because, once it is true, the version call returns without
  // asking the server, and the new row's answer would never be read.
  void init() {
    server_.clearRequests();
    Globals::donneesVersionEtRacineUrlAfficheEtImageOk = false;
  }

  void versionNotice_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("editeur");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("label");
    QTest::newRow("same version")
        << QByteArray(R"({"version":"0.30","url":"","fichier":"","appli":"","typeRelease":""})")
        << false << ""
        << " Version 0.30 P ";
    QTest::newRow("newer")
        << QByteArray(R"({"version":"0.31","url":"","fichier":"","appli":"","typeRelease":""})")
        << false << "Il existe une version : 0.31 plus récente, voir Administration->Mise à jour"
        << " Version 0.30 P ";
    // The notice depends on the versions being different, not on their order: 0.29 against the
    // running 0.30 gives the same sentence as 0.31. This row also covers the editor's label.
    QTest::newRow("older is named too")
        << QByteArray(R"({"version":"0.29","url":"","fichier":"","appli":"","typeRelease":""})")
        << true << "Il existe une version : 0.29 plus récente, voir Administration->Mise à jour"
        << " Éditeur Version 0.30 P ";
    QTest::newRow("empty version")
        << QByteArray(R"({"version":"","url":"","fichier":"","appli":"","typeRelease":""})")
        << false << "Erreur de Chemin d'accès aux Versions"
        << " Version 0.30 P ";
  }
  void versionNotice() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, editeur);
    QFETCH(QString, notice);
    QFETCH(QString, label);
    lastVersion_ = answer;
    auto w = creerFenetre(Mode{editeur, false, true});
    // Creating the window may leave a message, so the bar is emptied first. An empty notice in the
    // "same version" row then comes from the call under test.
    w->statusBar()->clearMessage();
    Startup::setVersionEtRacineUrlAfficheEtImage();
    QCOMPARE(w->statusBar()->currentMessage(), notice);
    QCOMPARE(w->versionAffichee->text(), label);
    QCOMPARE(Globals::racineUrlAffiche, QStringLiteral("https://posters.test/"));
    QCOMPARE(DB_MYSQL::racineUrlAffiche(), QStringLiteral("https://posters.test/"));
    QVERIFY(Globals::donneesVersionEtRacineUrlAfficheEtImageOk);

    const TestRequest sent = server_.requests().first();
    // The version script must be asked first. The body tells the server the user type, EDI or STD
    // according to the row, and the User-Agent header must be missing or empty.
    QCOMPARE(sent.path, kBase + "GetlastVersion.php");
    QCOMPARE(sent.body, QByteArray("typeUser=") + (editeur ? "EDI" : "STD") + "&plateForme=WIN");
    QCOMPARE(sent.header("User-Agent"), QByteArray());

    // Obtained once: later commands do not ask again.
    Startup::setVersionEtRacineUrlAfficheEtImage();
    // The first call made two requests, one for the version and one for the image roots. The total
    // is still 2 after the second call, so that call added none.
    QCOMPARE(server_.requests().size(), 2);
  }

  void emptyPosterRootIsReported() {
    racines_ = R"({"urlAffiche":"","urlImage":""})";
    auto w = creerFenetre(Mode{});
    Startup::setVersionEtRacineUrlAfficheEtImage();
    QCOMPARE(w->statusBar()->currentMessage(),
             QStringLiteral("Erreur de Chemin d'accès aux Affiches et Images"));
    // The member is shared by the whole class, so the usual roots are put back for the tests that
    // follow.
    racines_ = R"({"urlAffiche":"https://posters.test/","urlImage":"https://images.test/"})";
  }

  void missingStyleSheetLeavesTheWindowUnstyled() {
    QTemporaryDir empty;
    // The new temporary folder holds no styles.qss, which makes the load fail. The red sheet set
    // next serves as a marker: any red text left afterwards would show that the old sheet had
    // survived.
    Resources::setDossier(empty.path());
    qApp->setStyleSheet(QStringLiteral("QWidget { color: red; }"));
    QSignalSpy lines(&ReportHub::instance(), &ReportHub::consoleLine);
    Startup::appliquerStyle(*qApp);
    QCOMPARE(lines.count(), 1);
    QVERIFY(lines.first().first().toString().contains(QStringLiteral("styles.qss")));
    // Nothing of the earlier sheet stays on the window.
    QCOMPARE(qApp->styleSheet(), QString());
    auto w = creerFenetre(Mode{});
    QVERIFY(w->saisie->palette().color(QPalette::Text) != QColor(Qt::red));
    // The unstyled window goes first, then the real resource folder and sheet are restored for
    // later tests. The check on styleBoutonsMenu shows that a good load works after a failed one.
    w.reset();
    Resources::setDossier(QStringLiteral(TARVEL_BUILD_RESOURCES));
    Startup::appliquerStyle(*qApp);
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("styleBoutonsMenu")));
  }

  // The whole start-up: no IP-echo page, so the user data fall back; the
  // server reports 3 messages for UNKNOWN, none read locally.
  void startsWithFallbackIdentity() {
    Resources::setDossier(QStringLiteral(TARVEL_BUILD_RESOURCES));
    baseLocaleDeTest();
    QString status, note;
    int current = -1;
    // The timer fires once run() has entered the event loop, when the window and its tabs exist.
    // The values are copied out and compared later, and quitte() ends the loop; without it run()
    // would not return. Capturing locals by reference works because run() blocks until then.
    QTimer::singleShot(0, [&] {
      status = Globals::infoMessage->currentMessage();
      current = Tabs::tabWidget()->currentIndex();
      note = Globals::console->toPlainText();
      Startup::quitte();
    });
    const int code = Startup::run(*qApp);
    QCOMPARE(code, 0);
    QCOMPARE(Globals::idUtilisateur, QStringLiteral("UNKNOWN"));
    QVERIFY(!Globals::editeur);
    QCOMPARE(Globals::plateForme, QStringLiteral("MAC"));
    QVERIFY(Globals::charteAcceptee);
    // The terms count as accepted although the user data were not obtained: the fallback sets
    // charteAcceptee and leaves this flag false.
    QVERIFY(!Globals::donneesUtilisateurOk);
    QCOMPARE(current, 1);  // the film tab: the terms count as accepted
    QCOMPARE(status, QStringLiteral("Messagerie: Vous avez reçu un nouveau message"));
    QVERIFY(Globals::nouveauxMessagesALire);
    // Both dates count from the login time: the reminder about unread messages comes 3600 s later,
    // and the next look at the mailbox 205 minutes, or 12300 s, later.
    QCOMPARE(Globals::dateRelanceMessagesNonLus, Globals::dateHeureLogin.addSecs(3600));
    QCOMPARE(Globals::dateReConsultationMessagerie, Globals::dateHeureLogin.addSecs(205 * 60));
    QVERIFY2(note.endsWith(QStringLiteral("page d'adresse IP non configurée (ipEchoUrl)")),
             qPrintable(note));
    QCOMPARE(Globals::ficheMenu.titreAuProgramme, QStringLiteral("Thème proposé"));
    QCOMPARE(Globals::ficheMenu.idUtilisateur, QStringLiteral("UNKNOWN"));
    // The window is still there after run() returns, so it is deleted here, and the global is
    // cleared so that nothing follows a pointer to a deleted window.
    delete Globals::myMain;
    Globals::myMain = nullptr;
  }
};

int main(int argc, char **argv) {
  // Declared first so that the HTTP set-up is in place before the application and the test exist,
  // and is undone after both are destroyed.
  Http::GlobalInit http;
  QApplication app(argc, argv);
  TestStartup test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
