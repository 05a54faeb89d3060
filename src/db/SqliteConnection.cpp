// SQLite 3 behind the connection interface: statements are prepared once
// per connection and kept, keyed by their text.

#include "db/Database.h"
#include "db/Pliage.h"

#include <sqlite3.h>

#include <QHash>

#include <atomic>
#include <string>

namespace Db {

namespace {

// Shared by the whole process and read once by each openSqlite call; a change does not reach
// connections already open. Atomic, so threads can open and change it at the same time.
std::atomic<int> gBusyTimeoutMs{5000};

// plier(texte): the search folding of db/Pliage.h.
void fonctionPlier(sqlite3_context *context, int, sqlite3_value **args) {
  if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  // The text is asked for before its size: a number is converted to text by this call, and
  // sqlite3_value_bytes then counts that text.
  const auto *texte = reinterpret_cast<const char *>(sqlite3_value_text(args[0]));
  const int taille = sqlite3_value_bytes(args[0]);
  // Kept per thread, so a search over many rows reuses one allocation.
  thread_local std::string plie;
  plie.clear();
  plierUtf8(texte, taille, plie);
  // SQLITE_TRANSIENT makes SQLite take its own copy, since the next call on this thread overwrites
  // the buffer.
  sqlite3_result_text(context, plie.data(), int(plie.size()), SQLITE_TRANSIENT);
}

// plierCorrespond(texte, motif): plier(texte) LIKE motif.
void fonctionPlierCorrespond(sqlite3_context *context, int, sqlite3_value **args) {
  // NULL on either side gives NULL, as LIKE does in SQL.
  if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto *texte = reinterpret_cast<const char *>(sqlite3_value_text(args[0]));
  const int taille = sqlite3_value_bytes(args[0]);
  const auto *motif = reinterpret_cast<const char *>(sqlite3_value_text(args[1]));
  const int tailleMotif = sqlite3_value_bytes(args[1]);
  thread_local std::string plie;
  plie.clear();
  plierUtf8(texte, taille, plie);
  // Only the text is folded here; the pattern must come folded. "Élodie" becomes "elodie", so
  // "%elo%" gives 1, while "%Élo%" gives 0.
  sqlite3_result_int(context,
                     correspondLike(plie.data(), int(plie.size()), motif, tailleMotif) ? 1 : 0);
}

// Owns the database handle and the statements prepared on it. execute() takes a statement from
// prepare(), binds the values, steps through the rows and copies each with column().
class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(sqlite3 *db) : db_(db) {}
  ~SqliteConnection() override {
    // Statements first: sqlite3_close refuses to close a handle that still has some.
    for (sqlite3_stmt *s : std::as_const(statements_)) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  Engine engine() const override { return Engine::Sqlite; }
  void *nativeHandle() override { return db_; }
  void reset() override {}
  // SQLite leaves autocommit mode from BEGIN until COMMIT or ROLLBACK.
  bool inTransaction() override { return sqlite3_get_autocommit(db_) == 0; }

  Result execute(const QString &sql, const QVector<QVariant> &values) override {
    sqlite3_stmt *stmt = prepare(sql);
    // A kept statement must be rewound before SQLite accepts new bindings. Clearing the old ones
    // means that a placeholder without a value is NULL, not a leftover of the previous run.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // SQLite numbers placeholders from 1. A value beyond the last placeholder makes bind() throw.
    for (int i = 0; i < values.size(); ++i) bind(stmt, i + 1, values.at(i), sql);

    Result result;
    const int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c) result.columns.append(sqlite3_column_name(stmt, c));
    for (;;) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        // Read before the reset, while the handle still describes this failure.
        const QString error = message(sql);
        sqlite3_reset(stmt);
        throw DbError(error);
      }
      Row row;
      row.values.reserve(columns);
      for (int c = 0; c < columns; ++c) row.values.append(column(stmt, c));
      result.rows.append(std::move(row));
    }
    // A query changes nothing; sqlite3_changes would report the last write.
    result.affectedRows = columns > 0 ? 0 : sqlite3_changes(db_);
    // Belongs to the connection, not to this statement: after a statement that inserts nothing it
    // is still the id of an earlier insert.
    result.lastInsertId = sqlite3_last_insert_rowid(db_);
    sqlite3_reset(stmt);
    return result;
  }

 private:
  QString message(const QString &sql) const {
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errmsg(db_)), sql.simplified());
  }

  sqlite3_stmt *prepare(const QString &sql) {
    auto it = statements_.constFind(sql);
    if (it != statements_.constEnd()) return it.value();
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    // On failure SQLite leaves stmt null, so there is nothing to finalize and nothing is cached.
    if (sqlite3_prepare_v2(db_, text.constData(), text.size(), &stmt, nullptr) != SQLITE_OK)
      throw DbError(message(sql));
    statements_.insert(sql, stmt);
    return stmt;
  }

  void bind(sqlite3_stmt *stmt, int index, const QVariant &v, const QString &sql) {
    int rc;
    if (v.isNull()) {
      rc = sqlite3_bind_null(stmt, index);
    } else {
      switch (v.type()) {
        case QVariant::Int:
        case QVariant::LongLong:
        case QVariant::UInt:
        case QVariant::ULongLong:
        case QVariant::Bool:
          rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
          break;
        case QVariant::Double:
          rc = sqlite3_bind_double(stmt, index, v.toDouble());
          break;
        case QVariant::ByteArray: {
          const QByteArray b = v.toByteArray();
          // SQLITE_TRANSIENT again: b is gone at the end of this case, before the statement runs.
          rc = sqlite3_bind_blob(stmt, index, b.constData(), b.size(), SQLITE_TRANSIENT);
          break;
        }
        default: {
          const QByteArray t = v.toString().toUtf8();
          rc = sqlite3_bind_text(stmt, index, t.constData(), t.size(), SQLITE_TRANSIENT);
        }
      }
    }
    if (rc != SQLITE_OK) throw DbError(message(sql));
  }

  static QVariant column(sqlite3_stmt *stmt, int c) {
    // The type is that of the value in this row, not of the declared column, so one column can
    // give different variant types from row to row.
    switch (sqlite3_column_type(stmt, c)) {
      case SQLITE_NULL:
        return QVariant();
      case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, c)));
      case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, c));
      case SQLITE_BLOB: {
        // An empty blob has no data pointer; it must stay apart from NULL.
        const int size = sqlite3_column_bytes(stmt, c);
        return size == 0 ? QVariant(QByteArray("", 0))
                         : QVariant(QByteArray(
                               static_cast<const char *>(sqlite3_column_blob(stmt, c)), size));
      }
      default:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                              sqlite3_column_bytes(stmt, c)));
    }
  }

  sqlite3 *db_;
  QHash<QString, sqlite3_stmt *> statements_;
};

}  // namespace

// Returns the previous value, so a caller can put it back.
int setSqliteBusyTimeoutMs(int ms) { return gBusyTimeoutMs.exchange(ms); }

std::unique_ptr<Connection> openSqlite(const QString &path) {
  sqlite3 *db = nullptr;
  // Creates the file if it does not exist. FULLMUTEX makes SQLite serialize calls on this handle
  // from several threads.
  const int rc =
      sqlite3_open_v2(path.toUtf8().constData(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const QString error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("mémoire");
    // A failed open usually still hands back a handle that must be closed; when memory ran out it
    // is null, which sqlite3_close accepts.
    sqlite3_close(db);
    throw DbError(QStringLiteral("ouverture de %1 impossible : %2").arg(path, error));
  }
  // A statement that meets a lock waits up to this long before failing; the default 5000 is five
  // seconds.
  sqlite3_busy_timeout(db, gBusyTimeoutMs.load());
  sqlite3_extended_result_codes(db, 1);
  // Deterministic, since the same text gives the same folding: SQLite may then reuse a result or
  // index the expression. Innocuous lets views and triggers call the functions too.
  const int drapeaux = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  if (sqlite3_create_function_v2(db, kFonctionPlier, 1, drapeaux, nullptr, fonctionPlier, nullptr,
                                 nullptr, nullptr) != SQLITE_OK ||
      sqlite3_create_function_v2(db, kFonctionPlierCorrespond, 2, drapeaux, nullptr,
                                 fonctionPlierCorrespond, nullptr, nullptr, nullptr) != SQLITE_OK) {
    const QString error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    throw DbError(QStringLiteral("fonctions de recherche refusées par %1 : %2").arg(path, error));
  }
  return std::make_unique<SqliteConnection>(db);
}

}  // namespace Db
