// The catalogue site's page readers: listing pages (pagination, cards and
// their posters), film pages with their links, and stream answers.

#include "Fuzz.h"
#include "core/StoreError.h"
#include "scraping/filmsetvideos/Pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray page = Fuzz::octets(data, size);
  if (std::optional<int> n = FilmsEtVideos::nombreDePages(page))
    Fuzz::verifier(*n >= 0, "pages >= 0");
  for (const FilmsEtVideos::Carte &c : FilmsEtVideos::cartes(page)) {
    if (std::optional<FilmsEtVideos::Affiche> a = FilmsEtVideos::afficheDeCarte(c.image))
      Fuzz::verifier(!a->fichier.contains(QLatin1Char('/')), "poster name is a plain name");
  }
  try {
    const FilmsEtVideos::PageFilm film = FilmsEtVideos::lirePageFilm(page);
    try {
      FilmsEtVideos::apparierLiens(film.idsFlux, film.lecteurs);
    } catch (const StoreError &) {
      // Fewer descriptions than streams: refused, as documented.
    }
  } catch (const StoreError &) {
    // Not a film page.
  }
  FilmsEtVideos::adresseFlux(page);
  return 0;
}
