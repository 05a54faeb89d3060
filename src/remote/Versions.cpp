// Version, root addresses and information texts.

#include "core/Reporting.h"
#include "core/StoreError.h"
#include "remote/DbMysql.h"
#include "remote/DirectMode.h"
#include "remote/WebService.h"
#include "remote/sql/ServerForms.h"

namespace DB_MYSQL {

namespace {
void report(const StoreError &e, const char *place) {
  printConsole(Reporting::ligneErreur(e.text(), QLatin1String(place)));
}
}  // namespace

// Fetches the two root addresses for this kind of user, platform and version. The service call has
// no status text, so a refusal returns the defaults without showing anything, while a StoreError
// still reaches the console.
RacinesUrl dbGetRacineUrlAfficheEtImage(bool editeur, const QString &plateForme,
                                        const QString &version) {
  RacinesUrl r;
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QStringLiteral("bddMenu"));
      const auto racines = SqlForms::lireRacines(bail.cursor(), editeur, plateForme, version);
      // The pair is ordered poster root first, image root second.
      r.urlAffiche = racines.first;
      r.urlImage = racines.second;
      return r;
    }
    const std::optional<QByteArray> body =
        Wbs::postForm(QStringLiteral("getRacineUrlAfficheEtImage.php"),
                      {{QStringLiteral("typeUser"), Wbs::typeUser(editeur)},
                       {QStringLiteral("plateForme"), plateForme},
                       {QStringLiteral("version"), version}},
                      QString());
    if (!body) return r;
    const QJsonObject o = Wbs::decodeObject(*body);
    // Assigned one by one: if "urlImage" is faulty, the poster root is already set and is returned
    // alone.
    r.urlAffiche = Wbs::textField(o, QStringLiteral("urlAffiche"));
    r.urlImage = Wbs::textField(o, QStringLiteral("urlImage"));
  } catch (const StoreError &e) {
    report(e, "dbGetRacineUrlAfficheEtImage");
  }
  return r;
}

// Returns a default value when the service refuses, so the caller must treat an empty version as
// unknown, not as a release.
DerniereVersion dbGetLastVersion(bool editeur, const QString &plateForme) {
  DerniereVersion v;
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QStringLiteral("bddMenu"));
      const SqlForms::Version d = SqlForms::lireDerniereVersion(bail.cursor(), editeur, plateForme);
      // All five values are texts placed by position; a changed order in DerniereVersion would mix
      // them up without a compile error.
      v = {d.version, d.url, d.fichier, d.appli, d.typeRelease};
      return v;
    }
    const std::optional<QByteArray> body =
        Wbs::postForm(QStringLiteral("GetlastVersion.php"),
                      {{QStringLiteral("typeUser"), Wbs::typeUser(editeur)},
                       {QStringLiteral("plateForme"), plateForme}},
                      QString());
    if (!body) return v;
    const QJsonObject o = Wbs::decodeObject(*body);
    // A version sent as text is kept as it is, but textField formats a JSON number: 2.10 without
    // quotes would come back as "2.1".
    v.version = Wbs::textField(o, QStringLiteral("version"));
    v.url = Wbs::textField(o, QStringLiteral("url"));
    v.fichier = Wbs::textField(o, QStringLiteral("fichier"));
    v.appli = Wbs::textField(o, QStringLiteral("appli"));
    v.typeRelease = Wbs::textField(o, QStringLiteral("typeRelease"));
  } catch (const StoreError &e) {
    report(e, "dbGetLastVersion");
  }
  return v;
}

// typeInfo selects the text in both modes and is passed on unchanged. A refused request gives a
// default InfoTexte and shows nothing.
InfoTexte dbReadInfos(const QString &typeInfo) {
  InfoTexte t;
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QStringLiteral("bddMenu"));
      const SqlForms::Info info = SqlForms::lireInfo(bail.cursor(), typeInfo);
      // Filled by position as title, content and tab title, the order in which the service branch
      // assigns them.
      t = {info.titreInfo, info.contenuInfo, info.titreOnglet};
      return t;
    }
    const std::optional<QByteArray> body = Wbs::postForm(
        QStringLiteral("readInfos.php"), {{QStringLiteral("typeInfo"), typeInfo}}, QString());
    if (!body) return t;
    const QJsonObject o = Wbs::decodeObject(*body);
    // All three keys must be present, though a null is accepted and gives an empty text.
    t.titreInfo = Wbs::textField(o, QStringLiteral("titreInfo"));
    t.contenuInfo = Wbs::textField(o, QStringLiteral("contenuInfo"));
    t.titreOnglet = Wbs::textField(o, QStringLiteral("titreOnglet"));
  } catch (const StoreError &e) {
    report(e, "dbReadInfos");
  }
  return t;
}

}  // namespace DB_MYSQL
