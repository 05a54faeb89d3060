// Reading the playlist: the query family of the search criteria and the
// assembly of one film record. Every value is bound; the search text is the
// middle of a LIKE pattern, so "%" and "_" in it stay wildcards.

#include "core/StoreError.h"
#include "db/Dialect.h"
#include "local/DbSqlite.h"
#include "local/Session.h"

namespace DB_SQLITE {

namespace {

// Picks both the WHERE condition and the sort order of a query. Annee and DateDeSortie share their
// condition and differ only in order.
enum class Critere { Titre, Acteur, Directeur, Genre, Annee, DateDeSortie, DateDajout };

// Titles and names match blind to case and accents, as on the server.
Db::Dialect::Contient contient(const char *colonne, const QString &saisie) {
  return Db::Dialect::contientSansAccents(Db::Engine::Sqlite, QLatin1String(colonne), saisie);
}

// Each film once, however many of its cast rows match.
Db::Dialect::Contient castingContient(const char *table, const char *colonne,
                                      const QString &saisie) {
  // The match on the cast column is built first and then wrapped in a subquery; the pattern is
  // untouched, so there is still one value to bound.
  Db::Dialect::Contient c = contient(colonne, saisie);
  // The cast tables hold the film's rowid in idFilm, handled as decimal text in this file, hence
  // the CAST before comparing it with the integer rowid. A join instead would return a film with
  // two matching actors twice and count it twice.
  c.condition = QStringLiteral("rowid IN (SELECT CAST(idFilm AS INTEGER) FROM %1 WHERE %2)")
                    .arg(QLatin1String(table), c.condition);
  return c;
}

// The condition on `films` with the pattern it binds once; an empty
// condition for every film.
Db::Dialect::Contient condition(Critere critere, const QString &saisie) {
  // A criterion added to the enum needs a case here; one that leaves the switch gets the empty
  // condition and so matches the whole playlist.
  switch (critere) {
    case Critere::Titre:
      return contient("titre", saisie);
    case Critere::Acteur:
      return castingContient("castingActeurs", "acteur", saisie);
    case Critere::Directeur:
      return castingContient("castingDirecteurs", "directeur", saisie);
    case Critere::Genre:
      return castingContient("castingGenres", "genre", saisie);
    case Critere::Annee:
    case Critere::DateDeSortie:
      // The text may match any part of "dd/mm/yyyy": "2019" finds that year and "05/2019" that
      // month, but "12" finds the 12th of a month, December and 2012 alike. An empty text gives
      // "%%", which matches every date that is not NULL.
      return {QStringLiteral("date LIKE ?"), QLatin1Char('%') + saisie + QLatin1Char('%')};
    case Critere::DateDajout:
      break;
  }
  return {};
}

// Newest release first on the year-month-day key of "dd/mm/yyyy"; rowid
// breaks ties so that consecutive pages neither repeat nor skip a film.
QString ordre(Critere critere) {
  // For the two rowid orders, the rowid itself stands for the order of adding; no date of addition
  // is read.
  switch (critere) {
    case Critere::DateDeSortie:
      return QStringLiteral("rowid ASC");
    case Critere::DateDajout:
      return QStringLiteral("rowid DESC");
    default:
      return Db::Dialect::dateSortKey(Db::Engine::Sqlite, QStringLiteral("date")) +
             QStringLiteral(" DESC, rowid DESC");
  }
}

// Negative numbers are refused because SQLite takes a negative LIMIT as no limit: "-1" would load
// the whole playlist.
qlonglong entier(const QString &texte, const char *nom) {
  bool ok = false;
  const qlonglong n = texte.trimmed().toLongLong(&ok);
  if (!ok || n < 0)
    throw StoreError(QStringLiteral("%1 invalide : « %2 »").arg(QLatin1String(nom), texte));
  return n;
}

// With count, one query fills total and films stays empty. Otherwise the page's rowids are listed
// first, then each film is loaded by dbReadFilmsParRowid. A film removed in between, or one that
// fails to load, is left out, so a page can be shorter than nbRows without being the last.
ResultatRequete requete(Critere critere, const QString &saisie, bool count, const QString &offset,
                        const QString &nbRows, const char *place) {
  ResultatRequete resultat;
  try {
    const Db::Dialect::Contient cond = condition(critere, saisie);
    const QString where =
        cond.condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + cond.condition;
    QVector<QVariant> valeurs;
    // Binding is by position: the pattern goes in only when the WHERE clause has its "?", and
    // before the page values.
    if (!cond.condition.isEmpty()) valeurs << QVariant(cond.motif);

    if (count) {
      Interne::Session s;
      const Db::Result r =
          s.db().execute(QStringLiteral("SELECT COUNT(*) FROM films") + where, valeurs);
      resultat.total = int(r.first(place).integer(0));
      return resultat;
    }

    // The order follows "LIMIT ? OFFSET ?", so nbRows comes first: "20" and "40" give the 41st to
    // 60th films. Both are parsed only past the count branch, so a count may pass any text for
    // them.
    valeurs << entier(nbRows, "nbRows") << entier(offset, "offset");
    QVector<qint64> ids;
    {
      // This Session must end with the block. dbReadFilmsParRowid opens its own on the same
      // non-recursive mutex, so holding this one through the loop below would block the thread on
      // itself.
      Interne::Session s;
      const Db::Result r = s.db().execute(QStringLiteral("SELECT rowid FROM films") + where +
                                              QStringLiteral(" ORDER BY ") + ordre(critere) +
                                              QStringLiteral(" LIMIT ? OFFSET ?"),
                                          valeurs);
      ids.reserve(r.size());
      for (const Db::Row &row : r.rows) ids << row.integer(0);
    }
    // One lock per film: a long page lets other threads in between.
    for (qint64 id : ids)
      if (FilmPtr film = dbReadFilmsParRowid(id)) resultat.films << film;
  } catch (const std::exception &e) {
    Interne::signaler(e, place);
    // A fresh result, so that films already gathered are not returned as if they were the page.
    return ResultatRequete();
  }
  return resultat;
}

// Returns the names in the order their rows were inserted. The table and column are spliced in and
// must be fixed names from the code; idFilm is bound as the film's rowid in text form.
QStringList noms(Db::Connection &db, const char *table, const char *colonne,
                 const QString &idFilm) {
  const Db::Result r =
      db.execute(QStringLiteral("SELECT %2 FROM %1 WHERE idFilm = ? ORDER BY rowid")
                     .arg(QLatin1String(table), QLatin1String(colonne)),
                 {idFilm});
  QStringList liste;
  liste.reserve(r.size());
  for (const Db::Row &row : r.rows) liste << row.text(0);
  return liste;
}

}  // namespace

ResultatRequete dbReadFilmsParTitre(const QString &saisie, bool count, const QString &offset,
                                    const QString &nbRows) {
  return requete(Critere::Titre, saisie, count, offset, nbRows, "dbReadFilmsParTitre");
}
ResultatRequete dbReadFilmsParActeur(const QString &saisie, bool count, const QString &offset,
                                     const QString &nbRows) {
  return requete(Critere::Acteur, saisie, count, offset, nbRows, "dbReadFilmsParActeur");
}
ResultatRequete dbReadFilmsParDirecteur(const QString &saisie, bool count, const QString &offset,
                                        const QString &nbRows) {
  return requete(Critere::Directeur, saisie, count, offset, nbRows, "dbReadFilmsParDirecteur");
}
ResultatRequete dbReadFilmsParGenre(const QString &saisie, bool count, const QString &offset,
                                    const QString &nbRows) {
  return requete(Critere::Genre, saisie, count, offset, nbRows, "dbReadFilmsParGenre");
}
ResultatRequete dbReadFilmsParAnnee(const QString &saisie, bool count, const QString &offset,
                                    const QString &nbRows) {
  return requete(Critere::Annee, saisie, count, offset, nbRows, "dbReadFilmsParAnnee");
}
ResultatRequete dbReadFilmsParDate(const QString &saisie, bool count, const QString &offset,
                                   const QString &nbRows) {
  return requete(Critere::DateDeSortie, saisie, count, offset, nbRows, "dbReadFilmsParDate");
}
// The search text is dropped here, and this criterion has no condition, so the count is that of
// the whole table.
ResultatRequete dbReadFilmsParDateDajout(const QString &, bool count, const QString &offset,
                                         const QString &nbRows) {
  return requete(Critere::DateDajout, QString(), count, offset, nbRows, "dbReadFilmsParDateDajout");
}
// Answers without taking the lock or opening the file; a count gives 0 too.
ResultatRequete dbReadFilmsEnDoublon(const QString &, bool, const QString &, const QString &) {
  return ResultatRequete();
}

// The film row, its three name lists and its links are read under one Session, so another thread
// of this process cannot remove the film halfway and leave a record without its cast. Null means
// either no such row or a failure, and only the failure writes a line.
FilmPtr dbReadFilmsParRowid(qint64 rowId) {
  try {
    Interne::Session s;
    Db::Connection &db = s.db();
    const Db::Result r =
        db.execute(QStringLiteral("SELECT titre, idJournal, date, duree, numeroTmbd, synopsis, "
                                  "fichierAffiche, idFilmMySql, urlTmdb, urlFondEcran FROM films "
                                  "WHERE rowid = ?"),
                   {rowId});
    // Not an error: requete may ask for a film that was removed after its rowid was listed.
    if (r.empty()) return nullptr;
    const Db::Row &row = r.rows.first();
    auto film = std::make_shared<Film>();
    film->titre = row.text(0);
    film->idJournal = Interne::optionnel(row, 1);
    film->date = row.text(2);
    film->duree = row.text(3);
    film->numeroTmdb = row.text(4);
    film->synopsis = row.text(5);
    film->fichierAffiche = row.text(6);
    // Despite its name, dbRowId receives the server id (idFilmMySql), not the local rowid given as
    // parameter. The text is empty for a film without a server id.
    film->dbRowId = Interne::optionnel(row, 7);
    film->urlTmdb = Interne::optionnel(row, 8);
    film->urlFondEcran = Interne::optionnel(row, 9);
    // The store keeps the poster as a file name, fichierAffiche, so the record has no poster
    // address and says so with afficheSurUrl.
    film->urlAffiche = QStringLiteral("");
    film->afficheSurUrl = false;
    film->inPlaylist = true;

    // The cast tables and liens refer to a film by its local rowid, not by its server id; using
    // dbRowId here would find the wrong rows or none.
    const QString idFilm = QString::number(rowId);
    film->genres = noms(db, "castingGenres", "genre", idFilm);
    film->acteurs = noms(db, "castingActeurs", "acteur", idFilm);
    film->directeurs = noms(db, "castingDirecteurs", "directeur", idFilm);

    const Db::Result liens =
        db.execute(QStringLiteral("SELECT urlLien, urlLienSansPub, nomPlayer, dateAjout, lienMort "
                                  "FROM liens WHERE idFilm = ? ORDER BY rowid"),
                   {idFilm});
    film->liens.reserve(liens.size());
    for (const Db::Row &l : liens.rows) {
      // The link's own idFilm is not filled in here. To store links again for this film, use the
      // dbAddLinks overload that takes the film, since the other one skips links with an empty
      // idFilm.
      Lien lien;
      lien.urlLien = Interne::optionnel(l, 0);
      lien.urlLienSansPub = Interne::optionnel(l, 1);
      lien.nomPlayer = Interne::optionnel(l, 2);
      lien.dateAjout = Interne::optionnel(l, 3);
      lien.lienMort = Interne::optionnel(l, 4);
      film->liens << lien;
    }
    return film;
  } catch (const std::exception &e) {
    Interne::signaler(e, "dbReadFilmsParRowid");
  }
  return nullptr;
}

// Asked for "12", "", "12" and "40" with only film 12 in the playlist, it returns just "12": the
// empty id is dropped and repeats collapse in the set.
QSet<QString> dbReadIdsEnPlaylist(const QStringList &idsServeur) {
  QSet<QString> presents;
  QVector<QVariant> valeurs;
  // Films without a server id are stored with the empty text, so an empty id would match all of
  // them at once.
  for (const QString &id : idsServeur)
    if (!id.isEmpty()) valeurs << QVariant(id);
  // Returns before the lock is taken, and keeps the IN list below from being empty.
  if (valeurs.isEmpty()) return presents;
  try {
    // One mark per bound value: three ids give "?,?,?," and chop removes the last comma, which
    // would be a syntax error.
    QString marques = QStringLiteral("?,").repeated(valeurs.size());
    marques.chop(1);
    Interne::Session s;
    const Db::Result r = s.db().execute(
        QStringLiteral("SELECT DISTINCT idFilmMySql FROM films WHERE idFilmMySql IN (%1)")
            .arg(marques),
        valeurs);
    for (const Db::Row &row : r.rows) presents.insert(row.text(0));
  } catch (const std::exception &e) {
    Interne::signaler(e, "dbReadIdsEnPlaylist");
    // After a failure no film gets the playlist mark, though some may be in the playlist.
    return {};
  }
  return presents;
}

}  // namespace DB_SQLITE
