#pragma once
// DB_MYSQL, the remote store: every operation on the server, through the web
// services (the default) or, when wbsConnexion is false, directly on the
// server database. Operations catch their own failures: they write the store
// error line on the console and return their default result.

#include <QString>

namespace DB_MYSQL {

// ---- connection and hooks --------------------------------------------------
void setWbsConnexion(bool webServices);
bool wbsConnexion();
void setRacineUrlAffiche(const QString &url);
QString racineUrlAffiche();
// Liveness of the database connection; always true with the web services.
bool connexionBddOn();
// Renews the pool and the permanent connections of the direct mode.
void resetPool();
// Closes the idle direct connections (registered at exit in direct mode).
void closeDb();

// Console line and 2000 ms status notice of this component.
void printConsole(const QString &text);
void printInfoMessage(const QString &message);

// ---- versions, roots and information texts ---------------------------------------
struct RacinesUrl {
  QString urlAffiche;  // poster root, ends with "/"
  QString urlImage;    // interface picture root
};
RacinesUrl dbGetRacineUrlAfficheEtImage(bool editeur, const QString &plateForme,
                                        const QString &version);

struct DerniereVersion {
  QString version;
  QString url;
  QString fichier;
  QString appli;
  QString typeRelease;
};
DerniereVersion dbGetLastVersion(bool editeur, const QString &plateForme);

struct InfoTexte {
  QString titreInfo = QStringLiteral("0");
  QString contenuInfo = QStringLiteral("0");
  QString titreOnglet = QStringLiteral("0");
};
InfoTexte dbReadInfos(const QString &typeInfo);

// ---- messages ----------------------------------------------------------------------------
// Highest number among the messages addressed to the user or to "ALL"; 0 when none.
int dbGetMaxIdMessageEnvoye(const QString &idDestinataire);

}  // namespace DB_MYSQL

namespace DB_MYSQL {

// ---- users and rights ----------------------------------------------------------------
// Registers a new user: type "ADM" when adminUser, else "EDI" when superUser, else "STD".
void dbAddUtilisateur(const QString &nouvelId, bool superUser, bool adminUser,
                      const QString &plateforme, const QString &adresseIp);
struct DroitsUtilisateur {
  bool charteAcceptee = false;
  bool cineMenuAuteur = false;
};
DroitsUtilisateur dbReadDroitsUtilisateur(const QString &idUtilisateur);
void dbUpdateIpUtilisateur(const QString &idUtilisateur, const QString &adresseIp);

}  // namespace DB_MYSQL

namespace DB_MYSQL {
// Stores both rights of the user on the server ("Oui"/"Non").
void dbUpdateDroitsUtilisateur(const QString &idUtilisateur, bool charteAcceptee,
                               bool cineMenuAuteur);
}  // namespace DB_MYSQL

#include "remote/DbMysqlEchanges.h"
#include "remote/DbMysqlFilms.h"
