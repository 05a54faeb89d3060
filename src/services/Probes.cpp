// Connectivity probes.

#include "core/Settings.h"
#include "net/HttpClient.h"
#include "remote/DbMysql.h"
#include "services/Services.h"

#include <exception>

// Tells whether the network and the remote store can be reached, and turns the verdict into a text
// for the user. serveurInjoignable runs the tests from the cheapest to the dearest and stops at
// the first failure: the settings alone, then the probe page, then the store. An empty probe
// address counts as offline without sending anything.
bool internetOn() {
  const QString probe = Settings::current()->probeUrl;
  if (probe.isEmpty()) return false;
  HttpRequest request;
  request.url = probe;
  request.userAgent = UserAgent::Navigateur;
  request.totalTimeoutMs = 2000;
  request.connectTimeoutMs = 2000;
  request.readTimeoutMs = 2000;
  const HttpResponse r = Http::send(request);
  return r.answered && r.status == 200;
}

bool connexionBddOn() {
  try {
    // A dead connection followed by a completed resetPool still gives true; false comes only from
    // an exception thrown by either call.
    if (!DB_MYSQL::connexionBddOn()) DB_MYSQL::resetPool();
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

QString adresseServeurManquante() {
  if (!DB_MYSQL::wbsConnexion() || !Settings::current()->wbsBaseUrl.isEmpty()) return QString();
  return QStringLiteral("Adresse du serveur non configurée : indiquez wbsBaseUrl dans ") +
         Settings::defaultPath();
}

QString serveurInjoignable(const QString &horsLigne) {
  const QString adresse = adresseServeurManquante();
  if (!adresse.isEmpty()) return adresse;
  if (!internetOn() || !connexionBddOn()) return horsLigne;
  return QString();
}
