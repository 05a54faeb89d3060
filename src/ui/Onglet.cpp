/*
 * Builds tab pages that show a text read from the database: a title, a scrollable body with
 * clickable links and, for the "CG" kind, a button to approve it. The two opening functions fetch
 * the text with dbReadInfos and hand it to an Onglet, which is a layout and not a widget, so it
 * needs a page to carry it. Approving closes that page and records the consent both in Globals and
 * in the database.
 */
#include "ui/Onglet.h"

#include "core/Globals.h"
#include "core/Reporting.h"
#include "remote/DbMysql.h"
#include "ui/BoutonClose.h"
#include "ui/Startup.h"
#include "ui/Tabs.h"
#include "ui/UiGlobals.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVariant>

#include <exception>

// False means either a refused link or a browser that did not open; only the second prints a
// message. The host test also turns down "http:" with nothing behind it.
bool ouvrirLien(const QString &link) {
  const QUrl url(link);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return false;
  return ouvrirDansNavigateur(url);
}

bool ouvrirDansNavigateur(const QUrl &url) {
  if (QDesktopServices::openUrl(url)) return true;
  Reporting::printInfoMessage(
      Composant::Main,
      QStringLiteral("Aucun navigateur web n'a pu être ouvert pour ") + url.toDisplayString());
  return false;
}

// The widgets are created without a parent; Qt gives them to the page once this layout is
// installed on it.
Onglet::Onglet(const QString &typeOnglet, const QString &titre, const QString &contenu) {
  auto *title = new QLabel(titre);
  title->setObjectName(QStringLiteral("titreCG"));
  title->setAlignment(Qt::AlignCenter);
  title->setFixedHeight(20);
  title->setProperty("class", QStringLiteral("styleTitreOnglet"));
  addWidget(title);

  auto *scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("scrollOnglet"));
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The label follows the width of the viewport, so word wrap works and long texts scroll
  // vertically.
  scroll->setWidgetResizable(true);
  auto *text = new QLabel(contenu);
  text->setObjectName(QStringLiteral("contenu"));
  text->setProperty("class", QStringLiteral("styleContenuOnglet"));
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text->setMargin(10);
  text->setWordWrap(true);
  text->setTextFormat(Qt::AutoText);
  // QLabel emits linkActivated only while its own opening of external links is off, which is the
  // default kept here.
  text->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  // The text comes from the server: only web addresses go to the browser.
  connect(text, &QLabel::linkActivated, this, [](const QString &link) { ouvrirLien(link); });
  scroll->setWidget(text);
  addWidget(scroll);

  auto *bottom = new QHBoxLayout;
  if (typeOnglet == QLatin1String("CG")) {
    auto *approve = new QPushButton(QStringLiteral("Approuver"));
    approve->setObjectName(QStringLiteral("approuver"));
    connect(approve, &QPushButton::clicked, this, &Onglet::approuver);
    bottom->addWidget(approve);
    bottom->addItem(new QSpacerItem(100, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
  }
  addLayout(bottom);
}

void Onglet::approuver() {
  QTabWidget *tab = Tabs::tabWidget();
  // The page of this button, which is the current one when it is pressed.
  QWidget *page = parentWidget();
  // -1 when the layout has no page or the page is not in the tabs; the current tab is then closed
  // instead.
  int index = page ? tab->indexOf(page) : -1;
  if (index < 0) index = tab->currentIndex();
  if (index >= 0) {
    // The tab bar would delete the close label with the tab; its global keeps it.
    if (QWidget *label = tab->tabBar()->tabButton(index, QTabBar::LeftSide)) label->hide();
    tab->tabBar()->setTabButton(index, QTabBar::LeftSide, nullptr);
    if (QWidget *removed = tab->widget(index)) {
      // removeTab only takes the page out without deleting it, hence the pointer fetched
      // beforehand.
      tab->removeTab(index);
      removed->deleteLater();  // this slot runs on one of its buttons
    }
  }
  // Reached even when no tab was found to close.
  Globals::charteAcceptee = true;
  DB_MYSQL::dbUpdateDroitsUtilisateur(Globals::idUtilisateur, true, Globals::cineMenuAuteur);
}

void ouvrirConditionsGenerales() {
  const DB_MYSQL::InfoTexte cg = DB_MYSQL::dbReadInfos(QStringLiteral("CG"));
  QTabWidget *tab = Tabs::tabWidget();
  auto *page = new QWidget;
  page->setObjectName(QStringLiteral("CG"));
  page->setLayout(new Onglet(QStringLiteral("CG"), cg.titreInfo, cg.contenuInfo));
  tab->addTab(page, cg.titreOnglet);
  // addTab appends, so index 2 is the new page only if exactly two tabs were there before.
  tab->tabBar()->setTabButton(2, QTabBar::LeftSide, Globals::boutonCG);
  tab->setCurrentIndex(2);
}

void droitsAuteur() {
  if (!Startup::connecteAuServeur()) return;
  // A failed read throws before ouvrirPage is called, so no tab opens.
  try {
    const DB_MYSQL::InfoTexte da = DB_MYSQL::dbReadInfos(QStringLiteral("droitsAuteur"));
    Tabs::ouvrirPage(QStringLiteral("droitsAuteur"),
                     new Onglet(QStringLiteral("droitsAuteur"), da.titreInfo, da.contenuInfo),
                     da.titreOnglet, true);
  } catch (const std::exception &e) {
    Reporting::printErreur(QString::fromStdString(e.what()), QStringLiteral("droitsAuteur"));
  }
}
