#pragma once
// Catalogue queries shared by the client's direct mode and the reference
// server: count and page calls of each criterion, and the assembly of one
// complete film record. Every value is bound; no text is pasted into SQL.

#include "core/FilmRecord.h"
#include "db/Database.h"

#include <optional>

namespace SqlForms {

enum class Recherche { Titre, Acteur, Directeur, Genre, DateDeSortie, DateDajout, Annee, Doublons };

// The criterion texts of the toolbar ("Titre", ..., "Date d'ajout", "Année", "Doublons").
std::optional<Recherche> rechercheDepuisCritere(const QString &critere);

// Title, actor, director and genre searches ignore case and accents on both
// engines ("emigrant" finds "L'Émigrant", "oeuvre" finds "Œuvre").

// Number of matching films (for Doublons: number of duplicate groups).
int compterFilms(Db::Executor &db, Recherche recherche, const QString &saisie);

// Where a page sorted by release date takes the date's sort key from: the
// expression itself, which any layout can run (and which SQLite's index of
// that expression serves), or MariaDB's indexed column of it
// (kColonneCleDate), which only the reference layout has: MariaDB does not
// match an expression to the column that computes it. Same order either way.
enum class CleDate { Calculee, Stockee };

// Stockee when the database has the stored key, Calculee otherwise.
CleDate cleDateDisponible(Db::Executor &db);

// Appends the films of one page, in the criterion's order, to `out`. On a
// failure it throws, leaving in `out` the films assembled before it.
// Doublons gives no films.
void lirePageFilms(Db::Executor &db, Recherche recherche, const QString &saisie, int offset,
                   int nbRows, const QString &racineUrlAffiche, FilmList &out,
                   CleDate cle = CleDate::Calculee);

// The complete record of one film (dbReadFilmsParRowid); throws when the
// film row is missing.
Film lireFilmParRowid(Db::Executor &db, qint64 rowId, const QString &racineUrlAffiche);
// The same, absent when the film row is missing (a film deleted since it was
// listed somewhere); a failing statement still throws.
std::optional<Film> lireFilmSiPresent(Db::Executor &db, qint64 rowId,
                                      const QString &racineUrlAffiche);

}  // namespace SqlForms
