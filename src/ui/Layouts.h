#pragma once
// Emptying layouts and hiding widget trees, shared by the views. Deletions
// are deferred to the event loop: a command may be running inside one of the
// widgets it removes.

#include <QList>

class QLayout;
class QWidget;

// Takes every item out (widgets scheduled for deletion, nested layouts
// emptied the same way), then schedules the layout's own deletion. A null
// layout is ignored.
void deleteLayoutAndChildren(QLayout *layout);

// The same emptying, but the layout itself stays in place.
void deleteChildrenOfLayout(QLayout *layout);

// Hides every descendant that is visible (as far as the widget goes: a child
// of a hidden child is not) and returns exactly those, so that the caller can
// show them again.
QList<QWidget *> hideWidgetAndChildren(QWidget *widget);
