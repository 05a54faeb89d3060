/*
 * Opens, closes and marks the closable pages of the main tab widget. The identites table links
 * each page name to its close label's name and to the global holding that label, and the other
 * functions work through it. Closing only detaches a page; ouvrirPage deletes the detached one
 * when the same name is opened again. onTabIndexChanged then brings labels and icon in line with
 * the current index.
 */
#include "ui/Tabs.h"

#include "core/Globals.h"
#include "services/Services.h"
#include "ui/BoutonClose.h"
#include "ui/MainWindow.h"
#include "ui/UiGlobals.h"

#include <QLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVector>

namespace Tabs {

namespace {

// This page has no entry in identites: its state shows through the tab icon, not through a close
// label.
const QString kDetail = QStringLiteral("WDetailFilm");

// The order in which the current-page change updates the labels.
const QStringList kOrdreSelection{QStringLiteral("messages"),    QStringLiteral("CG"),
                                  QStringLiteral("auProgramme"), QStringLiteral("mesFiches"),
                                  QStringLiteral("maFiche"),     QStringLiteral("droitsAuteur")};

// Accepts either name of a pair. The pointer stays valid because the list is static and never
// changed.
const Identite *identite(const QString &pageOrBouton) {
  for (const Identite &i : identites())
    if (i.page == pageOrBouton || i.bouton == pageOrBouton) return &i;
  return nullptr;
}

}  // namespace

const QVector<Identite> &identites() {
  // The table holds the address of each global, not its label, so it still leads to the right
  // label after ouvrirPage has replaced it.
  static const QVector<Identite> list{
      {QStringLiteral("messages"), QStringLiteral("bME"), &Globals::boutonME},
      {QStringLiteral("CG"), QStringLiteral("bCG"), &Globals::boutonCG},
      {QStringLiteral("auProgramme"), QStringLiteral("bAP"), &Globals::boutonAP},
      {QStringLiteral("maFiche"), QStringLiteral("bMAF"), &Globals::boutonMAF},
      {QStringLiteral("mesFiches"), QStringLiteral("bMEF"), &Globals::boutonMEF},
      {QStringLiteral("droitsAuteur"), QStringLiteral("bDA"), &Globals::boutonDA}};
  return list;
}

QTabWidget *tabWidget() {
  return Globals::myMain ? Globals::myMain->findChild<QTabWidget *>(QStringLiteral("tabMainWindow"))
                         : nullptr;
}

void creerBoutonsClose() {
  QTabWidget *tab = tabWidget();
  for (const Identite &i : identites()) {
    auto *label = new BoutonClose(true, tab, i.bouton, Globals::myMain);
    label->hide();  // shown once it sits on a tab
    *i.global = label;
  }
}

QWidget *pagePresente(const QString &page) {
  QTabWidget *tab = tabWidget();
  if (!tab) return nullptr;
  // Walks the tabs rather than the children: a closed page is still a child of the stack but must
  // count as absent.
  for (int k = 0; k < tab->count(); ++k)
    if (tab->widget(k)->objectName() == page) return tab->widget(k);
  return nullptr;
}

// Needs the main window to exist. A page name without an identity gets a tab without a close
// label.
QWidget *ouvrirPage(const QString &page, QLayout *layout, const QString &tabText, bool focus) {
  QTabWidget *tab = tabWidget();
  // Pages taken out by a close label stay children of the tab widget's stack
  // until the same page is opened again.
  const QList<QWidget *> earlier = tab->findChildren<QWidget *>(page);
  for (QWidget *w : earlier) {
    // findChildren searches at every depth, so a widget of the same name inside another page is
    // skipped; only direct children of the stack are pages.
    if (!qobject_cast<QStackedWidget *>(w->parentWidget())) continue;
    const int index = tab->indexOf(w);
    // A page already closed has index -1 and only needs deleting.
    if (index >= 0) tab->removeTab(index);
    delete w;
  }

  BoutonClose *label = nullptr;
  if (const Identite *i = identite(page)) {
    // A new label each time, since the earlier one may have been deleted along with its tab.
    label = new BoutonClose(true, tab, i->bouton);
    *i->global = label;
  }
  auto *widget = new QWidget;
  widget->setObjectName(page);
  if (layout) widget->setLayout(layout);
  const int index = tab->addTab(widget, tabText);
  if (label) {
    // The label is created selected; a page opened in the background must not look current.
    if (!focus) label->setSelection(false);
    tab->tabBar()->setTabButton(index, QTabBar::LeftSide, label);
  }
  // Comes last, so that the label is already in place when the change of page is handled.
  if (focus) tab->setCurrentIndex(index);
  return widget;
}

void fermerPage(const QString &bouton) {
  // Runs before the removal, while the page and its content are still in the tab widget.
  if (avantFermeture) avantFermeture();
  QTabWidget *tab = tabWidget();
  if (!tab) return;
  for (const Identite &i : identites()) {
    if (i.bouton != bouton) continue;
    if (QWidget *page = pagePresente(i.page)) {
      const int k = tab->indexOf(page);
      // The tab bar deletes the buttons of a removed tab; the global keeps its label.
      tab->tabBar()->setTabButton(k, QTabBar::LeftSide, nullptr);
      tab->removeTab(k);
    }
  }
  // The two connection probes stand last in the condition, so closing any other page does not run
  // them.
  if (bouton == QLatin1String("bME") && fermerMessagerie && internetOn() && connexionBddOn()) {
    try {
      fermerMessagerie();
    } catch (...) {
      // The mail connection may already be gone.
    }
  }
}

void onTabIndexChanged(int index) {
  QTabWidget *tab = tabWidget();
  if (!tab) return;
  for (const QString &name : kOrdreSelection) {
    QWidget *page = pagePresente(name);
    const Identite *i = identite(name);
    // With "CG" at 2 and "messages" at 3, index 2 selects the first label and deselects the
    // second. Absent pages are skipped, because their global may point to a label that no longer
    // sits on a tab.
    if (page && i && *i->global) (*i->global)->setSelection(tab->indexOf(page) == index);
  }
  if (QWidget *detail = pagePresente(kDetail)) {
    const int k = tab->indexOf(detail);
    tab->setTabIcon(
        k, QIcon(getImage(k == index ? QStringLiteral("images/visionneuse_blanc_15x15.png")
                                     : QStringLiteral("images/visionneuse_noir_15x15.png"))));
    tab->setIconSize(QSize(15, 15));
  }
  // The film page is recognised by its fixed position, index 1, so no tab may be inserted before
  // it. The flag is cleared so that the restart happens once per pause.
  if (index == 1 && Globals::autoNewToRestart) {
    if (relancerAutoNew) relancerAutoNew();
    Globals::autoNewToRestart = false;
  }
}

}  // namespace Tabs
