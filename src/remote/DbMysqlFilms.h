#pragma once
// DB_MYSQL: catalogue queries, film and link writes, the scraping journal and
// the poster upload.

#include "core/FilmRecord.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Db {
class Executor;
}

namespace DB_MYSQL {

// ---- catalogue queries -----------------------------------------------------------------
// A count call gives (empty list, total); a page call (the page's films, 0).
struct ResultatRequete {
  FilmList films;
  int total = 0;
};

// The one caller of wbs.php. `search` is sent in plain ASCII. A failed status
// gives (empty list, 0); a detail call ("LAST") gives the film in place of the
// list. Throws a StoreError when no answer arrives or it does not decode.
ResultatRequete dbReadFilmsWbs(const QString &typeSearch, const QString &search, bool count,
                               const QString &offset, const QString &nbRows,
                               const QString &typeDemande, const QString &tmdb);

// The query family: `offset` and `nbRows` are decimal texts (empty in count
// calls); `typeConnexion` is the direct connection kind ("bddScraping",
// "bddMenu", anything else for a pooled one). Failures are reported and give
// the films assembled so far and a total of 0.
ResultatRequete dbReadFilmsParTitre(const QString &saisie, bool count, const QString &offset,
                                    const QString &nbRows, const QString &typeConnexion);
ResultatRequete dbReadFilmsParActeur(const QString &saisie, bool count, const QString &offset,
                                     const QString &nbRows, const QString &typeConnexion);
ResultatRequete dbReadFilmsParDirecteur(const QString &saisie, bool count, const QString &offset,
                                        const QString &nbRows, const QString &typeConnexion);
ResultatRequete dbReadFilmsParGenre(const QString &saisie, bool count, const QString &offset,
                                    const QString &nbRows, const QString &typeConnexion);
ResultatRequete dbReadFilmsParDate(const QString &saisie, bool count, const QString &offset,
                                   const QString &nbRows, const QString &typeConnexion);
// Every film, most recently added first; the search text is not used.
ResultatRequete dbReadFilmsParDateDajout(const QString &saisie, bool count, const QString &offset,
                                         const QString &nbRows, const QString &typeConnexion);
// Direct mode only: the web services give (empty list, 0) without a call.
ResultatRequete dbReadFilmsParAnnee(const QString &saisie, bool count, const QString &offset,
                                    const QString &nbRows, const QString &typeConnexion);
// Direct mode only; counts the groups of films sharing title and date, and
// gives no page. The search text is not used.
ResultatRequete dbReadFilmsEnDoublon(const QString &saisie, bool count, const QString &offset,
                                     const QString &nbRows, const QString &typeConnexion);

// Close matches for a "Titre", "Acteur" or "Directeur" search that found
// nothing: at most five texts, best first, each a search that finds films
// (suggestions.php, or in direct mode the same SQL form on a pooled
// connection). Empty when nothing is close, for any other criterion, and,
// without a word on the console or the status bar, from a peer without the
// endpoint (any failed status) or a database without the index. A call that
// gets no answer, or one that does not decode, writes the store error line.
QStringList dbSuggestions(const QString &critere, const QString &saisie);

// Direct mode: the complete record of one film, read on the caller's cursor.
// Throws when the film row is missing or a statement fails.
Film dbReadFilmsParRowid(qint64 rowId, Db::Executor &cursor);

// Detail call: the complete server record of the film (by its dbRowId).
// Nothing on a failed status; throws a StoreError like dbReadFilmsWbs.
std::optional<Film> dbReadDetailFilm(const Film &film);
// Copies genres, acteurs, directeurs and liens of the server record into
// `film` when the web services are in use and its genres are empty; true
// when it did. Throws a StoreError like dbReadFilmsWbs.
bool dbCompleterFilm(Film &film);

// ---- film and link writes --------------------------------------------------------------
// Each clears `film.picFondEcran` first (the backdrop is fetched again when shown).
// The film's server id, the stored film's for a duplicate; "0" when nothing
// was stored. `idJournal` is not used: the record's own is stored.
QString dbAddFilm(Film &film, const QString &idJournal = QString());
// True when the change was stored; false when refused (duplicate) or failed.
bool dbUpdateFilm(Film &film);
void dbDeleteFilmParRowId(const QString &rowId);
// Each link carries its film's id in idFilm; addresses already stored are skipped.
void dbAddLinks(const QVector<Lien> &liens);
void dbPutLinkToDeath(const QString &urlLien);
void dbPutLinkToAlive(const QString &urlLien);
void dbDeleteLink(const QString &urlLien);

// ---- journal of the full-catalogue scraping --------------------------------------------
// Always on a pooled direct connection; failures reach the caller.
struct Journal {
  QString url;
  QString nomSite;
  QString typeSearch;  // "full"
  QString search;
  QString dateFin;
};
// The new row's id as decimal text.
QString dbAddJournal(const Journal &journal);
// Page numbers already scraped under the full-scrape site name of the
// settings. The web services have no such read: it throws there.
QStringList dbReadPagesFullScrapedFilmsEtVideos();

// ---- poster upload ---------------------------------------------------------------------
// Sends the file under its own name to addAffiche.php, authenticated as the
// installation (WebService.h). A refused upload writes its console line and returns false; the
// caller goes on. Throws a StoreError when the file cannot be read or no
// answer arrives.
bool afficheUpload(const QString &cheminFichier);

}  // namespace DB_MYSQL
