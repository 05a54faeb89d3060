// Users, their address and their rights.

#include "core/Reporting.h"
#include "core/StoreError.h"
#include "remote/DbMysql.h"
#include "remote/DirectMode.h"
#include "remote/WebService.h"
#include "remote/sql/ServerForms.h"

#include <QJsonValue>

namespace DB_MYSQL {

namespace {
void report(const StoreError &e, const char *place) {
  printConsole(Reporting::ligneErreur(e.text(), QLatin1String(place)));
}
}  // namespace

// Creates the user in either mode without telling the caller the outcome. Direct mode passes the
// two flags as they are; the service receives a single type code instead.
void dbAddUtilisateur(const QString &nouvelId, bool superUser, bool adminUser,
                      const QString &plateforme, const QString &adresseIp) {
  // The administrator flag is tested first and wins: with both flags true the type is "ADM", with
  // superUser alone "EDI", and with neither "STD".
  const QString type = adminUser   ? QStringLiteral("ADM")
                       : superUser ? QStringLiteral("EDI")
                                   : QStringLiteral("STD");
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QString());
      SqlForms::ajouterUtilisateur(bail.cursor(), nouvelId, superUser, adminUser, plateforme,
                                   adresseIp);
      return;
    }
    Wbs::postForm(QStringLiteral("addUtilisateur.php"),
                  {{QStringLiteral("nouvelId"), nouvelId},
                   {QStringLiteral("typeUtilisateur"), type},
                   {QStringLiteral("plateforme"), plateforme},
                   {QStringLiteral("adresseIp"), adresseIp}},
                  QStringLiteral("erreur sur l'API add  utilisateur"));
  } catch (const StoreError &e) {
    report(e, "dbAddUtilisateur");
  }
}

// After a refusal the rights keep their defaults, so the caller cannot tell rights that were
// refused from rights that could not be read.
DroitsUtilisateur dbReadDroitsUtilisateur(const QString &idUtilisateur) {
  DroitsUtilisateur d;
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QString());
      const auto droits = SqlForms::lireDroits(bail.cursor(), idUtilisateur);
      // The pair carries no names: first is the accepted charter, second the author right.
      // Swapping them would compile without a warning.
      d.charteAcceptee = droits.first;
      d.cineMenuAuteur = droits.second;
      return d;
    }
    const std::optional<QByteArray> body =
        Wbs::postForm(QStringLiteral("readDroisUtilisateur.php"),
                      {{QStringLiteral("idUtilisateur"), idUtilisateur}},
                      QStringLiteral("erreur sur l'API read droits utilisateur"));
    if (!body) return d;
    const QJsonObject o = Wbs::decodeObject(*body);
    // Each key is paired with a pointer into d, so a checked value is written straight to its
    // field. The keys are handled in order: if "charteAcceptee" is true and "cineMenuAuteur" is
    // missing, the first stays true and the second keeps its default.
    for (const auto &[key, target] :
         {std::pair{QStringLiteral("charteAcceptee"), &d.charteAcceptee},
          std::pair{QStringLiteral("cineMenuAuteur"), &d.cineMenuAuteur}}) {
      const QJsonValue v = o.value(key);
      // Only a JSON true or false is accepted; a missing key, a 1 or a text throws.
      if (!v.isBool())
        throw StoreError(QStringLiteral("réponse JSON : booléen « %1 » attendu").arg(key));
      *target = v.toBool();
    }
  } catch (const StoreError &e) {
    report(e, "dbReadDroitsUtilisateur");
  }
  return d;
}

// Only the address is passed with the user id; the rights are changed separately by
// dbUpdateDroitsUtilisateur.
void dbUpdateIpUtilisateur(const QString &idUtilisateur, const QString &adresseIp) {
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QString());
      SqlForms::modifierIp(bail.cursor(), idUtilisateur, adresseIp);
      return;
    }
    Wbs::postForm(QStringLiteral("updateIpUtilisateur.php"),
                  {{QStringLiteral("idUtilisateur"), idUtilisateur},
                   {QStringLiteral("adresseIp"), adresseIp}},
                  QStringLiteral("erreur sur l'API update Ip user"));
  } catch (const StoreError &e) {
    report(e, "dbUpdateIpUtilisateur");
  }
}

// Both rights are written together, so a caller that changes one must pass the current value of
// the other or it will be overwritten.
void dbUpdateDroitsUtilisateur(const QString &idUtilisateur, bool charteAcceptee,
                               bool cineMenuAuteur) {
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QString());
      SqlForms::modifierDroits(bail.cursor(), idUtilisateur, charteAcceptee, cineMenuAuteur);
      return;
    }
    // Form fields are texts, so the two flags go through Wbs::ouiNon, although the matching read
    // expects JSON booleans.
    Wbs::postForm(QStringLiteral("updateDroitsUtilisateur.php"),
                  {{QStringLiteral("idUtilisateur"), idUtilisateur},
                   {QStringLiteral("charteAcceptee"), Wbs::ouiNon(charteAcceptee)},
                   {QStringLiteral("cineMenuAuteur"), Wbs::ouiNon(cineMenuAuteur)}},
                  QStringLiteral("erreur sur l'API update droits user"));
  } catch (const StoreError &e) {
    report(e, "dbUpdateDroitsUtilisateur");
  }
}

}  // namespace DB_MYSQL
