#include "db/Database.h"

namespace Db {

namespace {

// Savepoints of the transactions nested on this thread: names need only
// differ between those open at the same time, which are on one call stack.
thread_local int tSavepoints = 0;

}  // namespace

QString Row::text(int i) const {
  const QVariant &v = values.at(i);
  if (v.isNull()) return QString();
  if (v.type() == QVariant::ByteArray) return QString::fromUtf8(v.toByteArray());
  return v.toString();
}

qint64 Row::integer(int i) const {
  const QVariant &v = values.at(i);
  bool ok = false;
  const qint64 n = v.toLongLong(&ok);
  if (!ok) throw DbError(QStringLiteral("valeur entière attendue, lu « %1 »").arg(text(i)));
  return n;
}

const Row &Result::first(const char *what) const {
  if (rows.isEmpty())
    throw DbError(QStringLiteral("aucune ligne trouvée : %1").arg(QLatin1String(what)));
  return rows.first();
}

Transaction::Transaction(Executor &db) : db_(db) {
  if (db.inTransaction()) {
    const QString nom = QStringLiteral("tarvel_sp%1").arg(tSavepoints + 1);
    db.execute(QStringLiteral("SAVEPOINT ") + nom);
    savepoint_ = nom;
    ++tSavepoints;
  } else {
    // SQLite: the write lock at once, so that a writer waits here for
    // another rather than failing when its first write upgrades the lock.
    db.execute(db.engine() == Engine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                             : QStringLiteral("START TRANSACTION"));
  }
  ouverte_ = true;
}

Transaction::~Transaction() {
  if (ouverte_) {
    try {
      if (savepoint_.isEmpty()) {
        db_.execute(QStringLiteral("ROLLBACK"));
      } else {
        db_.execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint_);
        db_.execute(QStringLiteral("RELEASE SAVEPOINT ") + savepoint_);
      }
    } catch (...) {
      // A connection that cannot roll back is lost; the server undoes an
      // open transaction when the session ends.
    }
  }
  if (!savepoint_.isEmpty()) --tSavepoints;
}

void Transaction::commit() {
  if (!ouverte_) return;
  db_.execute(savepoint_.isEmpty() ? QStringLiteral("COMMIT")
                                   : QStringLiteral("RELEASE SAVEPOINT ") + savepoint_);
  ouverte_ = false;
}

}  // namespace Db
