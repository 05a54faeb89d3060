// The client's start-up against the reference server with its demo
// catalogue: a first start registers the user and opens the terms of use;
// approving them records the right on the server and lets a search through;
// the next start opens on the films. Also the rights notice and the links of
// the information texts. Each test installs its own copy of the application
// (a fresh local database, hence a new user), so that each runs alone.

#include "WindowFixture.h"
#include "core/Settings.h"
#include "local/DbSqlite.h"
#include "net/HttpClient.h"
#include "remote/sql/ServerForms.h"
#include "server/DemoCatalogue.h"
#include "services/Services.h"
#include "support/ReferenceServer.h"
#include "ui/BoutonClose.h"
#include "ui/Onglet.h"
#include "ui/Startup.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <functional>

// Stands in for the system browser.
class Navigateur : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> ouverts;
 public slots:
  void ouvrir(const QUrl &url) { ouverts << url; }
};

class TestStartupServer : public QObject {
  Q_OBJECT
  TestCa ca_;
  std::unique_ptr<ReferenceServer> server_;
  QTemporaryDir dir_;
  Navigateur navigateur_;
  int installations_ = 0;

  // A fresh installation of the standard Windows edition: no user id yet.
  void installer() {
    const QString db = dir_.filePath(QStringLiteral("vodorirurerev-%1.db").arg(++installations_));
    QVERIFY(DB_SQLITE::ouvrirDb(db, false));
    QVERIFY(DB_SQLITE::initBaseLocale(QStringLiteral("WIN"), QStringLiteral("STD")));
    QVERIFY(DB_SQLITE::ouvrirDb(db));
  }
  // An installation whose user has started once (and so is registered) and
  // has accepted the terms of use.
  void installerEtAccepter() {
    installer();
    if (QTest::currentTestFailed()) return;
    demarrer([] {});
    QVERIFY(Globals::donneesUtilisateurOk);
    DB_MYSQL::dbUpdateDroitsUtilisateur(Globals::idUtilisateur, true, false);
    QCOMPARE(charteSurServeur(), QStringLiteral("Oui"));
  }
  int inscriptions() {
    int n = 0;
    for (const QString &line : server_->lignesJournal())
      n += line.contains(QStringLiteral("addUtilisateur.php"));
    return n;
  }

  // Runs the whole start-up; `pendant` runs once the event loop turns, then
  // the loop ends. The window is deleted afterwards.
  void demarrer(const std::function<void()> &pendant) {
    Resources::setDossier(QStringLiteral(TARVEL_BUILD_RESOURCES));
    Globals::donneesUtilisateurOk = false;
    Globals::donneesVersionEtRacineUrlAfficheEtImageOk = false;
    QTimer::singleShot(0, [&] {
      pendant();
      Startup::quitte();
    });
    QCOMPARE(Startup::run(*qApp), 0);
    delete Globals::myMain;
    Globals::myMain = nullptr;
  }
  QStringList pages() const {
    QStringList names;
    QTabWidget *tab = Tabs::tabWidget();
    for (int i = 0; i < tab->count(); ++i) names << tab->widget(i)->objectName();
    return names;
  }
  QString charteSurServeur() {
    return server_->db()
        .execute(QStringLiteral("SELECT charteAcceptee FROM utilisateurs WHERE idUtilisateur = ?"),
                 {Globals::idUtilisateur})
        .first("utilisateur")
        .text(0);
  }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    server_ = ReferenceServer::demarrer(ca_, QStringLiteral("sqlite"));
    QVERIFY(server_);
    chargerDemo(server_->db(),
                {server_->posterDir(), server_->publicUrl() + QStringLiteral("/affiches/"),
                 server_->publicUrl() + QStringLiteral("/images/")});
    server_->installer(ca_);

    QDesktopServices::setUrlHandler(QStringLiteral("https"), &navigateur_, "ouvrir");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &navigateur_, "ouvrir");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &navigateur_, "ouvrir");
  }
  void cleanupTestCase() {
    for (const char *scheme : {"https", "http", "file"})
      QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    DB_SQLITE::closeDb();
  }

  void firstStartOpensTheTermsAndApprovingAllowsSearching() {
    installer();
    const int avant = inscriptions();
    demarrer([this] {
      QVERIFY(Globals::donneesUtilisateurOk);
      QCOMPARE(Globals::myMain->versionAffichee->text(), QStringLiteral(" Version 0.30 P "));
      QVERIFY(Globals::racineUrlAffiche.startsWith(server_->publicUrl()));
      QVERIFY2(!Globals::console->toPlainText().contains(QStringLiteral("Erreur")),
               qPrintable(Globals::console->toPlainText()));

      QTabWidget *tab = Tabs::tabWidget();
      QCOMPARE(pages(), (QStringList{"pageConsole", "pageFilms", "CG"}));
      QCOMPARE(tab->currentIndex(), 2);
      QCOMPARE(tab->tabText(2), QStringLiteral("Conditions générales"));
      QCOMPARE(tab->tabBar()->tabButton(2, QTabBar::LeftSide), Globals::boutonCG);
      auto *titre = tab->widget(2)->findChild<QLabel *>(QStringLiteral("titreCG"));
      QCOMPARE(titre->text(), QStringLiteral("Conditions générales d'utilisation"));

      // Not accepted yet: a search is refused.
      MainWindow *w = Globals::myMain;
      w->saisie->setText(QStringLiteral("Nosferatu"));
      w->requeteThread();
      QVERIFY(!w->bddEnCours);
      QCOMPARE(Globals::infoMessage->currentMessage(),
               QStringLiteral("Vous devez au préalable accepter les conditions générales"));

      QPushButton *approuver =
          tab->widget(2)->findChild<QPushButton *>(QStringLiteral("approuver"));
      QCOMPARE(approuver->text(), QStringLiteral("Approuver"));
      QTest::mouseClick(approuver, Qt::LeftButton);
      QCOMPARE(pages(), (QStringList{"pageConsole", "pageFilms"}));
      QVERIFY(Globals::charteAcceptee);
      QCOMPARE(charteSurServeur(), QStringLiteral("Oui"));
      QVERIFY(Globals::boutonCG);  // the close label outlives its tab

      // A text that matches no film: the search runs, and no poster lands in
      // the build's resource folder.
      w->saisie->setText(QStringLiteral("Aucun film de ce nom"));
      w->requeteThread();
      QVERIFY(w->bddEnCours);
      QTRY_VERIFY_WITH_TIMEOUT(!w->bddEnCours, 20000);
      auto *trouves = w->findChild<QLabel *>(QStringLiteral("nombreDeFilmsTrouves"));
      QCOMPARE(trouves->text(), QStringLiteral(" 0 Film(s) Trouvé(s)"));
    });
    QVERIFY(!Globals::noteEchecDemarrage);
    QCOMPARE(inscriptions(), avant + 1);
  }

  // The acceptance is kept by the server: the next start opens on the films
  // and registers nobody.
  void nextStartOpensOnTheFilms() {
    const int avant = inscriptions();
    installerEtAccepter();
    if (QTest::currentTestFailed()) return;
    const QString id = Globals::idUtilisateur;
    demarrer([this, id] {
      QCOMPARE(Globals::idUtilisateur, id);
      QVERIFY(Globals::charteAcceptee);
      QCOMPARE(pages(), (QStringList{"pageConsole", "pageFilms"}));
      QCOMPARE(Tabs::tabWidget()->currentIndex(), 1);
    });
    QCOMPARE(inscriptions(), avant + 1);
  }

  // A message waiting on the server is announced at start until it is read
  // locally.
  void unreadMessagesAtStart() {
    installerEtAccepter();
    if (QTest::currentTestFailed()) return;
    server_->db().execute(
        QStringLiteral("INSERT INTO messages (idAuteur, idDestinataire, idConversation, "
                       "dateHeure, messageLu, contenu, typeMessage, sujet) "
                       "VALUES ('ADMIN', ?, '', '2024-01-01 10:00:00', 'Non', 'Bonjour', "
                       "'Autre', 'Bienvenue')"),
        {Globals::idUtilisateur});
    QString status;
    demarrer([&] { status = Globals::infoMessage->currentMessage(); });
    QVERIFY(Globals::nouveauxMessagesALire);
    QCOMPARE(status, QStringLiteral("Messagerie: Vous avez reçu un nouveau message"));
    QCOMPARE(Globals::dateRelanceMessagesNonLus, Globals::dateHeureLogin.addSecs(3600));

    const Db::Result recus = server_->db().execute(
        QStringLiteral("SELECT idMessage FROM messages WHERE idDestinataire IN (?, 'ALL')"),
        {Globals::idUtilisateur});
    for (const Db::Row &row : recus.rows) {
      DB_SQLITE::dbAddMessageRecu(row.text(0));
      DB_SQLITE::dbSetMessageLu(row.text(0));
    }
    demarrer([&] { status = Globals::infoMessage->currentMessage(); });
    QVERIFY(!Globals::nouveauxMessagesALire);
    QCOMPARE(status, QString());
    QCOMPARE(Globals::dateRelanceMessagesNonLus, Globals::dateHeureLogin);
  }

  // "Droits d'Auteur" twice: one tab, current, last. Its links reach the
  // browser only for web addresses.
  void rightsNoticeAndItsLinks() {
    installerEtAccepter();
    if (QTest::currentTestFailed()) return;
    demarrer([this] {
      auto *action = Globals::myMain->findChild<QAction *>(QStringLiteral("droitsAuteur"));
      QVERIFY(action);
      action->trigger();
      Tabs::tabWidget()->setCurrentIndex(1);
      action->trigger();
      QTabWidget *tab = Tabs::tabWidget();
      QCOMPARE(pages(), (QStringList{"pageConsole", "pageFilms", "droitsAuteur"}));
      QCOMPARE(tab->currentIndex(), 2);
      QCOMPARE(tab->tabText(2), QStringLiteral("Droits d'Auteur"));
      QCOMPARE(tab->tabBar()->tabButton(2, QTabBar::LeftSide), Globals::boutonDA);
      QVERIFY(!tab->widget(2)->findChild<QPushButton *>());  // no "Approuver" here

      auto *contenu = tab->widget(2)->findChild<QLabel *>(QStringLiteral("contenu"));
      QVERIFY(contenu->text().startsWith(QStringLiteral("<h3>Droits d'auteur</h3>")));
      navigateur_.ouverts.clear();
      for (const char *link :
           {"https://films.test/details/nosferatu", "http://example.test/a", "file:///etc/passwd",
            "javascript:alert(1)", "https://", "ftp://example.test/x", "/relative/path"})
        emit contenu->linkActivated(QLatin1String(link));
      QCOMPARE(navigateur_.ouverts, (QList<QUrl>{QUrl("https://films.test/details/nosferatu"),
                                                 QUrl("http://example.test/a")}));
    });
  }
};

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QApplication app(argc, argv);
  TestStartupServer test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_startup_server.moc"
