/*
 * Picks one scraping job from the mode and flag copied at construction. In editor mode critere_
 * selects the full scrape, a TMDB import or a site search, and the last two replace the shared
 * scraped list. In standard mode it runs the new-release loop if the flag was set.
 */
#include "ui/workers/Scrap.h"

#include "core/Criteres.h"
#include "core/Globals.h"
#include "scraping/filmsetvideos/Scraper.h"
#include "scraping/tmdb/Tmdb.h"
#include "ui/workers/BoucleNouveautes.h"

namespace Workers {

scrap::scrap(const QString &critere, const QString &saisie)
    : critere_(critere),
      saisie_(saisie),
      editeur_(Globals::editeur),
      nouveautes_(Globals::newButtonClicked) {}

QString scrap::lieu() const { return QStringLiteral("scrap"); }

void scrap::travailler() {
  const Movie_Search::ProgressSignal signal = [this](const QString &m) { emit progress(m); };
  if (editeur_) {
    if (critere_ == Critere::Full) {
      Movie_Search::fullScrapingFilmsEtVideosPerYear(signal);
    } else if (critere_ == Critere::TmdbImport) {
      // The one imported film is wrapped in a list, so both searches hand over the same type.
      Globals::filmsDerequeteThreadingScraped =
          FilmList{std::make_shared<Film>(Movie_Search::searchScrapingTmdb(saisie_))};
    } else {
      // Read by the main thread only after this worker's thread has finished.
      Globals::filmsDerequeteThreadingScraped =
          Movie_Search::searchScrapingFilmsEtVideos(critere_, saisie_, signal);
    }
  } else if (nouveautes_) {
    boucleNouveautes();
  }
}

void scrap::boucleNouveautes() {
  Nouveautes::boucle([this](const QString &m) { emit progress(m); });
}

}  // namespace Workers
