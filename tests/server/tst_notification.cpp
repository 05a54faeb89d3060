// The administrator's notification mail, sent by the reference server itself
// through a real SMTP server on loopback (STARTTLS, login): who gets one,
// what it says, and what a mail that cannot go does to the message.

#include "core/Settings.h"
#include "net/HttpClient.h"
#include "remote/sql/ServerForms.h"
#include "server/AdminForms.h"
#include "server/WebServer.h"
#include "support/ReferenceServer.h"
#include "support/TestCa.h"
#include "support/TestSmtpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kCompte = QStringLiteral("robot@tarvel.test");
const QString kMotDePasse = QStringLiteral("Mdp-Notif-7f3Q-zz91");
const QString kAdresseAdmin = QStringLiteral("chef@tarvel.test");

// The server on SQLite with two users and the administrator, trusting the
// test authority for the mail server's certificate.
struct Banc : ReferenceServer {
  bool preparer(const TestCa &ca) {
    if (!lancer(ca, QStringLiteral("sqlite"),
                [&](Server::ServeOptions &o) { o.mailCaFile = ca.caFile(); }))
      return false;
    ajouterUtilisateur(QStringLiteral("u1"), QStringLiteral("STD"));
    ajouterUtilisateur(QStringLiteral("u2"), QStringLiteral("STD"));
    ajouterUtilisateur(QStringLiteral("adm"), QStringLiteral("STD"));
    Server::Admin::definirAdmin(db(), QStringLiteral("adm"), kAdresseAdmin);
    return true;
  }

  void compte(quint16 port, const QString &motDePasse) {
    Server::Admin::ecrireCompteSmtp(db(), QStringLiteral("127.0.0.1"), QString::number(port),
                                    kCompte, motDePasse);
  }

  // addMessage.php as `auteur`, whose first call sets its secret.
  HttpResponse ecrire(const QString &auteur, const QString &destinataire,
                      const QString &contenu) const {
    HttpRequest req;
    req.url = baseUrl() + QStringLiteral("addMessage.php");
    req.method = HttpRequest::Method::Post;
    req.basicAuth = true;
    req.user = auteur;
    req.password = QStringLiteral("secret-de-") + auteur;
    req.encoding = HttpRequest::Encoding::Json;
    const QJsonObject m{
        {"idMessage", ""},      {"idAuteur", auteur}, {"idDestinataire", destinataire},
        {"idConversation", ""}, {"dateHeure", ""},    {"messageLu", "Non"},
        {"contenu", contenu},   {"sujet", "Sujet"},   {"typeMessage", "Autre"}};
    req.json = QJsonDocument(m).toJson(QJsonDocument::Compact);
    return Http::send(req);
  }

  int messagesStockes() {
    return db()
        .execute(QStringLiteral("SELECT COUNT(*) FROM `messages`"))
        .rows.first()
        .text(0)
        .toInt();
  }
};

// A listening socket on loopback that nobody serves: the kernel completes
// the connections, nothing ever answers.
struct PriseMuette {
  int fd = -1;
  quint16 port = 0;
  PriseMuette() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), n) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n) != 0)
      return;
    port = ntohs(a.sin_port);
  }
  ~PriseMuette() { fermer(); }
  void fermer() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

}  // namespace

class TestNotification : public QObject {
  Q_OBJECT

  TestCa ca_;

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    Settings s;
    s.extraCaFile = ca_.caFile();
    Settings::setCurrent(s);
  }

  // A user's message to the administrator is followed by one mail to him;
  // messages to everybody and to other users send none. What is queued when
  // the server stops still goes out.
  void mailAuDestinataireAdministrateur() {
    TestSmtpServer smtp;
    QVERIFY(smtp.demarrer(ca_, kCompte, kMotDePasse));
    Banc b;
    QVERIFY(b.preparer(ca_));
    b.compte(smtp.port(), kMotDePasse);

    QCOMPARE(b.ecrire("u1", "adm", "Contenu privé du message").status, 200);
    QVERIFY(smtp.attendreMails(1, 10000));
    const TestSmtpServer::MailRecu m = smtp.mails().first();
    QCOMPARE(m.de, kCompte);
    QCOMPARE(m.pour, QStringList{kAdresseAdmin});
    QCOMPARE(m.sujet, QStringLiteral("Message de Tarvel Vadi"));
    QVERIFY2(m.expediteur.contains(kCompte), qPrintable(m.expediteur));
    QVERIFY2(m.destinataire.contains(kAdresseAdmin), qPrintable(m.destinataire));
    QString corps = m.corps;
    while (corps.endsWith(QLatin1Char('\n')) || corps.endsWith(QLatin1Char('\r'))) corps.chop(1);
    QCOMPARE(corps, QStringLiteral("Un utilisateur de Tarvel vient de vous envoyer un message "));
    QVERIFY(!m.brut.contains("Contenu"));

    // Queued in this order: only the last one is to the administrator.
    QCOMPARE(b.ecrire("adm", "ALL", "Annonce").status, 200);
    QCOMPARE(b.ecrire("adm", "u1", "Réponse").status, 200);
    QCOMPARE(b.ecrire("u1", "u2", "Entre nous").status, 200);
    QCOMPARE(b.ecrire("u2", "adm", "Question").status, 200);
    QVERIFY(smtp.attendreMails(2, 10000));

    QCOMPARE(b.ecrire("u1", "adm", "Juste avant l'arrêt").status, 200);
    b.serveur->stop();
    QVERIFY(smtp.attendreMails(3, 5000));
    const QVector<TestSmtpServer::MailRecu> mails = smtp.mails();
    QCOMPARE(mails.size(), 3);
    for (const TestSmtpServer::MailRecu &r : mails) QCOMPARE(r.pour, QStringList{kAdresseAdmin});
    QCOMPARE(b.messagesStockes(), 6);
    QVERIFY2(b.lignesJournal().filter(QStringLiteral("notification")).isEmpty(),
             qPrintable(b.lignesJournal().join('\n')));
  }

  // A mail that cannot go neither delays nor fails the message: it is
  // stored, the answer comes at once, and the log has one line naming the
  // failure, never the password. Stopping the server waits for that send
  // within the mail client's time limits only.
  void echecs_data() {
    QTest::addColumn<QString>("cas");
    QTest::newRow("port closed") << "ferme";
    QTest::newRow("wrong password") << "motDePasse";
    QTest::newRow("mail server that never greets") << "muet";
    QTest::newRow("no account stored") << "sansCompte";
  }
  void echecs() {
    QFETCH(QString, cas);
    TestSmtpServer smtp;
    PriseMuette prise;
    QVERIFY(prise.port != 0);
    Banc b;
    QVERIFY(b.preparer(ca_));
    if (cas == QLatin1String("ferme")) {
      prise.fermer();
      b.compte(prise.port, kMotDePasse);
    } else if (cas == QLatin1String("motDePasse")) {
      QVERIFY(smtp.demarrer(ca_, kCompte, QStringLiteral("autre-mot-de-passe")));
      b.compte(smtp.port(), kMotDePasse);
    } else if (cas == QLatin1String("muet")) {
      b.compte(prise.port, kMotDePasse);
    }

    QElapsedTimer t;
    t.start();
    const HttpResponse r = b.ecrire("u1", "adm", "Bonjour");
    QCOMPARE(r.status, 200);
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    t.restart();
    b.serveur->stop();
    QVERIFY2(t.elapsed() < 15000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(b.messagesStockes(), 1);

    const QStringList lignes = b.lignesJournal();
    const QStringList echecs = lignes.filter(QStringLiteral("mail de notification"));
    QCOMPARE(echecs.size(), 1);
    QVERIFY2(echecs.first().contains(kAdresseAdmin), qPrintable(echecs.first()));
    QVERIFY2(lignes.filter(kMotDePasse).isEmpty(), qPrintable(lignes.join('\n')));
    QVERIFY(lignes.filter(QStringLiteral("Bonjour")).isEmpty());
    QVERIFY(!echecs.first().contains(QLatin1Char('\n')));
  }
};

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QCoreApplication app(argc, argv);
  TestNotification test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_notification.moc"
