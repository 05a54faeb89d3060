#pragma once
// Result caches of the two permanent connections. A caching cursor answers a
// statement it has already run (same text, same bound values) from the
// cache of its class without reaching the server; statements that return no
// rows (insert, update, delete) always reach the server and store nothing.

#include "db/Database.h"

#include <QByteArray>
#include <QHash>

#include <mutex>

namespace DB_MYSQL {

class QueryCache {
 public:
  bool lookup(const QByteArray &key, Db::Result &out) const;
  void store(const QByteArray &key, const Db::Result &result);
  void clear();
  int size() const;

 private:
  mutable std::mutex mutex_;
  QHash<QByteArray, Db::Result> entries_;
};

// One cache per cursor class, shared by every cursor of that class.
QueryCache &cacheMenu();      // MySQLCursorQueryCacheMenu, on "bddMenu"
QueryCache &cacheScraping();  // MySQLCursorQueryCacheScraping, on "bddScraping"

// MD5 of the statement with its bound values written in: two statements share
// a key only when their text and all their values are the same.
QByteArray cleRequete(const QString &sql, const QVector<QVariant> &values);

class CachingCursor : public Db::Executor {
 public:
  CachingCursor(Db::Connection &connection, QueryCache &cache)
      : connection_(connection), cache_(cache) {}
  Db::Result execute(const QString &sql, const QVector<QVariant> &values = {}) override;
  Db::Engine engine() const override { return connection_.engine(); }
  bool inTransaction() override { return connection_.inTransaction(); }

 private:
  Db::Connection &connection_;
  QueryCache &cache_;
};

}  // namespace DB_MYSQL
