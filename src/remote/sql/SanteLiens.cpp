/*
 * Decides which links are due for a check, records the outcome of each check, and collects users'
 * reports of bad links. `santeLiens` holds the failure count, whether a check declared the link
 * dead, and the last report taken into account; `liens` holds the state shown. A report raises a
 * link's urgency in liensAVerifier, and enregistrerVerification then notes the newest report so
 * that the same ones do not call for another check. Dead links come back to life by a check only
 * if a check had marked them dead.
 */
#include "remote/sql/SanteLiens.h"

#include "db/Dialect.h"
#include "remote/sql/FilmWrites.h"

#include <QSet>

namespace SqlForms {

namespace {

// The same spellings as marquerLienMort writes; the comparisons below depend on them.
const QString kOui = QStringLiteral("Oui");
const QString kNon = QStringLiteral("Non");

}  // namespace

// Fills the list from three sources in falling priority: links reported by enough distinct users,
// links without a health row, then links last checked at or before `veille`, oldest first.
// `veille` is compared with dates stored from `maintenant`, so both need the same format.
QVector<LienAVerifier> liensAVerifier(Db::Executor &db, const QString &veille, int limite) {
  QVector<LienAVerifier> out;
  QSet<QString> vus;
  auto ajouter = [&](const Db::Result &r, bool signale) {
    for (const Db::Row &row : r.rows) {
      if (out.size() >= limite) return;
      const QString url = row.text(0);
      // A link can come from two sources, for instance reported and not yet checked; the first one
      // wins and keeps its `signale` value.
      if (url.isEmpty() || vus.contains(url)) continue;
      vus.insert(url);
      out.push_back({url, signale});
    }
  };
  // Only the reports table is scanned here: it is small beside the links.
  ajouter(db.execute(
              QStringLiteral("SELECT s.`urlLien` FROM `signalementsLiens` s "
                             "JOIN `liens` l ON l.`urlLien` = s.`urlLien` "
                             "LEFT JOIN `santeLiens` h ON h.`urlLien` = s.`urlLien` "
                             "GROUP BY s.`urlLien` HAVING COUNT(DISTINCT s.`idUtilisateur`) >= ? "
                             "AND MAX(s.`id`) > COALESCE(MAX(h.`dernierSignalementVu`), 0) "
                             "ORDER BY MAX(s.`id`) LIMIT ?"),
              {qlonglong(kSignalementsUrgents), qlonglong(limite)}),
          true);
  // Each query asks for the full `limite`, not the remainder, because some rows may be repeats.
  // With a limit of 5 and 2 links taken, 5 distinct rows still hold at least the 3 needed.
  if (out.size() < limite)
    ajouter(db.execute(QStringLiteral("SELECT l.`urlLien` FROM `liens` l "
                                      "LEFT JOIN `santeLiens` h ON h.`urlLien` = l.`urlLien` "
                                      "WHERE h.`urlLien` IS NULL ORDER BY l.`id` LIMIT ?"),
                       {qlonglong(limite)}),
            false);
  if (out.size() < limite)
    ajouter(db.execute(QStringLiteral("SELECT h.`urlLien` FROM `santeLiens` h "
                                      "JOIN `liens` l ON l.`urlLien` = h.`urlLien` "
                                      "WHERE h.`dateDerniereVerification` <= ? "
                                      "ORDER BY h.`dateDerniereVerification` LIMIT ?"),
                       {veille, qlonglong(limite)}),
            false);
  return out;
}

// Returns true when this check changed `lienMort`, not merely when it was recorded. The steps
// share a transaction so that the link's state and its health row move together.
bool enregistrerVerification(Db::Executor &db, const QString &urlLien, const QString &maintenant,
                             bool succes, const QString &resultat, int echecsAvantMort) {
  Db::Transaction transaction(db);
  const Db::Result lien =
      db.execute(QStringLiteral("SELECT `lienMort` FROM `liens` WHERE `urlLien` = ?"), {urlLien});
  // Deleted while it was being checked: nothing to keep.
  if (lien.empty()) return false;
  const bool mort = lien.rows.first().text(0) == kOui;

  // Makes sure a row exists for the read and the final UPDATE; a row already there keeps its
  // counters.
  db.execute(Db::Dialect::insertIgnore(db.engine()) +
                 QStringLiteral(" INTO `santeLiens` (`urlLien`, `echecsConsecutifs`, "
                                "`mortParVerification`, `dernierSignalementVu`) "
                                "VALUES (?, 0, ?, 0)"),
             {urlLien, kNon});
  const Db::Row etat = db.execute(QStringLiteral("SELECT `echecsConsecutifs`, "
                                                 "`mortParVerification` FROM `santeLiens` "
                                                 "WHERE `urlLien` = ?"),
                                  {urlLien})
                           .first("santé du lien");
  const qint64 dernierSignalement =
      db.execute(QStringLiteral("SELECT COALESCE(MAX(`id`), 0) FROM `signalementsLiens` "
                                "WHERE `urlLien` = ?"),
                 {urlLien})
          .first("signalements du lien")
          .integer(0);

  // With `echecsAvantMort` at 3 and a count of 0, failures give 1, 2, then 3, which marks the link
  // dead. A success in between starts the count again.
  const qint64 echecs = succes ? 0 : etat.integer(0) + 1;
  bool parVerification = etat.text(1) == kOui;
  bool change = false;
  // A link marked dead by other means has `parVerification` false and stays dead even when the
  // check succeeds.
  if (succes && mort && parVerification) {
    marquerLienMort(db, urlLien, false);
    parVerification = false;
    // The test is "at least", so a count already past a threshold that was lowered still marks the
    // link at the next failure.
    change = true;
  } else if (!succes && !mort && echecs >= echecsAvantMort) {
    marquerLienMort(db, urlLien, true);
    parVerification = true;
    change = true;
  }
  db.execute(QStringLiteral("UPDATE `santeLiens` SET `dateDerniereVerification` = ?, "
                            "`resultatVerification` = ?, `echecsConsecutifs` = ?, "
                            "`mortParVerification` = ?, `dernierSignalementVu` = ? "
                            "WHERE `urlLien` = ?"),
             {maintenant, resultat, qlonglong(echecs), parVerification ? kOui : kNon,
              qlonglong(dernierSignalement), urlLien});
  transaction.commit();
  return change;
}

// Clearing the flag stops a later successful check from reviving a link the editor declared dead,
// and the zero gives a revived link its full run of failures. A link without a health row needs
// nothing: its row will start with these same values. `lienMort` itself is not touched here.
void lienMarqueParEditeur(Db::Executor &db, const QString &urlLien) {
  db.execute(QStringLiteral("UPDATE `santeLiens` SET `mortParVerification` = ?, "
                            "`echecsConsecutifs` = 0 WHERE `urlLien` = ?"),
             {kNon, urlLien});
}

// Returns how many distinct users have reported the link, this one included. An unknown address
// throws before anything is written.
int signalerLien(Db::Executor &db, const QString &urlLien, const QString &idUtilisateur,
                 const QString &maintenant, bool *nouveau) {
  Db::Transaction transaction(db);
  if (db.execute(QStringLiteral("SELECT 1 FROM `liens` WHERE `urlLien` = ?"), {urlLien}).empty())
    throw Db::DbError(QStringLiteral("lien inconnu"));
  const Db::Result ajout =
      db.execute(Db::Dialect::insertIgnore(db.engine()) +
                     QStringLiteral(" INTO `signalementsLiens` (`urlLien`, `idUtilisateur`, "
                                    "`dateSignalement`) VALUES (?, ?, ?)"),
                 {urlLien, idUtilisateur, maintenant});
  // An ignored insert affects no row, which tells a repeated report from a new one. Set before the
  // commit, so it means something only if the call returns.
  if (nouveau) *nouveau = ajout.affectedRows > 0;
  const qint64 n =
      db.execute(QStringLiteral("SELECT COUNT(DISTINCT `idUtilisateur`) FROM `signalementsLiens` "
                                "WHERE `urlLien` = ?"),
                 {urlLien})
          .first("signalements du lien")
          .integer(0);
  transaction.commit();
  return int(n);
}

// Checks the film first, so an empty list means a film without links, not a missing film. Links
// not yet checked are listed too, with 0 failures.
QVector<SanteLien> santeDesLiens(Db::Executor &db, qint64 idFilm) {
  if (db.execute(QStringLiteral("SELECT 1 FROM `films` WHERE `rowid` = ?"), {qlonglong(idFilm)})
          .empty())
    throw Db::DbError(QStringLiteral("film inconnu"));
  const Db::Result r = db.execute(
      QStringLiteral("SELECT l.`urlLien`, l.`lienMort`, h.`dateDerniereVerification`, "
                     "h.`resultatVerification`, COALESCE(h.`echecsConsecutifs`, 0), "
                     "(SELECT COUNT(DISTINCT s.`idUtilisateur`) FROM `signalementsLiens` s "
                     "WHERE s.`urlLien` = l.`urlLien`) "
                     "FROM `liens` l LEFT JOIN `santeLiens` h ON h.`urlLien` = l.`urlLien` "
                     "WHERE l.`idFilm` = ? ORDER BY l.`id`"),
      {QString::number(idFilm)});
  QVector<SanteLien> out;
  out.reserve(r.size());
  for (const Db::Row &row : r.rows) {
    SanteLien s;
    // The indexes follow the SELECT's column order; change both together.
    s.urlLien = row.text(0);
    s.lienMort = row.text(1);
    s.dateDerniereVerification = row.text(2);
    s.resultatVerification = row.text(3);
    s.echecsConsecutifs = int(row.integer(4));
    s.signalements = int(row.integer(5));
    out.push_back(s);
  }
  return out;
}

}  // namespace SqlForms
