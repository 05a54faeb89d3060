#pragma once
// Users, activity, messages, mail account, programmes, information texts and
// versions: the statements shared by the client's direct mode and the
// reference server. Failures throw; values obtained before a failure are
// left in the output arguments where the caller needs them.

#include "core/MessageRecord.h"
#include "core/ProgrammeRecord.h"
#include "db/Database.h"

#include <QPair>

namespace SqlForms {

// "%Y-%m-%d %H:%M:%S", local time: the time stamps written by these forms.
QString maintenant();

// ---- versions, roots, information texts ----------------------------------------------
// Poster and image roots of the version row for (EDI|STD, platform, version).
QPair<QString, QString> lireRacines(Db::Executor &db, bool superUser, const QString &plateForme,
                                    const QString &version);
struct Version {
  QString version, url, fichier, appli, typeRelease;
};
// The newest version row (highest idVersion) of that user type and platform.
Version lireDerniereVersion(Db::Executor &db, bool superUser, const QString &plateForme);
struct Info {
  QString titreInfo, contenuInfo, titreOnglet;
};
Info lireInfo(Db::Executor &db, const QString &typeInfo);

// ---- users and activity ----------------------------------------------------------------
// Inserts the user unless the id exists; type ADM beats EDI beats STD.
void ajouterUtilisateur(Db::Executor &db, const QString &id, bool superUser, bool adminUser,
                        const QString &plateforme, const QString &adresseIp);
// (charteAcceptee, cineMenuAuteur); throws for an unknown user.
QPair<bool, bool> lireDroits(Db::Executor &db, const QString &idUtilisateur);
void modifierIp(Db::Executor &db, const QString &idUtilisateur, const QString &adresseIp);
void modifierDroits(Db::Executor &db, const QString &idUtilisateur, bool charteAcceptee,
                    bool cineMenuAuteur);
void ajouterActivite(Db::Executor &db, const QString &idFilm, const QString &idUtilisateur);

// ---- messages -------------------------------------------------------------------------------
// Stores the message (the server numbers and dates it; a new conversation
// takes the message's own number) and returns its number.
qint64 ajouterMessage(Db::Executor &db, const Message &message);
void supprimerMessage(Db::Executor &db, const QString &idMessage);
void marquerMessageLu(Db::Executor &db, const QString &idMessage);
int maxIdMessageRecu(Db::Executor &db, const QString &idDestinataire);
QVector<Message> lireMessagesRecus(Db::Executor &db, const QString &idDestinataire);
QVector<Message> lireMessagesEnvoyes(Db::Executor &db, const QString &idAuteur);
struct CompteSmtp {
  QString smtpServer, email, port, password;
};
CompteSmtp lireCompteSmtp(Db::Executor &db);
QPair<QString, QString> lireContactAdmin(Db::Executor &db);  // (idUtilisateur, emailContact)

// ---- programmes -----------------------------------------------------------------------------
// Each write of a programme is one transaction: a failure leaves the
// programme and its film list as they were.
qint64 ajouterFiche(Db::Executor &db, const FicheMenu &fiche);
void modifierFiche(Db::Executor &db, const FicheMenu &fiche);
// typeLecture: "mesFichesMenu", "auProgramme" or "idFiche"; any other gives nothing.
// Programmes are appended to `out` as they are assembled. A film deleted from
// the catalogue since it was listed is left out of its programme.
void lireFiches(Db::Executor &db, const QString &idUtilisateur, const QString &idFiche,
                const QString &typeLecture, const QString &racineUrlAffiche,
                QVector<FicheMenu> &out);
void supprimerFiche(Db::Executor &db, const QString &idFiche);

}  // namespace SqlForms
