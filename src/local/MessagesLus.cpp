// Read and deleted flags of the messages received from the server, kept per
// installation (a message to "ALL" has one server-side flag for everybody).

#include "core/StoreError.h"
#include "local/DbSqlite.h"
#include "local/Session.h"

namespace DB_SQLITE {

namespace {

// Surrounding spaces are accepted, so " 42 " gives 42, while "42a" or an empty text throws. The
// callers catch that inside their own try, so a bad number ends as an error line and their default
// result.
qlonglong numero(const QString &idMessage) {
  bool ok = false;
  const qlonglong n = idMessage.trimmed().toLongLong(&ok);
  if (!ok) throw StoreError(QStringLiteral("numéro de message invalide : « %1 »").arg(idMessage));
  return n;
}

// True when the message is registered with this column at "Oui".
bool drapeau(const QString &idMessage, const char *colonne, const char *place) {
  try {
    // Parsed before the Session is built, so a bad number neither takes the store mutex nor opens
    // the file.
    const qlonglong n = numero(idMessage);
    Interne::Session s;
    // A column name cannot be bound, so it is spliced into the SQL and must stay one of the
    // literals passed in this file; the number is bound.
    return !s.db()
                .execute(QStringLiteral("SELECT 1 FROM messagesRecus WHERE idMessageRecu = ? "
                                        "AND %1 = 'Oui'")
                             .arg(QLatin1String(colonne)),
                         {n})
                .empty();
  } catch (const std::exception &e) {
    Interne::signaler(e, place);
  }
  // Reached only after a failure. An unregistered message also gives false, so the two look alike
  // to the caller.
  return false;
}

// An UPDATE that matches no row is not an error: a message has to go through dbAddMessageRecu
// first, or its flag is silently not kept.
void marquer(const QString &idMessage, const char *colonne, const char *place) {
  try {
    const qlonglong n = numero(idMessage);
    Interne::Session s;
    s.db().execute(QStringLiteral("UPDATE messagesRecus SET %1 = 'Oui' WHERE idMessageRecu = ?")
                       .arg(QLatin1String(colonne)),
                   {n});
  } catch (const std::exception &e) {
    Interne::signaler(e, place);
  }
}

}  // namespace

void dbAddMessageRecu(const QString &idMessage) {
  try {
    const qlonglong n = numero(idMessage);
    Interne::Session s;
    s.db().execute(QStringLiteral("INSERT OR IGNORE INTO messagesRecus "
                                  "(idMessageRecu, messageLu, messageSupprime) "
                                  "VALUES (?, 'Non', 'Non')"),
                   {n});
  } catch (const std::exception &e) {
    Interne::signaler(e, "dbAddMessageRecu");
  }
}

bool dbIsMessageLu(const QString &idMessage) {
  return drapeau(idMessage, "messageLu", "dbIsMessageLu");
}
bool dbIsMessageSupprime(const QString &idMessage) {
  return drapeau(idMessage, "messageSupprime", "dbIsMessageSupprime");
}
void dbSetMessageLu(const QString &idMessage) { marquer(idMessage, "messageLu", "dbSetMessageLu"); }
void dbSetMessageSupprime(const QString &idMessage) {
  marquer(idMessage, "messageSupprime", "dbSetMessageSupprime");
}

// With 3 and 5 read and 4 unread the result is 0; once 4 is read it is 5. Both queries share one
// Session, so no other thread can change a flag between them.
int dbGetMaxIdMessageLu() {
  try {
    Interne::Session s;
    // One unread message is enough to keep the unread rule true.
    if (!s.db()
             .execute(QStringLiteral("SELECT 1 FROM messagesRecus WHERE messageLu = 'Non' LIMIT 1"))
             .empty())
      return 0;
    // MAX over no rows is NULL, which COALESCE turns into 0. messageSupprime is not looked at in
    // either query, so a message deleted but still unread keeps the result at 0.
    const Db::Result r = s.db().execute(QStringLiteral(
        "SELECT COALESCE(MAX(idMessageRecu), 0) FROM messagesRecus WHERE messageLu = 'Oui'"));
    return int(r.first("dbGetMaxIdMessageLu").integer(0));
  } catch (const std::exception &e) {
    Interne::signaler(e, "dbGetMaxIdMessageLu");
  }
  return 0;
}

}  // namespace DB_SQLITE
