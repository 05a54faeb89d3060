#pragma once
// The mailbox: its opening with the mail connection, and the rules that the
// messaging view applies (new message, reply, deletion, first reading). No
// widget here: the view and the window fill the hooks.

#include "core/MessageRecord.h"
#include "net/Smtp.h"
#include "ui/workers/Fonction.h"

#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

namespace Globals {
// Set when the mailbox is opened.
inline QString idUtilisateurAdmin;
inline std::optional<Smtp::Mail> emailMessage;
// The open mail connection: main thread only, published once the worker that
// opened it has finished.
inline std::unique_ptr<Smtp::Connexion> serverSmtp;
}  // namespace Globals

namespace Messagerie {

inline const QString kRecus = QStringLiteral("messagesRecus");
inline const QString kEnvoyes = QStringLiteral("messagesEnvoyes");

// The view; rowToSelect < 0 selects nothing.
inline std::function<void(const QVector<Message> &messages, const QString &typeMessage,
                          const QString &typeAffichage, int rowToSelect, bool setFocus)>
    displayMessagerie;
// Starts the generic worker unless one runs; false when it did not start.
inline std::function<bool(const Workers::ActionFonction &)> lancerFonction;

// The menu command: probes, administrator contact, notification mail, the
// mail connection in the background, the received numbers registered here,
// then the view on the received list. Missing mail settings or contact make
// the sends fail later; a received list that cannot be read leaves the view
// as it was.
void afficherMessages();

// The list of that kind as the server holds it now (nothing is registered).
QVector<Message> lireMessages(const QString &typeMessages);

// The rows of a list: without the messages deleted here and, in the received
// list, with the read flag of this installation.
QVector<Message> lignesAffichees(const QVector<Message> &messages, const QString &typeMessages);

// Stores the message for the administrator, then the notification mail;
// a failed mail writes the error line and shows "Erreur Smtp".
void envoyerNouveauMessage(const QString &typeMessage, const QString &sujet,
                           const QString &contenu);
// Stores the reply to that message, then the notification mail; a failed
// mail shows "Erreur Smtp".
void envoyerReponse(const Message &repondu, const QString &contenu);

// Sent list: deleted on the server. Received list: marked read and deleted
// here only.
void supprimerMessage(const Message &message, const QString &typeMessages);

// First reading of a received message: the copy, this installation and the
// server say read, and the unread flag is worked out again.
void lireMessage(Message &message);

// The messaging tab was closed: QUIT, and a connection still being opened
// will not be kept.
void fermerMessagerie();

// The generic worker's end: keeps the connection it opened when it was
// opened for the mailbox still shown, else closes it.
void fonctionTerminee(const Workers::ActionFonction &action);

// The tab closing ends the mail connection.
void installerMessagerie();

}  // namespace Messagerie
