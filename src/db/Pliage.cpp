#include "db/Pliage.h"

#include <QHash>

#include <array>
#include <mutex>
#include <string_view>
#include <vector>

namespace Db {

namespace {

// Latin letters that no decomposition turns into one ASCII letter, written
// as the transliteration writes them.
QHash<ushort, QString> exceptions() {
  const struct {
    const char16_t *lettres;
    const char *plie;
  } groupes[] = {
      {u"ÆæǢǣǼǽ", "ae"}, {u"Œœ", "oe"},  {u"ßẞ", "ss"},  {u"Þþ", "th"}, {u"Ĳĳ", "ij"},
      {u"ı", "i"},       {u"ÐðĐđ", "d"}, {u"Øø", "o"},   {u"Ħħ", "h"},  {u"ŁłĿŀ", "l"},
      {u"ĸ", "q"},       {u"ŉ", "'n"},   {u"Ŋŋ", "n"},   {u"Ŧŧ", "t"},  {u"ẜẝ", "s"},
      {u"Ỻỻ", "ll"},     {u"Ỽỽ", "v"},   {u"Ỿỿ", "y"},   {u"ẚ", "a"},   {u"ﬀ", "ff"},
      {u"ﬁ", "fi"},      {u"ﬂ", "fl"},   {u"ﬃ", "ffi"},  {u"ﬄ", "ffl"}, {u"ﬅﬆ", "st"},
      {u"ǄǅǆǱǲǳ", "dz"}, {u"Ǉǈǉ", "lj"}, {u"Ǌǋǌ", "nj"},
  };
  QHash<ushort, QString> out;
  for (const auto &g : groupes)
    for (const char16_t *l = g.lettres; *l; ++l) out.insert(*l, QLatin1String(g.plie));
  // The three forms of sigma are one letter.
  for (const char16_t sigma : u"ςϲϹ")
    if (sigma) out.insert(sigma, QStringLiteral("σ"));
  return out;
}

// Cyrillic letters whose mark makes a letter of its own ("й" is no "и"),
// as the collation has them; "ё" and the others fold to their base.
const char16_t kCyrilliquesDistinctes[] = u"ЃЇЌЎЙйѓїќўѶѷӐӑӒӓӖӗӚӛӜӝӞӟӤӥӦӧӪӫӬӭӰӱӲӳӴӵӸӹ";

// What one BMP character folds to, as UTF-8: at most three bytes ("ffi", or
// one lower-case character of the BMP).
struct Pli {
  unsigned char taille = 0;
  std::array<char, 3> octets{};
};

bool estAsciiAlnum(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

QString plierCaractere(char16_t c, const QHash<ushort, QString> &exc) {
  const auto e = exc.constFind(c);
  if (e != exc.constEnd()) return e.value();
  const QChar ch(c);
  if (ch.decompositionTag() != QChar::NoDecomposition) {
    // A letter with its accents taken off ("é", "ǿ", "ſ", "Ａ", "ά", "ё"),
    // when what is left is one ASCII letter or digit, one of the exceptions,
    // or one Latin, Greek or Cyrillic letter.
    const QString decompose = QString(ch).normalized(QString::NormalizationForm_KD);
    QString base;
    for (const QChar d : decompose)
      if (d.category() != QChar::Mark_NonSpacing) base += d;
    if (base.size() == 1) {
      const QChar b = base.at(0);
      if (estAsciiAlnum(b.unicode())) return base.toLower();
      const auto be = exc.constFind(b.unicode());
      if (be != exc.constEnd() && be.value().size() == 1) return be.value();
      const bool distincte =
          QStringView(kCyrilliquesDistinctes).contains(QChar(c), Qt::CaseSensitive);
      if (b.isLetter() && !distincte &&
          (b.script() == QChar::Script_Latin || b.script() == QChar::Script_Greek ||
           b.script() == QChar::Script_Cyrillic))
        return QString(b.toLower());
    }
  }
  if (ch.category() == QChar::Number_DecimalDigit)
    return QString(QLatin1Char(char('0' + ch.digitValue())));
  return QString(ch.toLower());
}

const std::vector<Pli> &table() {
  static std::vector<Pli> t;
  static std::once_flag once;
  std::call_once(once, [] {
    const QHash<ushort, QString> exc = exceptions();
    t.resize(0x10000);
    for (uint c = 0x80; c < 0x10000; ++c) {
      if (c >= 0xD800 && c < 0xE000) continue;  // no character of its own
      const QByteArray u = plierCaractere(char16_t(c), exc).toUtf8();
      Pli &p = t[c];
      p.taille = static_cast<unsigned char>(qMin(u.size(), 3));
      for (int i = 0; i < p.taille; ++i) p.octets[size_t(i)] = u.at(i);
    }
  });
  return t;
}

void ajouterUtf8(uint c, std::string &out) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// The code point of the sequence at data[i], or 0 when the bytes there start
// no valid sequence; `longueur` receives its length.
uint decoder(const unsigned char *data, int size, int i, int &longueur) {
  const unsigned char b = data[i];
  uint c;
  uint minimum;
  if (b >= 0xC2 && b <= 0xDF) {
    longueur = 2;
    c = b & 0x1F;
    minimum = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    longueur = 3;
    c = b & 0x0F;
    minimum = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    longueur = 4;
    c = b & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  if (i + longueur > size) return 0;
  for (int k = 1; k < longueur; ++k) {
    const unsigned char s = data[i + k];
    if ((s & 0xC0) != 0x80) return 0;
    c = (c << 6) | (s & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0;
  return c;
}

}  // namespace

void plierUtf8(const char *data, int size, std::string &out) {
  const std::vector<Pli> &t = table();
  const auto *octets = reinterpret_cast<const unsigned char *>(data);
  // Written in place: a search folds every title, so no append checks its
  // room. A sequence never folds to more than twice its bytes (a two-byte
  // letter to three bytes at most, a longer one to as many bytes).
  const size_t debut = out.size();
  out.resize(debut + 2 * size_t(size));
  char *o = &out[debut];
  for (int i = 0; i < size;) {
    const unsigned char b = octets[i];
    if (b < 0x80) {
      *o++ = (b >= 'A' && b <= 'Z') ? char(b + ('a' - 'A')) : char(b);
      ++i;
      continue;
    }
    int longueur = 1;
    const uint c = decoder(octets, size, i, longueur);
    if (c == 0) {
      *o++ = char(b);
      ++i;
      continue;
    }
    if (c < 0x10000) {
      const Pli &p = t[c];
      for (int k = 0; k < p.taille; ++k) *o++ = p.octets[size_t(k)];
    } else {
      std::string quatre;
      ajouterUtf8(QChar::toLower(c), quatre);
      for (const char q : quatre) *o++ = q;
    }
    i += longueur;
  }
  out.resize(size_t(o - out.data()));
}

namespace {

// The start of the character after the one at `t`.
const char *apres(const char *t, const char *fin) {
  ++t;
  while (t < fin && (static_cast<unsigned char>(*t) & 0xC0) == 0x80) ++t;
  return t;
}

}  // namespace

bool correspondLike(const char *texte, int tailleTexte, const char *motif, int tailleMotif) {
  // A search's pattern is "%text%": a plain substring search.
  if (tailleMotif >= 2 && motif[0] == '%' && motif[tailleMotif - 1] == '%') {
    const std::string_view milieu(motif + 1, size_t(tailleMotif - 2));
    if (milieu.find_first_of("%_") == std::string_view::npos)
      return std::string_view(texte, size_t(tailleTexte)).find(milieu) != std::string_view::npos;
  }
  const char *t = texte;
  const char *const tFin = texte + tailleTexte;
  const char *p = motif;
  const char *const pFin = motif + tailleMotif;
  // The last "%" seen, and where in the text its run now ends: on a
  // mismatch, that run takes one more character.
  const char *apresPourcent = nullptr;
  const char *reprise = nullptr;
  while (t < tFin) {
    if (p < pFin && *p == '%') {
      while (p < pFin && *p == '%') ++p;
      if (p == pFin) return true;
      apresPourcent = p;
      reprise = t;
    } else if (p < pFin && *p == '_') {
      ++p;
      t = apres(t, tFin);
    } else if (p < pFin && *p == *t) {
      ++p;
      ++t;
    } else if (apresPourcent) {
      reprise = apres(reprise, tFin);
      t = reprise;
      p = apresPourcent;
    } else {
      return false;
    }
  }
  while (p < pFin && *p == '%') ++p;
  return p == pFin;
}

QString plier(const QString &texte) {
  const QByteArray u = texte.toUtf8();
  std::string out;
  plierUtf8(u.constData(), u.size(), out);
  return QString::fromUtf8(out.data(), int(out.size()));
}

}  // namespace Db
