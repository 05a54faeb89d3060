// "Mise à jour" and the cache commands against the reference server (SQLite):
// the box for each version record the server publishes, the hand-over to an
// updater (a script here that records its arguments), the major release
// opened in the browser, "Vider le Cache", and "Cache Actif" in direct mode,
// where a repeated read reaches the database only while the cache is off.

#include "MessagerieFixture.h"
#include "remote/DirectMode.h"
#include "server/AdminForms.h"
#include "support/TestHttpsServer.h"
#include "ui/maintenance/Cache.h"
#include "ui/maintenance/GMiseAJour.h"
#include "ui/maintenance/MiseAJour.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

namespace {

const QString kUser = QStringLiteral("USR001");

// A copy by value of what the box showed, because the box is closed before the test compares
// anything. vue stays false when no modal box was active, which keeps "no box" apart from a box
// with empty texts.
struct Boite {
  QString texte, informatif, detail;
  QStringList boutons;
  QString defaut;
  bool vue = false;
};

// What the modal box showed; it is then closed with "Annuler" (or its only button).
Boite lireEtFermer() {
  Boite b;
  auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
  if (!box) return b;
  b.vue = true;
  b.texte = box->text();
  b.informatif = box->informativeText();
  b.detail = box->detailedText();
  // Setting a detailed text makes QMessageBox add its own button to show or hide it, and that
  // button has ActionRole. Leaving the role out keeps the list to the real answers, so a major
  // release compares with the same two buttons as a minor one.
  for (QAbstractButton *bouton : box->buttons())
    if (box->buttonRole(bouton) != QMessageBox::ActionRole) b.boutons << bouton->text();
  // Sorted so that the comparison does not depend on the order in which the box lists its buttons.
  b.boutons.sort();
  if (box->defaultButton()) b.defaut = box->defaultButton()->text();
  // The first button is the fallback for the up-to-date box, which has no "Annuler"; the loop
  // below replaces it when that text is found.
  QAbstractButton *fermer = box->buttons().value(0);
  for (QAbstractButton *bouton : box->buttons())
    if (bouton->text() == QLatin1String("Annuler")) fermer = bouton;
  // The click ends the box's own event loop and lets the blocked caller go on, so every field of b
  // has to be filled before it.
  fermer->click();
  return b;
}

// Stands in for the browser: QDesktopServices calls the slot by its name through the meta-object,
// hence Q_OBJECT and a public slot that takes a QUrl. The addresses are kept in the order of the
// calls, and nothing is opened.
class Navigateur : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> ouverts;
 public slots:
  void ouvrir(const QUrl &url) { ouverts << url; }
};

}  // namespace

// The certificate authority ca_ serves the whole run, while the server and the window in f_ are
// made and dropped around each test by init and cleanup. Tests change process-wide state (Globals,
// DB_MYSQL, Resources), so whatever a new test alters there must be put back in cleanup.
class TestMiseAJour : public QObject {
  Q_OBJECT
  TestCa ca_;
  MessagerieFixture f_;

  // Writes the row straight into the server's database, without passing through the client, so the
  // client can learn of it only by a read. Type STD matches the user added in init, and platform
  // WIN matches the one asked for in cacheActifInDirectMode.
  void publier(const QString &version, const QString &typeRelease) {
    Server::Admin::LigneVersion v;
    v.numeroVersion = version;
    v.dateVersion = QStringLiteral("2026-12-01");
    v.urlVersion = QStringLiteral("https://127.0.0.1:1/releases/");
    v.fichierConcerne = QStringLiteral("tarvel-vadi");
    v.typeRelease = typeRelease;
    v.typePlateforme = QStringLiteral("WIN");
    v.typeUser = QStringLiteral("STD");
    Server::Admin::ajouterVersion(f_.serveur->db(), v);
  }
  QString console() const { return Globals::console->toPlainText(); }

 private slots:
  void initTestCase() { QVERIFY2(ca_.ok(), qPrintable(ca_.error())); }
  // QtTest calls init and cleanup around each data row too, so the server is started again for
  // every row of boxForTheServersVersion.
  void init() {
    f_.serveur = ReferenceServer::demarrer(ca_, QStringLiteral("sqlite"));
    QVERIFY(f_.serveur);
    f_.serveur->installer(ca_);
    f_.serveur->ajouterUtilisateur(kUser, "STD");
    Globals::charteAcceptee = true;
    f_.installations = std::make_unique<QTemporaryDir>();
  }
  // The order matters. The client's connections are closed and the connection factory removed
  // while the server still exists, because the factory set by cacheActifInDirectMode opens
  // connections through f_.serveur. The window goes next, then the global pointer to it, and the
  // server last.
  void cleanup() {
    DB_MYSQL::fermerConnexions();
    DB_MYSQL::setFabriqueConnexion(nullptr);
    DB_MYSQL::setCacheActif(true);
    f_.fenetre.reset();
    Globals::myMain = nullptr;
    f_.serveur.reset();
    // Two tests point the resources at a temporary folder that is deleted when they return; the
    // build's own folder is put back for the next one.
    Resources::setDossier(QStringLiteral(TARVEL_BUILD_RESOURCES));
  }

  // The menu command on the version row that the server holds.
  void boxForTheServersVersion_data() {
    QTest::addColumn<QString>("version");  // empty: no row at all
    QTest::addColumn<QString>("typeRelease");
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("informatif");
    QTest::addColumn<bool>("detail");
    QTest::addColumn<QString>("defaut");
    const QString aJour = QStringLiteral("\n Votre Application USR001 est à jour");
    const QString mineure = QStringLiteral(
        "Pour améliorer la recherche il est conseillé d'avoir la version à jour "
        "\n\nL'application va se fermer puis redémarrer après mise à jour ");
    const QString majeure = QStringLiteral(
        "Comme c'est une mise à jour d'importance il faut tout télécharger \n\n voir détails "
        "ci dessous");
    QTest::newRow("same version") << "0.30"
                                  << "mineure" << aJour << "" << false << "";
    QTest::newRow("no version published") << ""
                                          << "" << aJour << "" << false << "";
    // Versions are compared for difference, not for order: the row "same version" gives 0.30 for
    // the application, and 0.29 is still announced as more recent. With type "mineure" the update
    // button is the default one.
    QTest::newRow("lower but different")
        << "0.29"
        << "mineure"
        << "Il existe une version plus récente ! La V0.29" << mineure << false << "Mettre à jour";
    // An empty type takes the same path as a major release: other informative text, a detailed
    // text, and no default button.
    QTest::newRow("empty release type is major")
        << "0.31"
        << ""
        << "Il existe une version plus récente ! La V0.31" << majeure << true << "";
  }
  void boxForTheServersVersion() {
    QFETCH(QString, version);
    QFETCH(QString, typeRelease);
    QFETCH(QString, texte);
    QFETCH(QString, informatif);
    QFETCH(bool, detail);
    QFETCH(QString, defaut);
    if (!version.isEmpty()) publier(version, typeRelease);
    f_.en(kUser, QStringLiteral("A"));
    // A QVERIFY that fails inside a helper returns from the helper alone. Without this check the
    // test would go on with a window that may not exist.
    if (QTest::currentTestFailed()) return;
    Globals::donneesVersionEtRacineUrlAfficheEtImageOk = true;

    Boite b;
    QTimer attente;  // stops with the test when no box came
    attente.setSingleShot(true);
    // miseAJourVersion blocks while its box is open, so the reading must be queued before the
    // call. The timer fires from an event loop running inside that call, waits up to 5 s for a
    // modal widget to become active, then reads and closes it. Capturing by reference is sound
    // because b and the timer both live until the test returns.
    connect(&attente, &QTimer::timeout, [&] {
      QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
      b = lireEtFermer();
    });
    attente.start(0);
    Maintenance::miseAJourVersion();
    // If no box was read, the console and the status bar go into the failure message, as the
    // command reports its troubles there.
    QVERIFY2(b.vue, qPrintable(console() + f_.statut()));
    QCOMPARE(b.texte, texte);
    QCOMPARE(b.informatif, informatif);
    // The column says whether a detailed text is expected; the exact words are compared below for
    // the major case.
    QCOMPARE(!b.detail.isEmpty(), detail);
    if (detail)
      QCOMPARE(b.detail,
               QStringLiteral("L'application va se fermer puis le lien de téléchargement "
                              "apparaître\nSauvegarder la playlist au préalable pour la conserver "
                              "- voir instructions - "));
    QCOMPARE(b.defaut, defaut);
    // Closing the box hands nothing over.
    QVERIFY(!console().contains(QStringLiteral("soft A lancer")));
    QVERIFY(!console().contains(QStringLiteral("lien de téléchargement")));
    // An empty informative text marks the two up-to-date rows, whose box has a single button. The
    // other rows must offer the choice between cancelling and updating, in sorted order.
    if (informatif.isEmpty())
      QCOMPARE(b.boutons.size(), 1);
    else
      QCOMPARE(b.boutons, (QStringList{"Annuler", "Mettre à jour"}));
  }

  // The box's own texts do not depend on the network: the title and pictures.
  void boxTitleAndPictures() {
    f_.en(kUser, QStringLiteral("A"));
    if (QTest::currentTestFailed()) return;
    DB_MYSQL::DerniereVersion v{QStringLiteral("0.31"), QString(), QString(), QString(),
                                QStringLiteral("mineure")};
    // The box is built but not run, so no timer is needed to close it. It has the window as parent
    // and is also held by unique_ptr: it must be destroyed before the window, which holds here
    // because the local goes at the end of the test and the window in cleanup.
    std::unique_ptr<QMessageBox> box(
        Maintenance::boiteMiseAJour(v, QStringLiteral("0.30"), kUser, f_.fenetre.get()));
    QCOMPARE(box->windowTitle(), QStringLiteral("Gestion des mises à jour"));
    QVERIFY(!box->iconPixmap().isNull());
    QVERIFY(!box->windowIcon().isNull());
  }

  // The minor case: the style sheet replaced whole, then the updater
  // started with the download address, the file to create and the
  // application, in that order; the five console lines come first.
  void minorHandsOverToTheUpdater() {
    f_.en(kUser, QStringLiteral("A"));
    if (QTest::currentTestFailed()) return;
    // Plays the resource folder: it holds the style sheet to be replaced and the program to be
    // started, and the new version is to be created in it.
    QTemporaryDir dossier;
    QFile::copy(QStringLiteral(TARVEL_BUILD_RESOURCES "/styles.qss"),
                dossier.filePath(QStringLiteral("styles.qss")));
    QFile script(dossier.filePath(QStringLiteral("download")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes one argument per line, then the process number it received in
    // TARVEL_PID_APPLICATION. It writes to a temporary name and renames at the end, so the test,
    // which polls for arguments.txt, cannot read a half-written file.
    script.write(
        "#!/bin/sh\nd=$(dirname \"$0\")\nprintf '%s\\n' \"$@\" \"$TARVEL_PID_APPLICATION\" "
        "> \"$d/arguments.tmp\"\nmv \"$d/arguments.tmp\" \"$d/arguments.txt\"\n");
    script.close();
    // Without the execute permission the system would refuse to start the script.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Set after the window was opened, so the window is built with the build's resources and the
    // hand-over works in the temporary folder.
    Resources::setDossier(dossier.path());

    TestHttpsServer site(&ca_);
    QVERIFY(site.start());
    const QByteArray feuille = "QWidget { color: #123456; }\n";
    // The style sheet is the one address served. The new version itself needs no route, since the
    // script records its address without fetching it.
    site.route("/rel/styles.qss", TestResponse(200, feuille));
    // The platform decides the updater's file name: "download" here, "download.exe" in the WIN
    // test below.
    Globals::plateForme = QStringLiteral("MAC");
    const QString urlDossier = site.url(QStringLiteral("/rel/"));
    Maintenance::lanceMaj(urlDossier, QStringLiteral("tarvel-vadi-0.31"),
                          QStringLiteral("tarvel-vadi-0.31"), QStringLiteral("mineure"));

    const QString logiciel = dossier.filePath(QStringLiteral("download"));
    const QString cible = dossier.filePath(QStringLiteral("tarvel-vadi-0.31"));
    // %3 stands twice because the file to create and the application to start are given the same
    // name in the call above. The folder address must end with a slash, as the names are appended
    // to it directly.
    QVERIFY(console().contains(
        QStringLiteral("soft A lancer = %1\nurl Download= %2tarvel-vadi-0.31\nfichier à créer = "
                       "%3\nappli à lancer = %3\nurl Styles=%2styles.qss")
            .arg(logiciel, urlDossier, cible)));
    QFile styles(dossier.filePath(QStringLiteral("styles.qss")));
    QVERIFY(styles.open(QIODevice::ReadOnly));
    QCOMPARE(styles.readAll(), feuille);
    const QString arguments = dossier.filePath(QStringLiteral("arguments.txt"));
    // The updater is a separate process that may still be running when lanceMaj returns, hence the
    // wait of up to 10 s.
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(arguments); }, 10000));
    QFile a(arguments);
    QVERIFY(a.open(QIODevice::ReadOnly));
    // Four lines are expected: the download address, the file to create, the application to start
    // (the same path here) and this test's own process number.
    QCOMPARE(QString::fromUtf8(a.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{urlDossier + QStringLiteral("tarvel-vadi-0.31"), cible, cible,
                          QString::number(QCoreApplication::applicationPid())}));
    QVERIFY(!console().contains(QStringLiteral("erreur de lancement du module")));
  }

  // A style sheet that cannot be had: the local one stays, the updater is
  // not started, and the console says why.
  void minorWithoutStyleSheetStaysPut() {
    f_.en(kUser, QStringLiteral("A"));
    if (QTest::currentTestFailed()) return;
    QTemporaryDir dossier;
    QFile local(dossier.filePath(QStringLiteral("styles.qss")));
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.write("ancienne");
    local.close();
    Resources::setDossier(dossier.path());
    // No route is set on this server, so the request for styles.qss cannot bring back a style
    // sheet.
    TestHttpsServer site(&ca_);
    QVERIFY(site.start());
    Globals::plateForme = QStringLiteral("WIN");
    Maintenance::lanceMaj(site.url(QStringLiteral("/rel/")), QStringLiteral("t.exe"),
                          QStringLiteral("t.exe"), QStringLiteral("mineure"));
    QVERIFY(console().contains(QStringLiteral("erreur de lancement du module : ") +
                               dossier.filePath(QStringLiteral("download.exe"))));
    // Reads the file again from disk through the same QFile, closed above: a failed download must
    // not have truncated or emptied it.
    QVERIFY(local.open(QIODevice::ReadOnly));
    QCOMPARE(local.readAll(), QByteArray("ancienne"));
  }

  // A major release is a page for the browser, only when it is a web address.
  void majorOpensTheBrowser() {
    f_.en(kUser, QStringLiteral("A"));
    if (QTest::currentTestFailed()) return;
    Navigateur navigateur;
    // All three schemes are diverted, "file" included: if the second call below did open its
    // address, it would be recorded and the comparison would fail.
    for (const char *scheme : {"https", "http", "file"})
      QDesktopServices::setUrlHandler(QLatin1String(scheme), &navigateur, "ouvrir");
    Maintenance::lanceMaj(QStringLiteral("https://127.0.0.1:9/telechargement/"),
                          QStringLiteral("Tarvel-0.40.dmg"), QString(), QStringLiteral("majeure"));
    // The empty type counts as major, as in the box, so this call is turned down for its scheme
    // and not for its release type.
    Maintenance::lanceMaj(QStringLiteral("file:///etc/"), QStringLiteral("passwd"), QString(),
                          QString());
    // Done before the comparison, which returns from the test on failure: the handlers must not
    // outlive navigateur, a local object.
    for (const char *scheme : {"https", "http", "file"})
      QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    QCOMPARE(
        navigateur.ouverts,
        (QList<QUrl>{QUrl(QStringLiteral("https://127.0.0.1:9/telechargement/Tarvel-0.40.dmg"))}));
  }

  void viderCacheGreysAndEmpties() {
    f_.en(kUser, QStringLiteral("A"));
    if (QTest::currentTestFailed()) return;
    Globals::navigationCache = {NavigationItem{QStringLiteral("Titre"), QStringLiteral("Alpha")},
                                NavigationItem{QStringLiteral("Titre"), QStringLiteral("Bêta")}};
    // Index 1 is the second of the two entries, so there is one to go back to and the "before"
    // button shows its active picture. After the purge the index is -1, the value for an empty
    // list.
    Globals::navCacheIndex = 1;
    f_.fenetre->displayBoutonNav();
    QCOMPARE(f_.fenetre->boutonCashBefore->property("image").toString(),
             QStringLiteral("images/before.png"));
    auto *entree = f_.fenetre->findChild<QAction *>(QStringLiteral("viderCache"));
    QVERIFY(entree);
    entree->trigger();
    QVERIFY(Globals::navigationCache.isEmpty());
    QCOMPARE(Globals::navCacheIndex, -1);
    QCOMPARE(f_.fenetre->boutonCashBefore->property("image").toString(),
             QStringLiteral("images/before-gris.png"));
    QCOMPARE(f_.fenetre->boutonCashNext->property("image").toString(),
             QStringLiteral("images/next-gris.png"));
    QCOMPARE(f_.statut(), QStringLiteral("Cache purgé"));
  }

  // An editor in direct mode: "Cache Actif" off makes each read reach the
  // database (a row changed behind the client shows at once), on again keeps
  // answers; the tick and the navigation buttons follow.
  void cacheActifInDirectMode() {
    // In direct mode the client gets its own connection to the server's database. A change made
    // through f_.serveur->db() therefore goes behind its back, and its query cache is not told.
    DB_MYSQL::setFabriqueConnexion([this] { return f_.serveur->database().openAnother(); });
    DB_MYSQL::setCacheActif(true);
    fenetreEditeurDirect();
    if (QTest::currentTestFailed()) return;
    publier(QStringLiteral("0.40"), QStringLiteral("mineure"));
    auto lire = [] { return DB_MYSQL::dbGetLastVersion(false, QStringLiteral("WIN")).version; };
    // The update has no WHERE clause: it is enough because publier added the single row of this
    // test.
    auto changer = [this](const QString &v) {
      f_.serveur->db().execute(QStringLiteral("UPDATE versions SET numeroVersion = ?"), {v});
    };
    auto *entree = f_.fenetre->findChild<QAction *>(QStringLiteral("cacheActif"));
    QVERIFY(entree);
    QVERIFY(!entree->icon().isNull());

    // The first read fills the cache with 0.40, which the next one must return although the row
    // already says 0.41.
    QCOMPARE(lire(), QStringLiteral("0.40"));
    changer(QStringLiteral("0.41"));
    QCOMPARE(lire(), QStringLiteral("0.40"));  // kept by the query cache

    entree->trigger();  // off
    QVERIFY(!Globals::cacheActif);
    QVERIFY(entree->icon().isNull());
    QVERIFY(f_.fenetre->boutonCashBefore->isHidden() && f_.fenetre->boutonCashNext->isHidden());
    QCOMPARE(f_.statut(), QStringLiteral("Reset Ok"));
    // 0.41 alone could come from a cache emptied once by the switch. The second change, to 0.42,
    // shows that reads go on reaching the database while the cache is off.
    QCOMPARE(lire(), QStringLiteral("0.41"));
    changer(QStringLiteral("0.42"));
    QCOMPARE(lire(), QStringLiteral("0.42"));

    entree->trigger();  // on
    QVERIFY(Globals::cacheActif);
    QVERIFY(!entree->icon().isNull());
    QVERIFY(f_.fenetre->boutonCashBefore->isVisible() && f_.fenetre->boutonCashNext->isVisible());
    // This read after switching on stores 0.42, so the later change to 0.43 must stay unseen.
    QCOMPARE(lire(), QStringLiteral("0.42"));
    changer(QStringLiteral("0.43"));
    QCOMPARE(lire(), QStringLiteral("0.42"));
  }

 private:
  // Opens an editor's window without the web service. The connection factory must be set before,
  // and the caller must check currentTestFailed after, since a failed QVERIFY leaves this helper
  // alone. The window is really shown because isVisible, tested on the navigation buttons, is true
  // only when the parents are visible too.
  void fenetreEditeurDirect() {
    Mode mode;
    mode.editeur = true;
    mode.wbsConnexion = false;
    f_.fenetre = creerFenetre(mode);
    Globals::idUtilisateur = kUser;
    Globals::donneesUtilisateurOk = true;
    Globals::donneesVersionEtRacineUrlAfficheEtImageOk = true;
    f_.fenetre->show();
    QVERIFY(QTest::qWaitForWindowExposed(f_.fenetre.get()));
  }
};

// Written out in place of QTEST_MAIN for two reasons: http must be built before the application
// and destroyed after it, and the quit setting must be in place before the first window closes.
int main(int argc, char **argv) {
  Http::GlobalInit http;
  QApplication app(argc, argv);
  // Outside QApplication::exec a quit, asked by a closed window or by the
  // hand-over, would end every modal box's loop at once from then on.
  app.setQuitOnLastWindowClosed(false);
  TestMiseAJour t;
  return QTest::qExec(&t, argc, argv);
}

#include "tst_miseajour.moc"
