// The SMTP client against a real STARTTLS server (aiosmtpd) on 127.0.0.1.

#include "net/HttpClient.h"
#include "net/Smtp.h"
#include "support/TestCa.h"
#include "support/TestSmtpServer.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Login the server is started with, and also the sender of each mail built by mail(), so mailRecu
// compares both sender fields with this one value.
const QString Compte = QStringLiteral("notifications@tarvel.test");
// Distinctive, so that any failure text carrying it is caught.
const QString MotDePasse = QStringLiteral("Zq7-Wombat-Secret-91");
const QString Admin = QStringLiteral("admin@tarvel.test");
}  // namespace

class TestSmtp : public QObject {
  Q_OBJECT

  TestCa ca_;
  // Started once and shared by the tests, so its counters and its list of mails keep growing: a
  // test notes a count first and then checks the difference.
  TestSmtpServer serveur_;
  QStringList textesEchec_;  // every failure text seen, checked at the end

  // The port is read at call time, so this gives a usable account only after initTestCase has
  // started the server. ouvertureRefusee passes a wrong password in place of the default.
  Smtp::Compte compte(const QString &motDePasse = MotDePasse) const {
    return {QStringLiteral("127.0.0.1"), QString::number(serveur_.port()), Compte, motDePasse};
  }

  // Returns null when the opening fails, and keeps the failure text for cleanupTestCase. A test
  // that inspects the text itself calls Smtp::Connexion::ouvrir directly and appends the text by
  // hand.
  std::unique_ptr<Smtp::Connexion> ouvrir(const QString &autorite, const Smtp::Compte &c) {
    QString echec;
    auto cx = Smtp::Connexion::ouvrir(c, autorite, &echec);
    if (!echec.isEmpty()) textesEchec_ << echec;
    return cx;
  }

  // The default body ends with a space and no line end; the server is expected to hand it back
  // with one "\n" added, as uneConnexionPourPlusieursEnvois checks.
  Smtp::Mail mail(const QString &sujet = QStringLiteral("Message de Tarvel Vadi"),
                  const QString &corps = QStringLiteral(
                      "Un utilisateur de Tarvel vient de vous envoyer un message ")) {
    return {Compte, Admin, sujet, corps};
  }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    QVERIFY(serveur_.demarrer(ca_, Compte, MotDePasse));
  }

  // The mail as the server decodes it; long headers and bodies stay within
  // the line limits, and a folded subject never cuts a character in two.
  void mailRecu_data() {
    QTest::addColumn<QString>("sujet");
    QTest::addColumn<QString>("corps");
    QTest::newRow("accents") << QStringLiteral("Répertoire été")
                             << QStringLiteral("Première ligne\nDeuxième : « déjà vu »\n");
    // The body opens with 20 times 13 characters, 260 in a row without a line break, so it has to
    // be split to fit the line limit and joined again by the decoding.
    QTest::newRow("accents, longs")
        << QStringLiteral(
               "Répertoire été : « Les Misérables », « Amélie », « Le Fabuleux Destin "
               "d'Amélie Poulain », « La Cité des enfants perdus »")
        << QString(QStringLiteral("Ça déborde : ")).repeated(20) + QStringLiteral("\n\nFin.\n");
    // Mixes the three line ends, CRLF, a lone CR and a lone LF; each must arrive as a single line
    // break.
    QTest::newRow("ASCII, longs")
        << QStringLiteral(
               "A rather long subject line that goes on and on about films, "
               "programmes and the messages of the catalogue")
        << QStringLiteral("line one\r\nline two\rline three\n");
  }
  void mailRecu() {
    QFETCH(QString, sujet);
    QFETCH(QString, corps);
    auto cx = ouvrir(ca_.caFile(), compte());
    QVERIFY(cx);
    const int avant = serveur_.mails().size();
    QString echec;
    QVERIFY2(cx->envoyer(mail(sujet, corps), &echec), qPrintable(echec));
    // Waits for the count to grow by one, so that last() below is this row's mail and not the one
    // of the row before.
    QVERIFY(serveur_.attendreMails(avant + 1));
    const TestSmtpServer::MailRecu m = serveur_.mails().last();
    QCOMPARE(m.de, Compte);
    QCOMPARE(m.pour, QStringList{Admin});
    QCOMPARE(m.expediteur, Compte);
    QCOMPARE(m.destinataire, Admin);
    QCOMPARE(m.sujet, sujet);
    // CRLF must be replaced before the lone CR: in the other order "\r\n" would become "\n\n" and
    // the expected body would gain empty lines.
    QCOMPARE(m.corps, QString(corps)
                          .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                          .replace(QLatin1Char('\r'), QLatin1Char('\n')));
    // 7-bit lines of at most 78 characters, each ended by CRLF.
    QVERIFY(m.brut.endsWith("\r\n"));
    // Splitting at LF leaves the CR on each piece, hence 78 + 1 = 79. The text ends with CRLF, so
    // the last piece is empty and has no CR to show.
    for (const QByteArray &ligne : m.brut.split('\n')) {
      QVERIFY2(ligne.size() <= 79, ligne.constData());
      QVERIFY2(ligne.isEmpty() || ligne.endsWith('\r'), ligne.constData());
      // Where char is signed, a byte of 0x80 or more is negative and would pass the comparison
      // without the cast.
      for (const char c : ligne) QVERIFY(uchar(c) < 0x80);
    }
  }

  // One login serves every send; fermer and the destructor both say QUIT.
  void uneConnexionPourPlusieursEnvois() {
    const int connexions = serveur_.connexions();
    const int auths = serveur_.authentifications();
    const int quits = serveur_.quits();
    const int mails = serveur_.mails().size();
    auto cx = ouvrir(ca_.caFile(), compte());
    QVERIFY(cx);
    for (int i = 0; i < 3; ++i) {
      QString echec;
      QVERIFY2(cx->envoyer(mail(), &echec), qPrintable(echec));
    }
    QVERIFY(serveur_.attendreMails(mails + 3));
    // Three sends add three mails but a single connection and a single login to the counts noted
    // at the start.
    QCOMPARE(serveur_.connexions(), connexions + 1);
    QCOMPARE(serveur_.authentifications(), auths + 1);
    QCOMPARE(serveur_.mails().last().sujet, QStringLiteral("Message de Tarvel Vadi"));
    QCOMPARE(serveur_.mails().last().corps,
             QStringLiteral("Un utilisateur de Tarvel vient de vous envoyer un message \n"));

    cx->fermer();
    QVERIFY(!cx->ouverte());
    QVERIFY(serveur_.attendreQuits(quits + 1));
    cx->fermer();  // idempotent
    // Once closed, the connection must refuse to send and say why; the connection count checked
    // below shows that it did not reopen itself.
    QString echec;
    QVERIFY(!cx->envoyer(mail(), &echec));
    QVERIFY(!echec.isEmpty());
    textesEchec_ << echec;
    // The destructor runs on a connection already closed, so it must not say a second QUIT: the
    // count stays at quits + 1.
    cx.reset();
    QCOMPARE(serveur_.quits(), quits + 1);
    QCOMPARE(serveur_.connexions(), connexions + 1);

    cx = ouvrir(ca_.caFile(), compte());
    QVERIFY(cx);
    // This connection is destroyed without fermer, so the second QUIT can come from the destructor
    // alone.
    cx.reset();
    QVERIFY(serveur_.attendreQuits(quits + 2));
  }

  // A connection the server dropped is not replaced behind the caller's back.
  void connexionCoupeeParLeServeur() {
    auto cx = ouvrir(ca_.caFile(), compte());
    QVERIFY(cx);
    // Counted after the opening, so the equality at the end means that neither failed send opened
    // another connection.
    const int connexions = serveur_.connexions();
    const int mails = serveur_.mails().size();
    QVERIFY(serveur_.couperConnexions());
    QString echec;
    QVERIFY(!cx->envoyer(mail(), &echec));
    QVERIFY(!echec.isEmpty());
    textesEchec_ << echec;
    QVERIFY(!cx->ouverte());
    // The first send found the connection dead and left it closed; a second one must fail too and
    // still leave both server counts as they were.
    QVERIFY(!cx->envoyer(mail(), &echec));
    textesEchec_ << echec;
    QCOMPARE(serveur_.connexions(), connexions);
    QCOMPARE(serveur_.mails().size(), mails);
  }

  // Each row breaks one thing: with the unknown authority the TLS check fails before any login,
  // with the wrong password the certificate is good and the login is refused.
  void ouvertureRefusee_data() {
    QTest::addColumn<bool>("autreAutorite");
    QTest::addColumn<QString>("motDePasse");
    QTest::newRow("certificat d'une autorité inconnue") << true << MotDePasse;
    QTest::newRow("mauvais mot de passe") << false << (MotDePasse + QStringLiteral("-faux"));
  }
  void ouvertureRefusee() {
    QFETCH(bool, autreAutorite);
    QFETCH(QString, motDePasse);
    TestCa autre(QStringLiteral("Untrusted CA"));
    QVERIFY2(autre.ok(), qPrintable(autre.error()));
    const int auths = serveur_.authentifications();
    QString echec;
    auto cx = Smtp::Connexion::ouvrir(compte(motDePasse),
                                      autreAutorite ? autre.caFile() : ca_.caFile(), &echec);
    QVERIFY(!cx);
    QVERIFY(!echec.isEmpty());
    // The failure text must fit on one line.
    QVERIFY(!echec.contains(QLatin1Char('\n')));
    textesEchec_ << echec;
    // Holds for both rows, the refused password included, so this counter moves for accepted
    // logins and not for attempts.
    QCOMPARE(serveur_.authentifications(), auths);
  }

  // Each row spoils one of the two addresses and leaves the other good, so an empty result points
  // at the spoilt one. A line break inside an address would start a new header, such as the Bcc of
  // the first row.
  void composerRefuseLesAdressesInjectees_data() {
    QTest::addColumn<QString>("de");
    QTest::addColumn<QString>("pour");
    QTest::newRow("en-tête ajouté") << Compte << (Admin + QStringLiteral("\r\nBcc: x@y.test"));
    QTest::newRow("saut de ligne seul") << (Compte + QStringLiteral("\nX: y")) << Admin;
    QTest::newRow("chevrons") << Compte << QStringLiteral("<admin@tarvel.test>");
    QTest::newRow("deux adresses") << Compte << (Admin + QStringLiteral(",x@y.test"));
    QTest::newRow("sans arobase") << Compte << QStringLiteral("admin.tarvel.test");
    QTest::newRow("vide") << QString() << Admin;
  }
  void composerRefuseLesAdressesInjectees() {
    QFETCH(QString, de);
    QFETCH(QString, pour);
    QVERIFY(Smtp::composer({de, pour, QStringLiteral("Sujet"), QStringLiteral("Corps")}).isEmpty());
    // The same call with two plain addresses must give a mail; otherwise a composer that returned
    // nothing for any input would pass the check above.
    QVERIFY(!Smtp::composer({Compte, Admin, QStringLiteral("Sujet"), QStringLiteral("Corps")})
                 .isEmpty());
  }

  // RFC 5322 date, English names whatever the locale, the offset as given.
  void composerDate() {
    // The offset is in seconds: 3 * 3600 + 1800 = 12600, negated, is three and a half hours behind
    // UTC and must be written -0330. The day stays a single digit while the hour is padded to 09.
    const QByteArray m = Smtp::composer(mail(), QDateTime(QDate(2026, 3, 1), QTime(9, 5, 7),
                                                          Qt::OffsetFromUTC, -(3 * 3600 + 1800)));
    QVERIFY2(m.startsWith("Date: Sun, 1 Mar 2026 09:05:07 -0330\r\n"), m.constData());
    QVERIFY(m.contains("\r\nMIME-Version: 1.0\r\n"));
    QVERIFY(m.contains("\r\nMessage-ID: <"));
  }

  // A server that accepts and never greets: the opening gives up instead of hanging.
  void serveurMuet() {
    // The kernel completes the handshake from the backlog; nobody ever reads.
    const int muet = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(muet >= 0);
    // Zeroed, so the port is 0 and the kernel picks a free one at bind; getsockname then writes
    // the chosen port back into the same structure.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    QVERIFY(::bind(muet, reinterpret_cast<sockaddr *>(&a), n) == 0 && ::listen(muet, 4) == 0 &&
            ::getsockname(muet, reinterpret_cast<sockaddr *>(&a), &n) == 0);
    Smtp::Compte c = compte();
    // Only the port changes, converted from network byte order; the rest of the account stays
    // valid, so the silence is the one cause of failure.
    c.port = QString::number(ntohs(a.sin_port));
    QElapsedTimer t;
    t.start();
    QString echec;
    QVERIFY(!Smtp::Connexion::ouvrir(c, ca_.caFile(), &echec));
    const qint64 duree = t.elapsed();
    ::close(muet);
    QVERIFY2(duree < 6500, qPrintable(QString::number(duree)));
    QVERIFY(!echec.isEmpty());
    textesEchec_ << echec;
  }

  // Runs after the last test, once the failure texts are collected. The password is searched as it
  // stands and in base64, the form in which AUTH LOGIN sends it. The wrong password of
  // ouvertureRefusee starts with the real one, so a text quoting it is caught as well.
  void cleanupTestCase() {
    for (const QString &t : textesEchec_) {
      QVERIFY2(!t.contains(MotDePasse), qPrintable(t));
      QVERIFY2(!t.contains(QString::fromLatin1(MotDePasse.toUtf8().toBase64())), qPrintable(t));
    }
  }
};

int main(int argc, char **argv) {
  // Declared first and so destroyed last, after the test object and the application.
  Http::GlobalInit http;
  QCoreApplication app(argc, argv);
  TestSmtp test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_smtp.moc"
