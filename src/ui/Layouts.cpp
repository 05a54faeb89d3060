#include "ui/Layouts.h"

#include <QLayout>
#include <QWidget>

namespace {

// A widget on its way out leaves its parent at once, so that a lookup by
// object name never finds it between now and its deletion.
void retirerWidget(QWidget *widget) {
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

void vider(QLayout *layout) {
  while (QLayoutItem *item = layout->takeAt(0)) {
    if (QWidget *widget = item->widget()) {
      retirerWidget(widget);
    } else if (QLayout *nested = item->layout()) {
      // The nested layout is its own item: deleteLater takes care of it.
      deleteLayoutAndChildren(nested);
      continue;
    }
    delete item;
  }
}

}  // namespace

void deleteLayoutAndChildren(QLayout *layout) {
  if (!layout) return;
  try {
    vider(layout);
    // Out of its parent layout too, for the same reason as the widgets; the
    // parent must not keep an item that is about to be deleted.
    if (auto *parent = qobject_cast<QLayout *>(layout->parent())) {
      parent->removeItem(layout);
      layout->setParent(nullptr);
    }
    layout->deleteLater();
  } catch (...) {
    // Nothing to report: the layout is on its way out anyway.
  }
}

void deleteChildrenOfLayout(QLayout *layout) {
  if (!layout) return;
  try {
    vider(layout);
  } catch (...) {
  }
}

QList<QWidget *> hideWidgetAndChildren(QWidget *widget) {
  QList<QWidget *> hidden;
  if (!widget) return hidden;
  // Decide first, hide after: hiding a parent makes its children invisible.
  // Visible relative to the widget, so that the answer does not depend on
  // whether the window itself is on screen.
  for (QWidget *child : widget->findChildren<QWidget *>())
    if (child->isVisibleTo(widget)) hidden << child;
  for (QWidget *child : hidden) child->hide();
  return hidden;
}
