#include "core/FilmJson.h"

#include "core/JsonFields.h"

#include <QJsonValue>

namespace {

QJsonValue optToJson(const OptText &t) { return t ? QJsonValue(*t) : QJsonValue(QJsonValue::Null); }

QJsonArray textsToJson(const QStringList &list) { return QJsonArray::fromStringList(list); }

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
  for (int i = 0; i < liens.size() && r.ok(); ++i) {
    QString e;
    std::optional<Lien> l = lienFromJson(liens.at(i), &e);
    if (!l) {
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
        std::optional<Film> f = filmFromJson(v, e);
        if (!f) return std::nullopt;
        return std::make_shared<Film>(std::move(*f));
      },
      erreur);
}
