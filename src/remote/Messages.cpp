// Messages between the users and the administrators.

#include "core/Reporting.h"
#include "core/StoreError.h"
#include "remote/DbMysql.h"
#include "remote/DirectMode.h"
#include "remote/WebService.h"
#include "remote/sql/ServerForms.h"

namespace DB_MYSQL {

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
    return body ? Wbs::integer(*body) : 0;
  } catch (const StoreError &e) {
    printConsole(Reporting::ligneErreur(e.text(), QStringLiteral("dbGetMaxIdMessageEnvoye")));
  }
  return 0;
}

}  // namespace DB_MYSQL
