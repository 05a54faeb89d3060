#pragma once
// One thin layer over the SQLite 3 and MariaDB Connector/C APIs: a
// connection runs a statement with bound values and hands back the whole
// result (buffered). Not Qt SQL: a Qt connection belongs to the thread that
// opened it, and our connections serve the main thread and workers in turn
// (callers take turns; a connection is never used by two threads at once).

#include "core/StoreError.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

namespace Db {

enum class Engine { Sqlite, MariaDb };

// A failing open or statement; the text never holds a password.
class DbError : public StoreError {
 public:
  using StoreError::StoreError;
};

struct Row {
  QVector<QVariant> values;

  bool isNull(int i) const { return values.at(i).isNull(); }
  // Text of a column; NULL gives the empty text, numbers their decimal text.
  QString text(int i) const;
  qint64 integer(int i) const;
};

struct Result {
  QVector<QByteArray> columns;
  QVector<Row> rows;
  qint64 lastInsertId = 0;  // of an insert into a table with an auto-increment key
  qint64 affectedRows = 0;  // of an insert, update or delete

  bool empty() const { return rows.isEmpty(); }
  int size() const { return rows.size(); }
  // The first row; throws a DbError naming the statement's purpose when there is none.
  const Row &first(const char *what) const;
};

// Runs statements: a connection, or a caching cursor over one. Values are
// bound in order to the "?" of the statement: QString (text), integers,
// QByteArray (blob) or a null QVariant (NULL). Text results come back as
// QString, integers as qlonglong, NULL as a null QVariant.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual Result execute(const QString &sql, const QVector<QVariant> &values = {}) = 0;
  virtual Engine engine() const = 0;
  // Whether a transaction is open on the connection underneath, whoever
  // opened it (a Transaction, or a caller's own "BEGIN"). A cursor or any
  // other wrapper asks the connection it runs on.
  virtual bool inTransaction() = 0;
};

// All or nothing: what runs on `db` between the construction and commit()
// is undone when the object goes without commit() (a failure on the way).
// Inside a transaction that is already open it works on a savepoint, so that
// only its own statements are undone and the outer one decides the rest.
// Its write locks (on SQLite, the whole file) last until it ends: keep the
// work inside short.
class Transaction {
 public:
  explicit Transaction(Executor &db);
  ~Transaction();  // rolls back when not committed; never throws
  Transaction(const Transaction &) = delete;
  Transaction &operator=(const Transaction &) = delete;

  void commit();

 private:
  Executor &db_;
  QString savepoint_;  // empty for the outermost transaction
  bool ouverte_ = false;
};

class Connection : public Executor {
 public:
  // Clears the server-side state of the session (MariaDB's reset-connection);
  // statements prepared before are prepared again when next used.
  virtual void reset() = 0;
  virtual void *nativeHandle() = 0;
};

// Opens (and creates when missing) a SQLite database file.
std::unique_ptr<Connection> openSqlite(const QString &path);
// How long a statement of a connection opened afterwards waits for a file
// that another connection holds: 5000 ms. Tests that wait for it shorten it
// and set back the value this returns.
int setSqliteBusyTimeoutMs(int ms);

struct MariaDbProfile {
  QString host;
  int port = 3306;
  QString database;
  QString user;
  QString password;    // never logged or shown
  QString unixSocket;  // used instead of host and port when set
  // A server that does not answer fails the open after this long (a replica
  // down is given up on quickly, and its reads go elsewhere).
  unsigned int connectTimeoutSeconds = 3;
};

// Connects with the "caching_sha2_password" plugin asked for (a MariaDB
// server switches the client to its own), utf8mb4 and autocommit.
std::unique_ptr<Connection> openMariaDb(const MariaDbProfile &profile);

}  // namespace Db
