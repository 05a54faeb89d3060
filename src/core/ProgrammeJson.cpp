#include "core/ProgrammeJson.h"

#include "core/FilmJson.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace {

void setError(QString *erreur, const QString &text) {
  if (erreur) *erreur = text;
}

QJsonValue optToJson(const OptText &t) { return t ? QJsonValue(*t) : QJsonValue(QJsonValue::Null); }

// Reads the fields of one programme object and remembers the first fault.
class Lecteur {
 public:
  explicit Lecteur(const QJsonObject &o) : o_(o) {}
  bool ok() const { return erreur_.isEmpty(); }
  const QString &erreur() const { return erreur_; }

  // Missing or null gives absent; an id may come as a JSON integer.
  OptText optTexte(const char *key) {
    const QJsonValue v = o_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (v.isString()) return v.toString();
    if (v.isDouble()) {
      const double d = v.toDouble();
      if (std::floor(d) == d && std::fabs(d) < 9.0e15) return QString::number(qint64(d));
    }
    echec(QStringLiteral("champ « %1 » : texte attendu").arg(QLatin1String(key)));
    return std::nullopt;
  }
  QString texte(const char *key) { return optTexte(key).value_or(QString()); }

  QJsonArray liste(const char *key) {
    const QJsonValue v = o_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return {};
    if (!v.isArray())
      echec(QStringLiteral("champ « %1 » : liste attendue").arg(QLatin1String(key)));
    return v.toArray();
  }

  void echec(const QString &texte) {
    if (erreur_.isEmpty()) erreur_ = QStringLiteral("programme : ") + texte;
  }

 private:
  const QJsonObject &o_;
  QString erreur_;
};

QJsonArray entreesToJson(const FicheMenu &f) {
  QJsonArray films;
  for (const FilmAuProgramme &e : f.filmsAuProgramme) {
    QJsonObject o;
    o.insert(QStringLiteral("film"),
             e.film ? QJsonValue(filmToJson(*e.film)) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("descriptionFilm"), e.descriptionFilm);
    films.append(o);
  }
  return films;
}

std::optional<QJsonDocument> document(const QByteArray &bytes, QString *erreur) {
  QJsonParseError pe;
  QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
  if (pe.error != QJsonParseError::NoError) {
    setError(erreur, QStringLiteral("JSON illisible : %1").arg(pe.errorString()));
    return std::nullopt;
  }
  return doc;
}

}  // namespace

QJsonObject ficheToJson(const FicheMenu &f) {
  QJsonObject o;
  o.insert(QStringLiteral("idFicheProgramme"), optToJson(f.idFicheProgramme));
  o.insert(QStringLiteral("idUtilisateur"), f.idUtilisateur);
  o.insert(QStringLiteral("dateHeure"), f.dateHeure);
  o.insert(QStringLiteral("titreAuProgramme"), f.titreAuProgramme);
  o.insert(QStringLiteral("descriptionAuProgramme"), f.descriptionAuProgramme);
  o.insert(QStringLiteral("typeAffichage"), f.typeAffichage);
  o.insert(QStringLiteral("enAttenteDePublication"), f.enAttenteDePublication);
  o.insert(QStringLiteral("fichePubliee"), f.fichePubliee);
  o.insert(QStringLiteral("fichierImage"), optToJson(f.fichierImage));
  o.insert(QStringLiteral("picProgramme"), QJsonValue(QJsonValue::Null));  // never sent
  o.insert(QStringLiteral("filmsAuProgramme"), entreesToJson(f));
  return o;
}

QJsonArray fichesToJson(const QVector<FicheMenu> &fiches) {
  QJsonArray arr;
  for (const FicheMenu &f : fiches) arr.append(ficheToJson(f));
  return arr;
}

QJsonObject ficheEnvoiToJson(const FicheMenu &f, EnvoiFiche envoi) {
  QJsonObject o;
  if (envoi == EnvoiFiche::Ajout)
    o.insert(QStringLiteral("idUtilisateur"), f.idUtilisateur);
  else
    o.insert(QStringLiteral("idFicheProgramme"), optToJson(f.idFicheProgramme));
  o.insert(QStringLiteral("titreAuProgramme"), f.titreAuProgramme);
  o.insert(QStringLiteral("descriptionAuProgramme"), f.descriptionAuProgramme);
  o.insert(QStringLiteral("fichierImage"), optToJson(f.fichierImage));
  o.insert(QStringLiteral("filmsAuProgramme"), entreesToJson(f));
  // A new programme is always submitted and unpublished.
  o.insert(QStringLiteral("enAttenteDePublication"),
           envoi == EnvoiFiche::Ajout ? QStringLiteral("Oui") : f.enAttenteDePublication);
  o.insert(QStringLiteral("fichePubliee"),
           envoi == EnvoiFiche::Ajout ? QStringLiteral("Non") : f.fichePubliee);
  return o;
}

std::optional<FicheMenu> ficheFromJson(const QJsonValue &value, QString *erreur) {
  if (!value.isObject()) {
    setError(erreur, QStringLiteral("programme : objet attendu"));
    return std::nullopt;
  }
  const QJsonObject o = value.toObject();
  Lecteur r(o);
  FicheMenu f;
  f.idFicheProgramme = r.optTexte("idFicheProgramme");
  f.idUtilisateur = r.texte("idUtilisateur");
  f.dateHeure = r.texte("dateHeure");
  f.titreAuProgramme = r.texte("titreAuProgramme");
  f.descriptionAuProgramme = r.texte("descriptionAuProgramme");
  f.typeAffichage = r.texte("typeAffichage");
  f.enAttenteDePublication = r.texte("enAttenteDePublication");
  f.fichePubliee = r.texte("fichePubliee");
  f.fichierImage = r.optTexte("fichierImage");
  const QJsonArray films = r.liste("filmsAuProgramme");
  for (int i = 0; i < films.size() && r.ok(); ++i) {
    const QJsonValue e = films.at(i);
    if (!e.isObject()) {
      r.echec(QStringLiteral("filmsAuProgramme[%1] : objet attendu").arg(i));
      break;
    }
    const QJsonObject eo = e.toObject();
    FilmAuProgramme entree;
    const QJsonValue film = eo.value(QStringLiteral("film"));
    if (!film.isNull() && !film.isUndefined()) {
      QString fe;
      std::optional<Film> lu = filmFromJson(film, &fe);
      if (!lu) {
        r.echec(QStringLiteral("filmsAuProgramme[%1] : %2").arg(i).arg(fe));
        break;
      }
      entree.film = std::make_shared<Film>(std::move(*lu));
    }
    const QJsonValue d = eo.value(QStringLiteral("descriptionFilm"));
    if (d.isString()) {
      entree.descriptionFilm = d.toString();
    } else if (!d.isNull() && !d.isUndefined()) {
      r.echec(QStringLiteral("filmsAuProgramme[%1] : descriptionFilm : texte attendu").arg(i));
      break;
    }
    f.filmsAuProgramme.append(entree);
  }
  if (!r.ok()) {
    setError(erreur, r.erreur());
    return std::nullopt;
  }
  return f;
}

std::optional<FicheMenu> ficheFromJsonBytes(const QByteArray &bytes, QString *erreur) {
  const std::optional<QJsonDocument> doc = document(bytes, erreur);
  if (!doc) return std::nullopt;
  return ficheFromJson(doc->isObject() ? QJsonValue(doc->object()) : QJsonValue(), erreur);
}

std::optional<QVector<FicheMenu>> fichesFromJsonBytes(const QByteArray &bytes, QString *erreur) {
  const std::optional<QJsonDocument> doc = document(bytes, erreur);
  if (!doc) return std::nullopt;
  if (!doc->isArray()) {
    setError(erreur, QStringLiteral("liste de programmes : tableau JSON attendu"));
    return std::nullopt;
  }
  QVector<FicheMenu> out;
  const QJsonArray arr = doc->array();
  for (int i = 0; i < arr.size(); ++i) {
    QString e;
    std::optional<FicheMenu> f = ficheFromJson(arr.at(i), &e);
    if (!f) {
      setError(erreur, QStringLiteral("programmes[%1] : %2").arg(i).arg(e));
      return std::nullopt;
    }
    out.append(std::move(*f));
  }
  return out;
}
