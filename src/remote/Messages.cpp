// Messages between the users and the administrators, and the mail account
// and administrator contact used to notify them.

#include "core/JsonStrict.h"
#include "core/MessageJson.h"
#include "core/Reporting.h"
#include "core/StoreError.h"
#include "remote/DbMysql.h"
#include "remote/DirectMode.h"
#include "remote/WebService.h"
#include "remote/sql/ServerForms.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace DB_MYSQL {

namespace {

// Turns a caught StoreError into one console line tagged with the function it came from. place is
// read as Latin-1, so pass it plain ASCII names.
void report(const StoreError &e, const char *place) {
  printConsole(Reporting::ligneErreur(e.text(), QLatin1String(place)));
}

// Reads a JSON list of messages one by one, so that those decoded before a
// faulty element are kept; throws on the first fault.
void lireMessages(const QByteArray &body, QVector<Message> &out) {
  QString echec;
  const std::optional<QJsonDocument> lu = JsonStrict::lire(body, &echec);
  if (!lu) throw StoreError(QStringLiteral("réponse JSON illisible : ") + echec);
  const QJsonDocument &doc = *lu;
  if (!doc.isArray()) throw StoreError(QStringLiteral("réponse JSON : liste de messages attendue"));
  const QJsonArray liste = doc.array();
  // The index in the error text counts from zero. With five elements and a fault in the third, out
  // holds two messages and the text begins with "messages[2]".
  for (int i = 0; i < liste.size(); ++i) {
    QString erreur;
    std::optional<Message> m = messageFromJson(liste.at(i), &erreur);
    if (!m) throw StoreError(QStringLiteral("messages[%1] : %2").arg(i).arg(erreur));
    out.append(std::move(*m));
  }
}

// Shared body of the two mailbox reads. In direct mode it hands id to the function passed as
// direct; otherwise it posts id as the single form field champ to endpoint and decodes the reply
// with lireMessages. An empty result can mean no message, a refused request or a failure, and the
// caller cannot tell which.
QVector<Message> lireListe(const QString &endpoint, const QString &champ, const QString &id,
                           const QString &texteStatut, const char *place,
                           QVector<Message> (*direct)(Db::Executor &, const QString &)) {
  // Declared outside the try so that messages decoded before a throw are still returned after the
  // catch.
  QVector<Message> out;
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QStringLiteral("bddMenu"));
      // The list is built before bail is destroyed, so the cursor is used only while bail still
      // exists.
      return direct(bail.cursor(), id);
    }
    const std::optional<QByteArray> body = Wbs::postForm(endpoint, {{champ, id}}, texteStatut);
    if (body) lireMessages(*body, out);
  } catch (const StoreError &e) {
    report(e, place);
  }
  return out;
}

}  // namespace

// Returns true when the direct insert ends without throwing or the service answers with a status
// below 400. A refusal and a caught StoreError both give false, but only the second leaves a
// console line.
bool dbAddMessage(const Message &message) {
  // The server numbers and dates a new message; it starts unread.
  Message m = message;
  // The fields are reset on the copy, so the caller's message keeps its own id, date and read
  // state.
  m.idMessage = QString();
  m.dateHeure = QString();
  m.messageLu = QStringLiteral("Non");
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QString());
      SqlForms::ajouterMessage(bail.cursor(), m);
      return true;
    }
    // A refused message shows nothing: it is missing from the reloaded list.
    return Wbs::postJson(QStringLiteral("addMessage.php"),
                         QJsonDocument(messageToJson(m)).toJson(QJsonDocument::Compact), QString())
        .has_value();
  } catch (const StoreError &e) {
    report(e, "dbAddMessage");
  }
  return false;
}

// Returns nothing, so a caller that must know whether the message is gone has to read the list
// again. A refusal shows the status text, while a StoreError goes to the console.
void dbDeleteMessage(const QString &idMessage) {
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QString());
      SqlForms::supprimerMessage(bail.cursor(), idMessage);
      return;
    }
    Wbs::postForm(QStringLiteral("deleteMessage.php"), {{QStringLiteral("idMessage"), idMessage}},
                  QStringLiteral("erreur sur l'API deleteMessage"));
  } catch (const StoreError &e) {
    report(e, "dbDeleteMessage");
  }
}

// Only the id is passed on; the change of state itself is left to marquerMessageLu or to the
// service.
void dbSetMessageLu(const QString &idMessage) {
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QString());
      SqlForms::marquerMessageLu(bail.cursor(), idMessage);
      return;
    }
    Wbs::postForm(QStringLiteral("setMessageLu.php"), {{QStringLiteral("idMessage"), idMessage}},
                  QStringLiteral("erreur sur l'API setMessageLu"));
  } catch (const StoreError &e) {
    report(e, "dbSetMessageLu");
  }
}

// Returns 0 when the service refuses or when anything throws, so 0 does not prove that the
// recipient has no message.
int dbGetMaxIdMessageEnvoye(const QString &idDestinataire) {
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QStringLiteral("bddMenu"));
      return SqlForms::maxIdMessageRecu(bail.cursor(), idDestinataire);
    }
    const std::optional<QByteArray> body =
        Wbs::postForm(QStringLiteral("getMaxIdMessageEnvoye.php"),
                      {{QStringLiteral("idDestinataire"), idDestinataire}},
                      QStringLiteral("erreur sur l'API setMessageEnvoyé"));
    // The reply is a bare number rather than an object: "42" followed by a line break gives 42. An
    // empty body makes Wbs::integer throw, which ends in the final return of 0.
    return body ? Wbs::integer(*body) : 0;
  } catch (const StoreError &e) {
    printConsole(Reporting::ligneErreur(e.text(), QStringLiteral("dbGetMaxIdMessageEnvoye")));
  }
  return 0;
}

// Differs from dbReadMessagesEnvoyes in the endpoint, the field name and the direct function.
// These must keep selecting by recipient together, or the two modes would return different lists.
QVector<Message> dbReadMessagesRecus(const QString &idDestinataire) {
  return lireListe(QStringLiteral("readMessagesRecus.php"), QStringLiteral("idDestinataire"),
                   idDestinataire, QStringLiteral("erreur sur l'API readMessagesRecus"),
                   "dbReadMessagesRecus", SqlForms::lireMessagesRecus);
}

QVector<Message> dbReadMessagesEnvoyes(const QString &idAuteur) {
  return lireListe(QStringLiteral("readMessagesEnvoyes.php"), QStringLiteral("idAuteur"), idAuteur,
                   QStringLiteral("erreur sur l'API readMessagesEnvoyes"), "dbReadMessagesEnvoyes",
                   SqlForms::lireMessagesEnvoyes);
}

// A refused request returns the default account. If a later key is faulty, the fields already read
// are kept, so the result can be partly filled.
ServeurSmtp dbReadServeurSmtp() {
  ServeurSmtp s;
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QStringLiteral("bddMenu"));
      const SqlForms::CompteSmtp c = SqlForms::lireCompteSmtp(bail.cursor());
      // Filled by position: this order must follow the declaration of ServeurSmtp.
      s = {c.smtpServer, c.email, c.port, c.password};
      return s;
    }
    const std::optional<QByteArray> body = Wbs::postEmpty(
        QStringLiteral("readServeurSmtp.php"), QStringLiteral("erreur sur l'API readServeurSmtp"));
    if (!body) return s;
    // Failure texts name the key, never a value: the password stays out of the console.
    const QJsonObject o = Wbs::decodeObject(*body);
    // Read first because it decides whether the password is required. A missing or non-boolean key
    // counts as false, and then a reply without "password" throws after the server, email and port
    // have been set.
    s.notificationParServeur = o.value(QStringLiteral("notificationParServeur")).toBool(false);
    s.smtpServer = Wbs::textField(o, QStringLiteral("smtpServer"));
    s.email = Wbs::textField(o, QStringLiteral("email"));
    // The port is kept as text, and textField also accepts a number: 587 becomes "587".
    s.port = Wbs::textField(o, QStringLiteral("port"));
    // A server that sends the notification mail itself keeps the password.
    if (!s.notificationParServeur || o.contains(QStringLiteral("password")))
      s.password = Wbs::textField(o, QStringLiteral("password"));
  } catch (const StoreError &e) {
    report(e, "dbReadServeurSmtp");
  }
  return s;
}

// Both modes fill the same two fields, the id first and then the email. If "emailAdmin" is missing
// from the reply, the id already read is still returned; a JSON null gives an empty text without
// an error.
ContactAdmin dbReadAdminContactMessagerie() {
  ContactAdmin a;
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QStringLiteral("bddMenu"));
      const auto contact = SqlForms::lireContactAdmin(bail.cursor());
      a = {contact.first, contact.second};
      return a;
    }
    const std::optional<QByteArray> body =
        Wbs::postEmpty(QStringLiteral("readAdminContactMessagerie.php"),
                       QStringLiteral("erreur sur l'API readAdminContactMessagerie"));
    if (!body) return a;
    const QJsonObject o = Wbs::decodeObject(*body);
    a.idUtilisateurAdmin = Wbs::textField(o, QStringLiteral("idUtilisateurAdmin"));
    a.emailAdmin = Wbs::textField(o, QStringLiteral("emailAdmin"));
  } catch (const StoreError &e) {
    report(e, "dbReadAdminContactMessagerie");
  }
  return a;
}

}  // namespace DB_MYSQL
