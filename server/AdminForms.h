#pragma once
// Statements only the server runs: access checks of the web services and the
// administration commands. Everything the client also does goes through the
// shared forms of src/remote/sql instead.

#include "db/Database.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace Server::Admin {

// The user's type ("STD", "EDI", "ADM"); nothing for an unknown id.
std::optional<QString> typeUtilisateur(Db::Executor &db, const QString &idUtilisateur);

struct EtatFiche {
  QString idUtilisateur;
  QString fichePubliee;
  QString fichierImage;
};
std::optional<EtatFiche> etatFiche(Db::Executor &db, qint64 idFiche);

// The user's most recently saved programme (latest time stamp, then highest id).
std::optional<qint64> derniereFiche(Db::Executor &db, const QString &idUtilisateur);
void nommerImageFiche(Db::Executor &db, qint64 idFiche, const QString &fichierImage);

// False when there is no such programme.
bool publierFiche(Db::Executor &db, qint64 idFiche);

// Replaces the information text of that type.
void ecrireInfo(Db::Executor &db, const QString &typeInfo, const QString &titre,
                const QString &contenu, const QString &onglet);

struct LigneVersion {
  QString numeroVersion, dateVersion, urlVersion, fichierConcerne, typeRelease, typePlateforme,
      typeUser, urlAffiche, urlImage;
};
qint64 ajouterVersion(Db::Executor &db, const LigneVersion &v);

// Replaces the one mail account.
void ecrireCompteSmtp(Db::Executor &db, const QString &serveur, const QString &port,
                      const QString &email, const QString &motDePasse);

void definirTypeUtilisateur(Db::Executor &db, const QString &idUtilisateur, const QString &type);

// ---- identities and rights --------------------------------------------------------------

struct Utilisateur {
  QString idUtilisateur;
  QString typeUtilisateur;  // "STD", "EDI", "ADM"
  QString typeDemande;      // "EDI" while a registration's request waits; else empty
  QString empreinte;        // HMAC of the secret, hex; empty: no secret yet
  bool auteur = false;      // may write programmes
};
std::optional<Utilisateur> lireUtilisateur(Db::Executor &db, const QString &idUtilisateur);
QVector<Utilisateur> listerUtilisateurs(Db::Executor &db);  // by id

// Sets the digest of a user who has none yet; false when one was there
// (another call set it first) or the user is unknown.
bool fixerEmpreinte(Db::Executor &db, const QString &idUtilisateur, const QString &empreinte);
// Forgets the digest: the next authenticated call sets a new one. False for an unknown user.
bool oublierEmpreinte(Db::Executor &db, const QString &idUtilisateur);
// Registers a new user as STD with its secret's digest (may be empty) and
// the type it asked for, to be granted by the administrator.
void inscrire(Db::Executor &db, const QString &idUtilisateur, const QString &typeDemande,
              const QString &plateforme, const QString &adresseIp, const QString &empreinte);

// The add-user command: adds the user or sets its type (which answers a
// pending request), and grants the author right when asked. True when added.
bool ajouterOuPromouvoir(Db::Executor &db, const QString &idUtilisateur, const QString &type,
                         bool auteur, const QString &plateforme);

// The addressee of a message; nothing for an unknown message.
std::optional<QString> destinataireMessage(Db::Executor &db, qint64 idMessage);
// Whether a poster file name is a film's poster or the picture of another
// programme than `idFicheExclue` (0: of any programme).
bool imageOccupee(Db::Executor &db, const QString &nom, qint64 idFicheExclue);
// Makes the user the one administrator who receives the users' messages;
// returns the ids of former administrators, now editors.
QStringList definirAdmin(Db::Executor &db, const QString &idUtilisateur, const QString &email);

}  // namespace Server::Admin
