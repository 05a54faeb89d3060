/*
 * Converts films and their links to JSON, as Qt objects or directly as bytes, and reads them back.
 * Both encoders walk the same key tables: each entry's `lire` wraps a field in a Valeur, which
 * `enJson` turns into a QJsonValue and `ecrireValeur` into text. The direct path sorts the keys
 * once per record type and then only appends to one buffer. The readers name their keys
 * themselves, apart from the tables, so a new field must be added there too. They return nullopt
 * with a message on failure, never a partial record.
 */
#include "core/FilmJson.h"

#include "core/JsonFields.h"

#include <QJsonValue>

#include <algorithm>
#include <vector>

namespace {

// One field's value as both encoders see it.
struct Valeur {
  enum Genre { Nul, Texte, Booleen, Textes, Liens } genre = Nul;
  // The pointers borrow from the record being encoded and own nothing; a Valeur must not outlive
  // that record or its next change.
  const QString *texte = nullptr;
  bool booleen = false;
  const QStringList *textes = nullptr;
  const QVector<Lien> *liens = nullptr;
};

Valeur nul() { return {}; }
// Keeps the address of `t`, so a `lire` function must pass a field of the record, not a text
// computed on the spot, which would be gone before it is written.
Valeur de(const QString &t) {
  Valeur v;
  v.genre = Valeur::Texte;
  v.texte = &t;
  return v;
}
// An unset text becomes null, whereas one that is set but empty stays a text and is written as "".
Valeur de(const OptText &t) { return t ? de(*t) : nul(); }
// A string literal passed to `de` would land here, since a pointer converts to bool before it
// converts to QString.
Valeur de(bool b) {
  Valeur v;
  v.genre = Valeur::Booleen;
  v.booleen = b;
  return v;
}
Valeur de(const QStringList &l) {
  Valeur v;
  v.genre = Valeur::Textes;
  v.textes = &l;
  return v;
}
Valeur de(const QVector<Lien> &l) {
  Valeur v;
  v.genre = Valeur::Liens;
  v.liens = &l;
  return v;
}

// One key and the way to read its field. `lire` is a plain function pointer, so the lambdas of the
// tables cannot capture anything. Each key must appear once in its table: a QJsonObject would keep
// only the last of two, while the direct bytes would carry both.
template <class R>
struct Champ {
  const char *cle;
  Valeur (*lire)(const R &);
};

// The only lists of the record keys: both encoders walk them, so a field
// added here reaches the JSON objects and the direct bytes alike.
const Champ<Lien> kChampsLien[] = {
    {"idJournal", [](const Lien &l) { return de(l.idJournal); }},
    {"idFilm", [](const Lien &l) { return de(l.idFilm); }},
    {"urlLien", [](const Lien &l) { return de(l.urlLien); }},
    {"urlLienSansPub", [](const Lien &l) { return de(l.urlLienSansPub); }},
    {"dbRowId", [](const Lien &l) { return de(l.dbRowId); }},
    {"nomPlayer", [](const Lien &l) { return de(l.nomPlayer); }},
    {"dateAjout", [](const Lien &l) { return de(l.dateAjout); }},
    {"lienMort", [](const Lien &l) { return de(l.lienMort); }},
};

// The order of the rows does not reach the output, because both encoders end up with sorted keys;
// a row may be added anywhere.
const Champ<Film> kChampsFilm[] = {
    {"titre", [](const Film &f) { return de(f.titre); }},
    {"idJournal", [](const Film &f) { return de(f.idJournal); }},
    {"dbRowId", [](const Film &f) { return de(f.dbRowId); }},
    {"date", [](const Film &f) { return de(f.date); }},
    {"duree", [](const Film &f) { return de(f.duree); }},
    {"numeroTmdb", [](const Film &f) { return de(f.numeroTmdb); }},
    {"urlTmdb", [](const Film &f) { return de(f.urlTmdb); }},
    {"urlFondEcran", [](const Film &f) { return de(f.urlFondEcran); }},
    {"picFondEcran", [](const Film &) { return nul(); }},  // never sent
    {"synopsis", [](const Film &f) { return de(f.synopsis); }},
    {"fichierAffiche", [](const Film &f) { return de(f.fichierAffiche); }},
    {"urlAffiche", [](const Film &f) { return de(f.urlAffiche); }},
    {"afficheSurUrl", [](const Film &f) { return de(f.afficheSurUrl); }},
    {"inPlaylist", [](const Film &f) { return de(f.inPlaylist); }},
    {"genres", [](const Film &f) { return de(f.genres); }},
    {"directeurs", [](const Film &f) { return de(f.directeurs); }},
    {"acteurs", [](const Film &f) { return de(f.acteurs); }},
    {"liens", [](const Film &f) { return de(f.liens); }},
};

// ---- JSON objects ---------------------------------------------------------------------------

QJsonValue enJson(const Valeur &v) {
  switch (v.genre) {
    case Valeur::Nul:
      return QJsonValue(QJsonValue::Null);
    case Valeur::Texte:
      return QJsonValue(*v.texte);
    case Valeur::Booleen:
      return QJsonValue(v.booleen);
    case Valeur::Textes:
      return QJsonArray::fromStringList(*v.textes);
    case Valeur::Liens:
      return liensToJson(*v.liens);
  }
  // Not reached for the listed kinds, which all return above.
  return QJsonValue(QJsonValue::Null);
}

template <class R, size_t N>
QJsonObject objetJson(const Champ<R> (&champs)[N], const R &r) {
  QJsonObject o;
  for (const Champ<R> &c : champs) o.insert(QLatin1String(c.cle), enJson(c.lire(r)));
  return o;
}

// ---- direct bytes ---------------------------------------------------------------------------
// The same bytes as QJsonDocument's compact writer: keys in the order of
// their UTF-16 code units, '"' '\\' and controls escaped (short forms for
// \b \f \n \r \t, else \u00xx), everything else as UTF-8, and a surrogate
// without its pair as \uxxxx. Lowercase hex throughout.

template <class R>
struct ChampEcrit {
  QByteArray prefixe;  // ,"cle": (without the comma for the first key)
  Valeur (*lire)(const R &);
};

// Prepares the table for the direct writer: entries sorted by key, each with its punctuation
// already joined. For a film, "acteurs" sorts first and gets "acteurs": without a comma, then
// comes ,"afficheSurUrl": and so on. The result copies the `lire` pointers and keeps no link to
// the temporary `tries`.
template <class R, size_t N>
std::vector<ChampEcrit<R>> ordreEcrit(const Champ<R> (&champs)[N]) {
  std::vector<const Champ<R> *> tries;
  for (const Champ<R> &c : champs) tries.push_back(&c);
  // QString's operator< compares UTF-16 code units, which is the order the output needs; a key
  // that begins another one comes first, as "urlLien" before "urlLienSansPub".
  std::sort(tries.begin(), tries.end(), [](const Champ<R> *a, const Champ<R> *b) {
    return QString::fromLatin1(a->cle) < QString::fromLatin1(b->cle);
  });
  std::vector<ChampEcrit<R>> ordre;
  for (const Champ<R> *c : tries) {
    QByteArray p = ordre.empty() ? QByteArray("\"") : QByteArray(",\"");
    p += c->cle;
    p += "\":";
    ordre.push_back({p, c->lire});
  }
  return ordre;
}

// Expects one hexadecimal digit, 0 to 15; callers shift or mask before the call.
char hex(uint u) { return char(u < 10 ? '0' + u : 'a' + u - 10); }

void echapper16(QByteArray &out, ushort u) {
  const char e[6] = {'\\',        'u', hex(u >> 12), hex((u >> 8) & 0xf), hex((u >> 4) & 0xf),
                     hex(u & 0xf)};
  out.append(e, 6);
}

// Appends `s` quoted and escaped. Each turn copies the longest run that needs no change, then
// handles the single character that stopped it, so the loop moves forward even when the run is
// empty. An empty text gives "".
void ecrireTexte(QByteArray &out, const QString &s) {
  out.append('"');
  const ushort *p = reinterpret_cast<const ushort *>(s.constData());
  const ushort *const fin = p + s.size();
  while (p != fin) {
    // Runs of plain ASCII go in one copy.
    const ushort *debut = p;
    while (p != fin && *p < 0x80 && *p >= 0x20 && *p != '"' && *p != '\\') ++p;
    if (p != debut) {
      // The buffer is grown once for the whole run. `at` is an offset and data() is asked for
      // after resize(), since growing may move the bytes. Each unit is below 0x80, so it fits one
      // char.
      const int n = int(p - debut);
      const int at = out.size();
      out.resize(at + n);
      char *d = out.data() + at;
      for (const ushort *q = debut; q != p; ++q) *d++ = char(*q);
    }
    if (p == fin) break;
    const ushort u = *p++;
    // Below 0x80, only the quote, the backslash and the controls under 0x20 get here; the run
    // above took the rest, 0x7f included.
    if (u < 0x80) {
      switch (u) {
        case '"':
          out.append("\\\"", 2);
          break;
        case '\\':
          out.append("\\\\", 2);
          break;
        case 0x08:
          out.append("\\b", 2);
          break;
        case 0x0c:
          out.append("\\f", 2);
          break;
        case 0x0a:
          out.append("\\n", 2);
          break;
        case 0x0d:
          out.append("\\r", 2);
          break;
        case 0x09:
          out.append("\\t", 2);
          break;
        default: {
          const char e[6] = {'\\', 'u', '0', '0', hex(u >> 4), hex(u & 0xf)};
          out.append(e, 6);
        }
      }
    } else if (u < 0x800) {
      // Two bytes, for 0x80 to 0x7ff: "é" (0xe9) gives c3 a9.
      const char b[2] = {char(0xc0 | (u >> 6)), char(0x80 | (u & 0x3f))};
      out.append(b, 2);
    } else if (!QChar::isSurrogate(u)) {
      // Three bytes, for the rest of the units that are not surrogates: "€" (0x20ac) gives e2 82
      // ac.
      const char b[3] = {char(0xe0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3f)),
                         char(0x80 | (u & 0x3f))};
      out.append(b, 3);
    } else if (QChar::isHighSurrogate(u) && p != fin && QChar::isLowSurrogate(*p)) {
      // A valid pair uses up two units and gives four bytes: d83d de00 is U+1F600, written f0 9f
      // 98 80. The test of `p` against `fin` comes before `*p` is read, for a text that ends on a
      // high surrogate.
      const uint c = QChar::surrogateToUcs4(u, *p++);
      const char b[4] = {char(0xf0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3f)),
                         char(0x80 | ((c >> 6) & 0x3f)), char(0x80 | (c & 0x3f))};
      out.append(b, 4);
    } else {
      // Only the lone unit is used up; whatever follows it is handled on the next turn.
      echapper16(out, u);
    }
  }
  out.append('"');
}

// Declared ahead because the two functions call each other: a value may be a list of links, and a
// link is written from values. The recursion stops there, as a link has no list among its fields.
void ecrireLien(QByteArray &out, const Lien &l);

void ecrireValeur(QByteArray &out, const Valeur &v) {
  switch (v.genre) {
    case Valeur::Nul:
      out.append("null", 4);
      return;
    case Valeur::Texte:
      ecrireTexte(out, *v.texte);
      return;
    case Valeur::Booleen:
      v.booleen ? out.append("true", 4) : out.append("false", 5);
      return;
    case Valeur::Textes:
      out.append('[');
      for (int i = 0; i < v.textes->size(); ++i) {
        if (i) out.append(',');
        ecrireTexte(out, v.textes->at(i));
      }
      out.append(']');
      return;
    case Valeur::Liens:
      out.append('[');
      for (int i = 0; i < v.liens->size(); ++i) {
        if (i) out.append(',');
        ecrireLien(out, v.liens->at(i));
      }
      out.append(']');
      return;
  }
}

// `ordre` must come from `ordreEcrit`, whose prefixes already hold the commas, quotes and colons;
// nothing is put between the fields here.
template <class R>
void ecrireObjet(QByteArray &out, const std::vector<ChampEcrit<R>> &ordre, const R &r) {
  out.append('{');
  for (const ChampEcrit<R> &c : ordre) {
    out.append(c.prefixe);
    ecrireValeur(out, c.lire(r));
  }
  out.append('}');
}

void ecrireLien(QByteArray &out, const Lien &l) {
  // Sorted on the first call and only read afterwards; C++ makes this initialisation run once even
  // when several threads arrive together.
  static const std::vector<ChampEcrit<Lien>> ordre = ordreEcrit(kChampsLien);
  ecrireObjet(out, ordre, l);
}

void ecrireFilm(QByteArray &out, const Film &f) {
  static const std::vector<ChampEcrit<Film>> ordre = ordreEcrit(kChampsFilm);
  ecrireObjet(out, ordre, f);
}

}  // namespace

QJsonObject lienToJson(const Lien &l) { return objetJson(kChampsLien, l); }

QJsonArray liensToJson(const QVector<Lien> &liens) {
  QJsonArray arr;
  for (const Lien &l : liens) arr.append(lienToJson(l));
  return arr;
}

QJsonObject filmToJson(const Film &f) { return objetJson(kChampsFilm, f); }

QJsonArray filmsToJson(const FilmList &films) {
  QJsonArray arr;
  // Entries must not be null, as each one is dereferenced without a test; the same holds for
  // `filmsToJsonBytes`.
  for (const FilmPtr &f : films) arr.append(filmToJson(*f));
  return arr;
}

QByteArray filmToJsonBytes(const Film &film) {
  QByteArray out;
  out.reserve(2048);
  ecrireFilm(out, film);
  return out;
}

QByteArray filmsToJsonBytes(const FilmList &films) {
  QByteArray out;
  // An estimate to spare reallocations, 2048 bytes per film and one share more, so an empty list
  // reserves 2048 and yields "[]". It is no limit: the buffer grows when the films need more.
  out.reserve(2048 * (films.size() + 1));
  out.append('[');
  for (int i = 0; i < films.size(); ++i) {
    if (i) out.append(',');
    ecrireFilm(out, *films.at(i));
  }
  out.append(']');
  return out;
}

std::optional<Lien> lienFromJson(const QJsonValue &value, QString *erreur) {
  if (!value.isObject()) {
    setJsonError(erreur, QStringLiteral("lien : objet attendu"));
    return std::nullopt;
  }
  const QJsonObject obj = value.toObject();
  FieldReader r(obj, QStringLiteral("lien"));
  Lien l;
  l.idJournal = r.optText("idJournal", true);
  l.idFilm = r.optText("idFilm", true);
  l.urlLien = r.optText("urlLien");
  l.urlLienSansPub = r.optText("urlLienSansPub");
  l.dbRowId = r.optText("dbRowId", true);
  l.nomPlayer = r.optText("nomPlayer");
  l.dateAjout = r.optText("dateAjout");
  l.lienMort = r.optText("lienMort");
  // The fields are read without a test after each one; the reader remembers a failure, and this
  // single check rejects the whole link.
  if (!r.ok()) {
    setJsonError(erreur, r.error());
    return std::nullopt;
  }
  return l;
}

std::optional<Film> filmFromJson(const QJsonValue &value, QString *erreur) {
  if (!value.isObject()) {
    setJsonError(erreur, QStringLiteral("film : objet attendu"));
    return std::nullopt;
  }
  const QJsonObject obj = value.toObject();
  FieldReader r(obj, QStringLiteral("film"));
  Film f;
  f.titre = r.requiredText("titre");
  f.idJournal = r.optText("idJournal", true);
  f.dbRowId = r.optText("dbRowId", true);
  f.date = r.text("date");
  f.duree = r.text("duree");
  f.numeroTmdb = r.text("numeroTmdb", true);
  f.urlTmdb = r.optText("urlTmdb");
  f.urlFondEcran = r.optText("urlFondEcran");
  // picFondEcran is never read: the backdrop is downloaded, not carried.
  f.synopsis = r.text("synopsis");
  f.fichierAffiche = r.text("fichierAffiche");
  f.urlAffiche = r.optText("urlAffiche");
  f.afficheSurUrl = r.boolean("afficheSurUrl");
  f.inPlaylist = r.boolean("inPlaylist");
  f.genres = r.texts("genres");
  f.directeurs = r.texts("directeurs");
  f.acteurs = r.texts("acteurs");
  const QJsonArray liens = r.array("liens");
  f.liens.reserve(liens.size());
  // No link is read once an earlier field has failed.
  for (int i = 0; i < liens.size() && r.ok(); ++i) {
    QString e;
    std::optional<Lien> l = lienFromJson(liens.at(i), &e);
    if (!l) {
      // Places the link's own message in its film, with an index counted from 0: if the third
      // entry is a number, the text names the film, then liens[2], then the reason.
      r.failWith(QStringLiteral("« %1 » : liens[%2] : %3").arg(f.titre).arg(i).arg(e));
      break;
    }
    f.liens.append(std::move(*l));
  }
  if (!r.ok()) {
    setJsonError(erreur, r.error());
    return std::nullopt;
  }
  return f;
}

std::optional<Film> filmFromJsonBytes(const QByteArray &bytes, QString *erreur) {
  std::optional<QJsonDocument> doc = parseJsonDocument(bytes, erreur);
  if (!doc) return std::nullopt;
  // An array is valid JSON too, so it is refused here with a message of its own before the fields
  // are read.
  if (!doc->isObject()) {
    setJsonError(erreur, QStringLiteral("film : objet JSON attendu"));
    return std::nullopt;
  }
  return filmFromJson(doc->object(), erreur);
}

std::optional<FilmList> filmsFromJsonBytes(const QByteArray &bytes, QString *erreur) {
  return jsonListFromBytes<FilmPtr>(
      bytes, QStringLiteral("liste de films"), QStringLiteral("films"),
      [](const QJsonValue &v, QString *e) -> std::optional<FilmPtr> {
        // Reads one element of the list; nullopt reports that it failed, with the reason in `e`.
        std::optional<Film> f = filmFromJson(v, e);
        if (!f) return std::nullopt;
        // The film is moved into its shared holder, which spares a copy of its texts and lists.
        return std::make_shared<Film>(std::move(*f));
      },
      erreur);
}
