// Film JSON reader: a film record or a list of them, as the server answers.
// A record that was read is written back both ways, which must agree byte
// for byte (the server writes the direct form, the client the object form).

#include "Fuzz.h"
#include "core/FilmJson.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray entree = Fuzz::octets(data, size);
  QString erreur;
  if (std::optional<Film> film = filmFromJsonBytes(entree, &erreur)) {
    Fuzz::verifier(
        filmToJsonBytes(*film) == QJsonDocument(filmToJson(*film)).toJson(QJsonDocument::Compact),
        "filmToJsonBytes == compact filmToJson");
  }
  if (std::optional<FilmList> films = filmsFromJsonBytes(entree, &erreur)) {
    Fuzz::verifier(filmsToJsonBytes(*films) ==
                       QJsonDocument(filmsToJson(*films)).toJson(QJsonDocument::Compact),
                   "filmsToJsonBytes == compact filmsToJson");
  }
  return 0;
}
