// Close matches for a search that found nothing.

#include "remote/sql/Suggestions.h"
#include "core/Criteres.h"
#include "core/Reporting.h"
#include "core/StoreError.h"
#include "remote/DbMysql.h"
#include "remote/DirectMode.h"
#include "remote/WebService.h"

#include <QJsonArray>

namespace DB_MYSQL {

// Answers for titles, actors and directors only; another criterion returns an empty list before
// any connection or request is made.
QStringList dbSuggestions(const QString &critere, const QString &saisie) {
  if (critere != Critere::Titre && critere != Critere::Acteur && critere != Critere::Directeur)
    return {};
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QString());
      // The result of rechercheDepuisCritere is dereferenced without a test, so it relies on the
      // check at the top. A criterion added there must be known to that function too.
      return SqlForms::suggestions(bail.cursor(), *SqlForms::rechercheDepuisCritere(critere),
                                   saisie);
    }
    // No status text: a peer without the endpoint simply has no suggestion.
    const std::optional<QByteArray> body = Wbs::postForm(
        QStringLiteral("suggestions.php"),
        {{QStringLiteral("critere"), critere}, {QStringLiteral("saisie"), saisie}}, QString());
    if (!body) return {};
    const QJsonValue liste = Wbs::decodeObject(*body).value(QStringLiteral("suggestions"));
    if (!liste.isArray())
      throw StoreError(QStringLiteral("réponse JSON : clé « suggestions » absente ou invalide"));
    QStringList out;
    for (const QJsonValue v : liste.toArray()) {
      if (!v.isString())
        throw StoreError(QStringLiteral("réponse JSON : suggestion qui n'est pas un texte"));
      // Texts past the limit are dropped but still checked, so a non-text element anywhere in the
      // reply throws and the whole list is lost.
      if (out.size() < SqlForms::kMaxSuggestions) out << v.toString();
    }
    return out;
  } catch (const StoreError &e) {
    printConsole(Reporting::ligneErreur(e.text(), QStringLiteral("dbSuggestions")));
  }
  return {};
}

}  // namespace DB_MYSQL
