#pragma once
// The search criteria of the toolbar: their texts are also what the web
// services receive as the field "critere".

#include <QString>
#include <QStringList>

namespace Critere {
inline const QString Titre = QStringLiteral("Titre");
inline const QString Acteur = QStringLiteral("Acteur");
inline const QString Directeur = QStringLiteral("Directeur");
inline const QString Genre = QStringLiteral("Genre");
inline const QString DateDeSortie = QStringLiteral("Date de sortie");
inline const QString DateDajout = QStringLiteral("Date d'ajout");
// Editor mode only.
inline const QString TmdbImport = QStringLiteral("Tmdb Import");
inline const QString Full = QStringLiteral("Full");
inline const QString Doublons = QStringLiteral("Doublons");
// Known to the search facade, never offered in the list.
inline const QString Annee = QStringLiteral("Année");
}  // namespace Critere

// The drop-down's entries in their order; editor mode appends its three.
QStringList criteresDeRecherche(bool editeur);
