// The server's JSON request reader, then the records read from it as the
// endpoints do (a film to add or update, a programme).

#include "Fuzz.h"
#include "core/FilmJson.h"
#include "core/ProgrammeJson.h"
#include "server/FormParser.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

int profondeur(const QJsonValue &v) {
  int p = 0;
  if (v.isArray()) {
    for (const QJsonValue &e : v.toArray()) p = std::max(p, profondeur(e));
    return p + 1;
  }
  if (v.isObject()) {
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) p = std::max(p, profondeur(it.value()));
    return p + 1;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  QString erreur;
  const std::optional<QJsonDocument> doc = Server::parseJson(Fuzz::octets(data, size), &erreur);
  if (!doc) return 0;
  const QJsonValue racine = doc->isObject()  ? QJsonValue(doc->object())
                            : doc->isArray() ? QJsonValue(doc->array())
                                             : QJsonValue();
  Fuzz::verifier(profondeur(racine) <= Server::kMaxProfondeurJson, "nesting within the cap");
  filmFromJson(racine, &erreur);
  ficheFromJson(racine, &erreur);
  return 0;
}
