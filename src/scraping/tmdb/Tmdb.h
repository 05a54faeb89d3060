#pragma once
// The editor's import of a film from its TMDB page, and the backdrop list of
// a film's TMDB page. The site is Settings::tmdbUrl for addresses typed as a
// path ("/movie/550-fight-club"); a full address is used as typed. Blocking:
// the window runs the import on the scraping worker.

#include "core/FilmRecord.h"

#include <QString>
#include <QStringList>

namespace Movie_Search {

// The film of the page at `url` (without language query), poster saved in
// the poster folder. Always a record: what cannot be read keeps its default
// and is reported on the console.
Film searchScrapingTmdb(const QString &url);

// The backdrop addresses of the film whose TMDB address (as kept in
// `urlTmdb`, with or without language query) is `url`, in page order.
QStringList searchScrapingTmbdFondsEcran(const QString &url);

// Where a typed text is asked: a path is taken from Settings::tmdbUrl,
// anything else as typed.
QString adresseTmdb(const QString &saisie);

}  // namespace Movie_Search
