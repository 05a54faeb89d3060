#pragma once
// Editor scrapes of the catalogue site (Settings::catalogueSiteUrl): a
// criterion search read page by page into complete film records with their
// posters saved in the poster folder, and the unattended full scrape of the
// year-ordered listing that stores each film on the server and keeps a
// journal of the pages done. Runs on the scraping worker's thread; the stop
// flag (scraping/ScrapingState.h) is read before each page and each card.

#include "core/FilmRecord.h"
#include "scraping/Affiches.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace Movie_Search {

// The films found for a criterion ("Date de sortie", "Titre", "Acteur",
// "Directeur", "Genre", "Date d'ajout") and a text, sorted by year, newest
// first (stable). Never throws; failures are messages.
FilmList searchScrapingFilmsEtVideos(const QString &typeSearch, const QString &search,
                                     const ProgressSignal &progressSignal = {});

// The films of one listing page, in card order, each with `idJournal`. A page
// answering with an error status gives no films and no message. Throws
// StoreError when the page does not answer (time-out) or is not HTML, and when
// a film page fails (unreadable facts, fewer descriptions than streams).
FilmList pageScrapingFilmsEtVideos(const QString &url, const QString &idJournal,
                                   const ProgressSignal &progressSignal = {});

// (nbPages - 1) * 30 + the cards of page nbPages (address url + nbPages).
// Throws StoreError when that page does not answer with a success.
int searchScrapingFilmsEtVideosGetNbFilmsRequete(int nbPages, const QString &url);

// Runs until 998 pages are done, a failure, or the stop flag (raised when
// the window closes; the waits between cycles watch it).
void fullScrapingFilmsEtVideosPerYear(const ProgressSignal &progressSignal = {});

// What the full scrape and the pacing take from the outside world; tests
// replace them so that a run takes seconds. An empty member uses the real one.
struct TempsScraping {
  std::function<void(int ms)> dormir;     // pauses (0.05 s pacing, waits between cycles)
  std::function<QDateTime()> maintenant;  // journal dates
  // Uniform whole number in [bas, haut]: pages are drawn in [1, 999], the
  // wait's index in [0, 6].
  std::function<int(int bas, int haut)> tirage;
};
void setTempsScraping(const TempsScraping &temps);

}  // namespace Movie_Search
