/*
 * Opens the mailbox, applies the rules behind its commands and manages the life of the mail
 * connection. Opening reads the administrator contact and mail settings, starts a worker for the
 * connection unless the server notifies by itself, then hands the received list to the display
 * hook. The counter ouverture links these steps: opening and closing both bump it, and
 * fonctionTerminee compares it with the number the worker carried. Sends store the message on the
 * server first and notify second. The commands that write catch std::exception and report it under
 * a place name, so the view does not see it.
 */
#include "ui/messagerie/Messagerie.h"

#include "core/Globals.h"
#include "core/Reporting.h"
#include "local/DbSqlite.h"
#include "remote/DbMysql.h"
#include "remote/DbMysqlEchanges.h"
#include "ui/RappelMessages.h"
#include "ui/Startup.h"
#include "ui/Tabs.h"

#include <exception>

namespace Messagerie {

namespace {

const QString kOui = QStringLiteral("Oui");
const QString kNon = QStringLiteral("Non");

// Bumped at each opening and closing of the mailbox: a connection opened for
// an earlier one is dropped.
quint64 ouverture = 0;
// The server sends the notification itself: no mail connection here.
bool notificationParServeur = false;

void info(const QString &message) { Reporting::printInfoMessage(Composant::Main, message); }

void erreur(const std::exception &e, const char *place) {
  Reporting::printErreur(e, QLatin1String(place));
}

// True when the server notifies by itself or the mail went out. echec must point to a string,
// since a missing connection or mail writes the reason through it. A send made while the worker is
// still connecting takes that path too: serverSmtp stays empty until fonctionTerminee fills it.
bool envoyerNotification(QString *echec) {
  if (notificationParServeur) return true;
  if (!Globals::serverSmtp || !Globals::emailMessage) {
    *echec = QStringLiteral("pas de connexion au serveur de messagerie");
    return false;
  }
  return Globals::serverSmtp->envoyer(*Globals::emailMessage, echec);
}

Message nouveau(const QString &destinataire, const QString &contenu) {
  Message m;
  m.idAuteur = Globals::idUtilisateur;
  m.idDestinataire = destinataire;
  m.messageLu = kNon;
  m.contenu = contenu;
  return m;
}

}  // namespace

void afficherMessages() {
  if (!Startup::connecteAuServeur()) return;
  try {
    const DB_MYSQL::ContactAdmin admin = DB_MYSQL::dbReadAdminContactMessagerie();
    Globals::idUtilisateurAdmin = admin.idUtilisateurAdmin;
    const DB_MYSQL::ServeurSmtp compte = DB_MYSQL::dbReadServeurSmtp();
    notificationParServeur = compte.notificationParServeur;
    Globals::emailMessage =
        Smtp::Mail{compte.email, admin.emailAdmin, QStringLiteral("Message de Tarvel Vadi"),
                   QStringLiteral("Un utilisateur de Tarvel vient de vous envoyer un message ")};

    // The new connection replaces the one of the earlier opening.
    ++ouverture;
    // Emptied before the worker starts, so a send made in the meantime reports a missing
    // connection instead of using the previous one.
    Globals::serverSmtp.reset();
    if (!notificationParServeur && lancerFonction) {
      Workers::ActionFonction action;
      action.action = QStringLiteral("ouvrirSmtp");
      // A unique_ptr alone would make the action impossible to copy. Behind the shared_ptr every
      // copy refers to the same slot, from which fonctionTerminee takes the connection.
      action.connexionSmtp = std::make_shared<std::unique_ptr<Smtp::Connexion>>();
      // If ouverture is 4 here, closing the tab makes it 5, and a connection coming back with 4 is
      // closed instead of kept.
      action.ouvertureMessagerie = ouverture;
      lancerFonction(action);  // a backdrop being read: no connection this time
    }

    // Created ahead of the read, because an empty list alone would not tell a failed read from a
    // mailbox without messages.
    TemoinEchec temoin;
    const QVector<Message> recus = DB_MYSQL::dbReadMessagesRecus(Globals::idUtilisateur);
    // The store has reported it; the view shown stays as it was.
    if (temoin.echec()) return;
    for (const Message &m : recus) DB_SQLITE::dbAddMessageRecu(m.idMessage);
    if (displayMessagerie) displayMessagerie(recus, kRecus, QStringLiteral("display"), -1, true);
  } catch (const std::exception &e) {
    erreur(e, "afficherMessages");
  }
}

QVector<Message> lireMessages(const QString &typeMessages) {
  return typeMessages == kEnvoyes ? DB_MYSQL::dbReadMessagesEnvoyes(Globals::idUtilisateur)
                                  : DB_MYSQL::dbReadMessagesRecus(Globals::idUtilisateur);
}

QVector<Message> lignesAffichees(const QVector<Message> &messages, const QString &typeMessages) {
  const bool recus = typeMessages != kEnvoyes;
  QVector<Message> lignes;
  lignes.reserve(messages.size());
  // Copied on purpose: the flag is overwritten and the copy moved into the result, while the
  // caller's list keeps the server's flag.
  for (Message m : messages) {
    if (DB_SQLITE::dbIsMessageSupprime(m.idMessage)) continue;
    // One server flag serves every reader of a broadcast: this installation's
    // own flag says what was read here.
    if (recus) m.messageLu = DB_SQLITE::dbIsMessageLu(m.idMessage) ? kOui : kNon;
    lignes.append(std::move(m));
  }
  return lignes;
}

void envoyerNouveauMessage(const QString &typeMessage, const QString &sujet,
                           const QString &contenu) {
  try {
    // The recipient is the number that afficherMessages read, so the mailbox has to be opened
    // before a message is sent.
    Message m = nouveau(Globals::idUtilisateurAdmin, contenu);
    m.sujet = sujet;
    m.typeMessage = typeMessage;
    // Nobody is told of a message the server did not keep.
    if (!DB_MYSQL::dbAddMessage(m)) return;
    QString echec;
    if (!envoyerNotification(&echec)) {
      Reporting::printErreur(echec, QStringLiteral("envoyer"));
      info(QStringLiteral("Erreur Smtp"));
    }
  } catch (const std::exception &e) {
    erreur(e, "envoyer");
  }
}

void envoyerReponse(const Message &repondu, const QString &contenu) {
  try {
    // The reply goes to the author of the answered message and keeps its conversation number,
    // which ties the two together.
    Message m = nouveau(repondu.idAuteur, contenu);
    m.idConversation = repondu.idConversation;
    m.sujet = QStringLiteral("Re : ") + repondu.sujet;
    m.typeMessage = repondu.typeMessage;
    if (!DB_MYSQL::dbAddMessage(m)) return;
    QString echec;
    if (!envoyerNotification(&echec)) info(QStringLiteral("Erreur Smtp"));
  } catch (const std::exception &e) {
    erreur(e, "envoyerReponse");
  }
}

// A received message is only hidden, through the mark that lignesAffichees tests, because other
// readers may share the server's record.
void supprimerMessage(const Message &message, const QString &typeMessages) {
  try {
    if (typeMessages == kEnvoyes) {
      DB_MYSQL::dbDeleteMessage(message.idMessage);
    } else {
      // Read as well, so that it no longer keeps the unread rule true.
      DB_SQLITE::dbSetMessageLu(message.idMessage);
      DB_SQLITE::dbSetMessageSupprime(message.idMessage);
    }
  } catch (const std::exception &e) {
    erreur(e, "corbeille");
  }
}

void lireMessage(Message &message) {
  try {
    // The caller's copy is changed first, so it says read even if a write below throws.
    message.messageLu = kOui;
    DB_SQLITE::dbSetMessageLu(message.idMessage);
    DB_MYSQL::dbSetMessageLu(message.idMessage);
    if (const std::optional<bool> nonLus = messagesNonLusEnAttente())
      Globals::nouveauxMessagesALire = *nonLus;
  } catch (const std::exception &e) {
    erreur(e, "onClickedRow");
  }
}

void fermerMessagerie() {
  ++ouverture;
  // Moved out first, so that serverSmtp is already empty while fermer() runs; the object is
  // destroyed on return.
  std::unique_ptr<Smtp::Connexion> connexion = std::move(Globals::serverSmtp);
  if (connexion) connexion->fermer();
}

void fonctionTerminee(const Workers::ActionFonction &action) {
  // The generic worker also ends here after other actions, hence the test on the name.
  if (action.action != QLatin1String("ouvrirSmtp") || !action.connexionSmtp) return;
  std::unique_ptr<Smtp::Connexion> connexion = std::move(*action.connexionSmtp);
  if (!connexion) return;
  if (action.ouvertureMessagerie != ouverture) {
    connexion->fermer();
    return;
  }
  Globals::serverSmtp = std::move(connexion);
}

void installerMessagerie() {
  Tabs::fermerMessagerie = [] { fermerMessagerie(); };
}

}  // namespace Messagerie
