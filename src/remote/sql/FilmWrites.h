#pragma once
// Catalogue writes shared by the client's direct mode and the reference
// server. Every insert is committed on its own (autocommit); a failure throws
// and leaves the rows written before it.

#include "core/FilmRecord.h"
#include "db/Database.h"

#include <QStringList>

namespace SqlForms {

// Id of the first stored film whose title contains `titre` and whose release
// date equals `date`, or 0 when there is none (the duplicate rule).
qint64 trouverDoublon(Db::Executor &db, const QString &titre, const QString &date);

// Adds a film (or, for a duplicate, only its new links to the stored film)
// and returns the film id. `idObtenu` receives the id as soon as it is known,
// so that a caller can report it after a later failure.
qint64 ajouterFilm(Db::Executor &db, const Film &film, qint64 *idObtenu = nullptr);

// Saves a changed film under its dbRowId: false (nothing written) when its new
// title and date make it a duplicate of another film. `testPasse` receives the
// duplicate test's outcome once it is known.
bool modifierFilm(Db::Executor &db, const Film &film, bool *testPasse = nullptr);

// Removes the film row, its casts and links; the names stay.
void supprimerFilm(Db::Executor &db, qint64 rowId);

// Adds links (each with its idFilm), skipping addresses already stored.
void ajouterLiens(Db::Executor &db, const QVector<Lien> &liens);

void marquerLienMort(Db::Executor &db, const QString &urlLien, bool mort);
void supprimerLien(Db::Executor &db, const QString &urlLien);

struct Journal {
  QString url;
  QString nomSite;
  QString typeSearch;
  QString search;
  QString dateFin;
};
qint64 ajouterJournal(Db::Executor &db, const Journal &journal);

// Page numbers (first run of digits of each distinct address) of the pages
// already scraped by the full scrape under that site name.
QStringList pagesDejaScrapees(Db::Executor &db, const QString &nomSite);

}  // namespace SqlForms
