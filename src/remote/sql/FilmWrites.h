#pragma once
// Catalogue writes shared by the client's direct mode and the reference
// server. Each write of a film or of a link list is one transaction: a
// failure throws and leaves the data as it was before the call.

#include "core/FilmRecord.h"
#include "db/Database.h"

#include <QStringList>

namespace SqlForms {

// Id of the first stored film whose title contains `titre` (as plain text:
// "%" and "_" are characters like any other) and whose release date equals
// `date`, or 0 when there is none (the duplicate rule).
qint64 trouverDoublon(Db::Executor &db, const QString &titre, const QString &date);

// Adds a film (or, for a duplicate, only its new links to the stored film)
// and returns the film id. `idObtenu` receives the id of a film that is
// stored whatever comes next: a duplicate's as soon as it is found, a new
// film's once committed; so a caller can tell it after a failure.
qint64 ajouterFilm(Db::Executor &db, const Film &film, qint64 *idObtenu = nullptr);

// Saves a changed film under its dbRowId: false (nothing written) when its new
// title and date make it a duplicate of another film. `testPasse` receives the
// duplicate test's outcome once it is known. A failure leaves the film, its
// casts and its links as they were.
bool modifierFilm(Db::Executor &db, const Film &film, bool *testPasse = nullptr);

// Removes the film row, its casts and links; the names stay.
void supprimerFilm(Db::Executor &db, qint64 rowId);

// Adds links (each with its idFilm), skipping addresses already stored. A
// link whose idFilm names no stored film refuses the whole batch: it throws
// and nothing is written.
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
