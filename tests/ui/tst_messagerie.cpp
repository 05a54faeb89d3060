// The mailbox and its tab against the reference server (SQLite, checked
// rights, the server sending the notification mail itself): the unread rule
// on message numbers, first reading by click and not by keys, rows that keep
// their message through sorting, deletion and broadcasts across two
// installations, a message arrived after the opening, the buttons of each
// mode, the reply's quotation, a new message from the sent list, and a user
// and the administrator writing to each other.

#include "Accessibilite.h"
#include "MessagerieFixture.h"
#include "server/AdminForms.h"
#include "support/TestSmtpServer.h"
#include "ui/RappelMessages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextEdit>

namespace {

const QString kUser = QStringLiteral("USR001");
const QString kAutre = QStringLiteral("USR002");
const QString kAdmin = QStringLiteral("ADM001");
// Status bar text that stands for a failed client-side mail. The tests below require it to be
// absent after a send, since here the server does the mailing.
const QString kNotification = QStringLiteral("Erreur Smtp");

using Ids = QList<int>;

}  // namespace

// Each test starts from a new server and a new installation directory made by init(), so no test
// depends on the order of the others. Several tests follow one scenario through the mailbox,
// comparing what the table shows with two separate records: the server's messageLu column, read
// through lu(), and the local flags read through DB_SQLITE.
class TestMessagerie : public QObject {
  Q_OBJECT
  TestCa ca_;
  // Shared by all tests but refilled for each one: init() sets the server and the installation
  // directory, cleanup() releases the window and the server.
  MessagerieFixture f_;

  // Reads the server's flag, which can differ from DB_SQLITE::dbIsMessageLu for the same message.
  // A missing row gives "absent", so a comparison with "Oui" or "Non" fails with a readable value
  // instead of calling first() on an empty list.
  QString lu(const QString &id) {
    const Db::Result r = f_.serveur->db().execute(
        QStringLiteral("SELECT messageLu FROM messages WHERE idMessage = ?"), {id.toLongLong()});
    return r.rows.isEmpty() ? QStringLiteral("absent") : r.rows.first().text(0);
  }
  // Opens the mailbox from the menu, as that user on that installation.
  void ouvrir(const QString &id, const QString &installation) {
    f_.en(id, installation);
    // A failed check inside a helper returns from that helper only. This is why ouvrir() tests the
    // flag after en(), and why callers test it again after ouvrir() before touching a view that
    // may not exist.
    if (QTest::currentTestFailed()) return;
    Messagerie::afficherMessages();
    QVERIFY2(f_.vue(), qPrintable(Globals::console->toPlainText()));
    QCOMPARE(f_.fenetre->tabMainWindow()->currentWidget(), f_.page());
  }

 private slots:
  // When this check fails, Qt Test runs none of the test functions, so they can count on a usable
  // ca_.
  void initTestCase() { QVERIFY2(ca_.ok(), qPrintable(ca_.error())); }
  void init() {
    f_.serveur = ReferenceServer::demarrer(ca_, QStringLiteral("sqlite"));
    // Stops here on a null server, before the next lines dereference it.
    QVERIFY(f_.serveur);
    f_.serveur->installer(ca_);
    for (const QString &id : {kUser, kAutre}) f_.serveur->ajouterUtilisateur(id, "STD");
    f_.serveur->ajouterUtilisateur(kAdmin, QStringLiteral("ADM"));
    Server::Admin::definirAdmin(f_.serveur->db(), kAdmin, QStringLiteral("admin@tarvel.test"));
    // Default mail account, on port 1 of loopback. Only userAndAdministrator examines delivered
    // mails, and it overwrites this account with the port of its own SMTP server.
    Server::Admin::ecrireCompteSmtp(f_.serveur->db(), QStringLiteral("127.0.0.1"),
                                    QStringLiteral("1"), QStringLiteral("envoi@tarvel.test"),
                                    QStringLiteral("secret-du-compte"));
    Globals::charteAcceptee = true;
    // Assigning a new directory also removes the one of the previous test, so the installation
    // name "A", used by several tests, starts without earlier local records.
    f_.installations = std::make_unique<QTemporaryDir>();
  }
  void cleanup() {
    // The window is destroyed while the server still exists, and the global pointer is cleared
    // before the next test builds another window.
    f_.fenetre.reset();
    Globals::myMain = nullptr;
    f_.serveur.reset();
  }

  // A message counts as waiting when it is on the server and not marked read in this installation,
  // whether or not it was registered here. With 4, 7, 9 and 12 on the server and 4, 7, 9 read
  // here, 12 is unknown locally and gives true. With 4 and 7 both registered but only 4 read, 7
  // gives true without any new number.
  void unreadRuleOnNumbers_data() {
    QTest::addColumn<Ids>("serveur");  // numbers of the user's messages on the server
    QTest::addColumn<Ids>("lus");      // registered here and read
    QTest::addColumn<Ids>("nonLus");   // registered here, unread
    QTest::addColumn<bool>("attendu");
    QTest::newRow("no message at all") << Ids{} << Ids{} << Ids{} << false;
    QTest::newRow("4, 7, 9 read") << Ids{4, 7, 9} << Ids{4, 7, 9} << Ids{} << false;
    QTest::newRow("12 arrives") << Ids{4, 7, 9, 12} << Ids{4, 7, 9} << Ids{} << true;
    QTest::newRow("one registered unread") << Ids{4, 7} << Ids{4} << Ids{7} << true;
  }
  void unreadRuleOnNumbers() {
    QFETCH(Ids, serveur);
    QFETCH(Ids, lus);
    QFETCH(Ids, nonLus);
    QFETCH(bool, attendu);
    // The row's tag doubles as the installation name, so each data row works on its own
    // installation.
    f_.en(kUser, QLatin1String(QTest::currentDataTag()));
    // Direct SQL fixes the exact message numbers. Every row is stored with messageLu at 'Non',
    // even those the test treats as read, so the expected false for 4, 7, 9 can come only from the
    // local records and not from the server flag.
    for (int id : serveur)
      f_.serveur->db().execute(
          QStringLiteral("INSERT INTO messages (idMessage, idAuteur, idDestinataire, "
                         "idConversation, dateHeure, messageLu, contenu, typeMessage, sujet) "
                         "VALUES (?, ?, ?, ?, '2024-01-01 10:00:00', 'Non', 'c', 'Autre', 's')"),
          {id, kAdmin, kUser, QString::number(id)});
    // Both lists are registered, then only the first is marked read. For the last data row this
    // registers 4 and 7 and marks 4, leaving 7 registered and unread.
    for (int id : lus + nonLus) DB_SQLITE::dbAddMessageRecu(QString::number(id));
    for (int id : lus) DB_SQLITE::dbSetMessageLu(QString::number(id));
    // The result is an optional, and an empty one equals neither true nor false, so a count that
    // could not be made fails here instead of passing for "nothing to read".
    QCOMPARE(messagesNonLusEnAttente(), std::optional<bool>(attendu));
  }

  // Bold rows are unread here; Down shows a message without reading it, a
  // click reads it at once (local and server flags, the unread flag).
  void readByClickNotByKeys() {
    const QString premier = f_.poster(kAdmin, kUser, QStringLiteral("Premier"));
    const QString second = f_.poster(kAdmin, kUser, QStringLiteral("Second"), "Deuxième texte");
    // Raised by hand so that the test can see when it falls: it must survive the first click, as
    // one message is still unread, and drop only with the second.
    Globals::nouveauxMessagesALire = true;
    ouvrir(kUser, QStringLiteral("A"));
    if (QTest::currentTestFailed()) return;
    QTableWidget *t = f_.table();
    QCOMPARE(t->rowCount(), 2);
    QVERIFY(f_.gras(0) && f_.gras(1));
    // Opening selects nothing: the subject area keeps its heading text and the reply button stays
    // hidden until a message is clicked.
    QVERIFY(t->selectionModel()->selectedRows().isEmpty());
    QCOMPARE(f_.sujetAffiche(), QStringLiteral("SUJET"));
    QVERIFY(!f_.enfant<QPushButton>("boutonRepondre")->isVisible());

    t->setFocus();
    // No row is selected yet, so Down is expected to land on row 0, whichever message that is.
    QTest::keyClick(t, Qt::Key_Down);
    QCOMPARE(t->selectionModel()->selectedRows().value(0).row(), 0);
    // The row is looked up because the test does not assume in which order the server lists the
    // two messages. With only rows 0 and 1, the other message is at 1 minus this one.
    const int rangSecond = f_.sujets().indexOf(QStringLiteral("Autre: Second"));
    const int rangPremier = 1 - rangSecond;
    QCOMPARE(f_.sujetAffiche(), f_.sujets().at(0));
    QVERIFY(f_.gras(0));
    QVERIFY(!DB_SQLITE::dbIsMessageLu(premier) && !DB_SQLITE::dbIsMessageLu(second));

    f_.cliquerRangee(rangSecond);
    QVERIFY(!f_.gras(rangSecond));
    QVERIFY(f_.gras(rangPremier));
    QCOMPARE(f_.enfant<QLabel>("contenuMessage")->text(), QStringLiteral("Deuxième texte"));
    QVERIFY(DB_SQLITE::dbIsMessageLu(second));
    QCOMPARE(lu(second), QStringLiteral("Oui"));
    QCOMPARE(lu(premier), QStringLiteral("Non"));
    QVERIFY(Globals::nouveauxMessagesALire);
    QVERIFY(f_.enfant<QPushButton>("boutonRepondre")->isVisible());

    f_.cliquerRangee(rangPremier);
    QVERIFY(!Globals::nouveauxMessagesALire);
    // Reloads the list, so the absence of bold now has to come from the stored flags and not from
    // the change the click made to the old rows.
    QVERIFY(f_.cliquer("boutonMessagesRecus"));
    QVERIFY(!f_.gras(0) && !f_.gras(1));
  }

  // Sorted by date, a click and a bin act on the message of their row.
  void sortedRowsKeepTheirMessage() {
    // The dates are distinct, so the date shown in a row is enough to tell which subject belongs
    // to it once the rows have moved.
    QMap<QString, QString> sujetDeDate;
    const QStringList dates{QStringLiteral("2024-03-01 09:00:00"),
                            QStringLiteral("2024-01-01 09:00:00"),
                            QStringLiteral("2024-02-01 09:00:00")};
    // The dates go March, January, February, which is sorted in neither direction. Sorting by date
    // must therefore move rows, whether the list began in posting order or in its reverse.
    for (int k = 0; k < 3; ++k) {
      const QString sujet = QStringLiteral("Sujet %1").arg(k);
      const QString id = f_.poster(kAdmin, kUser, sujet, QStringLiteral("Texte %1").arg(k));
      f_.serveur->db().execute(
          QStringLiteral("UPDATE messages SET dateHeure = ? WHERE idMessage = ?"),
          {dates.at(k), id.toLongLong()});
      sujetDeDate.insert(dates.at(k), QStringLiteral("Autre: ") + sujet);
    }
    ouvrir(kUser, QStringLiteral("A"));
    if (QTest::currentTestFailed()) return;
    // The list buttons and each row's bin say what they do.
    const QStringList incompletes = commandesIncompletes(f_.page());
    QVERIFY2(incompletes.isEmpty(), qPrintable(incompletes.join(QStringLiteral(", "))));
    const QStringList avant = f_.sujets();
    QStringList donnee;  // the server's order, kept until a header is clicked
    for (const Message &m : f_.vue()->lignes()) donnee << QStringLiteral("Autre: ") + m.sujet;
    QCOMPARE(avant, donnee);
    // Column 2 holds the date, the same column the loop below reads back.
    f_.cliquerEntete(2);
    QTableWidget *t = f_.table();
    QStringList ordre;
    for (int r = 0; r < 3; ++r) ordre << t->item(r, 2)->text();
    // Dates written year first sort as text in the same order as in time. Both directions are
    // accepted, so the test does not fix which one the first click gives.
    QStringList trie = ordre;
    std::sort(trie.begin(), trie.end());
    const QStringList inverse{trie.at(2), trie.at(1), trie.at(0)};
    QVERIFY2(ordre == trie || ordre == inverse, qPrintable(ordre.join(QLatin1Char(','))));
    QVERIFY(f_.sujets() != avant);

    // The two outer rows are clicked and the middle one is kept for the bin. A click that used the
    // row number in the unsorted list would show the subject of another message for at least one
    // row.
    for (int r : {0, 2}) {
      f_.cliquerRangee(r);
      QCOMPARE(f_.sujetAffiche(), sujetDeDate.value(t->item(r, 2)->text()));
    }
    // Taken before the deletion, since row 1 will then hold another message.
    const QString supprime = sujetDeDate.value(t->item(1, 2)->text());
    QVERIFY(f_.corbeille(1));
    QCOMPARE(f_.table()->rowCount(), 2);
    QVERIFY(!f_.sujets().contains(supprime));
  }

  // Deleting here is local: the server copy stays, for the other
  // installation too; a broadcast read here stays unread there.
  void deletionAndBroadcastAcrossInstallations() {
    const QString annonce = f_.poster(kAdmin, QStringLiteral("ALL"), QStringLiteral("Annonce"));
    const QString rappel = f_.poster(kAdmin, QStringLiteral("ALL"), QStringLiteral("Rappel"));
    ouvrir(kUser, QStringLiteral("A"));
    if (QTest::currentTestFailed()) return;
    f_.cliquerRangee(f_.sujets().indexOf(QStringLiteral("Autre: Annonce")));
    // This message is deleted without having been opened. The checks below show that deletion also
    // marks it read locally, while its server flag stays at "Non", and so nothing is left waiting
    // on this installation.
    QVERIFY(f_.corbeille(f_.sujets().indexOf(QStringLiteral("Autre: Rappel"))));
    QCOMPARE(f_.sujets(), QStringList{QStringLiteral("Autre: Annonce")});
    QVERIFY(!f_.gras(0));
    QVERIFY(DB_SQLITE::dbIsMessageSupprime(rappel) && DB_SQLITE::dbIsMessageLu(rappel));
    QCOMPARE(lu(rappel), QStringLiteral("Non"));
    QCOMPARE(lu(annonce), QStringLiteral("Oui"));  // one server flag for everybody
    QCOMPARE(messagesNonLusEnAttente(), std::optional<bool>(false));
    QCOMPARE(f_.ongletsMessagerie(), 1);

    ouvrir(kAutre, QStringLiteral("B"));
    if (QTest::currentTestFailed()) return;
    QCOMPARE(f_.table()->rowCount(), 2);
    // Both rows are bold although the server flag of "Annonce" is already "Oui" from the other
    // user's click. Bold follows the local records of the installation, not the shared flag.
    QVERIFY(f_.gras(0) && f_.gras(1));
  }

  // Registered only by an opening from the menu: until then the new message
  // shows unread after each reload, whatever a click did.
  void messageArrivedAfterOpening() {
    // Posted before the opening, so that the opening registers it; "Nouveau" is posted after and
    // has no local record.
    f_.poster(kAdmin, kUser, QStringLiteral("Ancien"));
    ouvrir(kUser, QStringLiteral("A"));
    if (QTest::currentTestFailed()) return;
    const QString nouveau = f_.poster(kAdmin, kUser, QStringLiteral("Nouveau"));
    QVERIFY(f_.cliquer("boutonMessagesRecus"));
    const int rang = f_.sujets().indexOf(QStringLiteral("Autre: Nouveau"));
    QVERIFY(rang >= 0 && f_.gras(rang));
    f_.cliquerRangee(rang);
    QVERIFY(!f_.gras(rang));
    // The click removed the bold from the row on screen, but with no local record to mark, the
    // message is still unread here and turns bold again at the next reload.
    QVERIFY(!DB_SQLITE::dbIsMessageLu(nouveau));
    QVERIFY(f_.cliquer("boutonMessagesRecus"));
    QVERIFY(f_.gras(f_.sujets().indexOf(QStringLiteral("Autre: Nouveau"))));

    // Refused by the server (a wrong secret): the view shown stays.
    QWidget *avant = f_.page();
    // The refusal is provoked by replacing the identifier for one opening, then restored below.
    // Comparing page pointers tells whether the tab's content was rebuilt: same pointer after the
    // refusal, a different one after the accepted opening.
    DB_MYSQL::Wbs::setIdentifiant(kUser, QString(64, QLatin1Char('z')));
    Messagerie::afficherMessages();
    QCOMPARE(f_.page(), avant);
    DB_MYSQL::Wbs::setIdentifiant(kUser, MessagerieFixture::secret(kUser));

    Messagerie::afficherMessages();
    QVERIFY(f_.page() != avant);
    f_.cliquerRangee(f_.sujets().indexOf(QStringLiteral("Autre: Nouveau")));
    QVERIFY(DB_SQLITE::dbIsMessageLu(nouveau));
    QVERIFY(f_.cliquer("boutonMessagesRecus"));
    QVERIFY(!f_.gras(f_.sujets().indexOf(QStringLiteral("Autre: Nouveau"))));
    QCOMPARE(f_.ongletsMessagerie(), 1);
  }

  // Expected names must follow the order in which the test loops over the four buttons, because
  // the two lists are compared as they stand.
  void buttonsOfEachMode_data() {
    QTest::addColumn<QString>("liste");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("visibles");
    const QString r = Messagerie::kRecus, e = Messagerie::kEnvoyes;
    QTest::newRow("received, display") << r << "display" << QStringList{};
    QTest::newRow("sent, display") << e << "display" << QStringList{"boutonEcrire"};
    QTest::newRow("received, editM")
        << r << "editM" << QStringList{"boutonRepondre", "boutonEnvoyer"};
    QTest::newRow("sent, editM") << e << "editM" << QStringList{"boutonEcrire", "boutonEnvoyer"};
    QTest::newRow("received, editR")
        << r << "editR" << QStringList{"boutonRepondre", "boutonEnvoyerReponse"};
    QTest::newRow("sent, editR") << e << "editR"
                                 << QStringList{"boutonRepondre", "boutonEnvoyerReponse"};
  }
  void buttonsOfEachMode() {
    QFETCH(QString, liste);
    QFETCH(QString, mode);
    QFETCH(QStringList, visibles);
    f_.en(kUser, QStringLiteral("A"));
    // An empty message list leaves no message to act on, so what is visible depends on the list
    // and the mode alone. This is why "received, display" expects no action button at all,
    // although a clicked message would bring up boutonRepondre.
    displayMessagerie({}, liste, mode, -1, true);
    QStringList vus;
    for (const char *nom :
         {"boutonRepondre", "boutonEcrire", "boutonEnvoyer", "boutonEnvoyerReponse"})
      if (f_.enfant<QPushButton>(nom)->isVisible()) vus << QLatin1String(nom);
    QCOMPARE(vus, visibles);
    QVERIFY(f_.enfant<QPushButton>("boutonMessagesRecus")->isVisible());
    QVERIFY(f_.enfant<QPushButton>("boutonMessagesEnvoyes")->isVisible());
    // The sent list has one column more than the received list, and its column 1 names the
    // recipient instead of the author.
    QCOMPARE(f_.table()->columnCount(), liste == Messagerie::kRecus ? 4 : 5);
    QCOMPARE(f_.table()->horizontalHeaderItem(1)->text(),
             liste == Messagerie::kRecus ? QStringLiteral("DE") : QStringLiteral("À"));
  }

  // Reply mode on the third row quotes it; the reply goes to its author in
  // its conversation under "Re : ", and no mail error shows.
  void replyQuotesTheThirdRow() {
    for (int k = 1; k <= 3; ++k)
      f_.poster(kAdmin, kUser, QStringLiteral("Sujet %1").arg(k),
                QStringLiteral("Texte %1").arg(k));
    ouvrir(kUser, QStringLiteral("A"));
    if (QTest::currentTestFailed()) return;
    // A copy, so its fields can still be compared after the reply has brought the mailbox back to
    // display mode. Index 2 matches table row 2 because no header has been clicked.
    const Message troisieme = f_.vue()->lignes().at(2);
    f_.cliquerRangee(2);
    QVERIFY(f_.cliquer("boutonRepondre"));
    QCOMPARE(f_.sujetAffiche(), QStringLiteral("Autre: ") + troisieme.sujet);
    auto *editeur = f_.enfant<QTextEdit>("contenuSaisi");
    QCOMPARE(editeur->toPlainText(), QStringLiteral("\n ------------------------- \nLe :") +
                                         troisieme.dateHeure + " " + kAdmin +
                                         QStringLiteral(" a écrit : \n") + troisieme.contenu);
    // The row being answered stays selected, and selection is then switched off so that it cannot
    // change while the reply is being written.
    QCOMPARE(f_.table()->selectionModel()->selectedRows().value(0).row(), 2);
    QCOMPARE(f_.table()->selectionMode(), QAbstractItemView::NoSelection);
    // Focus may arrive only once events are processed, so this check retries instead of comparing
    // once.
    QTRY_COMPARE(QApplication::focusWidget(), editeur);

    // The quotation begins with a line break, so putting the word in front gives "Merci", a new
    // line, then the dashes, which is what the stored content is checked for.
    editeur->setPlainText(QStringLiteral("Merci") + editeur->toPlainText());
    QVERIFY(f_.cliquer("boutonEnvoyerReponse"));
    // Reads the server's table directly. The user has written nothing else in this test, so
    // filtering on the author must give exactly one row, the reply.
    const Db::Result r = f_.serveur->db().execute(
        QStringLiteral("SELECT idDestinataire, idConversation, sujet, typeMessage, contenu "
                       "FROM messages WHERE idAuteur = ?"),
        {kUser});
    QCOMPARE(r.rows.size(), 1);
    QCOMPARE(r.rows.first().text(0), kAdmin);
    QCOMPARE(r.rows.first().text(1), troisieme.idConversation);
    QCOMPARE(r.rows.first().text(2), QStringLiteral("Re : ") + troisieme.sujet);
    QCOMPARE(r.rows.first().text(3), QStringLiteral("Autre"));
    QVERIFY(r.rows.first().text(4).startsWith(QStringLiteral("Merci\n -----")));
    QVERIFY(f_.statut() != kNotification);
    QVERIFY(f_.enfant<QLabel>("contenuMessage"));  // back in display
  }

  // The server sends the notification: no mail connection is opened here.
  // A new message written from the sent list is listed there once sent.
  void newMessageFromTheSentList() {
    ouvrir(kUser, QStringLiteral("A"));
    if (QTest::currentTestFailed()) return;
    // Opening the mailbox here must not start the background function; in direct mode it is the
    // one that opens the client's mail connection.
    QVERIFY2(!f_.fenetre->threadingFonctionEnCours, qPrintable(Globals::console->toPlainText()));
    QVERIFY(f_.cliquer("boutonMessagesEnvoyes"));
    QCOMPARE(f_.table()->rowCount(), 0);
    QVERIFY(f_.cliquer("boutonEcrire"));
    auto *type = f_.enfant<QComboBox>("typeMessage");
    QTRY_COMPARE(QApplication::focusWidget(), type);
    // The entry at index 2 has to be the one that appears as "Problème Technique" in the sent list
    // below.
    type->setCurrentIndex(2);
    f_.enfant<QLineEdit>("sujetSaisi")->setText(QStringLiteral("Écran noir"));
    f_.enfant<QTextEdit>("contenuSaisi")->setPlainText(QStringLiteral("Rien ne s'affiche"));
    QVERIFY(f_.cliquer("boutonEnvoyer"));
    QCOMPARE(f_.sujets(), QStringList{QStringLiteral("Problème Technique: Écran noir")});
    // The test fills in no recipient: a user's new message goes to the administrator declared in
    // init().
    QCOMPARE(f_.table()->item(0, 1)->text(), kAdmin);
    QCOMPARE(f_.table()->item(0, 4)->text(), QStringLiteral("Non"));
    QVERIFY(!Globals::serverSmtp);
    QVERIFY(f_.statut() != kNotification);
    QCOMPARE(f_.ongletsMessagerie(), 1);
  }

  // A user writes to the administrator, whose installation sees it unread
  // and answers; the user sees the answer and answers it in turn. The
  // server, not the client, tells the administrator by mail of each message
  // that reaches him.
  void userAndAdministrator() {
    TestSmtpServer smtp;
    QVERIFY(smtp.demarrer(ca_, QStringLiteral("envoi@tarvel.test"), QStringLiteral("mdp-e2e")));
    // Replaces the account written by init() before any message is sent, so that the server's
    // notifications reach the test SMTP server on the port it obtained.
    Server::Admin::ecrireCompteSmtp(f_.serveur->db(), QStringLiteral("127.0.0.1"),
                                    QString::number(smtp.port()),
                                    QStringLiteral("envoi@tarvel.test"), QStringLiteral("mdp-e2e"));
    ouvrir(kUser, QStringLiteral("utilisateur"));
    if (QTest::currentTestFailed()) return;
    QVERIFY(f_.cliquer("boutonMessagesEnvoyes"));
    QVERIFY(f_.cliquer("boutonEcrire"));
    f_.enfant<QComboBox>("typeMessage")->setCurrentText(QStringLiteral("Devenir Vadi Auteur"));
    f_.enfant<QLineEdit>("sujetSaisi")->setText(QStringLiteral("Question"));
    f_.enfant<QTextEdit>("contenuSaisi")->setPlainText(QStringLiteral("Comment ?"));
    QVERIFY(f_.cliquer("boutonEnvoyer"));

    f_.en(kAdmin, QStringLiteral("administration"));
    // Asked before the administrator's mailbox is opened: a message that this installation has
    // never registered already counts as waiting.
    QCOMPARE(messagesNonLusEnAttente(), std::optional<bool>(true));
    Messagerie::afficherMessages();
    QCOMPARE(f_.sujets(), QStringList{QStringLiteral("Devenir Vadi Auteur: Question")});
    QVERIFY(f_.gras(0));
    QCOMPARE(f_.table()->item(0, 1)->text(), kUser);
    f_.cliquerRangee(0);
    QCOMPARE(messagesNonLusEnAttente(), std::optional<bool>(false));
    QVERIFY(f_.cliquer("boutonRepondre"));
    // Replaces the whole text, quotation included, which is why the user later reads exactly
    // "Bienvenue".
    f_.enfant<QTextEdit>("contenuSaisi")->setPlainText(QStringLiteral("Bienvenue"));
    QVERIFY(f_.cliquer("boutonEnvoyerReponse"));

    ouvrir(kUser, QStringLiteral("utilisateur"));
    if (QTest::currentTestFailed()) return;
    QCOMPARE(f_.sujets(), QStringList{QStringLiteral("Devenir Vadi Auteur: Re : Question")});
    QVERIFY(f_.gras(0));
    QCOMPARE(f_.table()->item(0, 1)->text(), kAdmin);
    f_.cliquerRangee(0);
    QCOMPARE(f_.enfant<QLabel>("contenuMessage")->text(), QStringLiteral("Bienvenue"));
    QVERIFY(f_.cliquer("boutonRepondre"));
    // Sent without touching the editor, so the reply consists of the quotation alone and is still
    // accepted.
    QVERIFY(f_.cliquer("boutonEnvoyerReponse"));
    QVERIFY(f_.cliquer("boutonMessagesEnvoyes"));
    // The prefix is added at each reply without looking for an earlier one: "Question" became "Re
    // : Question" in the answer and now carries it twice. The latest message is expected first,
    // ahead of the original question.
    QCOMPARE(f_.sujets().value(0), QStringLiteral("Devenir Vadi Auteur: Re : Re : Question"));
    QCOMPARE(f_.ongletsMessagerie(), 1);

    // Two messages reached the administrator; his answer reached a user.
    QVERIFY(smtp.attendreMails(2, 10000));
    // That no third mail comes can only be shown by waiting a while, here half a second.
    QVERIFY(!smtp.attendreMails(3, 500));
    for (const TestSmtpServer::MailRecu &mail : smtp.mails()) {
      QCOMPARE(mail.pour, QStringList{QStringLiteral("admin@tarvel.test")});
      QCOMPARE(mail.sujet, QStringLiteral("Message de Tarvel Vadi"));
    }
    QVERIFY(!Globals::serverSmtp);
    // The account's password must not appear in the client's console, even after several sends.
    QVERIFY(!Globals::console->toPlainText().contains(QStringLiteral("mdp-e2e")));
  }
};

// Provides the main function with the application object the widgets need. The moc file is
// included below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestMessagerie)
#include "tst_messagerie.moc"
