// The notification mail sent by the client itself: direct mode on the
// MariaDB test server, whose mail account points at a real STARTTLS SMTP
// server on loopback. One connection opened in the background serves the
// sends of the mailbox and ends with its tab; a dropped connection or a
// refused login gives "Erreur Smtp" and the message is still stored; a
// connection opened for a mailbox closed or reopened meanwhile is dropped;
// the account's password never reaches the console.

#include "MessagerieFixture.h"
#include "core/Reporting.h"
#include "remote/DirectMode.h"
#include "server/AdminForms.h"
#include "support/TestSmtpServer.h"
#include "ui/BoutonClose.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextEdit>

namespace {

const QString kUser = QStringLiteral("USR001");
const QString kAdmin = QStringLiteral("ADM001");
const QString kCompte = QStringLiteral("envoi@tarvel.test");
const QString kEmailAdmin = QStringLiteral("admin@tarvel.test");
const QString kMotDePasse = QStringLiteral("Pw-7f3a9c1e-compte");

}  // namespace

class TestMessagerieSmtp : public QObject {
  Q_OBJECT
  TestCa ca_;
  MessagerieFixture f_;
  std::unique_ptr<TestSmtpServer> smtp_;
  std::unique_ptr<QSignalSpy> console_;

  void compte(const QString &motDePasse) {
    Server::Admin::ecrireCompteSmtp(f_.serveur->db(), QStringLiteral("127.0.0.1"),
                                    QString::number(smtp_->port()), kCompte, motDePasse);
  }
  // The mailbox opened from the menu in direct mode; waits for the worker.
  void ouvrir() {
    f_.en(kUser, QStringLiteral("A"), false);
    if (QTest::currentTestFailed()) return;
    Messagerie::afficherMessages();
    QVERIFY2(f_.vue(), qPrintable(Globals::console->toPlainText()));
    QVERIFY(f_.fenetre->threadingFonctionEnCours);
    QTRY_VERIFY_WITH_TIMEOUT(!f_.fenetre->threadingFonctionEnCours, 10000);
  }
  // A new message written from the sent list.
  void ecrireEtEnvoyer(const QString &sujet) {
    QVERIFY(f_.cliquer("boutonMessagesEnvoyes"));
    QVERIFY(f_.cliquer("boutonEcrire"));
    f_.enfant<QLineEdit>("sujetSaisi")->setText(sujet);
    f_.enfant<QTextEdit>("contenuSaisi")->setPlainText(QStringLiteral("texte confidentiel"));
    QVERIFY(f_.cliquer("boutonEnvoyer"));
  }
  // A reply to the first received message.
  void repondre() {
    QVERIFY(f_.cliquer("boutonMessagesRecus"));
    f_.cliquerRangee(0);
    QVERIFY(f_.cliquer("boutonRepondre"));
    QVERIFY(f_.cliquer("boutonEnvoyerReponse"));
  }
  QStringList lignesConsole() const {
    QStringList out;
    for (const QList<QVariant> &l : *console_) out << l.at(0).toString();
    return out;
  }
  qint64 envoyesParUser() {
    return f_.compter(QStringLiteral("SELECT COUNT(*) FROM messages WHERE idAuteur = ?"), {kUser});
  }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    if (!testEngines().contains(QStringLiteral("mariadb"))) QSKIP("TARVEL_TEST_MARIADB is not set");
  }
  void init() {
    console_ = std::make_unique<QSignalSpy>(&ReportHub::instance(), &ReportHub::consoleLine);
    f_.installations = std::make_unique<QTemporaryDir>();
    f_.serveur = ReferenceServer::demarrer(ca_, QStringLiteral("mariadb"));
    QVERIFY(f_.serveur);
    f_.serveur->installer(ca_);
    f_.serveur->ajouterUtilisateur(kUser, QStringLiteral("STD"));
    f_.serveur->ajouterUtilisateur(kAdmin, QStringLiteral("ADM"));
    Server::Admin::definirAdmin(f_.serveur->db(), kAdmin, kEmailAdmin);
    f_.poster(kAdmin, kUser, QStringLiteral("Bienvenue"));
    smtp_ = std::make_unique<TestSmtpServer>();
    QVERIFY(smtp_->demarrer(ca_, kCompte, kMotDePasse));
    compte(kMotDePasse);
    ReferenceServer *s = f_.serveur.get();
    DB_MYSQL::setFabriqueConnexion([s] { return s->database().openAnother(); });
    DB_MYSQL::setCacheActif(false);  // each read must see the writes before it
    DB_MYSQL::resetPool();
  }
  void cleanup() {
    f_.fenetre.reset();
    Globals::myMain = nullptr;
    // Whatever the test did, the password was never written out.
    for (const QString &ligne : lignesConsole())
      QVERIFY2(!ligne.contains(kMotDePasse), qPrintable(ligne));
    DB_MYSQL::fermerConnexions();
    DB_MYSQL::setFabriqueConnexion(nullptr);
    DB_MYSQL::setCacheActif(true);
    DB_MYSQL::setWbsConnexion(true);
    smtp_.reset();
    f_.serveur.reset();
  }

  void oneConnectionServesTheMailboxUntilItsTabCloses() {
    ouvrir();
    if (QTest::currentTestFailed()) return;
    QVERIFY2(Globals::serverSmtp, qPrintable(lignesConsole().join('\n')));

    ecrireEtEnvoyer(QStringLiteral("Question"));
    QVERIFY(smtp_->attendreMails(1));
    const TestSmtpServer::MailRecu mail = smtp_->mails().at(0);
    QCOMPARE(mail.de, kCompte);
    QCOMPARE(mail.pour, QStringList{kEmailAdmin});
    QVERIFY2(mail.expediteur.contains(kCompte), qPrintable(mail.expediteur));
    QVERIFY2(mail.destinataire.contains(kEmailAdmin), qPrintable(mail.destinataire));
    QCOMPARE(mail.sujet, QStringLiteral("Message de Tarvel Vadi"));
    QCOMPARE(mail.corps.trimmed(),
             QStringLiteral("Un utilisateur de Tarvel vient de vous envoyer un message"));
    QVERIFY(!mail.brut.contains("confidentiel"));

    repondre();
    QVERIFY(smtp_->attendreMails(2));
    QCOMPARE(smtp_->connexions(), 1);
    QCOMPARE(smtp_->authentifications(), 1);
    QCOMPARE(envoyesParUser(), 2);
    QVERIFY(f_.statut() != QStringLiteral("Erreur Smtp"));

    QTest::mousePress(Globals::boutonME, Qt::LeftButton);
    QVERIFY(!f_.page());
    QVERIFY(smtp_->attendreQuits(1));
    QVERIFY(!Globals::serverSmtp);

    // A later opening opens a new connection.
    Messagerie::afficherMessages();
    QTRY_VERIFY_WITH_TIMEOUT(!f_.fenetre->threadingFonctionEnCours, 10000);
    QVERIFY(Globals::serverSmtp);
    QCOMPARE(smtp_->connexions(), 2);
    QVERIFY(!Globals::console->toPlainText().contains(kMotDePasse));
  }

  // A new message reports the failure on the console too, a reply only in
  // the status bar; both messages are stored.
  void droppedConnectionGivesErreurSmtp_data() {
    QTest::addColumn<bool>("reponse");
    QTest::newRow("new message") << false;
    QTest::newRow("reply") << true;
  }
  void droppedConnectionGivesErreurSmtp() {
    QFETCH(bool, reponse);
    ouvrir();
    if (QTest::currentTestFailed()) return;
    QVERIFY(Globals::serverSmtp);
    QVERIFY(smtp_->couperConnexions());
    const int lignes = console_->size();
    if (reponse)
      repondre();
    else
      ecrireEtEnvoyer(QStringLiteral("Perdu ?"));
    QCOMPARE(f_.statut(), QStringLiteral("Erreur Smtp"));
    QCOMPARE(envoyesParUser(), 1);
    const QStringList nouvelles = lignesConsole().mid(lignes);
    if (reponse) {
      QCOMPARE(nouvelles, QStringList());
    } else {
      QCOMPARE(nouvelles.size(), 1);
      QVERIFY2(nouvelles.first().startsWith(QStringLiteral("Erreur  : ")) &&
                   nouvelles.first().endsWith(QStringLiteral(" ligne No : envoyer")),
               qPrintable(nouvelles.first()));
    }
    QCOMPARE(smtp_->mails().size(), 0);
  }

  // The administrator is not told of a message the server did not keep.
  void unstoredMessageSendsNoMail() {
    ouvrir();
    if (QTest::currentTestFailed()) return;
    QVERIFY(Globals::serverSmtp);
    f_.serveur->db().execute(QStringLiteral("RENAME TABLE messages TO messages_ailleurs"));
    ecrireEtEnvoyer(QStringLiteral("Perdu"));
    f_.serveur->db().execute(QStringLiteral("RENAME TABLE messages_ailleurs TO messages"));
    QVERIFY(!smtp_->attendreMails(1, 1000));
    QVERIFY(f_.statut() != QStringLiteral("Erreur Smtp"));
    QCOMPARE(envoyesParUser(), 0);
  }

  void refusedLoginKeepsThePasswordOut() {
    const QString faux = QStringLiteral("Faux-91b2c3d4-secret");
    compte(faux);
    ouvrir();
    if (QTest::currentTestFailed()) return;
    QVERIFY(!Globals::serverSmtp);
    const QStringList erreurs =
        lignesConsole().filter(QStringLiteral(" ligne No : fonction ouvrirSmtp"));
    QCOMPARE(erreurs.size(), 1);
    QVERIFY2(!erreurs.first().contains(faux), qPrintable(erreurs.first()));
    ecrireEtEnvoyer(QStringLiteral("Sans connexion"));
    QCOMPARE(f_.statut(), QStringLiteral("Erreur Smtp"));
    QCOMPARE(envoyesParUser(), 1);
    QVERIFY(!Globals::console->toPlainText().contains(faux));
  }

  // Closed or opened again before the worker ended: the connection it opened
  // is closed, not kept.
  void connectionOfAnEarlierMailboxIsDropped_data() {
    QTest::addColumn<bool>("fermee");
    QTest::newRow("tab closed") << true;
    QTest::newRow("mailbox reopened") << false;
  }
  void connectionOfAnEarlierMailboxIsDropped() {
    QFETCH(bool, fermee);
    f_.en(kUser, QStringLiteral("A"), false);
    if (QTest::currentTestFailed()) return;
    // No event is processed between the two: the worker cannot have been seen ending.
    Messagerie::afficherMessages();
    QVERIFY(f_.fenetre->threadingFonctionEnCours);
    if (fermee)
      Tabs::fermerPage(QStringLiteral("bME"));
    else
      Messagerie::afficherMessages();
    QTRY_VERIFY_WITH_TIMEOUT(!f_.fenetre->threadingFonctionEnCours, 10000);
    QVERIFY(!Globals::serverSmtp);
    QCOMPARE(smtp_->connexions(), 1);
    QVERIFY(smtp_->attendreQuits(1));
  }
};

QTEST_MAIN(TestMessagerieSmtp)
#include "tst_messagerie_smtp.moc"
