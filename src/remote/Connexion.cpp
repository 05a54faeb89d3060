// Component state of the remote store and its reporting hooks.

#include "core/Reporting.h"
#include "remote/DbMysql.h"

#include <atomic>
#include <mutex>

namespace {
// Atomic because it can be read without gMutex; it starts out on the web services.
std::atomic<bool> gWbsConnexion{true};
// Guards gRacineUrlAffiche, since a QString must not be read while another thread assigns it.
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
  // The returned copy is made before the lock is released, so the caller holds its own string.
  std::lock_guard<std::mutex> lock(gMutex);
  return gRacineUrlAffiche;
}

void printConsole(const QString &text) { Reporting::printConsole(text); }
void printInfoMessage(const QString &message) {
  Reporting::printInfoMessage(Composant::DbMysql, message);
}

}  // namespace DB_MYSQL
