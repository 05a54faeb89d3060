// The server's URL-encoded form reader, on any body.

#include "Fuzz.h"
#include "server/FormParser.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  QString erreur;
  const std::optional<Server::Form> form =
      Server::parseUrlEncoded(Fuzz::octets(data, size), &erreur);
  // A refused body is a valid outcome, so the rules below bind a form that was returned.
  if (!form) return 0;
  Fuzz::verifier(form->fields.size() <= Server::kMaxChamps, "at most kMaxChamps fields");
  QSet<QString> vus;
  for (const auto &champ : form->fields) {
    // The set catches a repeated name even when both entries hold the same value, which the
    // value() check alone would let through.
    Fuzz::verifier(!vus.contains(champ.first), "no name twice");
    vus.insert(champ.first);
    Fuzz::verifier(form->value(champ.first) == champ.second, "value() finds the field");
  }
  return 0;
}
