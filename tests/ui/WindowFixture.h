#pragma once
// Builds the main window as start-up does, in a chosen mode, on the resource
// folder that the build laid out.

#include "core/Globals.h"
#include "core/Resources.h"
#include "local/DbSqlite.h"
#include "remote/DbMysql.h"
#include "ui/MainWindow.h"
#include "ui/ReportingUi.h"
#include "ui/Tabs.h"
#include "ui/UiGlobals.h"

#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTemporaryDir>

#include <memory>

struct Mode {
  bool editeur = false;
  bool cineMenuAuteur = false;
  bool wbsConnexion = true;
  QString plateForme = QStringLiteral("WIN");
};

// Each test process keeps its own local database: the tests run in parallel
// and must not write into the build's resource copy.
inline void baseLocaleDeTest() {
  static QTemporaryDir dossier;
  static bool ouverte = false;
  if (!ouverte) ouverte = DB_SQLITE::ouvrirDb(dossier.filePath(QStringLiteral("vodorirurerev.db")));
}

// The window with its reporting channels, status-bar widgets and close
// labels, on the resource folder, local database and mode already set.
inline std::unique_ptr<MainWindow> construireFenetre() {
  ReportingUi::installer();
  auto window = std::make_unique<MainWindow>();
  Globals::myMain = window.get();
  Globals::console = window->consoleWidget();
  Globals::infoMessage = window->statusBar();
  ReportingUi::attacherConsole(Globals::console);
  ReportingUi::attacherBarre(Globals::infoMessage);
  window->setStatusBarWidgets();
  Tabs::creerBoutonsClose();
  return window;
}

inline std::unique_ptr<MainWindow> creerFenetre(const Mode &mode) {
  Resources::setDossier(QStringLiteral(TARVEL_BUILD_RESOURCES));
  baseLocaleDeTest();
  Globals::editeur = mode.editeur;
  Globals::cineMenuAuteur = mode.cineMenuAuteur;
  Globals::plateForme = mode.plateForme;
  DB_MYSQL::setWbsConnexion(mode.wbsConnexion);
  Globals::navigationCache.clear();
  Globals::navCacheIndex = -1;
  Globals::cacheActif = true;
  return construireFenetre();
}
