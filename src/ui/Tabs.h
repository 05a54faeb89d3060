#pragma once
// Closable pages of the main tab widget: their identities, the opening
// pattern (a page is never present twice), closing and the reaction to a
// change of the current page.

#include <QString>

#include <functional>

class QLayout;
class QTabWidget;
class QWidget;
class BoutonClose;

namespace Tabs {

// Page object name, close label name, tab text where fixed.
struct Identite {
  QString page;
  QString bouton;
  BoutonClose **global;
};
// In the order in which closing looks for them.
const QVector<Identite> &identites();

QTabWidget *tabWidget();

// Creates one close label of each identity, selected, into its global.
void creerBoutonsClose();

// The page of that object name when it is in the tab widget, else nullptr.
QWidget *pagePresente(const QString &page);

// The opening pattern: an earlier page of that name is taken out and deleted,
// a fresh close label goes into the identity's global, the new page (with the
// given layout) is appended with its close label and, with focus, made current.
QWidget *ouvrirPage(const QString &page, QLayout *layout, const QString &tabText, bool focus);

// What a close label does: takes its page out of the tab widget (the page is
// deleted when it is opened again).
void fermerPage(const QString &bouton);

// Close labels and the detail tab's icon follow the current page; coming back
// to the film page restarts a paused new-release cycle.
void onTabIndexChanged(int index);

// Hooks filled by the views that need them.
inline std::function<void()> avantFermeture;    // keeps a programme being written
inline std::function<void()> fermerMessagerie;  // ends the mail connection
inline std::function<void()> relancerAutoNew;   // restarts the new-release cycle

}  // namespace Tabs
