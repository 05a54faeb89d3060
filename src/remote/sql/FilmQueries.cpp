#include "remote/sql/FilmQueries.h"

#include "core/Criteres.h"
#include "db/Dialect.h"
#include "remote/sql/Schema.h"

namespace SqlForms {

namespace {

// A film matches once however many of its rows match. Comparing ids as
// integers lets both engines run the subquery once and look films up by key:
// on MariaDB a text comparison needs a collation fix and, as a correlated
// lookup, counted "Acteur" six times slower on 30,000 films.
Db::Dialect::Contient castingContient(Db::Engine engine, const char *table, const char *colonne,
                                      const QString &saisie) {
  Db::Dialect::Contient c = Db::Dialect::contientSansAccents(
      engine, QStringLiteral("c.`%1`").arg(QLatin1String(colonne)), saisie);
  c.condition =
      QStringLiteral("f.`rowid` IN (SELECT CAST(c.`idFilm` AS INTEGER) FROM `%1` c WHERE %2)")
          .arg(QLatin1String(table), c.condition);
  return c;
}

// The condition on `films f` of a criterion, empty for every film, and the
// pattern it binds once when not empty. Texts are searched blind to case and
// accents: the client sends its search text in ASCII.
Db::Dialect::Contient condition(Db::Engine engine, Recherche recherche, const QString &saisie) {
  switch (recherche) {
    case Recherche::Titre:
      return Db::Dialect::contientSansAccents(engine, QStringLiteral("f.`titre`"), saisie);
    case Recherche::Acteur:
      return castingContient(engine, "castingActeurs", "acteur", saisie);
    case Recherche::Directeur:
      return castingContient(engine, "castingDirecteurs", "directeur", saisie);
    case Recherche::Genre:
      return castingContient(engine, "castingGenres", "genre", saisie);
    case Recherche::DateDeSortie:
    case Recherche::Annee:
      return {QStringLiteral("f.`date` LIKE ?"), QLatin1Char('%') + saisie + QLatin1Char('%')};
    case Recherche::DateDajout:
    case Recherche::Doublons:
      break;
  }
  return {};
}

// Both engines sort NULL below every value, so unreadable dates come last in
// descending order; rowid breaks ties to keep pages stable. Walking the
// key's index backwards gives exactly this order, ties included: its
// entries hold the id right after the key.
QString ordre(Db::Engine engine, Recherche recherche, CleDate cle) {
  if (recherche == Recherche::DateDajout) return QStringLiteral("f.`rowid` DESC");
  const QString cleDate = engine == Db::Engine::MariaDb && cle == CleDate::Stockee
                              ? QStringLiteral("f.`%1`").arg(QLatin1String(kColonneCleDate))
                              : Db::Dialect::dateSortKey(engine, QStringLiteral("f.`date`"));
  return cleDate + QStringLiteral(" DESC, f.`rowid` DESC");
}

OptText optionnel(const Db::Row &row, int i) {
  if (row.isNull(i)) return std::nullopt;
  return row.text(i);
}

// In the order the server gives them, which is the order stored: the rows
// carry no position (the reference server's own key keeps that order, and a
// server laid out without it keeps its insertion order as well).
QStringList noms(Db::Executor &db, const char *table, const char *colonne, const QString &idFilm) {
  const Db::Result r = db.execute(QStringLiteral("SELECT `%2` FROM `%1` WHERE `idFilm` = ?")
                                      .arg(QLatin1String(table), QLatin1String(colonne)),
                                  {idFilm});
  QStringList out;
  out.reserve(r.size());
  for (const Db::Row &row : r.rows) out << row.text(0);
  return out;
}

}  // namespace

std::optional<Recherche> rechercheDepuisCritere(const QString &critere) {
  if (critere == Critere::Titre) return Recherche::Titre;
  if (critere == Critere::Acteur) return Recherche::Acteur;
  if (critere == Critere::Directeur) return Recherche::Directeur;
  if (critere == Critere::Genre) return Recherche::Genre;
  if (critere == Critere::DateDeSortie) return Recherche::DateDeSortie;
  if (critere == Critere::DateDajout) return Recherche::DateDajout;
  if (critere == Critere::Annee) return Recherche::Annee;
  if (critere == Critere::Doublons) return Recherche::Doublons;
  return std::nullopt;
}

int compterFilms(Db::Executor &db, Recherche recherche, const QString &saisie) {
  if (recherche == Recherche::Doublons)
    return int(db.execute(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 AS n FROM `films` "
                                         "GROUP BY `date`, `titre` HAVING COUNT(*) > 1) g"))
                   .first("nombre de doublons")
                   .integer(0));
  const Db::Dialect::Contient cond = condition(db.engine(), recherche, saisie);
  if (cond.condition.isEmpty())
    return int(db.execute(QStringLiteral("SELECT COUNT(*) FROM `films` f"))
                   .first("nombre de films")
                   .integer(0));
  return int(db.execute(QStringLiteral("SELECT COUNT(*) FROM `films` f WHERE ") + cond.condition,
                        {cond.motif})
                 .first("nombre de films")
                 .integer(0));
}

CleDate cleDateDisponible(Db::Executor &db) {
  return db.engine() == Db::Engine::MariaDb &&
                 colonneExiste(db, QStringLiteral("films"), QLatin1String(kColonneCleDate))
             ? CleDate::Stockee
             : CleDate::Calculee;
}

void lirePageFilms(Db::Executor &db, Recherche recherche, const QString &saisie, int offset,
                   int nbRows, const QString &racineUrlAffiche, FilmList &out, CleDate cle) {
  if (recherche == Recherche::Doublons || nbRows <= 0) return;
  const Db::Engine engine = db.engine();
  const Db::Dialect::Contient cond = condition(engine, recherche, saisie);
  QString sql = QStringLiteral("SELECT f.`rowid` FROM `films` f");
  QVector<QVariant> valeurs;
  if (!cond.condition.isEmpty()) {
    sql += QStringLiteral(" WHERE ") + cond.condition;
    valeurs << cond.motif;
  }
  sql += QStringLiteral(" ORDER BY ") + ordre(engine, recherche, cle) +
         QStringLiteral(" LIMIT ? OFFSET ?");
  valeurs << qlonglong(nbRows) << qlonglong(qMax(offset, 0));

  const Db::Result ids = db.execute(sql, valeurs);
  for (const Db::Row &row : ids.rows)
    out.append(std::make_shared<Film>(lireFilmParRowid(db, row.integer(0), racineUrlAffiche)));
}

Film lireFilmParRowid(Db::Executor &db, qint64 rowId, const QString &racineUrlAffiche) {
  std::optional<Film> film = lireFilmSiPresent(db, rowId, racineUrlAffiche);
  if (!film) throw Db::DbError(QStringLiteral("aucune ligne trouvée : film demandé"));
  return std::move(*film);
}

std::optional<Film> lireFilmSiPresent(Db::Executor &db, qint64 rowId,
                                      const QString &racineUrlAffiche) {
  const Db::Result r =
      db.execute(QStringLiteral("SELECT `titre`, `idJournal`, `date`, `duree`, `numeroTmbd`, "
                                "`synopsis`, `fichierAffiche` FROM `films` WHERE `rowid` = ?"),
                 {qlonglong(rowId)});
  if (r.empty()) return std::nullopt;
  const Db::Row &row = r.rows.first();
  const QString idFilm = QString::number(rowId);

  Film film;
  film.titre = row.text(0);
  film.idJournal = optionnel(row, 1);
  film.dbRowId = idFilm;
  film.date = row.text(2);
  film.duree = row.text(3);
  film.numeroTmdb = row.text(4);
  film.synopsis = row.text(5);
  film.fichierAffiche = row.text(6);
  film.urlAffiche = racineUrlAffiche + film.fichierAffiche;
  film.afficheSurUrl = false;
  film.inPlaylist = true;
  // Empty, not absent: a catalogue record never carries them.
  film.urlTmdb = QString();
  film.urlFondEcran = QString();

  film.genres = noms(db, "castingGenres", "genre", idFilm);
  film.acteurs = noms(db, "castingActeurs", "acteur", idFilm);
  film.directeurs = noms(db, "castingDirecteurs", "directeur", idFilm);

  const Db::Result liens = db.execute(
      QStringLiteral("SELECT `urlLien`, `urlLienSansPub`, `nomPlayer`, `dateAjout`, `lienMort`, "
                     "`idFilm` FROM `liens` WHERE `idFilm` = ?"),
      {idFilm});
  film.liens.reserve(liens.size());
  for (const Db::Row &l : liens.rows) {
    Lien lien;
    lien.urlLien = optionnel(l, 0);
    lien.urlLienSansPub = optionnel(l, 1);
    lien.nomPlayer = optionnel(l, 2);
    lien.dateAjout = optionnel(l, 3);
    lien.lienMort = optionnel(l, 4);
    lien.dbRowId = l.text(5);
    film.liens.append(lien);
  }
  return film;
}

}  // namespace SqlForms
