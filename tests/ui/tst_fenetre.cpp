// The window's manners: "Quitter" and Ctrl+Q, its size, place and splitters
// kept between runs, the causes the status bar names (an unset server
// address, no browser for a link), and a name for every picture-only control.

#include "Accessibilite.h"
#include "GrilleFixture.h"
#include "WindowFixture.h"
#include "core/Settings.h"
#include "services/Services.h"
#include "support/TestHttpsServer.h"
#include "ui/DetailFilm.h"
#include "ui/EtatFenetre.h"
#include "ui/Grille.h"
#include "ui/Onglet.h"
#include "ui/Startup.h"
#include "ui/maintenance/MiseAJour.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// moveSplitter is what a drag of the handle calls.
class Separation : public QSplitter {
 public:
  Separation() : QSplitter(Qt::Vertical) {
    setObjectName(QStringLiteral("separationMessagerie"));
    addWidget(new QLabel(QStringLiteral("haut")));
    addWidget(new QLabel(QStringLiteral("bas")));
  }
  using QSplitter::moveSplitter;
};

QString adresseManquante() {
  return QStringLiteral("Adresse du serveur non configurée : indiquez wbsBaseUrl dans ") +
         Settings::defaultPath();
}

}  // namespace

class TestFenetre : public QObject {
  Q_OBJECT
  QTemporaryDir config_;  // the user's configuration folder
  QTemporaryDir images_;
  TestHttpsServer probe_;
  std::unique_ptr<MainWindow> w_;

  QString statut() const { return w_->statusBar()->currentMessage(); }
  void montrer() {
    w_->show();
    QApplication::setActiveWindow(w_.get());
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
  }

 private slots:
  void initTestCase() {
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    // Nothing may stand in for a browser here.
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    probe_.route("/", TestResponse{200, "ok"});
    QVERIFY(probe_.start());
    QCOMPARE(EtatFenetre::chemin(), config_.filePath(QStringLiteral("tarvel-vadi/fenetre.ini")));
  }
  void init() {
    QFile::remove(EtatFenetre::chemin());
    Settings::setCurrent(Settings{});
    Globals::charteAcceptee = true;
  }
  void cleanup() {
    w_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void quitterEndsTheAdministrationMenu_data() {
    QTest::addColumn<bool>("editeur");
    QTest::addColumn<bool>("wbs");
    QTest::newRow("standard") << false << true;
    QTest::newRow("editor, direct database") << true << false;
  }
  void quitterEndsTheAdministrationMenu() {
    QFETCH(bool, editeur);
    QFETCH(bool, wbs);
    w_ = creerFenetre(Mode{editeur, false, wbs});
    QMenu *admin = nullptr;
    for (QAction *a : w_->menuBar()->actions())
      if (a->text() == QLatin1String("Administration")) admin = a->menu();
    QVERIFY(admin);
    const QList<QAction *> entries = admin->actions();
    QVERIFY(entries.size() >= 2);
    QCOMPARE(entries.last()->objectName(), QStringLiteral("quitter"));
    QCOMPARE(entries.last()->text(), QStringLiteral("Quitter"));
    QVERIFY(entries.at(entries.size() - 2)->isSeparator());
    QVERIFY(entries.last()->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+Q"))));
  }

  // The window comes back where it was closed; a place off every screen is
  // brought back onto one.
  void windowReopensWhereItWasClosed_data() {
    QTest::addColumn<QRect>("fermee");
    QTest::addColumn<bool>("memePlace");
    // Above the window's least size (900 x 600).
    QTest::newRow("on the screen") << QRect(40, 30, 950, 650) << true;
    QTest::newRow("off every screen") << QRect(5000, 4000, 920, 610) << false;
  }
  void windowReopensWhereItWasClosed() {
    QFETCH(QRect, fermee);
    QFETCH(bool, memePlace);
    w_ = creerFenetre(Mode{});
    montrer();
    w_->resize(fermee.size());
    w_->move(fermee.topLeft());
    QTRY_COMPARE(w_->geometry().size(), fermee.size());
    w_->close();
    w_.reset();
    QVERIFY(QFile::exists(EtatFenetre::chemin()));

    w_ = creerFenetre(Mode{});
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    QCOMPARE(w_->size(), fermee.size());
    if (memePlace)
      QCOMPARE(w_->pos(), fermee.topLeft());
    else
      QVERIFY(
          QGuiApplication::primaryScreen()->availableGeometry().intersects(w_->frameGeometry()));
  }

  // A view's divider keeps its place though the view was closed before the
  // window, and another run finds it again.
  void splitterComesBack() {
    w_ = creerFenetre(Mode{});
    montrer();
    auto *s = new Separation;
    w_->tabMainWindow()->addTab(s, QStringLiteral("Messagerie"));
    w_->tabMainWindow()->setCurrentWidget(s);
    EtatFenetre::suivre(s);
    QTRY_VERIFY(s->height() > 200);
    s->moveSplitter(60, 1);
    const QList<int> tailles = s->sizes();
    QCOMPARE(tailles.first(), 60);
    delete s;  // the view closed
    w_->close();
    w_.reset();

    w_ = creerFenetre(Mode{});
    montrer();
    auto *t = new Separation;
    EtatFenetre::suivre(t);  // as the view does, once its widgets are in
    w_->tabMainWindow()->addTab(t, QStringLiteral("Messagerie"));
    w_->tabMainWindow()->setCurrentWidget(t);
    QTRY_COMPARE(t->sizes(), tailles);
  }

  // One check for every command that needs the server: the missing address
  // is named with the file to write it in; direct mode needs no address.
  void causeOfAnUnreachableServer_data() {
    QTest::addColumn<bool>("wbs");
    QTest::addColumn<QString>("adresse");
    QTest::addColumn<bool>("sonde");  // the probe page answers
    QTest::addColumn<QString>("commande");
    QTest::addColumn<QString>("message");
    const QString horsLigne = QStringLiteral("Il n'y a pas de connexion Internet");
    QTest::newRow("search, no address") << true << "" << true << "recherche" << adresseManquante();
    QTest::newRow("search, no address, offline")
        << true << "" << false << "recherche" << adresseManquante();
    QTest::newRow("mailbox, no address")
        << true << "" << true << "messagerie" << adresseManquante();
    QTest::newRow("version fetch, no address")
        << true << "" << true << "version" << adresseManquante();
    QTest::newRow("search, address set, offline")
        << true << "http://127.0.0.1:1/" << false << "recherche" << horsLigne;
    QTest::newRow("search, direct database, offline")
        << false << "" << false << "recherche" << horsLigne;
  }
  void causeOfAnUnreachableServer() {
    QFETCH(bool, wbs);
    QFETCH(QString, adresse);
    QFETCH(bool, sonde);
    QFETCH(QString, commande);
    QFETCH(QString, message);
    w_ = creerFenetre(Mode{false, false, wbs});
    Settings s;
    s.wbsBaseUrl = adresse;
    if (sonde) s.probeUrl = probe_.url(QStringLiteral("/"));
    Settings::setCurrent(s);
    w_->statusBar()->clearMessage();
    if (commande == QLatin1String("recherche")) {
      w_->saisie->setText(QStringLiteral("Amélie"));
      w_->requeteThread();
      QVERIFY(!w_->bddEnCours);
    } else if (commande == QLatin1String("messagerie")) {
      w_->findChild<QAction *>(QStringLiteral("afficherMessages"))->trigger();
    } else {
      Globals::donneesVersionEtRacineUrlAfficheEtImageOk = false;
      Startup::setVersionEtRacineUrlAfficheEtImage();
    }
    QCOMPARE(statut(), message);
  }

  // Nothing here can start a browser (offscreen, no xdg-open): each way a
  // link leaves the window says so.
  void noBrowserIsSaid_data() {
    QTest::addColumn<QString>("chemin");
    QTest::newRow("information tab") << "onglet";
    QTest::newRow("detail tab link") << "fiche";
    QTest::newRow("major update") << "miseAJour";
  }
  void noBrowserIsSaid() {
    QFETCH(QString, chemin);
    w_ = creerFenetre(Mode{});
    const QString adresse = QStringLiteral("https://127.0.0.1:9/page");
    if (chemin == QLatin1String("onglet")) {
      QVERIFY(!ouvrirLien(adresse));
    } else if (chemin == QLatin1String("fiche")) {
      auto f = std::make_shared<Film>();
      f->titre = QStringLiteral("Le Kid");
      f->date = QStringLiteral("06/02/1921");
      f->genres = QStringList{QStringLiteral("Drame")};
      Lien l;
      l.urlLien = adresse;
      l.nomPlayer = QStringLiteral("Lecteur");
      l.lienMort = QStringLiteral("Non");
      f->liens = {l};
      Globals::dFilms = {f};
      displayTabDetailFilm(f, 0, QStringLiteral("display"), true);
      w_->statusBar()->clearMessage();
      auto *lecture = w_->findChild<QLabel *>(QStringLiteral("boutonPlaydetail"));
      QVERIFY(lecture);
      QTest::mousePress(lecture, Qt::LeftButton);
      QTRY_VERIFY(!statut().isEmpty());
    } else {
      Maintenance::lanceMaj(QStringLiteral("https://127.0.0.1:9/"), QStringLiteral("page"),
                            QString(), QStringLiteral("majeure"));
    }
    QCOMPARE(statut(), QStringLiteral("Aucun navigateur web n'a pu être ouvert pour ") + adresse);
  }

  // Every control that shows only a picture has a tool tip, an accessible
  // name and a description, in both modes, with cards, the detail tab (and
  // its editing form for an editor) and the hidden backdrop viewer; a card
  // is named by its film.
  void everyPictureOnlyControlIsNamed_data() {
    QTest::addColumn<bool>("editeur");
    QTest::addColumn<bool>("auteur");
    QTest::newRow("standard") << false << false;
    QTest::newRow("editor, author") << true << true;
  }
  void everyPictureOnlyControlIsNamed() {
    QFETCH(bool, editeur);
    QFETCH(bool, auteur);
    w_ = creerFenetre(Mode{editeur, auteur, true});
    FilmList films = filmsAvecAffiches(images_, 2);
    films[0]->titre = QStringLiteral("Le Kid");
    films[0]->date = QStringLiteral("06/02/1921");
    films[1]->date = QStringLiteral("inconnue");
    Lien l;
    l.urlLien = QStringLiteral("https://127.0.0.1:9/kid");
    l.nomPlayer = QStringLiteral("Lecteur");
    l.lienMort = QStringLiteral("Non");
    films[0]->liens = {l};
    films[0]->genres = QStringList{QStringLiteral("Drame")};
    films[0]->urlTmdb = QStringLiteral("https://127.0.0.1:9/tmdb/1");
    displayFilms(films, true);
    displayTabDetailFilm(films[0], 0, QStringLiteral("display"), true);
    montrer();

    int vus = 0;
    QStringList manques = commandesIncompletes(w_.get(), &vus);
    QVERIFY(vus > 15);
    // The editing form shows other controls (poster choice, link rows).
    if (editeur) {
      displayTabDetailFilm(films[0], 0, QStringLiteral("edit"), true);
      QTRY_VERIFY(w_->findChild<QPushButton *>(QStringLiteral("boutonValider")));
      manques << commandesIncompletes(w_.get());
      manques.removeDuplicates();  // the backdrop viewer's, seen twice
    }
    QVERIFY2(manques.isEmpty(), qPrintable(manques.join(QStringLiteral(", "))));

    auto *affiche = w_->findChild<QLabel *>(QStringLiteral("film0"));
    QCOMPARE(affiche->accessibleName(), QStringLiteral("Le Kid (1921)"));
    QCOMPARE(w_->findChild<QLabel *>(QStringLiteral("film1"))->accessibleName(), films[1]->titre);
    auto *marque = w_->findChild<QAbstractButton *>(QStringLiteral("boutonPlaylist0"));
    QVERIFY(marque->accessibleName().contains(QStringLiteral("Le Kid (1921)")));
    // The mark's name follows its state.
    const QString avant = marque->toolTip();
    setMarquePlaylist(0, true);
    QVERIFY(marque->toolTip() != avant);
  }

  // Last: the application's loop is ended for good in this process.
  void ctrlQQuitsThroughTheQuitPath() {
    w_ = creerFenetre(Mode{});
    montrer();
    QVERIFY(!QFile::exists(EtatFenetre::chemin()));
    QEventLoop boucle;
    bool delaiDepasse = false;
    QTimer::singleShot(0, w_.get(),
                       [this] { QTest::keyClick(w_.get(), Qt::Key_Q, Qt::ControlModifier); });
    QTimer::singleShot(5000, &boucle, [&] {
      delaiDepasse = true;
      boucle.quit();
    });
    boucle.exec();
    QVERIFY(!delaiDepasse);
    // The quit path kept the window's state on its way out.
    QVERIFY(QSettings(EtatFenetre::chemin(), QSettings::IniFormat).contains("geometrie"));
  }
};

QTEST_MAIN(TestFenetre)
#include "tst_fenetre.moc"
