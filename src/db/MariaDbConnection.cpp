// MariaDB Connector/C behind the connection interface: server-side prepared
// statements kept per connection, keyed by their text, and results buffered
// on the client.

#include "db/Database.h"

#include <mysql.h>

#include <QHash>

#include <cstring>
#include <mutex>
#include <vector>

namespace Db {

namespace {

// Beyond this many distinct statements the cache starts afresh, so that SQL
// built on the fly cannot exhaust the server's max_prepared_stmt_count.
constexpr int kMaxCachedStatements = 256;
// First buffer for a text or blob column; longer values are fetched again.
constexpr unsigned long kInitialColumnBuffer = 1024;

// mysql_library_init is not thread-safe, so call_once makes threads that open their first
// connection together wait for one call. openMariaDb runs this before it touches any handle.
void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// Connector/C asks every thread that uses it to announce itself, and to
// leave before it ends; our connections move between threads.
void initThread() {
  // Built the first time a thread passes here and destroyed when that thread ends; later calls on
  // the thread cost only a check. A member that exchanges data with the server must call this
  // first, since the thread may not be the one that opened the connection.
  thread_local struct ThreadGuard {
    ThreadGuard() { mysql_thread_init(); }
    ~ThreadGuard() { mysql_thread_end(); }
  } guard;
  (void)guard;
}

// The types readRows fetches into one 64-bit integer, whatever their width on the server. YEAR is
// among them, so a year comes back as a number, not as text.
bool isIntegerType(enum_field_types type) {
  switch (type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
      return true;
    default:
      return false;
  }
}

// Binary collation (63) on a character type: VARBINARY, BINARY or BLOB.
bool isBinaryText(const MYSQL_FIELD &field) {
  // The type code alone does not tell text from bytes: the protocol uses the same codes for TEXT
  // and BLOB, so the character set number decides.
  switch (field.type) {
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VARCHAR:
      return field.charsetnr == 63;
    default:
      return false;
  }
}

// Storage for one bound value; the MYSQL_BIND points into it.
struct Param {
  long long integer = 0;
  double real = 0;
  QByteArray bytes;
  // MYSQL_BIND takes the length by address, so it has to live as long as the bytes, until the
  // statement has run.
  unsigned long length = 0;
};

// Storage for one result column.
struct Column {
  // Chosen once per column in readRows. It says which member receives the fetched value and how
  // value() converts it; Decimal and Text are both fetched as character strings and differ only in
  // that conversion.
  enum class Kind { Integer, Real, Decimal, Text, Blob } kind = Kind::Text;
  bool isUnsigned = false;
  long long integer = 0;
  double real = 0;
  std::vector<char> buffer;
  // The full length of the value, even when the buffer holds only its start; value() compares the
  // two to detect a cut value.
  unsigned long length = 0;
  my_bool isNull = 0;
  my_bool error = 0;
};

// Owns the MYSQL handle and the statements prepared on it. execute() takes a statement from
// prepare(), binds the values through bindParam(), runs it, and lets readRows() and value() turn a
// result set into rows. Errors leave as DbError.
class MariaDbConnection final : public Connection {
 public:
  explicit MariaDbConnection(MYSQL *mysql) : mysql_(mysql) {}
  ~MariaDbConnection() override {
    initThread();
    // Before mysql_close: closing a statement sends a message over the connection it belongs to.
    closeStatements();
    mysql_close(mysql_);
  }

  Engine engine() const override { return Engine::MariaDb; }
  void *nativeHandle() override { return mysql_; }
  // As the server reported it with the last statement's answer.
  bool inTransaction() override { return (mysql_->server_status & SERVER_STATUS_IN_TRANS) != 0; }

  // The reset invalidates every prepared statement on the server: close
  // them first so that they are prepared again on next use.
  void reset() override {
    initThread();
    closeStatements();
    if (mysql_reset_connection(mysql_) != 0) throw DbError(connectionMessage("reset"));
    // The reset restores the session defaults, which may differ from ours.
    applySessionSettings(mysql_);
  }

  // Runs one statement and returns its whole outcome: the rows of a result set, or else the
  // affected count and insert id. No server-side result stays open afterwards, so the statement
  // can be run again at once.
  Result execute(const QString &sql, const QVector<QVariant> &values) override {
    initThread();
    // Borrowed: the cache keeps ownership, so the paths below free results but do not close the
    // statement, except through statementError.
    MYSQL_STMT *stmt = prepare(sql);

    // mysql_stmt_bind_param takes no array length and reads as many entries as the statement has
    // placeholders, so too few values would make it read past the end of binds.
    const unsigned long expected = mysql_stmt_param_count(stmt);
    if (expected != static_cast<unsigned long>(values.size()))
      throw DbError(QStringLiteral("%1 valeur(s) attendue(s), %2 fournie(s) (%3)")
                        .arg(expected)
                        .arg(values.size())
                        .arg(sql.simplified()));
    // Both vectors get their final size here and must not grow: each bind holds raw addresses
    // inside its Param, which the library reads again during mysql_stmt_execute.
    std::vector<Param> params(values.size());
    std::vector<MYSQL_BIND> binds(values.size());
    for (int i = 0; i < values.size(); ++i) bindParam(values.at(i), params[i], binds[i]);
    if (!binds.empty() && mysql_stmt_bind_param(stmt, binds.data()) != 0)
      throw statementError(stmt, sql);

    if (mysql_stmt_execute(stmt) != 0) throw statementError(stmt, sql);

    Result result;
    // Metadata after each execution: a table altered since the prepare
    // changes the columns.
    MYSQL_RES *meta = mysql_stmt_result_metadata(stmt);
    // No metadata means that the statement returns no columns, as with INSERT or UPDATE. Only then
    // are the affected count and the insert id read.
    if (meta) {
      try {
        readRows(stmt, meta, sql, result);
      } catch (...) {
        // The statement stays in the cache after a failed read, so its buffered result has to be
        // released here before the error travels on.
        mysql_free_result(meta);
        mysql_stmt_free_result(stmt);
        throw;
      }
      mysql_free_result(meta);
      mysql_stmt_free_result(stmt);
    } else {
      const my_ulonglong affected = mysql_stmt_affected_rows(stmt);
      // The library reports "unknown" as the largest unsigned value, which the cast to qint64
      // would turn into -1 rows.
      if (affected != static_cast<my_ulonglong>(-1)) result.affectedRows = qint64(affected);
      result.lastInsertId = qint64(mysql_stmt_insert_id(stmt));
    }
    // Drop any further result sets (a procedure call) so the next statement can run.
    while (mysql_stmt_more_results(stmt) && mysql_stmt_next_result(stmt) == 0)
      mysql_stmt_free_result(stmt);
    return result;
  }

  // Static because openMariaDb calls it on a bare handle, before a connection object exists. It
  // does not close the handle on failure; that is left to the caller.
  static void applySessionSettings(MYSQL *mysql) {
    // Connector/C announces a client version that old servers and drivers
    // take for one without 4-byte UTF-8: ask for utf8mb4 explicitly.
    static const char kNames[] = "SET NAMES utf8mb4";
    // Autocommit on: a statement outside an explicit transaction takes effect by itself.
    if (mysql_real_query(mysql, kNames, sizeof kNames - 1) != 0 || mysql_autocommit(mysql, 1) != 0)
      throw DbError(QStringLiteral("réglage de la session MariaDB impossible : %1")
                        .arg(QString::fromUtf8(mysql_error(mysql))));
  }

 private:
  QString connectionMessage(const char *what) const {
    return QStringLiteral("%1 : %2").arg(QLatin1String(what),
                                         QString::fromUtf8(mysql_error(mysql_)));
  }

  // Builds the error and also settles the fate of the cached statement. The message is copied
  // first, because its text belongs to the statement that may be closed below. The caller must not
  // use stmt afterwards.
  DbError statementError(MYSQL_STMT *stmt, const QString &sql) {
    const QString error =
        QStringLiteral("%1 (%2)").arg(QString::fromUtf8(mysql_stmt_error(stmt)), sql.simplified());
    // A client-side error (lost connection, out of sync) may leave the
    // statement unusable: prepare it again next time.
    if (mysql_stmt_errno(stmt) >= 2000) {
      statements_.remove(sql);
      mysql_stmt_close(stmt);
    } else {
      mysql_stmt_free_result(stmt);
    }
    return DbError(error);
  }

  // Returns the statement kept for exactly this text, or prepares and keeps a new one. A call may
  // empty the cache, so a pointer from an earlier call must not be used after it.
  MYSQL_STMT *prepare(const QString &sql) {
    auto it = statements_.constFind(sql);
    if (it != statements_.constEnd()) return it.value();
    // With 256 texts kept, the 257th closes them all and is then stored alone. This happens before
    // mysql_stmt_init, so the new statement is not among those closed.
    if (statements_.size() >= kMaxCachedStatements) closeStatements();

    MYSQL_STMT *stmt = mysql_stmt_init(mysql_);
    // Without a statement there is nothing to ask for an error, so the message comes from the
    // connection.
    if (!stmt) throw DbError(connectionMessage("préparation impossible"));
    const QByteArray text = sql.toUtf8();
    if (mysql_stmt_prepare(stmt, text.constData(), text.size()) != 0) {
      const QString error = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(mysql_stmt_error(stmt)),
                                                          sql.simplified());
      mysql_stmt_close(stmt);
      throw DbError(error);
    }
    // Stored only once prepared, so a text that the server refused is tried afresh on the next
    // call.
    statements_.insert(sql, stmt);
    return stmt;
  }

  void closeStatements() {
    for (MYSQL_STMT *s : std::as_const(statements_)) mysql_stmt_close(s);
    statements_.clear();
  }

  // Describes one value to the library. The bind points into p, so p must stay where it is and
  // unchanged until the statement has been executed.
  static void bindParam(const QVariant &v, Param &p, MYSQL_BIND &b) {
    // The library also reads fields not set below, such as the is_null pointer; they have to be
    // zero.
    std::memset(&b, 0, sizeof b);
    if (v.isNull()) {
      b.buffer_type = MYSQL_TYPE_NULL;
      return;
    }
    switch (v.type()) {
      case QVariant::ULongLong:
      case QVariant::UInt:
        b.is_unsigned = 1;
        // The bits are kept and is_unsigned says how to read them: 18446744073709551615 is stored
        // as -1 and still reaches the server as the large number.
        p.integer = static_cast<long long>(v.toULongLong());
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = &p.integer;
        return;
      case QVariant::Int:
      case QVariant::LongLong:
      case QVariant::Bool:
        p.integer = v.toLongLong();
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = &p.integer;
        return;
      case QVariant::Double:
        p.real = v.toDouble();
        b.buffer_type = MYSQL_TYPE_DOUBLE;
        b.buffer = &p.real;
        return;
      case QVariant::ByteArray:
        p.bytes = v.toByteArray();
        b.buffer_type = MYSQL_TYPE_BLOB;
        break;
      default:
        // Strings and all remaining types, dates included, go as the text QVariant gives them, in
        // UTF-8 to match the session's character set.
        p.bytes = v.toString().toUtf8();
        b.buffer_type = MYSQL_TYPE_STRING;
    }
    p.length = static_cast<unsigned long>(p.bytes.size());
    // MYSQL_BIND has one non-const pointer for both parameters and results; for a parameter the
    // library only reads through it.
    b.buffer = const_cast<char *>(p.bytes.constData());
    b.buffer_length = p.length;
    b.length = &p.length;
  }

  // Binds one Column per result field, buffers the whole set on the client, then converts it row
  // by row. The caller frees meta and the buffered result, also when this throws.
  static void readRows(MYSQL_STMT *stmt, MYSQL_RES *meta, const QString &sql, Result &result) {
    const unsigned int count = mysql_num_fields(meta);
    const MYSQL_FIELD *fields = mysql_fetch_fields(meta);
    // Sized once, because the binds keep addresses inside these elements for all the fetches
    // below.
    std::vector<Column> columns(count);
    std::vector<MYSQL_BIND> binds(count);
    for (unsigned int c = 0; c < count; ++c) {
      const MYSQL_FIELD &f = fields[c];
      result.columns.append(QByteArray(f.name, int(f.name_length)));
      Column &col = columns[c];
      MYSQL_BIND &b = binds[c];
      std::memset(&b, 0, sizeof b);
      b.is_null = &col.isNull;
      b.length = &col.length;
      b.error = &col.error;
      if (isIntegerType(f.type)) {
        col.kind = Column::Kind::Integer;
        // Without the flag a BIGINT UNSIGNED above the signed maximum would not be fetched as the
        // right number; value() uses it again to choose the variant's type.
        col.isUnsigned = (f.flags & UNSIGNED_FLAG) != 0;
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.is_unsigned = col.isUnsigned;
        b.buffer = &col.integer;
      } else if (f.type == MYSQL_TYPE_FLOAT || f.type == MYSQL_TYPE_DOUBLE) {
        col.kind = Column::Kind::Real;
        b.buffer_type = MYSQL_TYPE_DOUBLE;
        b.buffer = &col.real;
      } else {
        // Everything else as bytes; decimals and dates arrive as their text.
        if (f.type == MYSQL_TYPE_NEWDECIMAL || f.type == MYSQL_TYPE_DECIMAL)
          col.kind = Column::Kind::Decimal;
        else
          col.kind = isBinaryText(f) ? Column::Kind::Blob : Column::Kind::Text;
        col.buffer.resize(kInitialColumnBuffer);
        b.buffer_type = col.kind == Column::Kind::Blob ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
        b.buffer = col.buffer.data();
        b.buffer_length = kInitialColumnBuffer;
      }
    }
    if (mysql_stmt_bind_result(stmt, binds.data()) != 0 || mysql_stmt_store_result(stmt) != 0)
      throw DbError(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(mysql_stmt_error(stmt)),
                                                  sql.simplified()));

    // The row count is known already because mysql_stmt_store_result has brought in the whole set.
    result.rows.reserve(int(mysql_stmt_num_rows(stmt)));
    for (;;) {
      const int rc = mysql_stmt_fetch(stmt);
      if (rc == MYSQL_NO_DATA) break;
      // A cut value is no failure here: value() fetches it again in full while this row is still
      // the current one.
      if (rc != 0 && rc != MYSQL_DATA_TRUNCATED)
        throw DbError(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(mysql_stmt_error(stmt)),
                                                    sql.simplified()));
      Row row;
      row.values.reserve(int(count));
      // Every fetch overwrites the same columns, so the row's values are copied out before the
      // next one.
      for (unsigned int c = 0; c < count; ++c)
        row.values.append(value(stmt, fields[c], columns[c], binds[c], c, sql));
      result.rows.append(std::move(row));
    }
  }

  static QVariant value(MYSQL_STMT *stmt, const MYSQL_FIELD &field, Column &col,
                        const MYSQL_BIND &bound, unsigned int index, const QString &sql) {
    // Tested first: for a NULL the storage may still hold the value of an earlier row.
    if (col.isNull) return QVariant();
    switch (col.kind) {
      case Column::Kind::Integer:
        // An unsigned value beyond the signed range shows up as negative: 18446744073709551615 is
        // read as -1 and returned as qulonglong. An unsigned 5 is returned as qlonglong, just like
        // a signed one.
        if (col.isUnsigned && col.integer < 0)
          return QVariant(qulonglong(static_cast<unsigned long long>(col.integer)));
        return QVariant(qlonglong(col.integer));
      case Column::Kind::Real:
        return QVariant(col.real);
      default:
        break;
    }

    const char *data = col.buffer.data();
    QByteArray longer;
    // A value of 1024 bytes fits the first buffer; one of 1025 is fetched again.
    if (col.length > bound.buffer_length) {
      // Truncated: fetch the whole value into a buffer of its size.
      longer.resize(int(col.length));
      unsigned long length = 0;
      MYSQL_BIND b;
      std::memset(&b, 0, sizeof b);
      b.buffer_type = bound.buffer_type;
      b.buffer = longer.data();
      b.buffer_length = col.length;
      b.length = &length;
      if (mysql_stmt_fetch_column(stmt, &b, index, 0) != 0)
        throw DbError(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(mysql_stmt_error(stmt)),
                                                    sql.simplified()));
      data = longer.constData();
    }
    const int size = int(col.length);

    switch (col.kind) {
      case Column::Kind::Blob:
        return size == 0 ? QVariant(QByteArray("")) : QVariant(QByteArray(data, size));
      case Column::Kind::Decimal: {
        // Like SQLite's numbers: whole sums as integers, the others as reals.
        const QByteArray text(data, size);
        bool ok = false;
        // A DECIMAL(10,0) holding "42" gives the integer 42, while "12.50" with two decimals gives
        // the real 12.5. A whole number too large for 64 bits falls through to the real
        // conversion.
        if (field.decimals == 0) {
          const qlonglong n = text.toLongLong(&ok);
          if (ok) return QVariant(n);
        }
        const double d = text.toDouble(&ok);
        return ok ? QVariant(d) : QVariant(QString::fromLatin1(text));
      }
      default:
        // An empty text is returned as a non-null string, so that it stays distinct from the
        // invalid QVariant used for NULL.
        return size == 0 ? QVariant(QString(QLatin1String("")))
                         : QVariant(QString::fromUtf8(data, size));
    }
  }

  MYSQL *mysql_;
  // Keyed by the exact SQL text: two texts that differ by one space are two statements. They are
  // valid only on mysql_.
  QHash<QString, MYSQL_STMT *> statements_;
};

}  // namespace

// Opens and configures a session. Until the last line the handle is a bare pointer, so each
// failure after mysql_init closes it before throwing.
std::unique_ptr<Connection> openMariaDb(const MariaDbProfile &profile) {
  initLibrary();
  initThread();

  QString where = profile.unixSocket.isEmpty()
                      ? QStringLiteral("%1:%2").arg(profile.host).arg(profile.port)
                      : profile.unixSocket;
  if (!profile.database.isEmpty()) where += QStringLiteral(", base « %1 »").arg(profile.database);
  // Returns the error for the caller to throw, with the place and user already filled in.
  auto failure = [&](const QString &why) {
    QString text = QStringLiteral("connexion à MariaDB (%1, utilisateur « %2 ») impossible : %3")
                       .arg(where, profile.user, why);
    // The server never repeats the password; make sure nothing else does.
    if (!profile.password.isEmpty()) text.replace(profile.password, QStringLiteral("***"));
    return DbError(text);
  };

  MYSQL *mysql = mysql_init(nullptr);
  if (!mysql) throw failure(QStringLiteral("mémoire insuffisante"));

  const unsigned int connectTimeout = profile.connectTimeoutSeconds;
  const unsigned int ioTimeout = 30;
  const my_bool no = 0;
  const unsigned int off = 0;
  // Options have to be set before mysql_real_connect, which reads them. Each is passed by address
  // with the type that option expects: my_bool for the reconnect flag, unsigned int for the others
  // given as numbers.
  mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
  mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &ioTimeout);
  mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &ioTimeout);
  // A silent reconnect would lose the prepared statements and the session.
  mysql_options(mysql, MYSQL_OPT_RECONNECT, &no);
  // Refuses LOAD DATA LOCAL, by which a server asks the client to send one of its files.
  mysql_options(mysql, MYSQL_OPT_LOCAL_INFILE, &off);
  mysql_options(mysql, MYSQL_DEFAULT_AUTH, "caching_sha2_password");
  mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // With a socket path the host and port play no part: the protocol is forced and "localhost" is
  // passed as the host.
  if (!profile.unixSocket.isEmpty()) {
    const unsigned int protocol = MYSQL_PROTOCOL_SOCKET;
    mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
  }

  // Named copies, so that the pointers given to mysql_real_connect stay valid during the call.
  const QByteArray host = profile.host.toUtf8();
  const QByteArray user = profile.user.toUtf8();
  const QByteArray database = profile.database.toUtf8();
  const QByteArray socket = profile.unixSocket.toUtf8();
  QByteArray password = profile.password.toUtf8();
  MYSQL *connected = mysql_real_connect(
      mysql, profile.unixSocket.isEmpty() ? host.constData() : "localhost", user.constData(),
      password.constData(), database.isEmpty() ? nullptr : database.constData(),
      static_cast<unsigned int>(profile.port), socket.isEmpty() ? nullptr : socket.constData(), 0);
  // Overwrites this UTF-8 copy as soon as the connection attempt is over, whether it succeeded or
  // not.
  password.fill('\0');
  if (!connected) {
    // Copied before mysql_close, which frees the handle that holds the message.
    const QString why = QString::fromUtf8(mysql_error(mysql));
    mysql_close(mysql);
    throw failure(why);
  }
  try {
    MariaDbConnection::applySessionSettings(mysql);
  } catch (const DbError &e) {
    mysql_close(mysql);
    throw failure(e.text());
  }
  return std::make_unique<MariaDbConnection>(mysql);
}

}  // namespace Db
