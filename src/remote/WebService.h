#pragma once
// The common mechanics of a web-service call: endpoint address, encodings,
// failed-status notice, and decoding helpers that throw on a bad answer.

#include "net/HttpClient.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace DB_MYSQL::Wbs {

// The credential of this installation: user id and secret, sent as basic
// authentication with every call once set. Calls made before carry none.
// Set by the identity lookup; any thread may call.
void setIdentifiant(const QString &idUtilisateur, const QString &secret);
void oublierIdentifiant();
bool aUnIdentifiant();

// Base URL from the settings followed by the endpoint's file name. Throws a
// StoreError when no base URL is configured.
QString endpointUrl(const QString &endpoint);

// Each call returns the answer body when the status is below 400. On a failed
// status it shows statusText (when not empty) for 2000 ms and returns nothing.
// When no answer arrives it throws a StoreError with the failure's description.
std::optional<QByteArray> postForm(const QString &endpoint, const FormFields &fields,
                                   const QString &statusText, UserAgent ua = UserAgent::ParDefaut);
std::optional<QByteArray> postJson(const QString &endpoint, const QByteArray &json,
                                   const QString &statusText);
std::optional<QByteArray> postEmpty(const QString &endpoint, const QString &statusText);
// The answer as it came, for a caller that tells failed statuses apart.
HttpResponse postFormReponse(const QString &endpoint, const FormFields &fields);
// The upload: the answer as it came, for the caller's own reporting.
HttpResponse postMultipart(const QString &endpoint, const QString &fileName,
                           const QByteArray &content);

// Decoding; each throws a StoreError naming what is wrong.
QJsonObject decodeObject(const QByteArray &body);
QString textField(const QJsonObject &object, const QString &key);  // text or number
int integer(const QByteArray &body);                               // "12", 12, or " 12\n"

// "Oui"/"Non" for booleans on the wire.
inline QString ouiNon(bool b) { return b ? QStringLiteral("Oui") : QStringLiteral("Non"); }
inline QString typeUser(bool editeur) {
  return editeur ? QStringLiteral("EDI") : QStringLiteral("STD");
}

}  // namespace DB_MYSQL::Wbs
