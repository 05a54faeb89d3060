#pragma once
// Programmes of "Le Vaza Vuro": the commands of its menu and of the detail
// tab on the programme being written (Globals::ficheMenu). The pages that
// show programmes fill the display hooks; until they do, a command does its
// work on the records and shows nothing.

#include "core/FilmRecord.h"
#include "core/ProgrammeRecord.h"

#include <QString>
#include <QVector>

#include <functional>

namespace Programmes {

// One row of the table of the user's own programmes.
struct LigneFiche {
  QString idFicheProgramme;
  QString date;    // the programme's dateHeure
  QString statut;  // "Oui" when published, "En attente" otherwise
  QString titre;
  bool operator==(const LigneFiche &o) const {
    return idFicheProgramme == o.idFicheProgramme && date == o.date && statut == o.statut &&
           titre == o.titre;
  }
};

// Pages; each replaces the earlier page of its identity. In the "edit" kind
// the record shown is always Globals::ficheMenu.
inline std::function<void(const FicheMenu &, const QString &typeAffichage, bool focus)>
    displayAuProgramme;
inline std::function<void(const QVector<LigneFiche> &, bool focus)> displayMesFiches;
inline std::function<void(const FicheMenu &, const QString &typeAffichage, bool focus)>
    displayMaFiche;

// "fichierImageProgramme-" + two capital letters + 1..10000 + ".png": a new
// name at each save, so that no cached copy of an older picture is shown.
QString nouveauNomImage();

// One row per programme, in the order received.
QVector<LigneFiche> lignesMesFiches(const QVector<FicheMenu> &fiches);

// Menu commands.
void lireProgramme();
void lireMesFiches();
void ajouterUneFiche();
void enregistrerFicheEtSoumettre();

// The detail tab's add-to-programme command: the film shown and its place in
// dFilms. In editor mode only a film of the server catalogue may be added.
void addFilmALaFiche(const FilmPtr &film, int dFilmsIndex);

// Copies the title and description typed in the "Ma Fiche" editing page into
// ficheMenu; nothing when that page is not open.
void garderDatasFicheMenu();

// The modal box of a save with no film (widget side).
void avertirFicheVide();

// Hooks the tab closing to garderDatasFicheMenu.
void installerProgrammes();

}  // namespace Programmes
