// The local database connection. The database file is opened by the local
// store; until it is, every read reports that it is not open.

#include "core/Reporting.h"
#include "core/StoreError.h"
#include "local/DbSqlite.h"

namespace DB_SQLITE {

namespace {
[[noreturn]] void pasOuverte() { throw StoreError(QStringLiteral("base locale non ouverte")); }
}  // namespace

void printConsole(const QString &text) { Reporting::printConsole(text); }
void printInfoMessage(const QString &message) {
  Reporting::printInfoMessage(Composant::DbSqlite, message);
}

void closeDb() {}

UtilisateurLocal dbReadUtilisateur() { pasOuverte(); }

void dbUpdateIdUtilisateur(const QString &) { pasOuverte(); }

int dbGetMaxIdMessageLu() {
  try {
    pasOuverte();
  } catch (const StoreError &e) {
    printConsole(Reporting::ligneErreur(e.text(), QStringLiteral("dbGetMaxIdMessageLu")));
  }
  return 0;
}

QString dbReadCustomFontSizeDetailFilm() {
  try {
    pasOuverte();
  } catch (const StoreError &e) {
    printConsole(
        Reporting::ligneErreur(e.text(), QStringLiteral("dbReadCustomFontSizeDetailFilm")));
  }
  return QString();
}

}  // namespace DB_SQLITE
