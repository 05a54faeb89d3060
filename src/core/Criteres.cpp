/*
 * Builds the drop-down's entries in a fixed order, with the editor's own ones last.
 */
#include "core/Criteres.h"

QStringList criteresDeRecherche(bool editeur) {
  QStringList list{Critere::Titre, Critere::Acteur,       Critere::Directeur,
                   Critere::Genre, Critere::DateDeSortie, Critere::DateDajout};
  if (editeur) list << Critere::TmdbImport << Critere::Full << Critere::Doublons;
  return list;
}
