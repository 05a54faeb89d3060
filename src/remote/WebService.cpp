/*
 * Sends the POST requests of the web service mode and decodes their replies. The post functions
 * build a request with requete and pass it to envoyer, which adds the shared credential if one is
 * set. Most then go through finish, which throws when there is no answer and returns nothing for a
 * status of 400 or above; two return the raw response instead. Callers decode the body with
 * decodeObject and textField, or with integer for a bare number.
 */
#include "remote/WebService.h"

#include "core/JsonStrict.h"
#include "core/Settings.h"
#include "core/StoreError.h"
#include "remote/DbMysql.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <mutex>

namespace DB_MYSQL::Wbs {

namespace {

struct Identifiant {
  std::mutex mutex;
  QString idUtilisateur;
  QString secret;
  bool present = false;
};
Identifiant &identifiant() {
  static Identifiant i;
  return i;
}

// The one place where a call gains the installation's credential.
HttpResponse envoyer(HttpRequest r) {
  r.method = HttpRequest::Method::Post;
  r.echeance = HttpRequest::Echeance::Api;
  {
    // The credential is copied under the lock, and the lock is released before sending, so a slow
    // request does not block other threads.
    Identifiant &i = identifiant();
    std::lock_guard<std::mutex> verrou(i.mutex);
    if (i.present) {
      r.basicAuth = true;
      r.user = i.idUtilisateur;
      r.password = i.secret;
    }
  }
  return Http::send(r);
}

HttpRequest requete(const QString &endpoint, HttpRequest::Encoding encoding) {
  HttpRequest r;
  r.url = endpointUrl(endpoint);
  r.encoding = encoding;
  return r;
}

// Separates two kinds of failure: no answer throws, while a refusal gives nullopt and shows
// statusText unless it is empty. A 204 with no body is therefore still a success.
std::optional<QByteArray> finish(const HttpResponse &r, const QString &statusText) {
  if (!r.answered) throw StoreError(r.failure);
  if (r.status >= 400) {
    if (!statusText.isEmpty()) DB_MYSQL::printInfoMessage(statusText);
    return std::nullopt;
  }
  return r.body;
}

}  // namespace

// The three fields change under one lock, so a request cannot pair a new user with the previous
// secret.
void setIdentifiant(const QString &idUtilisateur, const QString &secret) {
  Identifiant &i = identifiant();
  std::lock_guard<std::mutex> verrou(i.mutex);
  i.idUtilisateur = idUtilisateur;
  i.secret = secret;
  i.present = true;
}

// Later requests go out without authentication; one that has already copied the credential still
// uses it.
void oublierIdentifiant() {
  Identifiant &i = identifiant();
  std::lock_guard<std::mutex> verrou(i.mutex);
  i.idUtilisateur.clear();
  i.secret.clear();
  i.present = false;
}

bool aUnIdentifiant() {
  Identifiant &i = identifiant();
  std::lock_guard<std::mutex> verrou(i.mutex);
  return i.present;
}

QString endpointUrl(const QString &endpoint) {
  const QString base = Settings::current()->wbsBaseUrl;
  if (base.isEmpty())
    throw StoreError(QStringLiteral("adresse des services web non configurée (wbsBaseUrl)"));
  // Joined without a separator, so the configured base must end with its slash.
  return base + endpoint;
}

std::optional<QByteArray> postForm(const QString &endpoint, const FormFields &fields,
                                   const QString &statusText, UserAgent ua) {
  HttpRequest r = requete(endpoint, HttpRequest::Encoding::Form);
  r.fields = fields;
  r.userAgent = ua;
  return finish(envoyer(r), statusText);
}

std::optional<QByteArray> postJson(const QString &endpoint, const QByteArray &json,
                                   const QString &statusText) {
  HttpRequest r = requete(endpoint, HttpRequest::Encoding::Json);
  r.json = json;
  return finish(envoyer(r), statusText);
}

std::optional<QByteArray> postEmpty(const QString &endpoint, const QString &statusText) {
  return finish(envoyer(requete(endpoint, HttpRequest::Encoding::Empty)), statusText);
}

// For callers that need the status itself. They must test answered on their own, since nothing is
// thrown here for a missing answer.
HttpResponse postFormReponse(const QString &endpoint, const FormFields &fields) {
  HttpRequest r = requete(endpoint, HttpRequest::Encoding::Form);
  r.fields = fields;
  return envoyer(r);
}

HttpResponse postMultipart(const QString &endpoint, const QString &fileName,
                           const QByteArray &content) {
  HttpRequest r = requete(endpoint, HttpRequest::Encoding::Multipart);
  r.fileName = fileName;
  r.fileContent = content;
  return envoyer(r);
}

QJsonObject decodeObject(const QByteArray &body) {
  QString echec;
  const std::optional<QJsonDocument> doc = JsonStrict::lire(body, &echec);
  if (!doc) throw StoreError(QStringLiteral("réponse JSON illisible : ") + echec);
  if (!doc->isObject()) throw StoreError(QStringLiteral("réponse JSON : objet attendu"));
  return doc->object();
}

QString textField(const QJsonObject &object, const QString &key) {
  const QJsonValue v = object.value(key);
  if (v.isString()) return v.toString();
  if (v.isDouble()) {
    const double d = v.toDouble();
    // Whole numbers are written without decimals, so 587.0 gives "587" while 2.5 gives "2.5".
    return std::floor(d) == d ? QString::number(qint64(d)) : QString::number(d);
  }
  // A missing key is undefined, not null, so it falls through to the throw.
  if (v.isNull()) return QString();
  throw StoreError(QStringLiteral("réponse JSON : clé « %1 » absente ou invalide").arg(key));
}

// Surrounding blanks are ignored. A body that is neither a whole number nor its decimal form
// throws, and so does an empty one, whose wrapped list has no first element.
int integer(const QByteArray &body) {
  bool ok = false;
  const int n = body.trimmed().toInt(&ok);
  if (!ok) {
    // A JSON number such as 12.0 is still a whole number.
    const QJsonDocument doc = JsonStrict::lire("[" + body + "]", nullptr).value_or(QJsonDocument());
    const QJsonValue v = doc.isArray() ? doc.array().at(0) : QJsonValue();
    if (v.isDouble() && std::floor(v.toDouble()) == v.toDouble()) return int(v.toDouble());
    throw StoreError(
        QStringLiteral("réponse non numérique : « %1 »").arg(QString::fromUtf8(body.left(60))));
  }
  return n;
}

}  // namespace DB_MYSQL::Wbs
