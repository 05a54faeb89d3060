// The user identity of the run.

#include "core/Globals.h"
#include "core/StoreError.h"
#include "scraping/UserIdentity.h"
#include "services/Services.h"

// Copies the identity that was read into the globals and does nothing once that has succeeded. The
// success flag is raised last, so an exception from getUtilisateur leaves it down and the next
// call tries again.
void setDonneesUtilisateur() {
  using namespace Globals;
  if (donneesUtilisateurOk) return;
  try {
    const Movie_Search::Utilisateur u = Movie_Search::getUtilisateur();
    idUtilisateur = u.idUtilisateur;
    editeur = u.editeur;
    adminUser = u.adminUser;
    plateForme = u.plateForme;
    charteAcceptee = u.charteAcceptee;
    cineMenuAuteur = u.cineMenuAuteur;
    donneesUtilisateurOk = true;
  } catch (const std::exception &e) {
    idUtilisateur = QStringLiteral("UNKNOWN");
    editeur = false;
    plateForme = QStringLiteral("MAC");
    charteAcceptee = true;
    cineMenuAuteur = false;
    noteEchecDemarrage = QString::fromStdString(e.what());
  }
}
