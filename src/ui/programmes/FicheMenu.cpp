/*
 * Reads programmes from the server, changes the one being written and saves it back. The commands
 * share the record Globals::ficheMenu and reach the pages only through the display hooks. A page
 * in the "edit" kind is built from that record, so the typed texts are copied into it before a
 * film is added or the programme is saved. The commands that talk to the server first check the
 * connection, and report an exception instead of letting it out.
 */
#include "ui/programmes/FicheMenu.h"

#include "core/Globals.h"
#include "core/Reporting.h"
#include "core/StoreError.h"
#include "remote/DbMysqlEchanges.h"
#include "remote/DbMysqlFilms.h"
#include "scraping/Affiches.h"
#include "ui/Startup.h"
#include "ui/Tabs.h"

#include <QRandomGenerator>

#include <exception>

namespace Programmes {

namespace {

const QString kEdit = QStringLiteral("edit");
const QString kDisplay = QStringLiteral("display");
const QString kOui = QStringLiteral("Oui");
// The local name of every uploaded illustration; the server files it under
// the programme's own fichierImage.
const QString kFichierLocal = QStringLiteral("fichierImageProgramme.png");

void info(const QString &message) { Reporting::printInfoMessage(Composant::Main, message); }

void erreur(const std::exception &e, const char *place) {
  Reporting::printErreur(e, QLatin1String(place));
}

void montrerMaFiche(bool focus) {
  // Calling an empty std::function throws, hence the test. The record is passed even though the
  // "edit" page reads the global one itself.
  if (displayMaFiche) displayMaFiche(Globals::ficheMenu, kEdit, focus);
}

// Where the upload reads it, replacing any earlier file.
void ecrireImage(const QImage &pic) {
  const QString chemin = Movie_Search::cheminAffiche(kFichierLocal);
  // The exception ends the save before the server record is written, so a picture that cannot be
  // prepared stops everything.
  if (!pic.save(chemin, "PNG"))
    throw StoreError(QStringLiteral("écriture impossible de ") + chemin);
}

void envoyerImage() { DB_MYSQL::afficheUpload(Movie_Search::cheminAffiche(kFichierLocal)); }

}  // namespace

// bounded(26) gives 0 to 25, and the upper bound of bounded(1, 10001) is excluded. Draws of 2, 25
// and 417 give "fichierImageProgramme-CZ417.png".
QString nouveauNomImage() {
  QRandomGenerator *g = QRandomGenerator::global();
  QString nom = QStringLiteral("fichierImageProgramme-");
  nom += QChar(u'A' + g->bounded(26));
  nom += QChar(u'A' + g->bounded(26));
  nom += QString::number(g->bounded(1, 10001));
  return nom + QStringLiteral(".png");
}

// A statut other than "Oui" becomes "En attente", and a missing id becomes an empty string. The
// table later compares this statut with "Oui" to refuse changes, so the wording must stay the same
// on both sides.
QVector<LigneFiche> lignesMesFiches(const QVector<FicheMenu> &fiches) {
  QVector<LigneFiche> lignes;
  lignes.reserve(fiches.size());
  for (const FicheMenu &f : fiches)
    lignes.append({f.idFicheProgramme.value_or(QString()), f.dateHeure,
                   f.fichePubliee == kOui ? kOui : QStringLiteral("En attente"),
                   f.titreAuProgramme});
  return lignes;
}

void lireProgramme() {
  if (!Startup::connecteAuServeur()) return;
  try {
    QVector<FicheMenu> fiches =
        DB_MYSQL::dbReadFicheMenu(Globals::idUtilisateur, QString(), QStringLiteral("auProgramme"));
    if (fiches.isEmpty()) {
      info(QStringLiteral("Pas de fiche programme disponible"));
      return;
    }
    // Only the first programme received is shown; the others are dropped with the vector.
    FicheMenu fiche = std::move(fiches.first());
    // The record holds just the file name of its picture, so the image is fetched separately
    // before the page is built.
    fiche.picProgramme =
        Movie_Search::getPicDeProgramme(fiche.fichierImage.value_or(QString())).toImage();
    if (displayAuProgramme) displayAuProgramme(fiche, kDisplay, true);
  } catch (const std::exception &e) {
    erreur(e, "lireProgramme");
  }
}

void lireMesFiches() {
  if (!Startup::connecteAuServeur()) return;
  try {
    // The shared list is replaced before the test, so an empty answer also clears the earlier
    // list.
    Globals::fichesMenu = DB_MYSQL::dbReadFicheMenu(Globals::idUtilisateur, QString(),
                                                    QStringLiteral("mesFichesMenu"));
    if (Globals::fichesMenu.isEmpty()) {
      info(QStringLiteral("Pas de fiches éditées"));
      return;
    }
    if (displayMesFiches) displayMesFiches(lignesMesFiches(Globals::fichesMenu), true);
  } catch (const std::exception &e) {
    erreur(e, "lireMesFiches");
  }
}

void ajouterUneFiche() {
  // The model takes the place of whatever programme was being written, and the form is then built
  // from it.
  Globals::ficheMenu = FicheMenu::modele(Globals::idUtilisateur);
  Globals::ficheMenu.fichierImage.reset();
  montrerMaFiche(true);
}

void addFilmALaFiche(const FilmPtr &film, int dFilmsIndex) {
  if (!film) return;
  if (Globals::editeur && !film->inPlaylist) {
    info(QStringLiteral("Opération impossible :  le Film doit être sur le Serveur"));
    return;
  }
  // This has to come before the page is shown again: the new form is filled from the record, and
  // texts left only in the old widgets would be lost.
  garderDatasFicheMenu();
  Globals::ficheMenu.filmsAuProgramme.append(
      FilmAuProgramme{film, QStringLiteral("descriptionFilm"), dFilmsIndex});
  // Without focus: the user stays on the detail tab.
  montrerMaFiche(false);
}

void enregistrerFicheEtSoumettre() {
  if (!Startup::connecteAuServeur()) return;
  FicheMenu &fiche = Globals::ficheMenu;
  // An empty programme stops here, before a name is drawn, a file written or the server record
  // touched.
  if (fiche.filmsAuProgramme.isEmpty()) {
    avertirFicheVide();
    return;
  }
  try {
    garderDatasFicheMenu();
    fiche.fichierImage = nouveauNomImage();
    const bool avecImage = !fiche.picProgramme.isNull();
    // The picture is written locally before the record goes out but uploaded only after the record
    // is accepted. A failed write therefore leaves the server as it was, and a refused record
    // sends no picture.
    if (avecImage) ecrireImage(fiche.picProgramme);

    // A missing id means the programme was never stored, so it is added. The id returned is kept
    // in the record, which makes the next save an update and not a second programme.
    if (!fiche.idFicheProgramme) {
      const QString id = DB_MYSQL::dbAddFichemenu(fiche);
      // The store has reported the failure; the next save tries the add again.
      if (id.isEmpty()) return;
      fiche.idFicheProgramme = id;
      if (avecImage) envoyerImage();
      info(QStringLiteral("Fiche Ajoutée"));
    } else if (fiche.fichePubliee == kOui) {
      info(QStringLiteral("Fiche déjà publiée, modification impossible"));
    } else {
      // A refusal (published since it was read here) is not a success: no
      // picture goes up and no success is shown; the store has reported it.
      if (!DB_MYSQL::dbUpdateFichemenu(fiche)) return;
      if (avecImage) envoyerImage();
      info(QStringLiteral("Fiche Modifiée"));
    }
  } catch (const std::exception &e) {
    erreur(e, "enregistrerFicheEtSoumettre");
  }
}

void installerProgrammes() {
  // Once the page has left the tab widget garderDatasFicheMenu no longer finds it, so the texts
  // must be copied before the closing.
  Tabs::avantFermeture = [] { garderDatasFicheMenu(); };
}

}  // namespace Programmes
