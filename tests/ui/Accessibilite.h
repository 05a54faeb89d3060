#pragma once
// The controls that show only a picture (text-less buttons, labels that act
// on a click) and what a screen reader would miss on them, read through Qt's
// accessibility interface as an assistive tool reads it.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QLabel>
#include <QStringList>
#include <QTabBar>
#include <QToolButton>

inline bool commandeSansTexte(const QObject *objet) {
  if (auto *b = qobject_cast<const QAbstractButton *>(objet)) {
    // Qt's own: the tab bar's scroll arrows, the menu bar's extension, a
    // table's corner button (the cells' buttons sit in its viewport).
    if (qobject_cast<const QToolButton *>(b) && qobject_cast<QTabBar *>(b->parentWidget()))
      return false;
    if (qobject_cast<QAbstractItemView *>(b->parentWidget())) return false;
    return !b->objectName().startsWith(QLatin1String("qt_")) && b->text().isEmpty();
  }
  if (auto *l = qobject_cast<const QLabel *>(objet))
    return l->cursor().shape() == Qt::PointingHandCursor && l->text().isEmpty();
  return false;
}

// Qt answers the tool tip when a widget has no description of its own, and
// the tool tip repeats the name: a description must say more than both.
inline bool decritPlusQueSonNom(QAccessibleInterface *a) {
  const QString description = a->text(QAccessible::Description).trimmed();
  auto *w = qobject_cast<QWidget *>(a->object());
  return !description.isEmpty() && description != a->text(QAccessible::Name).trimmed() &&
         (!w || description != w->toolTip().trimmed());
}

// "QPushButton boutonEditer (sans description)", empty when nothing lacks.
inline QString manqueAccessible(QWidget *w) {
  QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
  QStringList manques;
  if (w->toolTip().isEmpty()) manques << QStringLiteral("sans info-bulle");
  if (!a || a->text(QAccessible::Name).trimmed().isEmpty()) manques << QStringLiteral("sans nom");
  if (!a || !decritPlusQueSonNom(a)) manques << QStringLiteral("sans description");
  if (manques.isEmpty()) return QString();
  return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName() +
         QStringLiteral(" (") + manques.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Every picture-only control under racine, shown or not, that lacks a tool
// tip, a name or a description; vues counts the controls looked at.
inline QStringList commandesIncompletes(QWidget *racine, int *vues = nullptr) {
  QStringList manques;
  for (QWidget *w : racine->findChildren<QWidget *>()) {
    if (!commandeSansTexte(w)) continue;
    if (vues) ++*vues;
    if (const QString m = manqueAccessible(w); !m.isEmpty()) manques << m;
  }
  return manques;
}
