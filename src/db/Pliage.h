#pragma once
// Texts folded for searches blind to case and accents. A Latin letter folds
// to what the client's ASCII transliteration writes for it, in lower case
// ("É" -> "e", "Œ" -> "oe", "ß" -> "ss", "Ø" -> "o", "ı" -> "i", "ﬁ" ->
// "fi"); Greek letters lose their accents; decimal digits of any script
// become ASCII digits; any other character is only lower-cased. Both sides
// of a search go through the same folding: the stored texts in SQL, the
// search text in C++.
//
// Left as they are (lower-cased): the letters of Latin Extended-B that have
// no accent to drop (ƀ, ƒ, ǆ), as MariaDB's collation leaves them.

#include <QString>

#include <string>

namespace Db {

// The SQL function registered on every SQLite connection: plier(texte)
// gives the folded text, NULL for NULL (numbers are folded as their text).
inline constexpr char kFonctionPlier[] = "plier";
// Also registered: plierCorrespond(texte, motif) is `plier(texte) LIKE motif`
// for a motif already folded, in one call and without a copy of the folded
// text: a search runs it on every row of a casting table.
inline constexpr char kFonctionPlierCorrespond[] = "plierCorrespond";

QString plier(const QString &texte);

// The same on UTF-8 bytes, appended to `out`; a byte that starts no valid
// sequence is copied unchanged.
void plierUtf8(const char *data, int size, std::string &out);

// LIKE without escape character on UTF-8 texts, compared byte for byte: "%"
// matches any run of characters, "_" one character.
bool correspondLike(const char *texte, int tailleTexte, const char *motif, int tailleMotif);

}  // namespace Db
