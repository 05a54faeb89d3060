#include "core/FilmJson.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace {

QJsonValue optToJson(const OptText &t) { return t ? QJsonValue(*t) : QJsonValue(QJsonValue::Null); }

QJsonArray textsToJson(const QStringList &list) { return QJsonArray::fromStringList(list); }

// Reads the fields of one object and remembers the first fault.
class FieldReader {
 public:
  FieldReader(const QJsonObject &obj, QString context) : obj_(obj), context_(std::move(context)) {}

  bool ok() const { return error_.isEmpty(); }
  const QString &error() const { return error_; }

  // Missing or null gives the empty text.
  QString text(const char *key, bool allowNumber = false) {
    OptText t = optText(key, allowNumber);
    return t ? *t : QString();
  }

  QString requiredText(const char *key) {
    const QJsonValue v = obj_.value(QLatin1String(key));
    if (!v.isString()) {
      fail(key, v.isUndefined() || v.isNull() ? QStringLiteral("champ obligatoire manquant")
                                              : QStringLiteral("texte attendu"));
      return {};
    }
    return v.toString();
  }

  // Missing or null gives absent. Ids may come as JSON integers; they are
  // kept as their decimal text.
  OptText optText(const char *key, bool allowNumber = false) {
    const QJsonValue v = obj_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (v.isString()) return v.toString();
    if (allowNumber && v.isDouble()) {
      const double d = v.toDouble();
      if (std::floor(d) == d && std::fabs(d) < 9.0e15) return QString::number(qint64(d));
    }
    fail(key, QStringLiteral("texte attendu"));
    return std::nullopt;
  }

  bool boolean(const char *key) {
    const QJsonValue v = obj_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return false;
    if (!v.isBool()) {
      fail(key, QStringLiteral("booléen attendu"));
      return false;
    }
    return v.toBool();
  }

  QStringList texts(const char *key) {
    const QJsonValue v = obj_.value(QLatin1String(key));
    QStringList out;
    if (v.isUndefined() || v.isNull()) return out;
    if (!v.isArray()) {
      fail(key, QStringLiteral("liste de textes attendue"));
      return out;
    }
    const QJsonArray arr = v.toArray();
    out.reserve(arr.size());
    for (const QJsonValue &e : arr) {
      if (!e.isString()) {
        fail(key, QStringLiteral("liste de textes attendue"));
        return {};
      }
      out.append(e.toString());
    }
    return out;
  }

  QJsonArray array(const char *key) {
    const QJsonValue v = obj_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return {};
    if (!v.isArray()) {
      fail(key, QStringLiteral("liste attendue"));
      return {};
    }
    return v.toArray();
  }

  void fail(const char *key, const QString &what) {
    if (error_.isEmpty())
      error_ = QStringLiteral("%1 : champ « %2 » : %3").arg(context_, QLatin1String(key), what);
  }
  void failWith(const QString &text) {
    if (error_.isEmpty()) error_ = text;
  }

 private:
  const QJsonObject &obj_;
  QString context_;
  QString error_;
};

void setError(QString *erreur, const QString &text) {
  if (erreur) *erreur = text;
}

std::optional<QJsonDocument> parseDocument(const QByteArray &bytes, QString *erreur) {
  QJsonParseError pe;
  QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
  if (pe.error != QJsonParseError::NoError) {
    setError(
        erreur,
        QStringLiteral("JSON illisible : %1 (position %2)").arg(pe.errorString()).arg(pe.offset));
    return std::nullopt;
  }
  return doc;
}

}  // namespace

QJsonObject lienToJson(const Lien &l) {
  QJsonObject o;
  o.insert(QStringLiteral("idJournal"), optToJson(l.idJournal));
  o.insert(QStringLiteral("idFilm"), optToJson(l.idFilm));
  o.insert(QStringLiteral("urlLien"), optToJson(l.urlLien));
  o.insert(QStringLiteral("urlLienSansPub"), optToJson(l.urlLienSansPub));
  o.insert(QStringLiteral("dbRowId"), optToJson(l.dbRowId));
  o.insert(QStringLiteral("nomPlayer"), optToJson(l.nomPlayer));
  o.insert(QStringLiteral("dateAjout"), optToJson(l.dateAjout));
  o.insert(QStringLiteral("lienMort"), optToJson(l.lienMort));
  return o;
}

QJsonArray liensToJson(const QVector<Lien> &liens) {
  QJsonArray arr;
  for (const Lien &l : liens) arr.append(lienToJson(l));
  return arr;
}

QJsonObject filmToJson(const Film &f) {
  QJsonObject o;
  o.insert(QStringLiteral("titre"), f.titre);
  o.insert(QStringLiteral("idJournal"), optToJson(f.idJournal));
  o.insert(QStringLiteral("dbRowId"), optToJson(f.dbRowId));
  o.insert(QStringLiteral("date"), f.date);
  o.insert(QStringLiteral("duree"), f.duree);
  o.insert(QStringLiteral("numeroTmdb"), f.numeroTmdb);
  o.insert(QStringLiteral("urlTmdb"), optToJson(f.urlTmdb));
  o.insert(QStringLiteral("urlFondEcran"), optToJson(f.urlFondEcran));
  o.insert(QStringLiteral("picFondEcran"), QJsonValue(QJsonValue::Null));  // never sent
  o.insert(QStringLiteral("synopsis"), f.synopsis);
  o.insert(QStringLiteral("fichierAffiche"), f.fichierAffiche);
  o.insert(QStringLiteral("urlAffiche"), optToJson(f.urlAffiche));
  o.insert(QStringLiteral("afficheSurUrl"), f.afficheSurUrl);
  o.insert(QStringLiteral("inPlaylist"), f.inPlaylist);
  o.insert(QStringLiteral("genres"), textsToJson(f.genres));
  o.insert(QStringLiteral("directeurs"), textsToJson(f.directeurs));
  o.insert(QStringLiteral("acteurs"), textsToJson(f.acteurs));
  o.insert(QStringLiteral("liens"), liensToJson(f.liens));
  return o;
}

QJsonArray filmsToJson(const FilmList &films) {
  QJsonArray arr;
  for (const FilmPtr &f : films) arr.append(filmToJson(*f));
  return arr;
}

std::optional<Lien> lienFromJson(const QJsonValue &value, QString *erreur) {
  if (!value.isObject()) {
    setError(erreur, QStringLiteral("lien : objet attendu"));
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
  if (!r.ok()) {
    setError(erreur, r.error());
    return std::nullopt;
  }
  return l;
}

std::optional<Film> filmFromJson(const QJsonValue &value, QString *erreur) {
  if (!value.isObject()) {
    setError(erreur, QStringLiteral("film : objet attendu"));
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
  for (int i = 0; i < liens.size() && r.ok(); ++i) {
    QString e;
    std::optional<Lien> l = lienFromJson(liens.at(i), &e);
    if (!l) {
      r.failWith(QStringLiteral("film « %1 » : liens[%2] : %3").arg(f.titre).arg(i).arg(e));
      break;
    }
    f.liens.append(std::move(*l));
  }
  if (!r.ok()) {
    setError(erreur, r.error());
    return std::nullopt;
  }
  return f;
}

std::optional<Film> filmFromJsonBytes(const QByteArray &bytes, QString *erreur) {
  std::optional<QJsonDocument> doc = parseDocument(bytes, erreur);
  if (!doc) return std::nullopt;
  if (!doc->isObject()) {
    setError(erreur, QStringLiteral("film : objet JSON attendu"));
    return std::nullopt;
  }
  return filmFromJson(doc->object(), erreur);
}

std::optional<FilmList> filmsFromJsonBytes(const QByteArray &bytes, QString *erreur) {
  std::optional<QJsonDocument> doc = parseDocument(bytes, erreur);
  if (!doc) return std::nullopt;
  if (!doc->isArray()) {
    setError(erreur, QStringLiteral("liste de films : tableau JSON attendu"));
    return std::nullopt;
  }
  const QJsonArray arr = doc->array();
  FilmList out;
  out.reserve(arr.size());
  for (int i = 0; i < arr.size(); ++i) {
    QString e;
    std::optional<Film> f = filmFromJson(arr.at(i), &e);
    if (!f) {
      setError(erreur, QStringLiteral("films[%1] : %2").arg(i).arg(e));
      return std::nullopt;
    }
    out.append(std::make_shared<Film>(std::move(*f)));
  }
  return out;
}
