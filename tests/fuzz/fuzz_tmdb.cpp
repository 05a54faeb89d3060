// TMDB's page readers: the film page, item by item, and the backdrop page.

#include "Fuzz.h"
#include "scraping/tmdb/Pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray page = Fuzz::octets(data, size);
  Tmdb::lirePageFilm(page);
  Tmdb::lireFondsEcran(page);
  return 0;
}
