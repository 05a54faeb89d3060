// Viewing activity: which user opened a streaming link of which film.

#include "core/Reporting.h"
#include "core/StoreError.h"
#include "remote/DbMysql.h"
#include "remote/DirectMode.h"
#include "remote/WebService.h"
#include "remote/sql/ServerForms.h"

namespace DB_MYSQL {

// Direct mode writes the row over SQL and returns before the web-service call; otherwise both ids
// are posted as a form. A StoreError from either route ends here as a console line, so the caller
// cannot tell a recorded activity from a lost one.
void dbAddActiviteUtilisateur(const QString &idFilm, const QString &idUtilisateur) {
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QString());
      SqlForms::ajouterActivite(bail.cursor(), idFilm, idUtilisateur);
      return;
    }
    Wbs::postForm(
        QStringLiteral("addActiviteUtilisateur.php"),
        {{QStringLiteral("idFilm"), idFilm}, {QStringLiteral("idUtilisateur"), idUtilisateur}},
        QStringLiteral("erreur sur l'API add activite utilisateur"));
  } catch (const StoreError &e) {
    printConsole(Reporting::ligneErreur(e.text(), QStringLiteral("dbAddActiviteUtilisateur")));
  }
}

}  // namespace DB_MYSQL
