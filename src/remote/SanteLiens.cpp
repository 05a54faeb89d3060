// Link reports and link health, for the detail tab.

#include "core/Globals.h"
#include "core/Reporting.h"
#include "core/StoreError.h"
#include "remote/DbMysql.h"
#include "remote/DbMysqlSante.h"
#include "remote/DirectMode.h"
#include "remote/WebService.h"
#include "remote/sql/Schema.h"

#include <QDateTime>
#include <QJsonArray>

namespace DB_MYSQL {

namespace {

// The reports' table stands for the whole feature: the schema creates the
// health tables together.
bool tablesPresentes(Db::Executor &db) {
  return SqlForms::colonneExiste(db, QStringLiteral("signalementsLiens"),
                                 QStringLiteral("urlLien"));
}

// Accepts JSON numbers only: 3 passes, while the text "3", a null and a missing key all throw.
int entier(const QJsonObject &o, const QString &cle) {
  const QJsonValue v = o.value(cle);
  if (!v.isDouble())
    throw StoreError(QStringLiteral("réponse JSON : clé « %1 » absente ou invalide").arg(cle));
  return v.toInt();
}

// More lenient than Wbs::textField about absence, since a missing key gives an empty text, but
// stricter about type, since a number throws.
QString texte(const QJsonObject &o, const QString &cle) {
  const QJsonValue v = o.value(cle);
  if (v.isNull() || v.isUndefined()) return QString();
  if (!v.isString())
    throw StoreError(QStringLiteral("réponse JSON : clé « %1 » invalide").arg(cle));
  return v.toString();
}

}  // namespace

// Reports a dead link and tells three outcomes apart: Fait with the count of reports,
// NonPrisEnCharge when the feature is absent, and the default state after a refusal or a failure.
Signalement dbSignalerLienMort(const QString &urlLien) {
  Signalement s;
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QString());
      if (!tablesPresentes(bail.cursor())) {
        s.etat = Signalement::Etat::NonPrisEnCharge;
        return s;
      }
      // Direct mode must supply the user and the local time itself. The service call posts only
      // the address of the link.
      s.signalements = SqlForms::signalerLien(
          bail.cursor(), urlLien, Globals::idUtilisateur,
          QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
      s.etat = Signalement::Etat::Fait;
      return s;
    }
    // The raw response is needed here because the other post functions turn every status from 400
    // up into the same empty result, which would hide a 404.
    const HttpResponse r = Wbs::postFormReponse(QStringLiteral("signalerLien.php"),
                                                {{QStringLiteral("urlLien"), urlLien}});
    // Checked before the status, which has no meaning without an answer. The 404 test must also
    // stay ahead of the general one for 400 and above.
    if (!r.answered) throw StoreError(r.failure);
    // 404: a peer without the service (or a link it no longer holds).
    if (r.status == 404) {
      s.etat = Signalement::Etat::NonPrisEnCharge;
      return s;
    }
    if (r.status >= 400) {
      printInfoMessage(QStringLiteral("erreur sur l'API signaler lien"));
      return s;
    }
    s.signalements = entier(Wbs::decodeObject(r.body), QStringLiteral("signalements"));
    s.etat = Signalement::Etat::Fait;
  } catch (const StoreError &e) {
    printConsole(Reporting::ligneErreur(e.text(), QStringLiteral("dbSignalerLienMort")));
    // Puts back the default state, so a failure does not return anything half set.
    s = Signalement{};
  }
  return s;
}

// Returns an empty list when the tables are absent, the request is refused or the reply is faulty.
QVector<SqlForms::SanteLien> dbReadSanteLiens(qint64 idFilm) {
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QString());
      // Tested before the query so that a database without these tables gives an empty list and no
      // console error.
      if (!tablesPresentes(bail.cursor())) return {};
      return SqlForms::santeDesLiens(bail.cursor(), idFilm);
    }
    // No status text: without the service or the right there is nothing to show.
    const std::optional<QByteArray> body =
        Wbs::postForm(QStringLiteral("santeLiens.php"),
                      {{QStringLiteral("idFilm"), QString::number(idFilm)}}, QString());
    if (!body) return {};
    const QJsonValue liste = Wbs::decodeObject(*body).value(QStringLiteral("liens"));
    if (!liste.isArray())
      throw StoreError(QStringLiteral("réponse JSON : clé « liens » absente ou invalide"));
    // Local to the try, so one bad link drops the whole list: a fault in the third of five returns
    // nothing, not the first two.
    QVector<SqlForms::SanteLien> out;
    for (const QJsonValue v : liste.toArray()) {
      if (!v.isObject())
        throw StoreError(QStringLiteral("réponse JSON : lien qui n'est pas un objet"));
      const QJsonObject o = v.toObject();
      SqlForms::SanteLien l;
      l.urlLien = texte(o, QStringLiteral("urlLien"));
      l.lienMort = texte(o, QStringLiteral("lienMort"));
      l.dateDerniereVerification = texte(o, QStringLiteral("dateDerniereVerification"));
      l.resultatVerification = texte(o, QStringLiteral("resultatVerification"));
      // Both counts are required, whereas the four texts above may be missing or null and are then
      // left empty.
      l.echecsConsecutifs = entier(o, QStringLiteral("echecsConsecutifs"));
      l.signalements = entier(o, QStringLiteral("signalements"));
      out.append(l);
    }
    return out;
  } catch (const StoreError &e) {
    printConsole(Reporting::ligneErreur(e.text(), QStringLiteral("dbReadSanteLiens")));
  }
  return {};
}

}  // namespace DB_MYSQL
