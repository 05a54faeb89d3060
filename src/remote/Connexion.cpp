// Component state of the remote store and its reporting hooks.

#include "core/Reporting.h"
#include "core/StoreError.h"
#include "remote/DbMysql.h"
#include "remote/DirectMode.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<bool> gWbsConnexion{true};
std::mutex gMutex;
QString gRacineUrlAffiche;
}  // namespace

namespace DB_MYSQL {

void setWbsConnexion(bool webServices) { gWbsConnexion = webServices; }
bool wbsConnexion() { return gWbsConnexion; }

void setRacineUrlAffiche(const QString &url) {
  std::lock_guard<std::mutex> lock(gMutex);
  gRacineUrlAffiche = url;
}

QString racineUrlAffiche() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gRacineUrlAffiche;
}

bool connexionBddOn() {
  if (wbsConnexion()) return true;
  try {
    Direct::indisponible();
  } catch (const StoreError &e) {
    printConsole(Reporting::ligneErreur(e.text(), QStringLiteral("connexionBddOn")));
  }
  return false;
}

void resetPool() {
  // Nothing to renew until the direct connections exist.
}

void closeDb() {}

void printConsole(const QString &text) { Reporting::printConsole(text); }
void printInfoMessage(const QString &message) {
  Reporting::printInfoMessage(Composant::DbMysql, message);
}

}  // namespace DB_MYSQL

namespace DB_MYSQL::Direct {
void indisponible() {
  throw StoreError(QStringLiteral("connexion directe à la base non disponible"));
}
}  // namespace DB_MYSQL::Direct
