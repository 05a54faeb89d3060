// The main window in each mode: object names, toolbar, menus, status bar,
// spots, cache buttons and the search command's refusals.

#include "WindowFixture.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "support/TestHttpsServer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QThread>
#include <QtTest>

namespace {

// Object names of the widgets of the toolbar row, left to right (the boxes
// holding a control and its spot are named by their control).
QStringList ordreToolbar(MainWindow *w) {
  // Other tests rely on this layout's object name as well; a renamed row would give a null pointer
  // here.
  auto *row = w->findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout"));
  QStringList names;
  for (int i = 0; i < row->count(); ++i) {
    QLayoutItem *item = row->itemAt(i);
    QWidget *widget = item->widget();
    if (!widget) {
      QSpacerItem *spacer = item->spacerItem();
      // A stretch and a fixed gap are both spacer items; only the horizontal expand flag tells
      // them apart.
      const bool stretch =
          spacer && spacer->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
      names << (stretch ? QStringLiteral("stretch") : QStringLiteral("spacer"));
      continue;
    }
    if (widget->objectName().isEmpty()) {
      // Labels and other framed widgets are QFrames too, so a frame counts as a separator only if
      // it has no name and no layout.
      if (auto *line = qobject_cast<QFrame *>(widget); line && !widget->layout()) {
        names << QStringLiteral("separateur");
        continue;
      }
      // A box: its first child widget names it.
      const QList<QWidget *> inner =
          widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
      // Direct children come in the order in which they were added to the box, so the control must
      // be its first child, ahead of its spot, for the box to get the right name.
      names << (inner.isEmpty() ? QStringLiteral("?") : inner.first()->objectName());
      continue;
    }
    names << widget->objectName();
  }
  return names;
}

// Gives one string per menu, its title followed by its entries, such as "Affichage: Purger la vue
// Films | Cumul des recherches". Separators appear as a dash, so their place is compared too. Each
// action of the bar must carry a menu, because its pointer is used directly.
QStringList menus(MainWindow *w) {
  QStringList out;
  for (QAction *a : w->menuBar()->actions()) {
    QStringList entries;
    for (QAction *e : a->menu()->actions())
      entries << (e->isSeparator() ? QStringLiteral("—") : e->text());
    out << a->text() + QStringLiteral(": ") + entries.join(QStringLiteral(" | "));
  }
  return out;
}

}  // namespace

// Each test builds its own window with creerFenetre, while the local server and the values in
// Globals are shared by the whole run. For that reason init sets the settings again before each
// test, and tests set or reset the globals their checks depend on before they act. Searches run on
// a worker thread, so tests that start one wait for its "en cours" flag to drop before they go on.
class TestMainWindow : public QObject {
  Q_OBJECT

  TestHttpsServer probe_;  // plain HTTP on loopback: the connectivity probe and a slow server

  // Starts from default settings instead of the current ones, so nothing a previous test changed
  // is carried over.
  void online() const {
    Settings s;
    s.probeUrl = probe_.url(QStringLiteral("/"));
    s.wbsBaseUrl = probe_.url(QStringLiteral("/catalogue/"));  // answers 404
    Settings::setCurrent(s);
  }

 private slots:
  void initTestCase() {
    probe_.route("/", TestResponse{200, "ok"});
    // The catalogue answers late: a search keeps its worker busy meanwhile.
    TestResponse lent{200, "0"};
    // The delay gives closingWhileAWorkerRunsEndsItsThread time to close the window while the
    // request is still waiting.
    lent.stallMs = 1500;
    probe_.route("/lent/wbs.php", lent);
    QVERIFY(probe_.start());
  }
  // Runs before each test and so undoes the offline settings and the slow catalogue address that
  // some tests install.
  void init() { online(); }

  void objectNames() {
    // Mode's fields are in the order editor, author, web services, so this window has all three
    // switched on.
    auto w = creerFenetre(Mode{true, true, true});
    const QStringList names{"centralwidget",
                            "horizontalLayout",
                            "tabMainWindow",
                            "console",
                            "scrollAreaF",
                            "movieGrid",
                            "critere",
                            "listeCritere",
                            "saisie",
                            "radioWeb",
                            "boutonCashBefore",
                            "boutonCashNext",
                            "tofsDuFilm",
                            "infoMessage",
                            "nombreDeFilmsTrouves",
                            "backward",
                            "noPageNbPages",
                            "forward",
                            "slider",
                            "loader",
                            "progressBar",
                            "stop",
                            "infoPlaylistProgress",
                            "versionAffichee",
                            "scrollBarGFilm",
                            "cumulDesRequetes"};
    // The search is for QObject and not QWidget because horizontalLayout is a layout.
    for (const QString &n : names) QVERIFY2(w->findChild<QObject *>(n), qPrintable(n));
    QCOMPARE(w->windowTitle(), QStringLiteral("- Tarvel Vadi -"));
    QVERIFY(!w->windowIcon().isNull());
    QCOMPARE(w->statusBar()->objectName(), QStringLiteral("infoMessage"));
    QCOMPARE(w->tabMainWindow()->count(), 2);
    // The window opens on the second tab, the one holding scrollAreaF; the console is in the
    // first.
    QCOMPARE(w->tabMainWindow()->currentIndex(), 1);
    QVERIFY(w->tabMainWindow()->widget(0)->findChild<QObject *>(QStringLiteral("console")));
    QVERIFY(w->tabMainWindow()->widget(1)->findChild<QObject *>(QStringLiteral("scrollAreaF")));
  }

  void toolbarAndMenusByMode_data() {
    QTest::addColumn<bool>("editeur");
    QTest::addColumn<bool>("wbs");
    QTest::addColumn<bool>("auteur");
    QTest::addColumn<QStringList>("toolbar");
    QTest::addColumn<QStringList>("menus");

    // The names are those ordreToolbar returns, so "stretch", "spacer" and "separateur" stand for
    // items without an object name of their own. Only the editor's bar has the two source buttons.
    const QStringList editorBar{"logo",           "radioServeur", "radioWeb", "boutonCashBefore",
                                "boutonCashNext", "stretch",      "critere",  "tofsDuFilm",
                                "saisie",         "boutonGo",     "spacer"};
    const QStringList standardBar{
        "logo",       "boutonNouveautes", "boutonPlaylistMenu", "separateur", "boutonCorbeilleMenu",
        "separateur", "boutonCashBefore", "boutonCashNext",     "stretch",    "critere",
        "tofsDuFilm", "saisie",           "boutonGo",           "spacer"};
    const QString affichage = "Affichage: Purger la vue Films | Cumul des recherches";
    const QString serveur =
        "Serveur: Vue Films -> Ajouter au Serveur | Vue Films -> Ajouter au Serveur Et Affiches"
        " | Vue Films -> Retirer du Serveur";
    const QString playlist =
        "Playlist: Vue Films -> Ajouter à la Playlist | Vue Films -> Retirer de la Playlist";
    const QString adminVider =
        "Administration: Messagerie | Droits d'Auteur | Mise à jour | "
        "Vider le Cache | — | Quitter";
    // Expected only for an editor on the direct database; the other rows all have "Vider le Cache"
    // in that place.
    const QString adminCache =
        "Administration: Messagerie | Droits d'Auteur | Mise à jour | "
        "Cache Actif | — | Quitter";
    // Starts with a divider because it is appended to "Au Programme". In the editor's menu these
    // entries come before "Ajouter Un Film".
    const QString auteur = " | Mes Fiches | Nouvelle Fiche | Enregistrer et Soumettre";

    QTest::newRow("standard") << false << true << false << standardBar
                              << QStringList{playlist, adminVider, "Le Vaza Vuro: Au Programme"};
    QTest::newRow("standard author")
        << false << true << true << standardBar
        << QStringList{playlist, adminVider, "Le Vaza Vuro: Au Programme" + auteur};
    QTest::newRow("editor, web services")
        << true << true << false << editorBar
        << QStringList{affichage, serveur, adminVider,
                       "Le Vaza Vuro: Au Programme | Ajouter Un Film"};
    QTest::newRow("editor, direct database, author")
        << true << false << true << editorBar
        << QStringList{affichage, serveur, adminCache,
                       "Le Vaza Vuro: Au Programme" + auteur + " | Ajouter Un Film"};
    QTest::newRow("standard, direct database")  // "Cache Actif" is for editors only
        << false << false << false << standardBar
        << QStringList{playlist, adminVider, "Le Vaza Vuro: Au Programme"};
  }
  void toolbarAndMenusByMode() {
    QFETCH(bool, editeur);
    QFETCH(bool, wbs);
    QFETCH(bool, auteur);
    QFETCH(QStringList, toolbar);
    QFETCH(QStringList, menus);
    // The table's columns run editor, web services, author, but Mode takes the author flag second,
    // so the last two change places here.
    auto w = creerFenetre(Mode{editeur, auteur, wbs});
    QCOMPARE(ordreToolbar(w.get()), toolbar);
    // The leading colons are needed: the fetched variable menus hides the function of that name.
    QCOMPARE(::menus(w.get()), menus);
    QCOMPARE(w->saisie->width(), editeur ? 300 : 120);
    const int criteria = editeur ? 9 : 6;
    QCOMPARE(w->critere->count(), criteria);
    // The Web source is the editor's starting choice, and the purge action with its shortcut is
    // looked up only here because the standard menus do not list it.
    if (editeur) {
      QVERIFY(w->radioWeb->isChecked());
      auto *purge = w->findChild<QAction *>(QStringLiteral("purgerVueFilms"));
      QCOMPARE(purge->shortcut(), QKeySequence(QStringLiteral("Ctrl+X")));
    }
  }

  void statusBarWidgetsInOrderHiddenButSpacer() {
    auto w = creerFenetre(Mode{});
    // A child is visible only once its window is, so the spacer's check would fail without this.
    w->show();
    const QStringList order{"statusSpacer", "nombreDeFilmsTrouves",
                            "backward",     "noPageNbPages",
                            "forward",      "slider",
                            "loader",       "progressBar",
                            "stop",         "infoPlaylistProgress"};
    // Below any position in the bar, so a first widget at x = 0 passes. Each following one must
    // then be strictly further right.
    int lastX = -1;
    for (const QString &name : order) {
      auto *widget = w->statusBar()->findChild<QWidget *>(name);
      QVERIFY2(widget, qPrintable(name));
      QCOMPARE(widget->isVisible(), name == QLatin1String("statusSpacer"));
      widget->show();  // positions are only laid out for visible widgets
    }
    // Newly shown widgets are placed through posted events, so their positions can be read only
    // after those are handled.
    QApplication::processEvents();
    for (const QString &name : order) {
      const int x = w->statusBar()->findChild<QWidget *>(name)->x();
      QVERIFY2(x > lastX, qPrintable(name));
      lastX = x;
    }
    QVERIFY(w->versionAffichee->x() > lastX);  // permanent, at the right end
    // Focus depends on the platform making the window active; where it does not, the check is
    // passed over.
    QVERIFY(w->saisie->hasFocus() || QApplication::focusWidget() == w->saisie ||
            !w->isActiveWindow());
  }

  // A count or page shown while a notice is up waits for its end instead of
  // being drawn over the text.
  void statusBarWidgetsWaitForTheNotice() {
    auto w = creerFenetre(Mode{});
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *nombre = w->statusBar()->findChild<QLabel *>(QStringLiteral("nombreDeFilmsTrouves"));
    auto *page = w->statusBar()->findChild<QLabel *>(QStringLiteral("noPageNbPages"));
    // Shown before the message, so the status bar has something to hide and bring back.
    page->show();
    w->statusBar()->showMessage(QStringLiteral("Recherche en cours"));
    QVERIFY(!page->isVisible());  // the bar's own rule
    // The text changes at once, even under the notice; only the label's appearance is put off
    // until the message ends.
    w->reportBddProgress(QStringLiteral("78 Film(s) Trouvé(s)"));
    QCOMPARE(nombre->text(), QStringLiteral("78 Film(s) Trouvé(s)"));
    QVERIFY(!nombre->isVisible());
    w->statusBar()->clearMessage();
    QVERIFY(nombre->isVisible());
    QVERIFY(page->isVisible());
    // Hidden on purpose during a message: stays hidden after it.
    w->statusBar()->showMessage(QStringLiteral("Lien signalé, merci"));
    // An explicit hide has to win over the bar's own restoring. The count label, not hidden by
    // hand, shows that the others still come back.
    page->hide();
    w->statusBar()->clearMessage();
    QVERIFY(!page->isVisible());
    QVERIFY(nombre->isVisible());
  }

  void editorCacheButtonsFollowTheSource() {
    auto w = creerFenetre(Mode{true, false, true});
    w->show();
    // The editor starts on the Web source, where the cache buttons are hidden. Choosing the server
    // shows them, and going back to the Web hides them again.
    QVERIFY(!w->boutonCashBefore->isVisible());
    QVERIFY(!w->boutonCashNext->isVisible());
    QTest::mouseClick(w->radioServeur, Qt::LeftButton);
    QVERIFY(w->boutonCashBefore->isVisible());
    QVERIFY(w->boutonCashNext->isVisible());
    QTest::mouseClick(w->radioWeb, Qt::LeftButton);
    QVERIFY(!w->boutonCashBefore->isVisible());
    QVERIFY(!w->boutonCashNext->isVisible());
  }

  void cacheButtonIcons_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("next");
    // With no entry the index is -1 and both directions are grey.
    QTest::newRow("empty cache") << 0 << -1 << "images/before-gris.png"
                                 << "images/next-gris.png";
    // At index 0 nothing comes before, while entries 1 and 2 come after, so only the next arrow is
    // active.
    QTest::newRow("first of three") << 3 << 0 << "images/before-gris.png"
                                    << "images/next.png";
    QTest::newRow("middle") << 3 << 1 << "images/before.png"
                            << "images/next.png";
    // Index 2 is the last of three entries, so only the way back is active.
    QTest::newRow("last") << 3 << 2 << "images/before.png"
                          << "images/next-gris.png";
  }
  void cacheButtonIcons() {
    QFETCH(int, size);
    QFETCH(int, index);
    QFETCH(QString, before);
    QFETCH(QString, next);
    auto w = creerFenetre(Mode{true, false, true});
    // Entries are appended, so each row counts on the cache being empty once the window is built.
    for (int i = 0; i < size; ++i)
      Globals::navigationCache.append({QStringLiteral("Titre"), QString::number(i)});
    Globals::navCacheIndex = index;
    // The icons are worked out from the cache size and index at the moment of the call, so both
    // must be set first.
    w->displayBoutonNav();
    // The image path kept in the property is compared, as two icons cannot be compared by content
    // directly.
    QCOMPARE(w->boutonCashBefore->property("image").toString(), before);
    QCOMPARE(w->boutonCashNext->property("image").toString(), next);
    w->hideBoutonNav();
    QCOMPARE(w->boutonCashBefore->property("image").toString(),
             QStringLiteral("images/before-gris.png"));
    QVERIFY(w->boutonCashBefore->isHidden());
    // With the cache switched off the buttons stay as they are.
    Globals::cacheActif = false;
    // hideBoutonNav has just hidden the button, so finding it still hidden shows that this call
    // did nothing.
    w->displayBoutonNav();
    QVERIFY(w->boutonCashBefore->isHidden());
  }

  void spots_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("lit");  // which spot is white, empty for none
    QTest::newRow("nouveautes") << "nouveautes"
                                << "spotNouveautes";
    QTest::newRow("playlist") << "playlist"
                              << "spotPlaylist";
    QTest::newRow("critere") << "critere"
                             << "spotCritere";
    QTest::newRow("trash clears") << ""
                                  << "";
    QTest::newRow("unknown clears") << "autre"
                                    << "";
  }
  void spots() {
    QFETCH(QString, kind);
    QFETCH(QString, lit);
    auto w = creerFenetre(Mode{});
    // One spot is lit beforehand, so the clearing rows have something to put out and the other
    // rows show that the previous spot goes dark.
    w->setSpots(QStringLiteral("playlist"));
    w->setSpots(kind);
    const QList<QPair<QString, QLabel *>> spots{{"spotNouveautes", w->spotNouveautes},
                                                {"spotPlaylist", w->spotPlaylist},
                                                {"spotCritere", w->spotCritere}};
    // All three spots are checked, so a second one left white would fail the test.
    for (const auto &[name, label] : spots)
      QCOMPARE(label->property("image").toString(),
               name == lit ? QStringLiteral("images/disque_blanc_4x4.png")
                           : QStringLiteral("images/disque_vide_4x4.png"));
    // The session kind follows the lit spot: "autre" lights none and leaves the kind empty instead
    // of being stored.
    QCOMPARE(Globals::typeSession, lit.isEmpty() ? QString() : kind);

    // Editor mode leaves the session kind alone.
    auto editor = creerFenetre(Mode{true, false, true});
    // The standard window above may have set the kind, so it is emptied before the editor's call.
    Globals::typeSession.clear();
    editor->setSpots(QStringLiteral("critere"));
    QVERIFY(Globals::typeSession.isEmpty());
  }

  // A search that passes the refusals enters the navigation cache and starts
  // the query worker (here without a server: it finds nothing).
  void returnAnywhereRunsTheSearchRefusals() {
    auto w = creerFenetre(Mode{});
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Cleared so that the check after the refusals shows that neither of them recorded a search.
    Globals::navigationItem.reset();

    Globals::charteAcceptee = false;
    w->saisie->setText(QStringLiteral("Amélie"));
    QTest::keyClick(w->saisie, Qt::Key_Return);
    QCOMPARE(w->statusBar()->currentMessage(),
             QStringLiteral("Vous devez au préalable accepter les conditions générales"));
    QVERIFY(!w->bddEnCours);
    QVERIFY(!w->timer->isActive());  // no unread check before the probes
    // The session kind has changed although the search was refused, so it is set before the
    // charter is checked.
    QCOMPARE(Globals::typeSession, QStringLiteral("critere"));

    Globals::charteAcceptee = true;
    // "Ami" has three characters and the rule asks for more than three; "Amélie", used above, is
    // long enough.
    w->saisie->setText(QStringLiteral("Ami"));
    QTest::keyClick(w->critere, Qt::Key_Return);  // from another widget of the window
    QCOMPARE(w->statusBar()->currentMessage(),
             QStringLiteral("Il faut plus de Trois caractères pour traiter cette demande"));
    QVERIFY(!w->bddEnCours);
    QVERIFY(w->timer->isActive());  // refused after the probes: the unread check still runs
    QVERIFY(!Globals::navigationItem);

    // The length rule does not hold for this criterion: the three characters of "199" pass where
    // "Ami" failed. The key used is the keypad's Enter, so both keys are covered.
    w->critere->setCurrentText(QStringLiteral("Date de sortie"));
    w->saisie->setText(QStringLiteral("199"));
    QTest::keyClick(w->saisie, Qt::Key_Enter);
    QVERIFY(w->bddEnCours);  // a short release date is accepted
    QVERIFY(Globals::navigationItem == (NavigationItem{"Date de sortie", "199"}));
    // The next search would be refused while this worker is running, so its end is awaited first.
    QTRY_VERIFY_WITH_TIMEOUT(!w->bddEnCours, 20000);
    w->critere->setCurrentText(QStringLiteral("Titre"));
    w->saisie->setText(QStringLiteral("Amélie"));
    // The button must lead to the same search as the keys, and the recorded item must hold the new
    // criterion and text.
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("boutonGo")), Qt::LeftButton);
    QVERIFY(w->bddEnCours);
    QVERIFY(Globals::navigationItem == (NavigationItem{"Titre", "Amélie"}));
    QTRY_VERIFY_WITH_TIMEOUT(!w->bddEnCours, 20000);
  }

  void noConnectionRefusesTheSearch() {
    auto w = creerFenetre(Mode{});
    Settings s;  // no probe page: offline
    // The catalogue address still points at the running local server, so it is the missing probe
    // that makes the window count as offline.
    s.wbsBaseUrl = probe_.url(QStringLiteral("/catalogue/"));
    Settings::setCurrent(s);
    Globals::navigationItem.reset();
    w->saisie->setText(QStringLiteral("Amélie"));
    w->requeteThread();
    QCOMPARE(w->statusBar()->currentMessage(),
             QStringLiteral("Il n'y a pas de connexion Internet"));
    QVERIFY(!w->bddEnCours);
    QVERIFY(!Globals::navigationItem);
    // The timer stays off, as after the charter refusal: the search stops before the point where
    // the unread check is started.
    QVERIFY(!w->timer->isActive());
  }

  // The editor's Web source never reaches the catalogue: it starts the
  // scraping worker, which finds no site here and leaves the cache alone.
  void editorWebSourceStartsNoQuery() {
    auto w = creerFenetre(Mode{true, false, true});
    Globals::donneesUtilisateurOk = true;  // keeps the editor identity: no server here
    w->saisie->setText(QStringLiteral("Amélie"));
    w->requeteThread();
    // The two workers have separate flags; only the scraping one may be raised for the Web source.
    QVERIFY(!w->bddEnCours);
    QVERIFY(w->scrapingEnCours);
    QTRY_VERIFY_WITH_TIMEOUT(!w->scrapingEnCours, 20000);
    QVERIFY(Globals::navigationCache.isEmpty());
    // With this criterion the Web source has nothing to run. The message is cleared first, so an
    // empty one afterwards shows that not even a notice was given.
    w->critere->setCurrentText(QStringLiteral("Doublons"));
    w->statusBar()->clearMessage();
    w->requeteThread();  // nothing at all
    QCOMPARE(w->statusBar()->currentMessage(), QString());
    QVERIFY(!w->bddEnCours);
  }

  // Which refusal a search meets first, by source and state; none of them
  // enters the cache or starts a worker.
  void searchRefusalOrder_data() {
    // The last two rows share the text and the running query and differ only in the source, yet
    // expect opposite messages: the server source checks for a running query first, the Web source
    // checks the length first.
    QTest::addColumn<bool>("editeur");
    QTest::addColumn<bool>("web");
    QTest::addColumn<bool>("occupe");  // a query worker is running
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("message");
    const QString occupe =
        QStringLiteral("Recherche  en cours, attendre avant de relancer ou interrompre");
    const QString court =
        QStringLiteral("Il faut plus de Trois caractères pour traiter cette demande");
    QTest::newRow("short text") << false << false << false << "Ami" << court;
    // Both refusals apply here, so the expected message tells which is checked first.
    QTest::newRow("running query before short text") << false << false << true << "Ami" << occupe;
    QTest::newRow("running query") << false << false << true << "Amélie" << occupe;
    QTest::newRow("editor, server source: running query first")
        << true << false << true << "Ami" << occupe;
    QTest::newRow("editor, web source: short text first") << true << true << true << "Ami" << court;
  }
  void searchRefusalOrder() {
    QFETCH(bool, editeur);
    QFETCH(bool, web);
    QFETCH(bool, occupe);
    QFETCH(QString, texte);
    QFETCH(QString, message);
    auto w = creerFenetre(Mode{editeur, false, true});
    Globals::charteAcceptee = true;
    Globals::donneesUtilisateurOk = true;  // keeps the mode: no server here
    Globals::navigationItem.reset();
    // The standard toolbar has no source buttons, so the web column is used for editor rows only.
    if (editeur) (web ? w->radioWeb : w->radioServeur)->setChecked(true);
    w->critere->setCurrentText(QStringLiteral("Titre"));
    w->saisie->setText(texte);
    // The flag is raised by hand and no worker is started, so a thread found afterwards could only
    // come from the search under test.
    w->bddEnCours = occupe;
    w->requeteThread();
    QCOMPARE(w->statusBar()->currentMessage(), message);
    // A refused search must leave the flag as it found it, raised or not.
    QCOMPARE(w->bddEnCours, occupe);
    QVERIFY(!w->executionBdd.thread);
    QVERIFY(!Globals::navigationItem);
    QVERIFY(Globals::navigationCache.isEmpty());
    // No worker exists that would lower the flag, so the test does it before the window is
    // destroyed.
    w->bddEnCours = false;
  }

  // Closing the window while the query worker waits on a slow server: the
  // close waits for the thread, then the window goes and is no longer named.
  void closingWhileAWorkerRunsEndsItsThread() {
    // A copy of the current settings keeps the probe address, so the connection check still passes
    // and only the catalogue is slow.
    Settings s = *Settings::current();
    s.wbsBaseUrl = probe_.url(QStringLiteral("/lent/"));
    Settings::setCurrent(s);
    // Without this the search would be refused and no worker would start.
    Globals::charteAcceptee = true;
    Globals::donneesUtilisateurOk = true;
    Globals::donneesVersionEtRacineUrlAfficheEtImageOk = true;
    // The window must leave its unique_ptr, since it deletes itself on closing and would otherwise
    // be deleted twice. The QPointer only watches it and turns null when it is gone.
    QPointer<MainWindow> w = creerFenetre(Mode{}).release();
    w->setAttribute(Qt::WA_DeleteOnClose);  // as at start-up
    w->saisie->setText(QStringLiteral("Amélie"));
    w->requeteThread();
    QVERIFY(w->bddEnCours);
    // Watched through a QPointer because the thread object may be deleted during the close, which
    // would leave a plain pointer dangling.
    QPointer<QThread> thread = w->executionBdd.thread;
    QVERIFY(thread && thread->isRunning());
    // Waiting for the server to have the request makes sure that the close falls in the middle of
    // it and not before the worker has begun.
    QTRY_COMPARE(probe_.requestCount("/lent/wbs.php"), 1);  // the worker waits on the answer

    QVERIFY(w->close());
    // Checked right after close returns, with no waiting: the thread must already have ended,
    // whether or not its object still exists.
    QVERIFY(thread.isNull() || thread->isFinished());
    // Deletion on close is deferred, so the event loop has to run before the pointer turns null.
    QTRY_VERIFY(w.isNull());
    QVERIFY(!Globals::myMain);
    QTRY_VERIFY(thread.isNull());
  }
};

int main(int argc, char **argv) {
  // Declared first and so destroyed last: the HTTP library is set up before any window or worker
  // uses it and stays up until the test object and the application are gone.
  Http::GlobalInit http;
  QApplication app(argc, argv);
  TestMainWindow test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
