// The IP-echo page: the address it shows.

#include "Fuzz.h"
#include "core/StoreError.h"
#include "scraping/UserIdentity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  try {
    Movie_Search::adresseIpDepuisPage(Fuzz::octets(data, size));
  } catch (const StoreError &) {
    // No address on the page: refused, as documented.
  }
  return 0;
}
