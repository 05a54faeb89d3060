/*
 * Wraps items into rows through one routine, placer, which either measures or moves them.
 * heightForWidth gives the height a width needs and setGeometry runs the same walk over the real
 * rectangle, so measured and placed rows agree. The layout owns its items but not the widgets
 * inside them.
 */
#include "ui/FlowLayout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent, int spacing) : QLayout(parent) {
  if (parent) setContentsMargins(0, 0, 0, 0);
  if (spacing >= 0) setSpacing(spacing);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem *item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem *item) { items_.append(item); }

int FlowLayout::count() const { return items_.size(); }

QLayoutItem *FlowLayout::itemAt(int index) const { return items_.value(index, nullptr); }

// The null returned out of range is what ends the destructor's loop; a returned item belongs to
// the caller.
QLayoutItem *FlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

void FlowLayout::clear() {
  for (QLayoutItem *item : std::as_const(items_))
    if (QWidget *w = item->widget()) w->deleteLater();
}

void FlowLayout::setStyleSheet(const QString &style) {
  for (QLayoutItem *item : std::as_const(items_))
    if (QWidget *w = item->widget()) w->setStyleSheet(style);
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return placer(QRect(0, 0, width, 0), true); }

// Wide enough for the largest item alone, since the others can wrap below it.
QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem *item : items_) size = size.expandedTo(item->minimumSize());
  const int marge = 2 * contentsMargins().top();
  return size + QSize(marge, marge);
}

QSize FlowLayout::sizeHint() const { return minimumSize(); }

void FlowLayout::setGeometry(const QRect &rect) {
  QLayout::setGeometry(rect);
  placer(rect, false);
}

int FlowLayout::placer(const QRect &rect, bool mesureSeule) const {
  // One spacing across and down; an unset spacing counts as none.
  const int d = qMax(0, spacing());
  // The right edge itself: an item that ends exactly there still fits.
  const int droite = rect.x() + rect.width();
  int x = rect.x();
  int y = rect.y();
  int hauteurLigne = 0;
  for (QLayoutItem *item : items_) {
    const QSize taille = item->sizeHint();
    // With width 100, spacing 5 and item widths 40, 55 and 30, the second ends at 100 and stays,
    // while the third would start at 105 and wraps. The height test keeps an item wider than the
    // rectangle from leaving a blank row above it.
    if (x + taille.width() > droite && hauteurLigne > 0) {
      x = rect.x();
      y += hauteurLigne + d;
      hauteurLigne = 0;
    }
    if (!mesureSeule) item->setGeometry(QRect(QPoint(x, y), taille));
    x += taille.width() + d;
    hauteurLigne = qMax(hauteurLigne, taille.height());
  }
  return y + hauteurLigne - rect.y();
}
