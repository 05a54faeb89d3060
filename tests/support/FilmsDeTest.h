#pragma once
// A film record and a catalogue search form, as the server tests send them.

#include "core/FilmRecord.h"
#include "net/HttpClient.h"

#include <QStringList>

inline Film film(const QString &titre, const QString &date, const QStringList &liens = {}) {
  Film f;
  f.titre = titre;
  f.date = date;
  f.duree = QStringLiteral("1h 30m");
  f.numeroTmdb = QStringLiteral("42");
  f.synopsis = QStringLiteral("Résumé de ") + titre;
  f.fichierAffiche = QStringLiteral("affiche-%1.jpg").arg(titre.size());
  f.genres = QStringList{QStringLiteral("Drame")};
  f.acteurs = QStringList{QStringLiteral("Jacqueline Bisset"), QStringLiteral("Jean-Pierre Léaud")};
  f.directeurs = QStringList{QStringLiteral("François Truffaut")};
  for (const QString &u : liens) {
    Lien l;
    l.urlLien = u;
    l.nomPlayer = QStringLiteral("player");
    l.dateAjout = QStringLiteral("2024-01-01 10:00:00");
    l.lienMort = QStringLiteral("Non");
    f.liens << l;
  }
  return f;
}

// A wbs.php form; critere "LAST" asks for one film's record by its id.
inline FormFields wbsChamps(const QString &critere, const QString &saisie, const QString &count,
                            const QString &offset = {}, const QString &nbRows = {}) {
  return {{"critere", critere}, {"saisie", saisie},
          {"count", count},     {"offset", offset},
          {"nbRows", nbRows},   {"typeDemande", critere == "LAST" ? "" : "FIRST"},
          {"tmdb", ""}};
}
