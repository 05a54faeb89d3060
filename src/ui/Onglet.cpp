#include "ui/Onglet.h"

#include "core/Globals.h"
#include "core/Reporting.h"
#include "remote/DbMysql.h"
#include "services/Services.h"
#include "ui/BoutonClose.h"
#include "ui/Startup.h"
#include "ui/Tabs.h"
#include "ui/UiGlobals.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTabBar>
#include <QTabWidget>
#include <QVariant>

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
  scroll->setWidgetResizable(true);
  auto *text = new QLabel(contenu);
  text->setObjectName(QStringLiteral("contenu"));
  text->setProperty("class", QStringLiteral("styleContenuOnglet"));
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text->setMargin(10);
  text->setWordWrap(true);
  text->setTextFormat(Qt::AutoText);
  text->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  text->setOpenExternalLinks(true);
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
  tab->removeTab(tab->currentIndex());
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
  tab->tabBar()->setTabButton(2, QTabBar::LeftSide, Globals::boutonCG);
  tab->setCurrentIndex(2);
}

void droitsAuteur() {
  if (!internetOn() || !connexionBddOn()) {
    Reporting::printInfoMessage(Composant::Main, QStringLiteral("pas de connexion internet"));
    return;
  }
  setDonneesUtilisateur();
  Startup::setVersionEtRacineUrlAfficheEtImage();
  const DB_MYSQL::InfoTexte da = DB_MYSQL::dbReadInfos(QStringLiteral("droitsAuteur"));
  Tabs::ouvrirPage(QStringLiteral("droitsAuteur"),
                   new Onglet(QStringLiteral("droitsAuteur"), da.titreInfo, da.contenuInfo),
                   da.titreOnglet, true);
}
