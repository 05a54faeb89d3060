// Writing the playlist: adding a film with its cast, genres and links,
// removing one, harvested links and deleting a link. Films are known to the
// rest of the application by their server id (idFilmMySql); the local rowid
// stays here. An add or a removal is one transaction: an interrupted one
// leaves no half film behind.

#include "local/DbSqlite.h"
#include "local/Session.h"

namespace DB_SQLITE {

namespace {

using Interne::optionnel;
using Interne::texte;

void enregistrerNoms(Db::Connection &db, const char *table, const char *colonne,
                     const QStringList &noms) {
  const QString sql = QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (?)")
                          .arg(QLatin1String(table), QLatin1String(colonne));
  for (const QString &nom : noms) db.execute(sql, {texte(nom)});
}

void ajouterCasting(Db::Connection &db, const char *table, const char *colonne,
                    const QString &idFilm, const QStringList &noms) {
  const QString sql = QStringLiteral("INSERT INTO %1 (idFilm, %2) VALUES (?, ?)")
                          .arg(QLatin1String(table), QLatin1String(colonne));
  for (const QString &nom : noms) db.execute(sql, {idFilm, texte(nom)});
}

// An address already stored, for this film or any other, is skipped.
void ajouterLien(Db::Connection &db, const Lien &lien, const OptText &idJournal,
                 const QString &idFilm) {
  db.execute(QStringLiteral("INSERT OR IGNORE INTO liens (idJournal, idFilm, urlLien, "
                            "urlLienSansPub, lienMort, nomPlayer, dateAjout) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {optionnel(idJournal), idFilm, optionnel(lien.urlLien), optionnel(lien.urlLienSansPub),
              optionnel(lien.lienMort), optionnel(lien.nomPlayer), optionnel(lien.dateAjout)});
}

// The local film of a server id, the first stored when there are several.
// The empty id is shared by every film kept from an older version: it names none.
std::optional<qint64> filmDuServeur(Db::Connection &db, const QString &idFilmMySql) {
  if (idFilmMySql.isEmpty()) return std::nullopt;
  const Db::Result r = db.execute(
      QStringLiteral("SELECT rowid FROM films WHERE idFilmMySql = ? ORDER BY rowid LIMIT 1"),
      {idFilmMySql});
  if (r.empty()) return std::nullopt;
  return r.rows.first().integer(0);
}

// The local film of a record: by its server id, else (a film without one)
// the first film without one that has its title and date.
std::optional<qint64> filmDuRecord(Db::Connection &db, const Film &film) {
  const QString id = film.dbRowId.value_or(QString());
  if (!id.isEmpty()) return filmDuServeur(db, id);
  const Db::Result r = db.execute(
      QStringLiteral("SELECT rowid FROM films WHERE IFNULL(idFilmMySql, '') = '' AND titre = ? "
                     "AND date = ? ORDER BY rowid LIMIT 1"),
      {texte(film.titre), texte(film.date)});
  if (r.empty()) return std::nullopt;
  return r.rows.first().integer(0);
}

// The film row with its own rows: rows left behind would be inherited by the
// next film given the same rowid.
void supprimerFilm(Db::Connection &db, qint64 rowid) {
  const QString local = QString::number(rowid);
  db.execute(QStringLiteral("DELETE FROM films WHERE rowid = ?"), {rowid});
  for (const char *table : {"castingGenres", "castingActeurs", "castingDirecteurs", "liens"})
    db.execute(QStringLiteral("DELETE FROM %1 WHERE idFilm = ?").arg(QLatin1String(table)),
               {local});
}

}  // namespace

OptText dbAddFilm(const Film &film, const QString &) {
  try {
    Interne::Session s;
    Db::Connection &db = s.db();
    Interne::transaction(db, [&] {
      // A stored film whose title contains this one, released the same day,
      // is this film: it only gains the new links.
      const Db::Result doublon = db.execute(
          QStringLiteral("SELECT rowid FROM films WHERE titre LIKE ? AND date = ? "
                         "ORDER BY rowid LIMIT 1"),
          {QVariant(QLatin1Char('%') + film.titre + QLatin1Char('%')), texte(film.date)});
      qint64 rowid;
      if (!doublon.empty()) {
        rowid = doublon.rows.first().integer(0);
      } else {
        rowid = db.execute(QStringLiteral("INSERT INTO films (titre, idJournal, date, duree, "
                                          "numeroTmbd, synopsis, fichierAffiche, idFilmMySql, "
                                          "urlTmdb, urlFondEcran) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                           {texte(film.titre), optionnel(film.idJournal), texte(film.date),
                            texte(film.duree), texte(film.numeroTmdb), texte(film.synopsis),
                            texte(film.fichierAffiche), texte(film.dbRowId.value_or(QString())),
                            optionnel(film.urlTmdb), optionnel(film.urlFondEcran)})
                    .lastInsertId;
        enregistrerNoms(db, "genres", "nomGenre", film.genres);
        enregistrerNoms(db, "acteurs", "nomActeur", film.acteurs);
        enregistrerNoms(db, "directeurs", "nomDirecteur", film.directeurs);
        const QString idFilm = QString::number(rowid);
        ajouterCasting(db, "castingActeurs", "acteur", idFilm, film.acteurs);
        ajouterCasting(db, "castingDirecteurs", "directeur", idFilm, film.directeurs);
        ajouterCasting(db, "castingGenres", "genre", idFilm, film.genres);
      }
      const QString idFilm = QString::number(rowid);
      for (const Lien &lien : film.liens) ajouterLien(db, lien, film.idJournal, idFilm);
    });
  } catch (const std::exception &e) {
    Interne::signaler(e, "dbAddFilm");
    // The id would mark the film as added, and it would be gone at the next start.
    return std::nullopt;
  }
  return film.dbRowId.value_or(QString());
}

void dbDeleteFilmParRowId(const QString &idFilm) {
  if (idFilm.isEmpty()) return;
  try {
    Interne::Session s;
    Db::Connection &db = s.db();
    Interne::transaction(db, [&] {
      const Db::Result films = db.execute(
          QStringLiteral("SELECT rowid FROM films WHERE idFilmMySql = ? ORDER BY rowid"), {idFilm});
      for (const Db::Row &row : films.rows) supprimerFilm(db, row.integer(0));
    });
  } catch (const std::exception &e) {
    Interne::signaler(e, "dbDeleteFilmParRowId");
  }
}

void dbDeleteFilmParRowId(const Film &film) {
  const QString id = film.dbRowId.value_or(QString());
  if (!id.isEmpty()) return dbDeleteFilmParRowId(id);
  try {
    Interne::Session s;
    Db::Connection &db = s.db();
    Interne::transaction(db, [&] {
      if (const std::optional<qint64> rowid = filmDuRecord(db, film)) supprimerFilm(db, *rowid);
    });
  } catch (const std::exception &e) {
    Interne::signaler(e, "dbDeleteFilmParRowId");
  }
}

void dbAddLinks(const QVector<Lien> &links) {
  try {
    Interne::Session s;
    Db::Connection &db = s.db();
    Interne::transaction(db, [&] {
      for (const Lien &lien : links) {
        if (!lien.idFilm) continue;
        const std::optional<qint64> rowid = filmDuServeur(db, *lien.idFilm);
        // Only playlist films take links; an orphan address would block the link later.
        if (!rowid) continue;
        ajouterLien(db, lien, lien.idJournal, QString::number(*rowid));
      }
    });
  } catch (const std::exception &e) {
    Interne::signaler(e, "dbAddLinks");
  }
}

void dbAddLinks(const Film &film, const QVector<Lien> &links) {
  try {
    Interne::Session s;
    Db::Connection &db = s.db();
    Interne::transaction(db, [&] {
      const std::optional<qint64> rowid = filmDuRecord(db, film);
      if (!rowid) return;
      for (const Lien &lien : links) ajouterLien(db, lien, lien.idJournal, QString::number(*rowid));
    });
  } catch (const std::exception &e) {
    Interne::signaler(e, "dbAddLinks");
  }
}

void dbDeleteLink(const QString &urlLien) {
  try {
    Interne::Session s;
    s.db().execute(QStringLiteral("DELETE FROM liens WHERE urlLien = ?"), {texte(urlLien)});
  } catch (const std::exception &e) {
    Interne::signaler(e, "dbDeleteLink");
  }
}

}  // namespace DB_SQLITE
