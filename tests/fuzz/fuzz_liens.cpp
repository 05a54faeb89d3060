// The link source's search page (Sflix): the films it lists.

#include "Fuzz.h"
#include "scraping/Liens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  QVector<Movie_Search::CandidatSflix> candidats;
  Movie_Search::lireCandidatsSflix(Fuzz::octets(data, size), candidats);
  for (const Movie_Search::CandidatSflix &c : std::as_const(candidats)) {
    for (const QChar ch : c.titre) Fuzz::verifier(ch.unicode() < 128, "title in plain ASCII");
  }
  return 0;
}
