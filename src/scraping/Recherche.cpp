/*
 * Dispatches a film search through a table that pairs each criterion with one server query and one
 * local query, then repackages the store's own result type as a ResultatRecherche. The first row
 * whose criterion equals the requested text decides, and baseMySql picks the column. The reporting
 * functions below it forward to Reporting, with event processing added for console lines written
 * from the main thread.
 */
#include "scraping/Recherche.h"

#include "core/Criteres.h"
#include "core/Reporting.h"
#include "local/DbSqlite.h"
#include "remote/DbMysql.h"

#include <QCoreApplication>
#include <QThread>

namespace Movie_Search {

namespace {

using Distant = DB_MYSQL::ResultatRequete (*)(const QString &, bool, const QString &,
                                              const QString &, const QString &);
using Local = DB_SQLITE::ResultatRequete (*)(const QString &, bool, const QString &,
                                             const QString &);

struct Route {
  // Held by reference, so the criterion text must live as long as the table.
  const QString &critere;
  bool texte;  // the operation matches the search text
  Distant distant;
  Local local;
};

// Supporting another criterion takes one row here, provided both stores offer a query with the
// Distant and Local signatures.
const Route kRoutes[] = {
    {Critere::Titre, true, DB_MYSQL::dbReadFilmsParTitre, DB_SQLITE::dbReadFilmsParTitre},
    {Critere::Acteur, true, DB_MYSQL::dbReadFilmsParActeur, DB_SQLITE::dbReadFilmsParActeur},
    {Critere::Directeur, true, DB_MYSQL::dbReadFilmsParDirecteur,
     DB_SQLITE::dbReadFilmsParDirecteur},
    {Critere::DateDeSortie, true, DB_MYSQL::dbReadFilmsParDate, DB_SQLITE::dbReadFilmsParDate},
    {Critere::Doublons, false, DB_MYSQL::dbReadFilmsEnDoublon, DB_SQLITE::dbReadFilmsEnDoublon},
    {Critere::DateDajout, false, DB_MYSQL::dbReadFilmsParDateDajout,
     DB_SQLITE::dbReadFilmsParDateDajout},
    {Critere::Genre, true, DB_MYSQL::dbReadFilmsParGenre, DB_SQLITE::dbReadFilmsParGenre},
    {Critere::Annee, true, DB_MYSQL::dbReadFilmsParAnnee, DB_SQLITE::dbReadFilmsParAnnee},
};

}  // namespace

ResultatRecherche searchFilmsFromDb(const QString &typeSearch, bool baseMySql,
                                    const QString &search, bool count, const QString &offset,
                                    const QString &nbRows, const QString &typeConnexion) {
  for (const Route &route : kRoutes) {
    if (route.critere != typeSearch) continue;
    // Criteria that do not match on text get a null string, whatever the caller passed in search.
    const QString texte = route.texte ? search : QString();
    if (baseMySql) {
      DB_MYSQL::ResultatRequete r = route.distant(texte, count, offset, nbRows, typeConnexion);
      return {std::move(r.films), r.total};
    }
    DB_SQLITE::ResultatRequete r = route.local(texte, count, offset, nbRows);
    return {std::move(r.films), r.total};
  }
  printConsole(QStringLiteral("Pas encore traité"));
  return {};
}

// On the main thread, handlers of pending events can run inside this call, so a caller there must
// be ready for its own state to change before the call returns. Without an application object the
// line is just printed.
void printConsole(const QString &text) {
  Reporting::printConsole(text);
  // Workers hand the line over; only the main thread may process the window's events.
  if (QCoreApplication *app = QCoreApplication::instance())
    if (QThread::currentThread() == app->thread()) QCoreApplication::processEvents();
}

void printInfoMessage(const QString &message) {
  Reporting::printInfoMessage(Composant::MovieSearch, message);
}

}  // namespace Movie_Search
