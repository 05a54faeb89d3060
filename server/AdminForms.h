#pragma once
// Statements only the server runs: access checks of the web services and the
// administration commands. Everything the client also does goes through the
// shared forms of src/remote/sql instead.

#include "db/Database.h"

#include <QString>
#include <QStringList>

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
// Makes the user the one administrator who receives the users' messages;
// returns the ids of former administrators, now editors.
QStringList definirAdmin(Db::Executor &db, const QString &idUtilisateur, const QString &email);

}  // namespace Server::Admin
