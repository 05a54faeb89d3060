/*
 * Swaps the picture of a small label between four crosses, according to whether its tab is current
 * and whether the pointer is over it. The owner reports tab changes through setSelection, the
 * label reports the pointer through its own event filter, and both end in montrer. A press passes
 * the object name to Tabs::fermerPage, so the name given at construction decides which page
 * closes.
 */
#include "ui/BoutonClose.h"

#include "services/Services.h"
#include "ui/Accessible.h"
#include "ui/Tabs.h"

#include <QEvent>
#include <QMouseEvent>

namespace {
const QString kBlanc = QStringLiteral("images/croixfermeture_blanc_15x15_pur.png");
const QString kBlancFort = QStringLiteral("images/croixfermeture_blanc_strong_15x15_pur.png");
const QString kNoir = QStringLiteral("images/croixfermeture_noir_15x15.png");
const QString kNoirFort = QStringLiteral("images/croixfermeture_noir_strong_15x15.png");
}  // namespace

BoutonClose::BoutonClose(bool tabSelected, QTabWidget *table, const QString &name, QWidget *parent)
    : QLabel(parent), table_(table), tabSelected_(tabSelected) {
  setObjectName(name);
  setFixedSize(15, 15);
  setStyleSheet(QStringLiteral("border: 0px solid grey; "));
  setCursor(Qt::PointingHandCursor);
  nommer(this, QStringLiteral("Fermer l'onglet"), QStringLiteral("Ferme cet onglet"));
  montrer(tabSelected ? kBlanc : kNoir);
  // The label filters its own events, which is why eventFilter compares watched with this.
  installEventFilter(this);
}

void BoutonClose::setSelection(bool selected) {
  tabSelected_ = selected;
  montrer(selected ? kBlanc : kNoir);
}

void BoutonClose::montrer(const QString &relative) {
  image_ = relative;
  setPixmap(QPixmap(getImage(relative)));
}

bool BoutonClose::eventFilter(QObject *watched, QEvent *event) {
  if (watched == this) {
    if (event->type() == QEvent::Enter) montrer(tabSelected_ ? kBlancFort : kNoirFort);
    if (event->type() == QEvent::Leave) montrer(tabSelected_ ? kBlanc : kNoir);
  }
  return false;  // never consumed
}

void BoutonClose::mousePressEvent(QMouseEvent *event) {
  QLabel::mousePressEvent(event);
  // Kept last: nothing here touches the label once its page has been asked to close.
  closeTab();
}

void BoutonClose::closeTab() { Tabs::fermerPage(name()); }
