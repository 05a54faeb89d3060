// Saves pictures of the messaging tab:  messagerie_demo DOSSIER
// (recus.png with an unread row in bold, envoyes.png, ecrire.png in the
// new-message editor, repondre.png in the reply editor on the second row).
#include "WindowFixture.h"
#include "net/HttpClient.h"
#include "ui/Startup.h"
#include "ui/messagerie/GMessagerie.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTextEdit>

namespace {

// Displays the messaging tab four times on fixed messages and saves a picture after each:
// received, sent, new message, reply. No server is started: the lists are built here and handed to
// displayMessagerie, while the read state of the received ones goes into the local database. The
// program never enters app.exec(); pending events are handled just before each picture.
Message message(const char *id, const char *auteur, const char *destinataire, const char *date,
                const char *type, const QString &sujet, const QString &contenu, const char *lu) {
  // The braces fill Message by position, so this order must follow its fields: id is given twice,
  // in first and fourth place, and lu comes before the text although it is the last parameter. The
  // type is read as UTF-8 because of values such as "Problème Technique", whose è would become two
  // characters in Latin-1.
  return Message{QLatin1String(id),
                 QLatin1String(auteur),
                 QLatin1String(destinataire),
                 QLatin1String(id),
                 QLatin1String(date),
                 QLatin1String(lu),
                 contenu,
                 sujet,
                 QString::fromUtf8(type)};
}

}  // namespace

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QApplication app(argc, argv);
  const QDir sortie(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
  Resources::setDossier(QStringLiteral(TARVEL_BUILD_RESOURCES));
  Startup::appliquerStyle(app);
  std::unique_ptr<MainWindow> window = creerFenetre(Mode{});
  // The same id is the recipient or the author in the messages below, apart from the one sent to
  // "ALL".
  Globals::idUtilisateur = QStringLiteral("US4242");

  // Newest first; the tab is later given positions in this list, so a message added at the top
  // shifts them.
  const QVector<Message> recus{
      message("14", "ADM001", "US4242", "2026-12-12 09:12:00", "Autre", "Nouveautés de décembre",
              QStringLiteral("Bonjour,\n\nDouze films muets restaurés rejoignent le catalogue "
                             "cette semaine.\n\nL'équipe Tarvel Vadi"),
              "Non"),
      message("11", "ADM001", "US4242", "2026-12-02 18:30:00", "Devenir Vadi Auteur",
              "Re : Écrire des programmes",
              QStringLiteral("Votre droit d'auteur est ouvert : le menu « Le Vaza Vuro » "
                             "propose maintenant « Nouvelle Fiche »."),
              "Oui"),
      message("6", "ADM001", "ALL", "2026-11-20 10:00:00", "Autre", "Maintenance du serveur",
              QStringLiteral("Le serveur sera arrêté dimanche de 6 h à 7 h."), "Oui")};
  // Read here: all but the newest.
  for (const Message &m : recus) {
    // Each message is recorded before it can be marked as read. This needs the database that
    // creerFenetre opened. Message 14 stays unread, which gives the bold row.
    DB_SQLITE::dbAddMessageRecu(m.idMessage);
    if (m.idMessage != QLatin1String("14")) DB_SQLITE::dbSetMessageLu(m.idMessage);
  }
  const QVector<Message> envoyes{
      message("12", "US4242", "ADM001", "2026-12-03 08:05:00", "Problème Technique",
              "Affiches manquantes", QStringLiteral("Trois affiches ne s'affichent pas."), "Non"),
      message("10", "US4242", "ADM001", "2026-12-01 21:40:00", "Devenir Vadi Auteur",
              "Écrire des programmes", QStringLiteral("Je voudrais proposer des programmes."),
              "Oui")};

  window->resize(1100, 760);
  window->show();
  auto photo = [&](const QString &nom) {
    // Handling an event can post others, such as a layout or a repaint; several rounds let these
    // finish before the window is grabbed.
    for (int k = 0; k < 3; ++k) app.processEvents();
    window->grab().save(sortie.filePath(nom));
  };
  displayMessagerie(recus, QStringLiteral("messagesRecus"), QStringLiteral("display"), 1, true);
  photo(QStringLiteral("recus.png"));
  displayMessagerie(envoyes, QStringLiteral("messagesEnvoyes"), QStringLiteral("display"), 0, true);
  photo(QStringLiteral("envoyes.png"));
  // A new message starts from no row, hence -1.
  displayMessagerie(envoyes, QStringLiteral("messagesEnvoyes"), QStringLiteral("editM"), -1, true);
  // The input fields are looked up after the editor is displayed and filled before the picture is
  // taken.
  if (QWidget *page = Tabs::pagePresente(QStringLiteral("messages"))) {
    page->findChild<QComboBox *>(QStringLiteral("typeMessage"))->setCurrentIndex(2);
    page->findChild<QLineEdit *>(QStringLiteral("sujetSaisi"))
        ->setText(QStringLiteral("Lien hors service"));
    page->findChild<QTextEdit *>(QStringLiteral("contenuSaisi"))
        ->setPlainText(QStringLiteral("Le deuxième lien de « Sous la Digue » ne répond plus."));
  }
  photo(QStringLiteral("ecrire.png"));
  // Rows count from zero: 1 is message 11, the second one of recus.
  displayMessagerie(recus, QStringLiteral("messagesRecus"), QStringLiteral("editR"), 1, true);
  photo(QStringLiteral("repondre.png"));
  return 0;
}
