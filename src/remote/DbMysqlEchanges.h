#pragma once
// DB_MYSQL: messages, mail account, administrator contact, programmes and
// user activity.

#include "core/MessageRecord.h"
#include "core/ProgrammeRecord.h"

#include <QString>

namespace DB_MYSQL {

// ---- messages ----------------------------------------------------------------------------
// Stores a message; the server numbers and dates it, marks it unread, and a
// message with an empty idConversation starts a conversation of its own number.
// False when it was not stored (refused or failed).
bool dbAddMessage(const Message &message);
void dbDeleteMessage(const QString &idMessage);
void dbSetMessageLu(const QString &idMessage);
// Messages addressed to the user or to "ALL", newest first.
QVector<Message> dbReadMessagesRecus(const QString &idDestinataire);
// Messages written by the user, newest first.
QVector<Message> dbReadMessagesEnvoyes(const QString &idAuteur);

// The outgoing mail account. The password is kept in memory for the mail
// connection only: never logged, shown or written anywhere.
struct ServeurSmtp {
  QString smtpServer;
  QString email;  // the account, also the sender address
  QString port;
  QString password;
  // The server sends the administrator's notification mail itself and keeps
  // the password: the client then opens no mail connection.
  bool notificationParServeur = false;
};
ServeurSmtp dbReadServeurSmtp();

// The administrator who receives the users' messages.
struct ContactAdmin {
  QString idUtilisateurAdmin;
  QString emailAdmin;
};
ContactAdmin dbReadAdminContactMessagerie();

// ---- programmes --------------------------------------------------------------------------
// Both saves clear the backdrop of every film of the programme before sending.
// Stores a new programme, submitted and unpublished; its id, "" on failure.
QString dbAddFichemenu(FicheMenu &auProgramme);
// Replaces the programme idFicheProgramme and its list of films; false when
// the store refused it (a programme published meanwhile) or failed, which the
// store has reported.
bool dbUpdateFichemenu(FicheMenu &auProgramme);
// typeLecture: "mesFichesMenu" (the user's, newest first), "auProgramme" (the
// newest published one) or "idFiche" (that one). Records come without picture.
QVector<FicheMenu> dbReadFicheMenu(const QString &idUtilisateur, const QString &idFiche,
                                   const QString &typeLecture);
void dbDeleteFicheMenu(const QString &idFiche);

// ---- activity ----------------------------------------------------------------------------
// Records that the user opened a streaming link of the film (its dbRowId).
void dbAddActiviteUtilisateur(const QString &idFilm, const QString &idUtilisateur);

}  // namespace DB_MYSQL
