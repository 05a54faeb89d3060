#pragma once
// Programme ("fiche" of "Le Vaza Vuro"): a themed list of films.

#include "core/FilmRecord.h"

#include <QImage>
#include <QString>
#include <QVector>

struct FilmAuProgramme {
  FilmPtr film;  // absent in the empty template entry
  QString descriptionFilm;
  int dFilmsIndex = -1;  // position in the displayed list when added from the detail view
};

struct FicheMenu {
  OptText idFicheProgramme;  // absent until first saved
  QString idUtilisateur;
  QString titreAuProgramme;
  QString descriptionAuProgramme;
  OptText fichierImage;
  QImage picProgramme;  // in memory only; null is "absent"
  QString dateHeure;
  QString typeAffichage;  // "edit" or "display"
  QString enAttenteDePublication;
  QString fichePubliee;
  QVector<FilmAuProgramme> filmsAuProgramme;

  // The programme being written when none was started: "Thème proposé".
  static FicheMenu modele(const QString &idUtilisateur);
};
