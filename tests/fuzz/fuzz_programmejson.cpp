// Programme JSON reader: one programme record or a list of them.

#include "Fuzz.h"
#include "core/ProgrammeJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray entree = Fuzz::octets(data, size);
  QString erreur;
  if (std::optional<FicheMenu> fiche = ficheFromJsonBytes(entree, &erreur)) {
    // What was read can be sent again.
    ficheToJson(*fiche);
    ficheEnvoiToJson(*fiche, EnvoiFiche::Ajout);
    ficheEnvoiToJson(*fiche, EnvoiFiche::Modification);
  }
  if (std::optional<QVector<FicheMenu>> fiches = fichesFromJsonBytes(entree, &erreur))
    fichesToJson(*fiches);
  return 0;
}
