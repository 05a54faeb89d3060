#pragma once
// Plain-ASCII forms of titles and names, for the sites that only search in
// ASCII and for file names.

#include <QString>

namespace Transliteration {

// "é" -> "e", "œ" -> "oe", "ß" -> "ss", other scripts romanised by ICU
// ("Москва" -> "Moskva"); what is still not ASCII afterwards is dropped.
// Safe to call from several threads at once.
QString toAscii(const QString &text);

// The fallback when ICU cannot build its transliterator: canonical
// decomposition, then non-ASCII dropped ("é" -> "e", but "œ" -> "").
QString decomposeToAscii(const QString &text);

}  // namespace Transliteration
