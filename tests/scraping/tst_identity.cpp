// The identity of an installation against the reference server: the IP-echo
// page, registration on the first start only, rights on the next starts, the
// fallback identity and its retry, and the administrator's record.

#include "core/Globals.h"
#include "core/Reporting.h"
#include "core/Resources.h"
#include "core/Settings.h"
#include "core/StoreError.h"
#include "db/Database.h"
#include "local/DbSqlite.h"
#include "net/HttpClient.h"
#include "remote/DbMysql.h"
#include "remote/sql/ServerForms.h"
#include "scraping/UserIdentity.h"
#include "services/Services.h"
#include "support/ReferenceServer.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QRegularExpression kFormeId(QStringLiteral("^[A-Z]{2}([1-9][0-9]{0,3}|10000)$"));
const QRegularExpression kFormeSecret(QStringLiteral("^[0-9a-f]{64}$"));

int appels(const QStringList &journal, const QString &endpoint) {
  int n = 0;
  for (const QString &line : journal)
    if (line.contains(endpoint)) ++n;
  return n;
}

}  // namespace

class TestIdentity : public QObject {
  Q_OBJECT
  TestCa ca_;
  std::unique_ptr<ReferenceServer> server_;
  QTemporaryDir dir_;
  QString db_;
  int fichiers_ = 0;

  // A local database as installed: one user row of that type, no id yet.
  void installer(const QString &type, const QString &plateForme) {
    db_ = dir_.filePath(QStringLiteral("local%1.db").arg(++fichiers_));
    QVERIFY(DB_SQLITE::ouvrirDb(db_, false));
    QVERIFY(DB_SQLITE::initBaseLocale(plateForme, QStringLiteral("STD")));
    QVERIFY(DB_SQLITE::ouvrirDb(db_));
    // Types other than the two editions are set on the file itself.
    Db::openSqlite(db_)->execute(QStringLiteral("UPDATE utilisateur SET typeUtilisateur = ?"),
                                 {type});
  }
  Db::Row ligneLocale() {
    return Db::openSqlite(db_)
        ->execute(QStringLiteral("SELECT idUtilisateur, dateHeureInstall FROM utilisateur"))
        .first("utilisateur local");
  }
  QVector<Db::Row> utilisateursServeur() {
    return server_->db()
        .execute(QStringLiteral("SELECT idUtilisateur, typeUtilisateur, plateforme, adresseIp "
                                "FROM utilisateurs"))
        .rows;
  }
  // What the server keeps of the id's secret; empty while it has none.
  QString empreinteServeur(const QString &id) {
    const Db::Result r = server_->db().execute(
        QStringLiteral("SELECT empreinteSecret FROM utilisateurs WHERE idUtilisateur = ?"), {id});
    return r.empty() ? QString() : r.rows.first().text(0);
  }
  // A new run: the identity is not established yet.
  void nouveauLancement() {
    Globals::donneesUtilisateurOk = false;
    Globals::noteEchecDemarrage.reset();
  }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    server_ = ReferenceServer::demarrer(ca_, QStringLiteral("sqlite"));
    QVERIFY(server_);
    server_->installer(ca_);
    DB_MYSQL::setWbsConnexion(true);
  }
  void init() { server_->database().db().execute(QStringLiteral("DELETE FROM utilisateurs")); }
  void cleanupTestCase() { DB_SQLITE::closeDb(); }

  void addressFromEchoPage_data() {
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("address");  // null: the page is refused
    QTest::newRow("label, blank, address")
        << QByteArray("<html><body><p>Votre adresse <font>IP : 1.2.3.4</font></p></body></html>")
        << " 1.2.3.4";
    QTest::newRow("nothing else trimmed")
        << QByteArray("<p><font>\n IP :10.0.0.1 IP : </font></p>") << "\n 10.0.0.1  ";
    QTest::newRow("first font of the first p, at any depth")
        << QByteArray(
               "<div><p><b><font>IP : ::1</font></b><font>x</font></p></div>"
               "<p><font>IP : 9.9.9.9</font></p>")
        << " ::1";
    QTest::newRow("broken markup") << QByteArray("<p><font>IP : 5.6.7.8") << " 5.6.7.8";
    QTest::newRow("no p") << QByteArray("<html><body>ok</body></html>") << QString();
    QTest::newRow("first p without font")
        << QByteArray("<p>Adresse</p><p><font>IP : 1.2.3.4</font></p>") << QString();
    QTest::newRow("font outside p") << QByteArray("<font>IP : 1.2.3.4</font><p>x</p>") << QString();
  }
  void addressFromEchoPage() {
    QFETCH(QByteArray, html);
    QFETCH(QString, address);
    if (address.isNull()) {
      QVERIFY_EXCEPTION_THROWN(Movie_Search::adresseIpDepuisPage(html), StoreError);
    } else {
      QCOMPARE(Movie_Search::adresseIpDepuisPage(html), address);
    }
  }

  void idFormat() {
    std::mt19937 random(20240611);
    int plusPetit = 10001, plusGrand = 0;
    QSet<QChar> lettres;
    for (int i = 0; i < 200000; ++i) {
      const QString id = Movie_Search::nouvelIdUtilisateur(random);
      QVERIFY2(kFormeId.match(id).hasMatch(), qPrintable(id));
      lettres << id.at(0) << id.at(1);
      const int n = id.midRef(2).toInt();
      plusPetit = std::min(plusPetit, n);
      plusGrand = std::max(plusGrand, n);
    }
    QCOMPARE(plusPetit, 1);
    QCOMPARE(plusGrand, 10000);
    QCOMPARE(lettres.size(), 26);
  }

  // First start registers the new id once; later starts read the rights and
  // send the address; within a run the identity is established once.
  void firstStartThenLaterStarts() {
    installer(QStringLiteral("STD"), QStringLiteral("WIN"));
    nouveauLancement();
    setDonneesUtilisateur();
    QVERIFY(Globals::donneesUtilisateurOk);
    QVERIFY(!Globals::noteEchecDemarrage);
    const QString id = Globals::idUtilisateur;
    QVERIFY2(kFormeId.match(id).hasMatch(), qPrintable(id));
    QVERIFY(!Globals::editeur);
    QVERIFY(!Globals::adminUser);
    QCOMPARE(Globals::plateForme, QStringLiteral("WIN"));
    QVERIFY(!Globals::charteAcceptee);
    QVERIFY(!Globals::cineMenuAuteur);

    const Db::Row local = ligneLocale();
    QCOMPARE(local.text(0), id);
    // The registration carried the new secret: the server keeps its digest only.
    const QString secret = DB_SQLITE::dbReadUtilisateur().secret;
    QVERIFY(kFormeSecret.match(secret).hasMatch());
    const QString empreinte = empreinteServeur(id);
    QVERIFY(!empreinte.isEmpty());
    QVERIFY(!empreinte.contains(secret));
    QVERIFY2(QDateTime::fromString(local.text(1), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid(),
             qPrintable(local.text(1)));
    QVector<Db::Row> users = utilisateursServeur();
    QCOMPARE(users.size(), 1);
    QCOMPARE(users[0].text(0), id);
    QCOMPARE(users[0].text(1), QStringLiteral("STD"));
    QCOMPARE(users[0].text(2), QStringLiteral("WIN"));
    QCOMPARE(users[0].text(3), QStringLiteral(" 127.0.0.1"));  // the blank after "IP :" stays

    // Same run: nothing asked again.
    const int requetes = server_->lignesJournal().size();
    setDonneesUtilisateur();
    QCOMPARE(server_->lignesJournal().size(), requetes);

    // The administrators grant both rights; the next start sees them.
    SqlForms::modifierDroits(server_->db(), id, true, true);
    server_->db().execute(QStringLiteral("UPDATE utilisateurs SET adresseIp = ''"));
    nouveauLancement();
    setDonneesUtilisateur();
    QVERIFY(Globals::donneesUtilisateurOk);
    QCOMPARE(Globals::idUtilisateur, id);
    QVERIFY(Globals::charteAcceptee);
    QVERIFY(Globals::cineMenuAuteur);
    users = utilisateursServeur();
    QCOMPARE(users.size(), 1);
    QCOMPARE(users[0].text(3), QStringLiteral(" 127.0.0.1"));
    const QStringList journal = server_->lignesJournal();
    QCOMPARE(appels(journal, QStringLiteral("addUtilisateur.php")), 1);
    // The later start was authenticated: its user-only calls were answered.
    QCOMPARE(appels(journal, QStringLiteral("readDroisUtilisateur.php 200")), 1);
    QCOMPARE(appels(journal, QStringLiteral("updateIpUtilisateur.php 200")), 1);
    QCOMPARE(ligneLocale().text(0), id);
    QCOMPARE(DB_SQLITE::dbReadUtilisateur().secret, secret);
    QCOMPARE(empreinteServeur(id), empreinte);
  }

  // A file of an older release: registered id, no secret. The next start
  // gives it one, which its first call sets on the server; from then on a
  // copy with another secret is refused.
  void oldFileGainsASecretAndKeepsWorking() {
    installer(QStringLiteral("STD"), QStringLiteral("WIN"));
    DB_SQLITE::closeDb();
    {
      const auto ancien = Db::openSqlite(db_);
      ancien->execute(QStringLiteral("UPDATE utilisateur SET idUtilisateur = 'QX77'"));
      ancien->execute(QStringLiteral("DROP TABLE secretInstallation"));
    }
    server_->ajouterUtilisateur(QStringLiteral("QX77"), QStringLiteral("STD"));
    QVERIFY(empreinteServeur(QStringLiteral("QX77")).isEmpty());

    QVERIFY(DB_SQLITE::ouvrirDb(db_));
    const QString secret = DB_SQLITE::dbReadUtilisateur().secret;
    QVERIFY(kFormeSecret.match(secret).hasMatch());
    nouveauLancement();
    setDonneesUtilisateur();
    QVERIFY(Globals::donneesUtilisateurOk);
    QCOMPARE(Globals::idUtilisateur, QStringLiteral("QX77"));
    QVERIFY(!empreinteServeur(QStringLiteral("QX77")).isEmpty());
    DB_MYSQL::dbUpdateDroitsUtilisateur(QStringLiteral("QX77"), true, false);
    nouveauLancement();
    setDonneesUtilisateur();
    QVERIFY(Globals::charteAcceptee);
    QCOMPARE(utilisateursServeur().size(), 1);

    Db::openSqlite(db_)->execute(QStringLiteral("UPDATE secretInstallation SET secret = ?"),
                                 {QString(64, QLatin1Char('0'))});
    QSignalSpy notices(&ReportHub::instance(), &ReportHub::statusNotice);
    nouveauLancement();
    setDonneesUtilisateur();
    QVERIFY(!Globals::charteAcceptee);  // the rights read was refused
    QCOMPARE(notices.count(), 2);
    QCOMPARE(notices.first().first().toString(),
             QStringLiteral("erreur sur l'API read droits utilisateur"));
  }

  // Neither the secret nor its basic-authentication form appears in a
  // console line, a notice or the server's request log, through a
  // registration, a later start, a refused call and a failed one.
  void secretNeverWritten() {
    QStringList sorties;
    const auto c1 = connect(&ReportHub::instance(), &ReportHub::consoleLine,
                            [&](const QString &l) { sorties << l; });
    const auto c2 = connect(&ReportHub::instance(), &ReportHub::statusNotice,
                            [&](const QString &l, int) { sorties << l; });
    installer(QStringLiteral("EDI"), QStringLiteral("MAC"));
    nouveauLancement();
    setDonneesUtilisateur();
    nouveauLancement();
    setDonneesUtilisateur();
    // A self-declared editor is not one until promoted: refused.
    DB_MYSQL::dbDeleteFilmParRowId(QStringLiteral("1"));
    const Settings good = *Settings::current();
    Settings bad = good;
    bad.wbsBaseUrl = QStringLiteral("https://127.0.0.1:1/tarvelcine/");
    Settings::setCurrent(bad);
    DB_MYSQL::dbUpdateIpUtilisateur(Globals::idUtilisateur, QStringLiteral("1.2.3.4"));
    Settings::setCurrent(good);
    disconnect(c1);
    disconnect(c2);

    const QString secret = DB_SQLITE::dbReadUtilisateur().secret;
    QVERIFY(kFormeSecret.match(secret).hasMatch());
    const QString basic =
        QString::fromLatin1((Globals::idUtilisateur + ":" + secret).toUtf8().toBase64());
    QVERIFY2(sorties.size() >= 2, qPrintable(sorties.join('\n')));
    const QStringList tout = sorties + server_->lignesJournal();
    for (const QString &ligne : tout) {
      QVERIFY2(!ligne.contains(secret, Qt::CaseInsensitive), qPrintable(ligne));
      QVERIFY2(!ligne.contains(basic), qPrintable(ligne));
    }
  }

  // Without a usable echo page the run goes on as "UNKNOWN" in standard mode
  // with the terms counted as accepted, even for a known editor; the next
  // caller tries again and succeeds once the page is back.
  void fallbackThenRetry_data() {
    QTest::addColumn<QString>("page");
    QTest::newRow("no echo page setting") << "";
    QTest::newRow("page missing") << "/absent";
    QTest::newRow("page without p/font") << "/probe";
    QTest::newRow("nobody listening") << "https://127.0.0.1:1/ip";
  }
  void fallbackThenRetry() {
    QFETCH(QString, page);
    installer(QStringLiteral("EDI"), QStringLiteral("WIN"));
    nouveauLancement();
    setDonneesUtilisateur();  // registers the editor
    const QString id = Globals::idUtilisateur;
    QVERIFY(Globals::editeur);

    const Settings good = *Settings::current();
    Settings bad = good;
    bad.ipEchoUrl = page.startsWith(QLatin1Char('/')) ? server_->publicUrl() + page : page;
    Settings::setCurrent(bad);
    nouveauLancement();
    setDonneesUtilisateur();
    Settings::setCurrent(good);
    QCOMPARE(Globals::idUtilisateur, QStringLiteral("UNKNOWN"));
    QVERIFY(!Globals::editeur);
    QCOMPARE(Globals::plateForme, QStringLiteral("MAC"));
    QVERIFY(Globals::charteAcceptee);
    QVERIFY(!Globals::cineMenuAuteur);
    QVERIFY(!Globals::donneesUtilisateurOk);
    QVERIFY(Globals::noteEchecDemarrage && !Globals::noteEchecDemarrage->isEmpty());

    setDonneesUtilisateur();  // the next command's retry
    QVERIFY(Globals::donneesUtilisateurOk);
    QCOMPARE(Globals::idUtilisateur, id);
    QVERIFY(Globals::editeur);
    QCOMPARE(Globals::plateForme, QStringLiteral("WIN"));
    QVERIFY(!Globals::charteAcceptee);
    QCOMPARE(utilisateursServeur().size(), 1);
  }

  // An administrator's copy runs in standard mode; its registration asks for
  // the type ADM, which the server refuses, and the run goes on all the same.
  void administratorRecord() {
    installer(QStringLiteral("ADM"), QStringLiteral("MAC"));
    nouveauLancement();
    QSignalSpy notices(&ReportHub::instance(), &ReportHub::statusNotice);
    setDonneesUtilisateur();
    QVERIFY(Globals::donneesUtilisateurOk);
    QVERIFY(!Globals::editeur);
    QVERIFY(Globals::adminUser);
    QCOMPARE(Globals::plateForme, QStringLiteral("MAC"));
    QVERIFY(kFormeId.match(Globals::idUtilisateur).hasMatch());
    QVERIFY(!Globals::charteAcceptee);
    QVERIFY(utilisateursServeur().isEmpty());
    const QStringList journal = server_->lignesJournal();
    QVERIFY2(journal.last().contains(QStringLiteral("addUtilisateur.php 403")) &&
                 journal.last().contains(QStringLiteral("ADM")),
             qPrintable(journal.last()));
    QCOMPARE(notices.count(), 1);  // the remote store's own notice
    QCOMPARE(notices.first().first().toString(),
             QStringLiteral("erreur sur l'API add  utilisateur"));
  }

  // A local record that cannot be read fails the identification too.
  void unreadableLocalRecord() {
    installer(QStringLiteral("STD"), QStringLiteral("WIN"));
    Db::openSqlite(db_)->execute(QStringLiteral("DELETE FROM utilisateur"));
    nouveauLancement();
    setDonneesUtilisateur();
    QCOMPARE(Globals::idUtilisateur, QStringLiteral("UNKNOWN"));
    QVERIFY(!Globals::donneesUtilisateurOk);
    QVERIFY(utilisateursServeur().isEmpty());
  }
};

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QGuiApplication app(argc, argv);
  TestIdentity test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_identity.moc"
