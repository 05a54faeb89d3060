#include "scraping/UserIdentity.h"

#include "core/Settings.h"
#include "core/StoreError.h"
#include "local/DbSqlite.h"
#include "net/HtmlDocument.h"
#include "net/HttpClient.h"
#include "remote/DbMysql.h"
#include "remote/WebService.h"

namespace Movie_Search {

QString adresseIpDepuisPage(const QByteArray &html) {
  const HtmlDocument doc(html);
  const HtmlElement font = doc.find(QStringLiteral("p")).find(QStringLiteral("font"));
  if (font.isNull()) throw StoreError(QStringLiteral("page d'adresse IP sans élément p/font"));
  return font.text().remove(QStringLiteral("IP :"));
}

QString nouvelIdUtilisateur(std::mt19937 &random) {
  std::uniform_int_distribution<int> letter(0, 25);
  std::uniform_int_distribution<int> number(1, 10000);
  QString id;
  id += QChar(u'A' + letter(random));
  id += QChar(u'A' + letter(random));
  id += QString::number(number(random));
  return id;
}

Utilisateur getUtilisateur() {
  // Until the local record is read, calls go out without a credential.
  DB_MYSQL::Wbs::oublierIdentifiant();
  const QString page = Settings::current()->ipEchoUrl;
  if (page.isEmpty())
    throw StoreError(QStringLiteral("page d'adresse IP non configurée (ipEchoUrl)"));
  const HttpResponse r = Http::get(page, UserAgent::Navigateur);
  if (!r.ok()) throw StoreError(QStringLiteral("page d'adresse IP : ") + r.description());
  const QString adresseIp = adresseIpDepuisPage(r.body);

  const DB_SQLITE::UtilisateurLocal local = DB_SQLITE::dbReadUtilisateur();
  Utilisateur u;
  u.editeur = local.editeur;
  u.adminUser = local.adminUser;
  u.plateForme = local.plateForme;
  if (!local.idUtilisateur) {
    // First start of this installation: a new user without rights yet.
    std::random_device seed;
    std::mt19937 random(seed());
    u.idUtilisateur = nouvelIdUtilisateur(random);
    const QString secret = DB_SQLITE::dbUpdateIdUtilisateur(u.idUtilisateur);
    // The registration itself carries the new id and secret.
    DB_MYSQL::Wbs::setIdentifiant(u.idUtilisateur, secret);
    DB_MYSQL::dbAddUtilisateur(u.idUtilisateur, u.editeur, u.adminUser, u.plateForme, adresseIp);
  } else {
    u.idUtilisateur = *local.idUtilisateur;
    // A file the migrations could not give a secret keeps calling without one.
    if (!local.secret.isEmpty()) DB_MYSQL::Wbs::setIdentifiant(u.idUtilisateur, local.secret);
    const DB_MYSQL::DroitsUtilisateur droits = DB_MYSQL::dbReadDroitsUtilisateur(u.idUtilisateur);
    u.charteAcceptee = droits.charteAcceptee;
    u.cineMenuAuteur = droits.cineMenuAuteur;
    DB_MYSQL::dbUpdateIpUtilisateur(u.idUtilisateur, adresseIp);
  }
  return u;
}

}  // namespace Movie_Search
