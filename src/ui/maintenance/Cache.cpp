/*
 * Empties or switches the navigation cache and keeps the remote connections in step with it. Both
 * commands first forget the stored searches, then update the navigation buttons, and finally renew
 * the connections, which viderCache() skips when wbsConnexion() is true.
 */
#include "ui/maintenance/Cache.h"

#include "core/Globals.h"
#include "core/Reporting.h"
#include "remote/DbMysql.h"
#include "remote/DirectMode.h"
#include "services/Services.h"
#include "ui/MainWindow.h"
#include "ui/UiGlobals.h"

#include <QAction>
#include <QIcon>

#include <exception>

namespace Maintenance {

namespace {
void info(const QString &message) { Reporting::printInfoMessage(Composant::Main, message); }

void oublierRecherches() {
  Globals::navigationCache.clear();
  // -1 stands for no current entry. It goes with the clearing, as an older index would point into
  // a list that is now empty.
  Globals::navCacheIndex = -1;
}
}  // namespace

void viderCache() {
  oublierRecherches();
  if (Globals::myMain) Globals::myMain->griserBoutonNav();
  if (!DB_MYSQL::wbsConnexion()) resetConnexions();
  info(QStringLiteral("Cache purgé"));
}

void resetConnexions() {
  try {
    DB_MYSQL::resetPool();
    info(QStringLiteral("Reset Ok"));
  } catch (const std::exception &e) {
    // The pool is renewed again by the next request.
    Reporting::printErreur(e, QStringLiteral("resetConnexions"));
  }
}

void cacheOnOff() {
  oublierRecherches();
  Globals::cacheActif = !Globals::cacheActif;
  if (MainWindow *w = Globals::myMain) {
    if (auto *entree = w->findChild<QAction *>(QStringLiteral("cacheActif")))
      entree->setIcon(Globals::cacheActif ? QIcon(getImage(QStringLiteral("images/checked.png")))
                                          : QIcon());
    if (Globals::cacheActif)
      w->displayBoutonNav();
    else
      w->hideBoutonNav();
  }
  // The new setting is passed on before the reset, so that it is already in force when the
  // connections are renewed.
  DB_MYSQL::setCacheActif(Globals::cacheActif);
  resetConnexions();
}

}  // namespace Maintenance
