#pragma once
// Direct database mode (wbsConnexion false): a pool of three connections,
// two of which become the permanent "bddMenu" and "bddScraping" connections,
// renewed every four hours, with caching cursors while the cache is on.

#include "db/Database.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <mutex>

namespace DB_MYSQL {

// Opens one connection with the active profile; replaceable for tests.
using FabriqueConnexion = std::function<std::unique_ptr<Db::Connection>()>;
void setFabriqueConnexion(FabriqueConnexion fabrique);
// The connection of the active profile (mySqlConfigWww of the settings; the
// password is read from its password file when the connection is opened).
std::unique_ptr<Db::Connection> ouvrirProfilActif();

// The current time; replaceable so that tests can pass the renewal deadline.
void setHorloge(std::function<QDateTime()> horloge);

// Whether the permanent connections get caching cursors at the next renewal.
void setCacheActif(bool actif);
bool cacheActif();

QDateTime dateResetConnexionPermanente();

// Closes the pool and the permanent connections; the next request creates
// them again (used at exit and when the profile changes).
void fermerConnexions();
int connexionsLibres();  // idle pooled connections

// A connection and its cursor for one call. For "bddMenu" and "bddScraping"
// it holds the permanent connection (one caller at a time); for any other
// kind it takes the pool's idle connection and gives it back, its session
// state cleared, when destroyed.
class Bail {
 public:
  Bail(Bail &&) noexcept;
  ~Bail();
  Db::Executor &cursor() { return *cursor_; }

 private:
  friend Bail getConnexion(const QString &typeConnexion);
  Bail() = default;
  Db::Executor *cursor_ = nullptr;
  std::unique_lock<std::recursive_mutex> permanent_;
  std::unique_ptr<Db::Connection> pooled_;
};

// Renews everything first when there is no pool yet or the deadline passed.
// Throws a Db::DbError when no connection can be had.
Bail getConnexion(const QString &typeConnexion);

}  // namespace DB_MYSQL
