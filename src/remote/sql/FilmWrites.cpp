/*
 * Stores, changes and removes films with their casts and links, and keeps the scrape journal.
 * Adding or changing a film runs in one transaction: the duplicate test, the `films` row, the
 * names and casts, then the links, which need the film's id. When the database has a suggestions
 * index, that transaction also updates it from the film's texts before and after the change, so
 * the old texts must be read while their rows still exist. Statements on a single link or journal
 * entry open no transaction of their own.
 */
#include "remote/sql/FilmWrites.h"

#include "db/Dialect.h"
#include "remote/sql/Suggestions.h"

#include <QRegularExpression>
#include <QSet>

namespace SqlForms {

namespace {

// A null QString binds as NULL; record texts are stored as given, empty included.
QVariant texte(const QString &s) { return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s); }

// An absent value binds as NULL, while one that is present but null becomes an empty text, so the
// table keeps "no `urlTmdb`" distinct from "empty `urlTmdb`".
QVariant optionnel(const OptText &s) { return s ? texte(*s) : QVariant(); }

// supprimerDetails empties these tables for a film; a cast table left out of the list would keep
// its rows after the film is gone.
const char *const kCastings[] = {"castingGenres", "castingActeurs", "castingDirecteurs"};

// The two ids are parameters because ecrireLiens takes the journal id from the film, while
// ajouterLiens takes both from the link. A row that breaks a unique key is skipped without an
// error, so a film can be sent again with links that are partly stored.
void insererLien(Db::Executor &db, const Lien &lien, const QVariant &idJournal,
                 const QVariant &idFilm) {
  db.execute(Db::Dialect::insertIgnore(db.engine()) +
                 QStringLiteral(" INTO `liens` (`idJournal`, `idFilm`, `urlLien`, "
                                "`urlLienSansPub`, `lienMort`, `nomPlayer`, `dateAjout`) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {idJournal, idFilm, optionnel(lien.urlLien), optionnel(lien.urlLienSansPub),
              optionnel(lien.lienMort), optionnel(lien.nomPlayer), optionnel(lien.dateAjout)});
}

// The names, the casts and the links of a film stored under `idFilm`.
void ecrireDetails(Db::Executor &db, const Film &film, const QString &idFilm) {
  // Films share the name tables, so a name already there is skipped, whereas the cast rows below
  // use a plain INSERT whose failure throws. Former casts must be gone before the call, since
  // nothing here replaces them.
  const QString ignore = Db::Dialect::insertIgnore(db.engine());
  // A record made by hand holds one empty genre, which is no genre.
  QStringList genres = film.genres;
  // Qt treats a null string as equal to an empty one, so both go. Done ahead of the two genre
  // loops: {"", "Drame"} gives one name and one cast row.
  genres.removeAll(QString());

  for (const QString &g : std::as_const(genres))
    db.execute(ignore + QStringLiteral(" INTO `genres` (`nomGenre`) VALUES (?)"), {texte(g)});
  for (const QString &a : film.acteurs)
    db.execute(ignore + QStringLiteral(" INTO `acteurs` (`nomActeur`) VALUES (?)"), {texte(a)});
  for (const QString &d : film.directeurs)
    db.execute(ignore + QStringLiteral(" INTO `directeurs` (`nomDirecteur`) VALUES (?)"),
               {texte(d)});

  // Cast rows are read back without an ORDER BY, so they are inserted in the record's own order.
  for (const QString &a : film.acteurs)
    db.execute(QStringLiteral("INSERT INTO `castingActeurs` (`idFilm`, `acteur`) VALUES (?, ?)"),
               {idFilm, texte(a)});
  for (const QString &d : film.directeurs)
    db.execute(
        QStringLiteral("INSERT INTO `castingDirecteurs` (`idFilm`, `directeur`) VALUES (?, ?)"),
        {idFilm, texte(d)});
  for (const QString &g : std::as_const(genres))
    db.execute(QStringLiteral("INSERT INTO `castingGenres` (`idFilm`, `genre`) VALUES (?, ?)"),
               {idFilm, texte(g)});
}

// Links of a film record take the film's journal id, not their own.
void ecrireLiens(Db::Executor &db, const Film &film, const QString &idFilm) {
  for (const Lien &lien : film.liens) insererLien(db, lien, optionnel(film.idJournal), idFilm);
}

TextesFilm textesDuFilm(const Film &film) { return {film.titre, film.acteurs, film.directeurs}; }

// Leaves the `films` row to the caller, which must hold a transaction: a failure halfway would
// otherwise leave a film stripped of some of its lists.
void supprimerDetails(Db::Executor &db, const QString &idFilm) {
  for (const char *table : kCastings)
    db.execute(QStringLiteral("DELETE FROM `%1` WHERE `idFilm` = ?").arg(QLatin1String(table)),
               {idFilm});
  db.execute(QStringLiteral("DELETE FROM `liens` WHERE `idFilm` = ?"), {idFilm});
}

// Refuses a record that cannot name a stored row. An absent id leaves `ok` false, "12a" fails to
// parse, and "0" or "-3" parse but are not positive; all of them throw.
qint64 idDuFilm(const Film &film) {
  bool ok = false;
  const qint64 id = film.dbRowId ? film.dbRowId->toLongLong(&ok) : 0;
  if (!ok || id <= 0)
    throw Db::DbError(QStringLiteral("film « %1 » sans identifiant valable").arg(film.titre));
  return id;
}

}  // namespace

// The test is one-sided: adding "Alien" finds a stored "Aliens" of the same date, but adding
// "Aliens" does not find "Alien". An empty title gives the pattern "%%", which leaves the date to
// decide. With several matches the lowest id wins.
qint64 trouverDoublon(Db::Executor &db, const QString &titre, const QString &date) {
  // The title is plain text: its "%" and "_" are no wildcards. "!" escapes
  // on both engines (a backslash would need a different literal on each).
  QString motif;
  motif.reserve(titre.size() + 2);
  motif += QLatin1Char('%');
  for (const QChar c : titre) {
    // "100% Loup!" becomes "%100!% Loup!!%": "!" is escaped too, or it would act on the character
    // after it.
    if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('!'))
      motif += QLatin1Char('!');
    motif += c;
  }
  motif += QLatin1Char('%');
  const Db::Result r =
      db.execute(QStringLiteral("SELECT `rowid` FROM `films` WHERE `titre` LIKE ? ESCAPE '!' "
                                "AND `date` = ? ORDER BY `rowid` LIMIT 1"),
                 {motif, texte(date)});
  return r.empty() ? 0 : r.rows.first().integer(0);
}

qint64 ajouterFilm(Db::Executor &db, const Film &film, qint64 *idObtenu) {
  Db::Transaction transaction(db);
  qint64 id = trouverDoublon(db, film.titre, film.date);
  // A stored film stays whatever happens to its new links.
  if (id != 0 && idObtenu) *idObtenu = id;
  // Remembered now because the insert overwrites `id`. A duplicate skips the whole block, so its
  // stored row, names and casts stay as they are.
  const bool nouveau = id == 0;
  if (nouveau) {
    id = db.execute(
               QStringLiteral("INSERT INTO `films` (`titre`, `idJournal`, `date`, `duree`, "
                              "`numeroTmbd`, `synopsis`, `fichierAffiche`, `urlTmdb`, "
                              "`urlFondEcran`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {texte(film.titre), optionnel(film.idJournal), texte(film.date), texte(film.duree),
                texte(film.numeroTmdb), texte(film.synopsis), texte(film.fichierAffiche),
                optionnel(film.urlTmdb), optionnel(film.urlFondEcran)})
             .lastInsertId;
    ecrireDetails(db, film, QString::number(id));
    // A new film has no former texts, hence the empty first set.
    if (indexSuggestionsPresent(db)) mettreAJourIndexSuggestions(db, {}, textesDuFilm(film));
  }
  ecrireLiens(db, film, QString::number(id));
  transaction.commit();
  if (nouveau && idObtenu) *idObtenu = id;
  return id;
}

bool modifierFilm(Db::Executor &db, const Film &film, bool *testPasse) {
  const qint64 id = idDuFilm(film);
  Db::Transaction transaction(db);
  const qint64 doublon = trouverDoublon(db, film.titre, film.date);
  // A film whose title and date did not change finds itself, so its own id passes: for film 12, a
  // result of 0 or 12 goes on and 8 is refused.
  const bool passe = doublon == 0 || doublon == id;
  if (testPasse) *testPasse = passe;
  if (!passe) return false;

  const QString idFilm = QString::number(id);
  const bool index = indexSuggestionsPresent(db);
  // Must come before the UPDATE and supprimerDetails, which overwrite the texts the index has to
  // drop.
  const TextesFilm avant = index ? textesStockes(db, idFilm) : TextesFilm();
  // `idJournal` is not in the list, so the row keeps the journal it was added under.
  db.execute(QStringLiteral("UPDATE `films` SET `titre` = ?, `date` = ?, `duree` = ?, "
                            "`synopsis` = ?, `fichierAffiche` = ?, `urlTmdb` = ?, "
                            "`urlFondEcran` = ?, `numeroTmbd` = ? WHERE `rowid` = ?"),
             {texte(film.titre), texte(film.date), texte(film.duree), texte(film.synopsis),
              texte(film.fichierAffiche), optionnel(film.urlTmdb), optionnel(film.urlFondEcran),
              texte(film.numeroTmdb), qlonglong(id)});
  // Lists are replaced whole, not compared: without this the inserts would add to the old rows. A
  // link missing from `film.liens` is therefore deleted.
  supprimerDetails(db, idFilm);
  ecrireDetails(db, film, idFilm);
  if (index) mettreAJourIndexSuggestions(db, avant, textesDuFilm(film));
  ecrireLiens(db, film, idFilm);
  transaction.commit();
  return true;
}

void supprimerFilm(Db::Executor &db, qint64 rowId) {
  Db::Transaction transaction(db);
  // Runs ahead of the deletes because textesStockes needs the rows; the empty second set means
  // that no text of this film remains.
  if (indexSuggestionsPresent(db))
    mettreAJourIndexSuggestions(db, textesStockes(db, QString::number(rowId)), {});
  db.execute(QStringLiteral("DELETE FROM `films` WHERE `rowid` = ?"), {qlonglong(rowId)});
  supprimerDetails(db, QString::number(rowId));
  transaction.commit();
}

void ajouterLiens(Db::Executor &db, const QVector<Lien> &liens) {
  Db::Transaction transaction(db);
  // A link to no film would show nowhere and never be cleaned away: one
  // such link refuses the whole batch, before anything is written.
  QSet<qint64> connus;
  for (const Lien &lien : liens) {
    bool ok = false;
    const qint64 id = lien.idFilm ? lien.idFilm->toLongLong(&ok) : 0;
    // Spares a query for a film already found: links to films 7, 7 and 9 cost two lookups.
    if (ok && connus.contains(id)) continue;
    // The order of the tests matters: an absent or unreadable id stops here before any query runs.
    if (!ok || id <= 0 ||
        db.execute(QStringLiteral("SELECT 1 FROM `films` WHERE `rowid` = ?"), {qlonglong(id)})
            .empty())
      throw Db::DbError(QStringLiteral("lien pour un film inconnu : aucun lien ajouté"));
    connus.insert(id);
  }
  for (const Lien &lien : liens)
    insererLien(db, lien, optionnel(lien.idJournal), optionnel(lien.idFilm));
  transaction.commit();
}

// Acts on whatever rows hold this address, and on none without an error. It opens no transaction,
// so enregistrerVerification can call it inside its own.
void marquerLienMort(Db::Executor &db, const QString &urlLien, bool mort) {
  db.execute(QStringLiteral("UPDATE `liens` SET `lienMort` = ? WHERE `urlLien` = ?"),
             {mort ? QStringLiteral("Oui") : QStringLiteral("Non"), texte(urlLien)});
}

void supprimerLien(Db::Executor &db, const QString &urlLien) {
  db.execute(QStringLiteral("DELETE FROM `liens` WHERE `urlLien` = ?"), {texte(urlLien)});
}

qint64 ajouterJournal(Db::Executor &db, const Journal &journal) {
  return db
      .execute(QStringLiteral("INSERT INTO `journal` (`urlDebut`, `nomSite`, `typeSearch`, "
                              "`search`, `dateFin`) VALUES (?, ?, ?, ?, ?)"),
               {texte(journal.url), texte(journal.nomSite), texte(journal.typeSearch),
                texte(journal.search), texte(journal.dateFin)})
      .lastInsertId;
}

QStringList pagesDejaScrapees(Db::Executor &db, const QString &nomSite) {
  // Each address once, in the order the server gives the rows, which is the
  // order of the scrapes: the documented journal has no key to sort on.
  const Db::Result r = db.execute(
      QStringLiteral("SELECT `urlDebut` FROM `journal` WHERE `nomSite` = ? AND `typeSearch` = ?"),
      {texte(nomSite), QStringLiteral("full")});
  // The listing's page number follows "start="; a host written as an
  // address (127.0.0.1) holds digits before it.
  static const QRegularExpression parPage(QStringLiteral("start=([0-9]+)"));
  // Used when the address has no "start=" number: "liste?start=40" gives 40 by the first pattern,
  // "page7" gives 7 by this one.
  static const QRegularExpression chiffres(QStringLiteral("[0-9]+"));
  QSet<QString> vues;
  QStringList pages;
  for (const Db::Row &row : r.rows) {
    const QString url = row.text(0);
    // Addresses are made unique, not numbers: two different addresses with the same page number
    // give it twice.
    if (vues.contains(url)) continue;
    vues.insert(url);
    const QRegularExpressionMatch page = parPage.match(url);
    const QRegularExpressionMatch m = page.hasMatch() ? page : chiffres.match(url);
    // The last captured index is 1 for `parPage`, which has a group, and 0, the whole match, for
    // `chiffres`. An address without digits adds nothing.
    if (m.hasMatch()) pages << m.captured(m.lastCapturedIndex());
  }
  return pages;
}

}  // namespace SqlForms
