#pragma once
// Inside the local store only: the store-wide lock with the open connection,
// and the statements that opening, the initialiser and the operations share.

#include "core/FilmRecord.h"
#include "db/Database.h"

#include <QVariant>

#include <exception>
#include <memory>
#include <mutex>

namespace DB_SQLITE::Interne {

// Holds the store mutex for its lifetime and gives the connection, opening
// the file first when no connection is open. Throws a StoreError when the
// file cannot be opened (the lock is then released).
class Session {
 public:
  Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;
  Db::Connection &db() { return *db_; }

 private:
  std::unique_lock<std::mutex> verrou_;
  Db::Connection *db_ = nullptr;
};

// Runs `travail` as one transaction: everything is committed, or nothing.
template <class Travail>
void transaction(Db::Connection &db, Travail &&travail) {
  db.execute(QStringLiteral("BEGIN IMMEDIATE"));
  try {
    travail();
    // Inside: a COMMIT that fails (busy, disk full) leaves the transaction open.
    db.execute(QStringLiteral("COMMIT"));
  } catch (...) {
    try {
      db.execute(QStringLiteral("ROLLBACK"));
    } catch (const std::exception &) {
      // SQLite may have rolled back already; the first failure is the one to report.
    }
    throw;
  }
}

// The store error line of an operation.
void signaler(const std::exception &e, const char *place);

// The file holds the installation's secret: it is created readable and
// writable by its owner only (0600), and a file found open to others is
// closed to them. SQLite gives its journal the file's mode.
void reserverAuProprietaire(const QString &chemin);

// A text column that is never NULL, and an optional one.
inline QVariant texte(const QString &s) {
  return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
}
inline QVariant optionnel(const OptText &s) { return s ? texte(*s) : QVariant(); }
inline OptText optionnel(const Db::Row &row, int i) {
  if (row.isNull(i)) return std::nullopt;
  return row.text(i);
}

// Schema and migrations on a connection whose lock the caller holds; they throw.
QStringList tablesPresentes(Db::Connection &db);
QStringList tablesManquantes(Db::Connection &db);
void effacerTables(Db::Connection &db);
void creerTables(Db::Connection &db);
void migrerV0_28(Db::Connection &db);
void migrerV0_29(Db::Connection &db);
void migrerV0_30(Db::Connection &db);
void migrerSecret(Db::Connection &db);
// The migrations in order (the installation secret last), then the lookup indexes.
void mettreAJour(Db::Connection &db);
void ajouterUtilisateur(Db::Connection &db, const QString &plateForme,
                        const QString &typeUtilisateur);
bool utilisateurPresent(Db::Connection &db);
// 32 bytes of the system's random source as 64 lower-case hex characters.
QString nouveauSecret();
void creerTableSecret(Db::Connection &db);
// Replaces the installation secret; the caller holds a transaction.
void ecrireSecret(Db::Connection &db, const QString &secret);

// Opens the file and brings it up to date as at start; throws a StoreError
// when it cannot be opened at all.
std::unique_ptr<Db::Connection> ouvrirEtPreparer(const QString &chemin);

}  // namespace DB_SQLITE::Interne
