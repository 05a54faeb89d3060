/*
 * Converts programme sheets, each with its list of films, to and from JSON. One writer gives the
 * whole record, another the shorter form used for sending, and both build the film entries with
 * the same helper. Reading takes the sheet's own fields through a FieldReader, then walks the film
 * entries by hand and reports their faults into that same reader, so a sheet comes back complete
 * or not at all.
 */
#include "core/ProgrammeJson.h"

#include "core/FilmJson.h"
#include "core/JsonFields.h"

#include <QJsonValue>

namespace {

// Absent is written as null and an empty text as "", which lets optText tell them apart when
// reading.
QJsonValue optToJson(const OptText &t) { return t ? QJsonValue(*t) : QJsonValue(QJsonValue::Null); }

// Entries keep their order. One without a film is still written, with film as null, so its
// description survives and ficheFromJson gives it back with an empty pointer.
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

// With Ajout the object names the user and carries no sheet id; otherwise it names the sheet id,
// null if absent, and leaves the user out. Neither form holds dateHeure or typeAffichage.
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
    setJsonError(erreur, QStringLiteral("programme : objet attendu"));
    return std::nullopt;
  }
  const QJsonObject o = value.toObject();
  FieldReader r(o, QStringLiteral("programme"));
  // Keys that are not asked for below raise no fault, picProgramme among them.
  FicheMenu f;
  // The two ids also accept JSON integers; in the other texts of the sheet a number is a fault.
  f.idFicheProgramme = r.optText("idFicheProgramme", true);
  f.idUtilisateur = r.text("idUtilisateur", true);
  f.dateHeure = r.text("dateHeure");
  f.titreAuProgramme = r.text("titreAuProgramme");
  f.descriptionAuProgramme = r.text("descriptionAuProgramme");
  f.typeAffichage = r.text("typeAffichage");
  f.enAttenteDePublication = r.text("enAttenteDePublication");
  f.fichePubliee = r.text("fichePubliee");
  f.fichierImage = r.optText("fichierImage");
  const QJsonArray films = r.array("filmsAuProgramme");
  // Testing r.ok() here skips the films once a field of the sheet has failed, as the result would
  // be refused anyway.
  for (int i = 0; i < films.size() && r.ok(); ++i) {
    const QJsonValue e = films.at(i);
    if (!e.isObject()) {
      r.failWith(QStringLiteral("filmsAuProgramme[%1] : objet attendu").arg(i));
      break;
    }
    const QJsonObject eo = e.toObject();
    FilmAuProgramme entree;
    const QJsonValue film = eo.value(QStringLiteral("film"));
    if (!film.isNull() && !film.isUndefined()) {
      QString fe;
      std::optional<Film> lu = filmFromJson(film, &fe);
      if (!lu) {
        // The film reader's own message follows the index, so a fault in the third entry begins
        // "programme : filmsAuProgramme[2] : ".
        r.failWith(QStringLiteral("filmsAuProgramme[%1] : %2").arg(i).arg(fe));
        break;
      }
      // Each entry gets a film object of its own: a film listed twice gives two separate
      // instances, and a change to one does not reach the other.
      entree.film = std::make_shared<Film>(std::move(*lu));
    }
    // Read without FieldReader::text, whose fault would name the key but not the entry's index.
    const QJsonValue d = eo.value(QStringLiteral("descriptionFilm"));
    if (d.isString()) {
      entree.descriptionFilm = d.toString();
    } else if (!d.isNull() && !d.isUndefined()) {
      r.failWith(QStringLiteral("filmsAuProgramme[%1] : descriptionFilm : texte attendu").arg(i));
      break;
    }
    f.filmsAuProgramme.append(entree);
  }
  // The breaks above can leave f partly filled; this test keeps such a sheet from being returned.
  if (!r.ok()) {
    setJsonError(erreur, r.error());
    return std::nullopt;
  }
  return f;
}

std::optional<FicheMenu> ficheFromJsonBytes(const QByteArray &bytes, QString *erreur) {
  const std::optional<QJsonDocument> doc = parseJsonDocument(bytes, erreur);
  if (!doc) return std::nullopt;
  // A list at the top level is passed on as null and refused by ficheFromJson, not read as an
  // empty sheet.
  return ficheFromJson(doc->isObject() ? QJsonValue(doc->object()) : QJsonValue(), erreur);
}

std::optional<QVector<FicheMenu>> fichesFromJsonBytes(const QByteArray &bytes, QString *erreur) {
  return jsonListFromBytes<FicheMenu>(bytes, QStringLiteral("liste de programmes"),
                                      QStringLiteral("programmes"), ficheFromJson, erreur);
}
