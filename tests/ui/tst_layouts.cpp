// The flow layout's placement and sizes, and the layout-deletion and hiding
// helpers.

#include "ui/FlowLayout.h"
#include "ui/Layouts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QtTest>

using Tailles = QVector<QSize>;
using Positions = QVector<QPoint>;
// The data tables below use both vector types as column types, and QTest::addColumn and QFETCH can
// only carry types known to the metatype system.
Q_DECLARE_METATYPE(Tailles)
Q_DECLARE_METATYPE(Positions)

namespace {
// Objects passed to deleteLater stay alive until their DeferredDelete event is delivered. A null
// receiver delivers those events for every object at once, so a test can check the state before
// and after the deletion.
void supprimerDiffere() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
}  // namespace

class TestLayouts : public QObject {
  Q_OBJECT

 private slots:
  void flowPlacesItemsLineByLine_data() {
    QTest::addColumn<int>("espacement");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<Tailles>("tailles");
    QTest::addColumn<Positions>("positions");
    QTest::addColumn<int>("hauteur");

    // 30 + 5 + 30 + 5 + 30 = 100, exactly the width, so the third item still fits. The height is
    // that of the tallest item, 20.
    QTest::newRow("one line, last item ends on the edge")
        << 5 << QRect(0, 0, 100, 0) << Tailles{{30, 10}, {30, 20}, {30, 10}}
        << Positions{{0, 0}, {35, 0}, {70, 0}} << 20;
    // The third item would start at 90 and end at 130, past 100, so it wraps to y = 15 + 5 = 20.
    // The height is 20 + 10 = 30.
    QTest::newRow("wrap below the tallest item plus spacing")
        << 5 << QRect(0, 0, 100, 0) << Tailles{{40, 10}, {40, 15}, {40, 10}}
        << Positions{{0, 0}, {45, 0}, {0, 20}} << 30;
    // An item too wide for an empty line stays on it, so no blank line comes before the first one.
    // The heights add up without spacing: 10 + 10 + 12 = 32.
    QTest::newRow("items wider than the rectangle each get their own line")
        << 0 << QRect(0, 0, 50, 0) << Tailles{{80, 10}, {20, 10}, {80, 12}}
        << Positions{{0, 0}, {0, 10}, {0, 20}} << 32;
    // The second item would end at 10 + 50 + 5 + 50 = 115, past the right edge at 110, so it goes
    // to y = 20 + 10 + 5 = 35. The height, 10 + 5 + 10 = 25, leaves out the rectangle's own top.
    QTest::newRow("offset rectangle") << 5 << QRect(10, 20, 100, 0) << Tailles{{50, 10}, {50, 10}}
                                      << Positions{{10, 20}, {10, 35}} << 25;
    QTest::newRow("empty") << 5 << QRect(0, 0, 100, 0) << Tailles{} << Positions{} << 0;
  }
  void flowPlacesItemsLineByLine() {
    QFETCH(int, espacement);
    QFETCH(QRect, rect);
    QFETCH(Tailles, tailles);
    QFETCH(Positions, positions);
    QFETCH(int, hauteur);
    FlowLayout flow(nullptr, espacement);
    // Fixed spacers give items of an exact size without widgets or a host. The layout owns the
    // items added to it.
    for (const QSize &t : tailles)
      flow.addItem(new QSpacerItem(t.width(), t.height(), QSizePolicy::Fixed, QSizePolicy::Fixed));

    QVERIFY(flow.hasHeightForWidth());
    QCOMPARE(flow.heightForWidth(rect.width()), hauteur);
    // Measuring placed nothing.
    for (int i = 0; i < flow.count(); ++i) QCOMPARE(flow.itemAt(i)->geometry(), QRect());

    // The width is the one just measured, so the lines break at the same places.
    flow.setGeometry(QRect(rect.topLeft(), QSize(rect.width(), 500)));
    for (int i = 0; i < flow.count(); ++i)
      QCOMPARE(flow.itemAt(i)->geometry(), QRect(positions[i], tailles[i]));
  }

  void flowSizesAndItems() {
    QWidget hote;
    auto *flow = new FlowLayout(&hote, 4);
    QCOMPARE(flow->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(flow->expandingDirections(), Qt::Orientations());
    auto *a = new QLabel;
    a->setMinimumSize(40, 12);
    auto *b = new QLabel;
    b->setMinimumSize(25, 30);
    flow->addWidget(a);
    flow->addWidget(b);
    // The minimum is the largest width and the largest height taken separately: 40 from a, 30 from
    // b.
    QCOMPARE(flow->minimumSize(), QSize(40, 30));
    QCOMPARE(flow->sizeHint(), QSize(40, 30));
    flow->setContentsMargins(3, 7, 3, 3);
    // 40 + 2 * 7 = 54 and 30 + 2 * 7 = 44; the other margins, all 3, do not count.
    QCOMPARE(flow->minimumSize(), QSize(54, 44));  // twice the top margin both ways

    QCOMPARE(flow->count(), 2);
    // An index out of range gives null, which is how Qt code walking a layout finds its end.
    QVERIFY(!flow->itemAt(2));
    QVERIFY(!flow->itemAt(-1));
    QVERIFY(!flow->takeAt(2));

    flow->setStyleSheet(QStringLiteral("color: red;"));
    QCOMPARE(a->styleSheet(), QStringLiteral("color: red;"));
    QCOMPARE(b->styleSheet(), QStringLiteral("color: red;"));

    QLayoutItem *pris = flow->takeAt(0);
    QCOMPARE(pris->widget(), a);
    // takeAt hands the item over to the caller. Deleting it does not delete the widget, which
    // still belongs to the host.
    delete pris;
    QCOMPARE(flow->count(), 1);
    QCOMPARE(flow->itemAt(0)->widget(), b);
  }

  void flowClearDeletesTheWidgetsLater() {
    QWidget hote;
    auto *flow = new FlowLayout(&hote);
    QPointer<QLabel> a = new QLabel;
    QPointer<QLabel> b = new QLabel;
    flow->addWidget(a);
    flow->addWidget(b);
    flow->clear();
    // clear only schedules the deletions. The items leave the layout when their widgets are
    // destroyed.
    QCOMPARE(flow->count(), 2);
    QVERIFY(a && b);
    supprimerDiffere();
    QVERIFY(!a && !b);
    QCOMPARE(flow->count(), 0);
  }

  void destroyingTheFlowKeepsItsWidgets() {
    QWidget hote;
    auto *flow = new FlowLayout(&hote);
    QPointer<QLabel> a = new QLabel;
    flow->addWidget(a);
    // Widgets in a layout are children of the host, not of the layout. Delivering the deferred
    // deletions afterwards shows that none was scheduled for them.
    delete flow;
    supprimerDiffere();
    QVERIFY(a);
    QCOMPARE(a->parentWidget(), &hote);
  }

  void deleteLayoutAndChildrenGoesDownNestedLayouts() {
    QWidget hote;
    auto *haut = new QVBoxLayout(&hote);
    QPointer<QLabel> a = new QLabel(QStringLiteral("a"));
    a->setObjectName(QStringLiteral("a"));
    auto *imbrique = new QHBoxLayout;
    QPointer<QHBoxLayout> imbriqueSuivi = imbrique;
    QPointer<QPushButton> b = new QPushButton;
    b->setObjectName(QStringLiteral("b"));
    QPointer<QLabel> c = new QLabel(QStringLiteral("c"));
    haut->addWidget(a);
    haut->addLayout(imbrique);
    imbrique->addWidget(b);
    // A stretch is an item with neither widget nor layout, which the helper has to get past.
    imbrique->addStretch();
    haut->addWidget(c);

    deleteLayoutAndChildren(imbrique);
    QCOMPARE(haut->count(), 2);  // out of its parent at once
    // The button is already detached from the host, so a lookup by name cannot find it while it
    // waits for deletion.
    QVERIFY(!hote.findChild<QPushButton *>(QStringLiteral("b")));
    supprimerDiffere();
    QVERIFY(!b && !imbriqueSuivi);
    QVERIFY(a && c);

    QPointer<QVBoxLayout> hautSuivi = haut;
    deleteLayoutAndChildren(haut);
    QVERIFY(!hote.findChild<QLabel *>(QStringLiteral("a")));
    supprimerDiffere();
    QVERIFY(!a && !c && !hautSuivi);
    QVERIFY(!hote.layout());

    deleteLayoutAndChildren(nullptr);
    deleteChildrenOfLayout(nullptr);
  }

  void deleteChildrenOfLayoutKeepsTheLayout() {
    QWidget hote;
    auto *haut = new QVBoxLayout(&hote);
    QPointer<QLabel> a = new QLabel;
    auto *imbrique = new QHBoxLayout;
    QPointer<QLabel> b = new QLabel;
    haut->addWidget(a);
    haut->addLayout(imbrique);
    imbrique->addWidget(b);
    deleteChildrenOfLayout(haut);
    // The nested layout has left as well as the label; only the widgets' destruction is deferred.
    QCOMPARE(haut->count(), 0);
    supprimerDiffere();
    QVERIFY(!a && !b);
    QCOMPARE(hote.layout(), haut);
    haut->addWidget(new QLabel);  // still usable
    QCOMPARE(haut->count(), 1);
  }

  void hideWidgetAndChildrenReturnsExactlyTheHiddenOnes() {
    QWidget hote;
    auto *a = new QWidget(&hote);
    auto *a1 = new QLabel(a);
    auto *b = new QWidget(&hote);
    auto *b1 = new QLabel(b);  // invisible through b
    b->hide();
    auto *c = new QLabel(&hote);
    c->hide();
    // Without a shown host no child would count as visible, and there would be nothing to hide.
    hote.show();

    const QList<QWidget *> caches = hideWidgetAndChildren(&hote);
    // Compared as sets, since the order does not matter. b1 is left out because it was already
    // invisible through its parent.
    QCOMPARE(QSet<QWidget *>(caches.begin(), caches.end()), (QSet<QWidget *>{a, a1}));
    for (QWidget *w : QList<QWidget *>{a, a1, b, c}) QVERIFY(w->isHidden());
    QVERIFY(hote.isVisible());

    // Showing only the returned widgets restores the earlier state: b and c, hidden before the
    // call, stay hidden.
    for (QWidget *w : caches) w->show();
    QVERIFY(a->isVisible() && a1->isVisible());
    QVERIFY(!b->isVisible() && !b1->isVisible() && !c->isVisible());
    QVERIFY(hideWidgetAndChildren(nullptr).isEmpty());
  }
};

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  TestLayouts test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_layouts.moc"
