// The unread-message reminder and the periodic server check, against the
// reference server and the real local store, on an injected clock.

#include "core/Globals.h"
#include "core/Reporting.h"
#include "core/Settings.h"
#include "local/DbSqlite.h"
#include "net/HttpClient.h"
#include "remote/DbMysql.h"
#include "remote/WebService.h"
#include "remote/sql/ServerForms.h"
#include "support/ReferenceServer.h"
#include "support/TestHttpsServer.h"
#include "ui/RappelMessages.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString kUtilisateur = QStringLiteral("US4242");
const QString kRappel = QStringLiteral("N'oubliez pas de consulter vos messages");
const QString kNouveau = QStringLiteral("Vous avez reçu un nouveau message");

Message messagePour(const QString &destinataire) {
  Message m;
  m.idAuteur = QStringLiteral("ADM001");
  m.idDestinataire = destinataire;
  m.messageLu = QStringLiteral("Non");
  m.contenu = QStringLiteral("Bonjour");
  m.sujet = QStringLiteral("Nouveautés");
  m.typeMessage = QStringLiteral("Autre");
  return m;
}

}  // namespace

class TestRappelMessages : public QObject {
  Q_OBJECT
  TestCa ca_;
  std::unique_ptr<ReferenceServer> serveur_;
  QTemporaryDir dossier_;
  const QDateTime debut_{QDate(2024, 5, 1), QTime(10, 0)};
  QDateTime maintenant_;

  QDateTime apres(int minutes) const { return debut_.addSecs(qint64(minutes) * 60); }

  // Runs the reminder at that many minutes after the start; returns the
  // status notices it showed.
  QStringList rappelA(int minutes) {
    maintenant_ = apres(minutes);
    QSignalSpy notices(&ReportHub::instance(), &ReportHub::statusNotice);
    informerMessagesNonLus();
    QStringList textes;
    for (const QList<QVariant> &n : notices) {
      // Every notice stays 5000 ms; another duration shows in the text.
      const int duree = n.at(1).toInt();
      textes << n.at(0).toString() +
                    (duree == 5000 ? QString() : QStringLiteral(" (%1 ms)").arg(duree));
    }
    return textes;
  }

  int appelsServeur() {
    int n = 0;
    for (const QString &ligne : serveur_->lignesJournal())
      if (ligne.contains(QLatin1String("getMaxIdMessageEnvoye"))) ++n;
    return n;
  }

  // The values that start-up leaves when it found unread messages (or not).
  void demarrage(bool nonLus) {
    Globals::dateHeureLogin = debut_;
    Globals::nouveauxMessagesALire = nonLus;
    Globals::dateRelanceMessagesNonLus = nonLus ? apres(60) : debut_;
    Globals::dateReConsultationMessagerie = apres(205);
  }

  // Only the administrator writes to others; the user's own calls follow.
  static void envoyerCommeAdministrateur(const Message &m) {
    DB_MYSQL::Wbs::setIdentifiant(QStringLiteral("ADM001"), QString(64, QLatin1Char('a')));
    DB_MYSQL::dbAddMessage(m);
    DB_MYSQL::Wbs::setIdentifiant(kUtilisateur, QString(64, QLatin1Char('u')));
  }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    serveur_ = ReferenceServer::demarrer(ca_, QStringLiteral("sqlite"));
    QVERIFY(serveur_);
    serveur_->installer(ca_);
    // Only an administrator may write to everybody.
    for (const QString &id : {kUtilisateur, QStringLiteral("XX0001"), QStringLiteral("ADM001")})
      serveur_->ajouterUtilisateur(
          id, id == QLatin1String("ADM001") ? QStringLiteral("ADM") : QStringLiteral("STD"));
    DB_MYSQL::setWbsConnexion(true);
    QVERIFY(DB_SQLITE::ouvrirDb(dossier_.filePath(QStringLiteral("vodorirurerev.db"))));
    horlogeRappel = [this] { return maintenant_; };
    envoyerCommeAdministrateur(messagePour(kUtilisateur));
    envoyerCommeAdministrateur(messagePour(QStringLiteral("XX0001")));  // someone else's
    Globals::idUtilisateur = kUtilisateur;
    QVERIFY(DB_MYSQL::dbGetMaxIdMessageEnvoye(kUtilisateur) > 0);
  }
  void cleanupTestCase() {
    horlogeRappel = nullptr;
    DB_SQLITE::closeDb();
  }

  void remindersAndChecksFollowTheSchedule() {
    demarrage(true);
    const int avant = appelsServeur();

    QCOMPARE(rappelA(30), QStringList());
    QCOMPARE(rappelA(61), QStringList{kRappel});
    QCOMPARE(Globals::dateRelanceMessagesNonLus, apres(121));
    QCOMPARE(rappelA(90), QStringList());  // not again within the hour
    QCOMPARE(appelsServeur(), avant);      // no server call before 205 minutes

    // Past both times: the reminder, then one server check whose notice comes last.
    QCOMPARE(rappelA(206), (QStringList{kRappel, kNouveau}));
    QCOMPARE(appelsServeur(), avant + 1);
    QVERIFY(Globals::nouveauxMessagesALire);
    QCOMPARE(Globals::dateReConsultationMessagerie, apres(206 + 205));
    QCOMPARE(Globals::dateRelanceMessagesNonLus, apres(266));

    // The following 205 minutes ask the server no more.
    QCOMPARE(rappelA(300), QStringList{kRappel});
    QCOMPARE(rappelA(410), QStringList{kRappel});
    QCOMPARE(appelsServeur(), avant + 1);
  }

  void checkFollowsTheLocalReadState() {
    const QString dernier = QString::number(DB_MYSQL::dbGetMaxIdMessageEnvoye(kUtilisateur));
    // Everything received is registered and read here: nothing waits.
    DB_SQLITE::dbAddMessageRecu(dernier);
    DB_SQLITE::dbSetMessageLu(dernier);
    demarrage(true);
    QCOMPARE(rappelA(206), QStringList{kRappel});
    QVERIFY(!Globals::nouveauxMessagesALire);
    QCOMPARE(rappelA(300), QStringList());  // no reminder without unread messages

    // A newer message arrives: the next check sees it.
    envoyerCommeAdministrateur(messagePour(QStringLiteral("ALL")));
    QVERIFY(DB_MYSQL::dbGetMaxIdMessageEnvoye(kUtilisateur) > dernier.toInt());
    QCOMPARE(rappelA(412), QStringList{kNouveau});
    QVERIFY(Globals::nouveauxMessagesALire);
  }

  void failedCheckKeepsTheFlagAndBothTimes_data() {
    QTest::addColumn<int>("panne");  // 0: nobody answers, 1: the service fails
    QTest::addColumn<bool>("nonLus");
    QTest::newRow("no answer, unread") << 0 << true;
    QTest::newRow("no answer, nothing unread") << 0 << false;
    QTest::newRow("error status, unread") << 1 << true;
  }
  void failedCheckKeepsTheFlagAndBothTimes() {
    QFETCH(int, panne);
    QFETCH(bool, nonLus);
    TestHttpsServer enPanne;
    enPanne.route("/getMaxIdMessageEnvoye.php", TestResponse{500, "panne"});
    QVERIFY(enPanne.start());
    const std::shared_ptr<const Settings> avant = Settings::current();
    Settings s = *avant;
    // Port 1 of loopback: refused at once.
    s.wbsBaseUrl = panne == 0 ? QStringLiteral("https://127.0.0.1:1/tarvelcine/")
                              : enPanne.url(QStringLiteral("/"));
    Settings::setCurrent(s);

    demarrage(nonLus);
    Globals::dateRelanceMessagesNonLus = apres(500);  // no reminder in this run
    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    const QStringList notices = rappelA(206);
    Settings::setCurrent(*avant);

    QVERIFY(!notices.contains(kNouveau));
    QCOMPARE(Globals::nouveauxMessagesALire, nonLus);
    QCOMPARE(Globals::dateReConsultationMessagerie, apres(205));
    QCOMPARE(Globals::dateRelanceMessagesNonLus, apres(500));
    if (panne == 0) {
      QCOMPARE(console.size(), 1);
      QVERIFY(console.at(0).at(0).toString().startsWith(QLatin1String("Erreur  : ")));
      QVERIFY(console.at(0).at(0).toString().endsWith(QLatin1String("dbGetMaxIdMessageEnvoye")));
    }

    // The next search, with the server back, checks again.
    Globals::dateRelanceMessagesNonLus = apres(500);
    DB_SQLITE::dbAddMessageRecu(QStringLiteral("999"));  // one unread message keeps the rule true
    QCOMPARE(rappelA(207), QStringList{kNouveau});
    QCOMPARE(Globals::dateReConsultationMessagerie, apres(207 + 205));
  }
};

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QApplication app(argc, argv);
  TestRappelMessages test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_rappelmessages.moc"
