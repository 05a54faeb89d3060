/*
 * Builds the starting programme of a given user: edit display, not published, and neither id nor
 * films yet.
 */
#include "core/ProgrammeRecord.h"

FicheMenu FicheMenu::modele(const QString &idUtilisateur) {
  FicheMenu f;
  f.idUtilisateur = idUtilisateur;
  f.titreAuProgramme = QStringLiteral("Thème proposé");
  f.descriptionAuProgramme = QStringLiteral("description du programme");
  f.fichierImage = QString();
  f.typeAffichage = QStringLiteral("edit");
  f.fichePubliee = QStringLiteral("Non");
  return f;
}
