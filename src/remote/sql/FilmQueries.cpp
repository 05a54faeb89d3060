#include "remote/sql/FilmQueries.h"

#include "core/Criteres.h"
#include "db/Dialect.h"

namespace SqlForms {

namespace {

// A film matches once however many of its rows match. Comparing ids as
// integers lets both engines run the subquery once and look films up by key:
// on MariaDB a text comparison needs a collation fix and, as a correlated
// lookup, counted "Acteur" six times slower on 30,000 films.
QString castingContient(const char *table, const char *colonne) {
  return QStringLiteral(
             "f.`rowid` IN (SELECT CAST(c.`idFilm` AS INTEGER) FROM `%1` c WHERE c.`%2` LIKE ?)")
      .arg(QLatin1String(table), QLatin1String(colonne));
}

// The condition on `films f` of a criterion, empty for every film; it binds
// the search pattern once when not empty.
QString condition(Recherche recherche) {
  switch (recherche) {
    case Recherche::Titre:
      return QStringLiteral("f.`titre` LIKE ?");
    case Recherche::Acteur:
      return castingContient("castingActeurs", "acteur");
    case Recherche::Directeur:
      return castingContient("castingDirecteurs", "directeur");
    case Recherche::Genre:
      return castingContient("castingGenres", "genre");
    case Recherche::DateDeSortie:
    case Recherche::Annee:
      return QStringLiteral("f.`date` LIKE ?");
    case Recherche::DateDajout:
    case Recherche::Doublons:
      break;
  }
  return QString();
}

QString motif(const QString &saisie) { return QLatin1Char('%') + saisie + QLatin1Char('%'); }

// Both engines sort NULL below every value, so unreadable dates come last in
// descending order; rowid breaks ties to keep pages stable.
QString ordre(Db::Engine engine, Recherche recherche) {
  if (recherche == Recherche::DateDajout) return QStringLiteral("f.`rowid` DESC");
  return Db::Dialect::dateSortKey(engine, QStringLiteral("f.`date`")) +
         QStringLiteral(" DESC, f.`rowid` DESC");
}

OptText optionnel(const Db::Row &row, int i) {
  if (row.isNull(i)) return std::nullopt;
  return row.text(i);
}

QStringList noms(Db::Executor &db, const char *table, const char *colonne, const QString &idFilm) {
  const Db::Result r =
      db.execute(QStringLiteral("SELECT `%2` FROM `%1` WHERE `idFilm` = ? ORDER BY `id`")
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
  const QString cond = condition(recherche);
  if (cond.isEmpty())
    return int(db.execute(QStringLiteral("SELECT COUNT(*) FROM `films` f"))
                   .first("nombre de films")
                   .integer(0));
  return int(
      db.execute(QStringLiteral("SELECT COUNT(*) FROM `films` f WHERE ") + cond, {motif(saisie)})
          .first("nombre de films")
          .integer(0));
}

void lirePageFilms(Db::Executor &db, Recherche recherche, const QString &saisie, int offset,
                   int nbRows, const QString &racineUrlAffiche, FilmList &out) {
  if (recherche == Recherche::Doublons || nbRows <= 0) return;
  const Db::Engine engine = db.engine();
  const QString cond = condition(recherche);
  QString sql = QStringLiteral("SELECT f.`rowid` FROM `films` f");
  QVector<QVariant> valeurs;
  if (!cond.isEmpty()) {
    sql += QStringLiteral(" WHERE ") + cond;
    valeurs << motif(saisie);
  }
  sql +=
      QStringLiteral(" ORDER BY ") + ordre(engine, recherche) + QStringLiteral(" LIMIT ? OFFSET ?");
  valeurs << qlonglong(nbRows) << qlonglong(qMax(offset, 0));

  const Db::Result ids = db.execute(sql, valeurs);
  for (const Db::Row &row : ids.rows)
    out.append(std::make_shared<Film>(lireFilmParRowid(db, row.integer(0), racineUrlAffiche)));
}

Film lireFilmParRowid(Db::Executor &db, qint64 rowId, const QString &racineUrlAffiche) {
  const Db::Result r =
      db.execute(QStringLiteral("SELECT `titre`, `idJournal`, `date`, `duree`, `numeroTmbd`, "
                                "`synopsis`, `fichierAffiche` FROM `films` WHERE `rowid` = ?"),
                 {qlonglong(rowId)});
  const Db::Row &row = r.first("film demandé");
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
                     "`idFilm` FROM `liens` WHERE `idFilm` = ? ORDER BY `id`"),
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
