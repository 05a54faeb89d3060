// Closable tabs: the opening pattern, the close labels following the current
// page, closing, the detail tab's icon and the new-release restart.

#include "WindowFixture.h"
#include "net/HttpClient.h"
#include "services/Services.h"
#include "ui/BoutonClose.h"

#include <QApplication>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// The white crosses belong to the current tab and the black ones to the others; the strong form of
// each shows while the pointer is over the label.
const QString kBlanc = QStringLiteral("images/croixfermeture_blanc_15x15_pur.png");
const QString kBlancFort = QStringLiteral("images/croixfermeture_blanc_strong_15x15_pur.png");
const QString kNoir = QStringLiteral("images/croixfermeture_noir_15x15.png");
const QString kNoirFort = QStringLiteral("images/croixfermeture_noir_strong_15x15.png");

// Gives the object names in tab order, so one comparison checks which pages are present and where
// they stand.
QStringList pages(QTabWidget *tab) {
  QStringList names;
  for (int i = 0; i < tab->count(); ++i) names << tab->widget(i)->objectName();
  return names;
}

QWidget *ouvrir(const QString &page, bool focus = true) {
  return Tabs::ouvrirPage(page, new QVBoxLayout, page + QStringLiteral(" texte"), focus);
}
}  // namespace

class TestTabs : public QObject {
  Q_OBJECT
  std::unique_ptr<MainWindow> w_;
  // Belongs to the window in w_ and is fetched again for each test, since the previous one went
  // with its window.
  QTabWidget *tab_ = nullptr;

 private slots:
  void init() {
    w_ = creerFenetre(Mode{});
    w_->show();
    tab_ = w_->tabMainWindow();
  }
  // The hooks outlive a test, but the functions stored in them refer to its local counters. They
  // are emptied before the window is destroyed, so that neither its destruction nor the next test
  // calls into variables that are gone.
  void cleanup() {
    Tabs::avantFermeture = nullptr;
    Tabs::relancerAutoNew = nullptr;
    w_.reset();
  }

  void globalsHoldALabelBeforeAnyPage() {
    for (const Tabs::Identite &i : Tabs::identites()) {
      // Each entry holds the address of a global label pointer, hence the double dereference. The
      // labels exist before any page is opened and start out as selected.
      QVERIFY(*i.global);
      QCOMPARE((*i.global)->objectName(), i.bouton);
      QVERIFY((*i.global)->tabSelected());
      QCOMPARE((*i.global)->size(), QSize(15, 15));
    }
  }

  // The first mesFiches page stands at index 2 and auProgramme at 3. Opening mesFiches again
  // removes the old page, auProgramme moves down to 2, and the new page takes 3 and the focus.
  void openingTwiceLeavesOneAtTheEnd() {
    QPointer<QWidget> first = ouvrir(QStringLiteral("mesFiches"));
    ouvrir(QStringLiteral("auProgramme"));
    QWidget *second = ouvrir(QStringLiteral("mesFiches"));
    QCOMPARE(pages(tab_), (QStringList{"pageConsole", "pageFilms", "auProgramme", "mesFiches"}));
    QVERIFY(first.isNull());  // the earlier page is deleted
    QCOMPARE(tab_->currentWidget(), second);
    QCOMPARE(tab_->tabText(3), QStringLiteral("mesFiches texte"));
    QCOMPARE(tab_->tabBar()->tabButton(3, QTabBar::LeftSide), Globals::boutonMEF);
  }

  void closeLabelsFollowTheCurrentTab() {
    ouvrir(QStringLiteral("auProgramme"));
    ouvrir(QStringLiteral("messages"));
    QCOMPARE(Globals::boutonME->imageCourante(), kBlanc);
    QCOMPARE(Globals::boutonAP->imageCourante(), kNoir);
    // The pages stand at 2 (auProgramme) and 3 (messages). Index 1 is the film page, which has
    // neither of these labels, so choosing it turns both crosses black.
    tab_->setCurrentIndex(2);
    QCOMPARE(Globals::boutonAP->imageCourante(), kBlanc);
    QCOMPARE(Globals::boutonME->imageCourante(), kNoir);
    tab_->setCurrentIndex(1);
    QCOMPARE(Globals::boutonAP->imageCourante(), kNoir);
    QCOMPARE(Globals::boutonME->imageCourante(), kNoir);
  }

  void pageOpenedWithoutFocusShowsBlackCross() {
    ouvrir(QStringLiteral("maFiche"), false);
    QCOMPARE(tab_->currentIndex(), 1);
    QCOMPARE(Globals::boutonMAF->imageCourante(), kNoir);
    QVERIFY(!Globals::boutonMAF->tabSelected());
  }

  void hoverShowsTheStrongCross() {
    ouvrir(QStringLiteral("auProgramme"));
    ouvrir(QStringLiteral("maFiche"), false);
    // sendEvent() delivers at once and does not take ownership, so the two events can live on the
    // stack and be sent to one label after another.
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(Globals::boutonAP, &enter);
    QCOMPARE(Globals::boutonAP->imageCourante(), kBlancFort);
    QApplication::sendEvent(Globals::boutonAP, &leave);
    QCOMPARE(Globals::boutonAP->imageCourante(), kBlanc);
    QApplication::sendEvent(Globals::boutonMAF, &enter);
    QCOMPARE(Globals::boutonMAF->imageCourante(), kNoirFort);
  }

  void closingTakesThePageOutAndKeepsItUntilReopened() {
    int kept = 0;
    Tabs::avantFermeture = [&] { ++kept; };
    QPointer<QWidget> page = ouvrir(QStringLiteral("droitsAuteur"));
    ouvrir(QStringLiteral("auProgramme"));
    // A QPointer becomes null when its object is destroyed, which lets the test tell a page or
    // label that was only taken out from one that was deleted.
    QPointer<BoutonClose> label = Globals::boutonDA;
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(kept, 1);
    QCOMPARE(pages(tab_), (QStringList{"pageConsole", "pageFilms", "auProgramme"}));
    QVERIFY(!page.isNull());  // taken out, not deleted
    QApplication::processEvents();
    // processEvents() alone may leave objects passed to deleteLater() alive, so their deletion is
    // forced here. A label wrongly scheduled for deletion would then be caught by the next check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!label.isNull());  // the global still holds a label
    // The closed page was kept until now; opening the same page again is what deletes it.
    ouvrir(QStringLiteral("droitsAuteur"));
    QVERIFY(page.isNull());
    QCOMPARE(pages(tab_).count(QStringLiteral("droitsAuteur")), 1);
  }

  void detailTabIconFollowsTheSelection() {
    auto *detail = new QWidget;
    // This page is added directly and not through ouvrirPage, so its object name is what marks it
    // as the detail tab.
    detail->setObjectName(QStringLiteral("WDetailFilm"));
    const int k = tab_->addTab(detail, QStringLiteral("Voir"));
    const QImage blanc = QIcon(getImage(QStringLiteral("images/visionneuse_blanc_15x15.png")))
                             .pixmap(15, 15)
                             .toImage();
    const QImage noir = QIcon(getImage(QStringLiteral("images/visionneuse_noir_15x15.png")))
                            .pixmap(15, 15)
                            .toImage();
    // If the images could not be loaded, both would be empty and equal, and the icon comparisons
    // below would prove nothing.
    QVERIFY(blanc != noir);
    tab_->setCurrentIndex(k);
    QCOMPARE(tab_->tabIcon(k).pixmap(15, 15).toImage(), blanc);
    tab_->setCurrentIndex(1);
    QCOMPARE(tab_->tabIcon(k).pixmap(15, 15).toImage(), noir);
    QCOMPARE(tab_->iconSize(), QSize(15, 15));
  }

  // Index 0 leaves the pause in place. The first move to index 1 restarts the cycle and clears the
  // flag, so going to 2 and back to 1 leaves the count at 1.
  void filmPageRestartsAPausedCycleOnce() {
    int restarts = 0;
    Tabs::relancerAutoNew = [&] { ++restarts; };
    ouvrir(QStringLiteral("messages"));
    Globals::autoNewToRestart = true;
    tab_->setCurrentIndex(0);
    QCOMPARE(restarts, 0);
    tab_->setCurrentIndex(1);
    QCOMPARE(restarts, 1);
    QVERIFY(!Globals::autoNewToRestart);
    tab_->setCurrentIndex(2);
    tab_->setCurrentIndex(1);
    QCOMPARE(restarts, 1);
  }
};

int main(int argc, char **argv) {
  // Built before the application and the test, and therefore destroyed after them, so the HTTP
  // set-up covers their whole life.
  Http::GlobalInit http;
  QApplication app(argc, argv);
  TestTabs test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_tabs.moc"
