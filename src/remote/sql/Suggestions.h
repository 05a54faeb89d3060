#pragma once
// Close matches for a title, actor or director search that found nothing.
// The index holds each distinct title and name once, with the number of
// films that carry it, and the trigrams of its folded text (db/Pliage.h:
// case and accents do not count). The film writes keep it current; a
// database laid out without it (a server as documented) gives no
// suggestion, and its writes leave it alone.

#include "db/Database.h"
#include "remote/sql/FilmQueries.h"

#include <QSet>
#include <QStringList>

namespace SqlForms {

inline constexpr int kMaxSuggestions = 5;

// The texts of the index closest to `saisie` for Titre, Acteur or Directeur
// (any other criterion gives nothing), best first, at most kMaxSuggestions:
// those sharing enough trigrams with the typed text or with a run of as many
// words of the text. Candidates come from the index, never from a scan of
// the catalogue. Nothing when no text is close enough.
QStringList suggestions(Db::Executor &db, Recherche recherche, const QString &saisie);

// Whether the database holds the index.
bool indexSuggestionsPresent(Db::Executor &db);

// Creates the index's tables when missing, filled from the catalogue when
// they were just created (a database of an older version). Run by creerSchema.
void creerIndexSuggestions(Db::Executor &db);

// Empties the index and fills it again from the films, their casts and
// directors (the generator, which writes films without the shared forms).
void reconstruireIndexSuggestions(Db::Executor &db);

// The index's side of a film write, inside the write's transaction: the
// film's title, actors and directors as stored before (empty for a new film)
// and after (empty for a deletion). Nothing without the index.
struct TextesFilm {
  QString titre;
  QStringList acteurs;
  QStringList directeurs;
};
TextesFilm textesStockes(Db::Executor &db, const QString &idFilm);
void mettreAJourIndexSuggestions(Db::Executor &db, const TextesFilm &avant,
                                 const TextesFilm &apres);

// Exposed for the tests: the trigram set of a text (folded, each run of
// characters other than letters and digits one space, padded with a space
// on each side), each trigram packed as three code points of 21 bits.
QSet<qint64> trigrammes(const QString &texte);
// Trigram similarity of the typed text to a stored text, in [0, 1]: the
// better of the whole text and its best run of as many words as typed.
double similarite(const QString &saisie, const QString &texte);

}  // namespace SqlForms
