// The local database connection: one for the whole process, shared by the
// main thread and the workers, behind one store-wide mutex. The file is
// opened by the first operation (at start, the user record read before the
// window exists).

#include "core/Reporting.h"
#include "core/Resources.h"
#include "local/DbSqlite.h"
#include "local/Session.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace DB_SQLITE {

namespace {

std::mutex gMutex;
std::unique_ptr<Db::Connection> gDb;
QString gChemin;  // empty until a file is chosen: then the resource folder's

QString cheminChoisi() { return gChemin.isEmpty() ? resource_path(fichierDb) : gChemin; }

}  // namespace

namespace Interne {

Session::Session() : verrou_(gMutex) {
  if (!gDb) {
    gChemin = cheminChoisi();
    gDb = ouvrirEtPreparer(gChemin);
  }
  db_ = gDb.get();
}

void signaler(const std::exception &e, const char *place) {
  Reporting::printErreur(e, QLatin1String(place));
}

void reserverAuProprietaire(const QString &chemin) {
#ifndef Q_OS_WIN
  const QByteArray nom = QFile::encodeName(chemin);
  // Made here, before SQLite, so that it never exists with the umask's mode.
  const int fd = ::open(nom.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return;
  }
  struct stat etat;
  // A file of another owner (a read-only installation) is left as it is.
  if (::stat(nom.constData(), &etat) == 0 && S_ISREG(etat.st_mode) && etat.st_uid == ::geteuid() &&
      (etat.st_mode & 077) != 0)
    ::chmod(nom.constData(), etat.st_mode & 0700);
#else
  Q_UNUSED(chemin);
#endif
}

}  // namespace Interne

void printConsole(const QString &text) { Reporting::printConsole(text); }
void printInfoMessage(const QString &message) {
  Reporting::printInfoMessage(Composant::DbSqlite, message);
}

bool ouvrirDb(const QString &chemin, bool preparer) {
  std::lock_guard<std::mutex> verrou(gMutex);
  gDb.reset();
  gChemin = chemin;
  try {
    if (!preparer) Interne::reserverAuProprietaire(chemin);
    gDb = preparer ? Interne::ouvrirEtPreparer(chemin) : Db::openSqlite(chemin);
    return true;
  } catch (const std::exception &e) {
    Interne::signaler(e, "ouvrirDb");
    return false;
  }
}

QString cheminDb() {
  std::lock_guard<std::mutex> verrou(gMutex);
  return cheminChoisi();
}

void closeDb() {
  std::lock_guard<std::mutex> verrou(gMutex);
  gDb.reset();
}

}  // namespace DB_SQLITE
