#pragma once
// More streaming links for a film, harvested from two outside sources asked
// in a fixed order: the Sflix site (searched by title, matched by title and
// year) and an embed source addressed by the film's TMDB number. Both sites
// are settings (Settings::sflixUrl, Settings::embedUrl). Runs on the
// link-harvest worker's thread; what becomes of the links is the worker's
// business.

#include "core/FilmRecord.h"
#include "scraping/Affiches.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace Movie_Search {

// The Sflix links first, in page order, then the embed link. `date` is
// "dd/mm/yyyy" (its last four characters are the year); the embed source is
// asked only when numeroTmdb is made of decimal digits. Never throws.
QVector<Lien> getMoreLinks(const QString &titre, const QString &date, const QString &numeroTmdb,
                           const ProgressSignal &progressSignal = {});

// The candidates of the Sflix search page whose title is contained in
// `titre` and whose year text is exactly `annee`. Sflix unreachable or
// answering with an error: no links, no message.
QVector<Lien> getlinksScrapingSflixParTitre(const QString &titre, const QString &annee,
                                            const ProgressSignal &progressSignal = {});

// One film of the Sflix search page.
struct CandidatSflix {
  QString annee;
  QString titre;  // plain ASCII
  QString href;
};

// Reads the search page's films into `out`. False as soon as one film lacks a
// piece: the page is then not the one the matching was written for, and none
// of it is trusted.
bool lireCandidatsSflix(const QByteArray &page, QVector<CandidatSflix> &out);

// Zero or one embed link for a numeric TMDB number; an unreachable source
// writes "Erreur sur Liens dynamiques" + the failure to the console.
QVector<Lien> getDynamiquesLinks(const QString &numeroTmdb);

// The search-page slug: blanks become "-", apostrophes, colons, exclamation
// marks and commas go, then plain ASCII in lower case.
QString slugSflix(const QString &titre);

// True when the number is not empty and made only of the digits 0-9.
bool numeroTmdbValide(const QString &numeroTmdb);

}  // namespace Movie_Search
