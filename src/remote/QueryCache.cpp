/*
 * Keeps database results in memory and answers repeated statements from them.
 * CachingCursor::execute builds a key with cleRequete, looks it up, and goes to the connection
 * only on a miss. Each QueryCache method holds the cache's mutex, so threads can share it. Entries
 * have no expiry and stay until clear is called.
 */
#include "remote/QueryCache.h"

#include "net/Digest.h"

namespace DB_MYSQL {

bool QueryCache::lookup(const QByteArray &key, Db::Result &out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.constFind(key);
  if (it == entries_.constEnd()) return false;
  out = it.value();
  return true;
}

void QueryCache::store(const QByteArray &key, const Db::Result &result) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.insert(key, result);
}

void QueryCache::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

int QueryCache::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

QueryCache &cacheMenu() {
  static QueryCache cache;
  return cache;
}

QueryCache &cacheScraping() {
  static QueryCache cache;
  return cache;
}

QByteArray cleRequete(const QString &sql, const QVector<QVariant> &values) {
  QByteArray text = sql.toUtf8();
  for (const QVariant &v : values) {
    // The type is written too, so that the text "1" and the number 1 differ,
    // and a separator that cannot occur in UTF-8 text keeps values apart.
    text += '\xff';
    text += v.isNull() ? QByteArray("NULL") : QByteArray(v.typeName());
    text += '\xfe';
    text += v.type() == QVariant::ByteArray ? v.toByteArray() : v.toString().toUtf8();
  }
  return Digest::md5(text);
}

Db::Result CachingCursor::execute(const QString &sql, const QVector<QVariant> &values) {
  const QByteArray key = cleRequete(sql, values);
  Db::Result result;
  if (cache_.lookup(key, result)) return result;
  // The mutex is not held while the statement runs: two threads that miss together both query, and
  // the later store replaces the earlier one.
  result = connection_.execute(sql, values);
  // The test is on columns, not rows, so an empty answer that names its columns is cached too.
  if (!result.columns.isEmpty()) cache_.store(key, result);
  return result;
}

}  // namespace DB_MYSQL
