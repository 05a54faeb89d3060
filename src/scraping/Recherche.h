#pragma once
// The search facade: routes a search criterion to the server catalogue or to
// the local playlist, and the component's two reporting channels.

#include "core/FilmRecord.h"

#include <QString>

namespace Movie_Search {

struct ResultatRecherche {
  FilmList films;
  int total = 0;
};

// typeSearch is a criterion text ("Titre", "Acteur", "Directeur", "Date de
// sortie", "Doublons", "Date d'ajout", "Genre", "Année"); baseMySql selects
// the server catalogue, else the local playlist. count asks only for the
// total (empty list); otherwise one page from offset, nbRows rows, and a
// total of 0. typeConnexion goes unchanged to the server store. Any other
// criterion writes "Pas encore traité" and gives nothing.
ResultatRecherche searchFilmsFromDb(const QString &typeSearch, bool baseMySql,
                                    const QString &search, bool count, const QString &offset,
                                    const QString &nbRows, const QString &typeConnexion);

// One console line; on the main thread the window then processes its
// pending events, so that the line shows during a long operation.
void printConsole(const QString &text);
// A status-bar notice of 2000 ms.
void printInfoMessage(const QString &message);

}  // namespace Movie_Search
