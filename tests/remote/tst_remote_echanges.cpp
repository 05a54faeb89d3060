// The remote store's messages, mail account, programmes and activity: each
// operation against the reference server in both modes (web services, and
// the direct connection on the server's own database), and the web-service
// requests and failure handling against a faulty peer.

#include "core/Reporting.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "remote/DbMysql.h"
#include "remote/DirectMode.h"
#include "remote/WebService.h"
#include "remote/sql/FilmWrites.h"
#include "remote/sql/ServerForms.h"
#include "server/AdminForms.h"
#include "support/ReferenceServer.h"
#include "support/TestCa.h"
#include "support/TestHttpsServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

using namespace DB_MYSQL;

namespace {

// Checks the shape alone, as in 2024-03-01 10:00:00; a month 13 would pass.
const QRegularExpression kHorodatage(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));

// One text for the count, the numbers and their order, such as "2:9,8"; an empty list gives "0:".
QString ids(const QVector<Message> &ms) {
  QStringList out;
  for (const Message &m : ms) out << m.idMessage;
  return QStringLiteral("%1:%2").arg(ms.size()).arg(out.join(QLatin1Char(',')));
}

// The number is optional in a programme; "?" marks one that has none instead of failing on it.
QString ids(const QVector<FicheMenu> &fs) {
  QStringList out;
  for (const FicheMenu &f : fs) out << f.idFicheProgramme.value_or(QStringLiteral("?"));
  return QStringLiteral("%1:%2").arg(fs.size()).arg(out.join(QLatin1Char(',')));
}

// Leaves the number, date and read mark at their defaults. The subject derives from the content,
// so "bonjour" gives "Sujet : bonjour".
Message message(const QString &auteur, const QString &destinataire, const QString &conversation,
                const QString &contenu) {
  Message m;
  m.idAuteur = auteur;
  m.idDestinataire = destinataire;
  m.idConversation = conversation;
  m.contenu = contenu;
  m.sujet = QStringLiteral("Sujet : %1").arg(contenu);
  m.typeMessage = QStringLiteral("question");
  return m;
}

// The film sits behind a shared pointer, so copies of the entry point to the same film: a picture
// cleared through one copy is gone for the caller as well.
FilmAuProgramme entree(const QString &dbRowId, const QString &description) {
  FilmAuProgramme e;
  e.film = std::make_shared<Film>();
  e.film->titre = QStringLiteral("Film ") + dbRowId;
  e.film->dbRowId = dbRowId;
  e.film->picFondEcran = QImage(4, 4, QImage::Format_RGB32);  // must never travel
  e.descriptionFilm = description;
  return e;
}

// Also true for a programme without films.
bool sansFondEcran(const FicheMenu &f) {
  for (const FilmAuProgramme &e : f.filmsAuProgramme)
    if (!e.film->picFondEcran.isNull()) return false;
  return true;
}

// One "title/description" item for each film, in programme order, such as "Film 1/un", so a lost
// or swapped entry shows up in a single comparison.
QStringList titres(const FicheMenu &f) {
  QStringList out;
  for (const FilmAuProgramme &e : f.filmsAuProgramme)
    out << e.film->titre + QLatin1Char('/') + e.descriptionFilm;
  return out;
}

// The operations exercised against the faulty peer, each run with fixed
// arguments and its result written as text.
struct Operation {
  // Key shared by the test rows, operation() and lancer(); the three must use the same spelling.
  const char *nom;
  // Appended to the base path, so "addMessage.php" is awaited at /tc/addMessage.php.
  const char *endpoint;
  // The name that ends the store's error line for this operation. It is compared letter by letter,
  // so the lower-case "menu" of dbAddFichemenu matters even though its endpoint is spelled
  // addFicheMenu.
  const char *place;
};
const Operation kOperations[] = {
    {"recus", "readMessagesRecus.php", "dbReadMessagesRecus"},
    {"envoyes", "readMessagesEnvoyes.php", "dbReadMessagesEnvoyes"},
    {"addMessage", "addMessage.php", "dbAddMessage"},
    {"deleteMessage", "deleteMessage.php", "dbDeleteMessage"},
    {"setMessageLu", "setMessageLu.php", "dbSetMessageLu"},
    {"smtp", "readServeurSmtp.php", "dbReadServeurSmtp"},
    {"admin", "readAdminContactMessagerie.php", "dbReadAdminContactMessagerie"},
    {"addFiche", "addFicheMenu.php", "dbAddFichemenu"},
    {"updateFiche", "updateFicheMenu.php", "dbUpdateFichemenu"},
    {"readFiche", "readFicheMenu.php", "dbReadFicheMenu"},
    {"deleteFiche", "deleteFicheMenu.php", "dbDeleteFicheMenu"},
    {"activite", "addActiviteUtilisateur.php", "dbAddActiviteUtilisateur"},
};

// The reference points into the constant table and stays valid. An unknown name stops the program,
// since qFatal does not return, so a misspelt row cannot go unnoticed here.
const Operation &operation(const QString &nom) {
  for (const Operation &o : kOperations)
    if (nom == QLatin1String(o.nom)) return o;
  qFatal("unknown operation");
}

// Built anew at each call, because adding or updating clears the picture in the record it is given
// and a shared record would carry that into the next test.
FicheMenu ficheFixe() {
  FicheMenu f = FicheMenu::modele(QStringLiteral("AUT001"));
  f.fichierImage = QStringLiteral("fichierImageProgramme-QZ17.png");
  f.filmsAuProgramme << entree(QStringLiteral("5"), QStringLiteral("descriptionFilm"));
  return f;
}

// Turns the result of an operation into text so that one table can hold the expected values of all
// of them. Operations that return nothing fall through to the empty string at the end.
QString lancer(const QString &nom) {
  if (nom == QLatin1String("recus")) return ids(dbReadMessagesRecus(QStringLiteral("USR001")));
  if (nom == QLatin1String("envoyes")) return ids(dbReadMessagesEnvoyes(QStringLiteral("USR001")));
  if (nom == QLatin1String("addMessage"))
    dbAddMessage(message(QStringLiteral("USR001"), QStringLiteral("ADM001"), QString(),
                         QStringLiteral("bonjour")));
  if (nom == QLatin1String("deleteMessage")) dbDeleteMessage(QStringLiteral("12"));
  if (nom == QLatin1String("setMessageLu")) dbSetMessageLu(QStringLiteral("13"));
  if (nom == QLatin1String("smtp")) {
    const ServeurSmtp s = dbReadServeurSmtp();
    // Four fields and three separators: the empty default reads "|||", and each value that
    // survives a failure is seen in its place.
    return QStringList{s.smtpServer, s.email, s.port, s.password}.join(QLatin1Char('|')) +
           (s.notificationParServeur ? QStringLiteral(" (mail par le serveur)") : QString());
  }
  if (nom == QLatin1String("admin")) {
    const ContactAdmin a = dbReadAdminContactMessagerie();
    return a.idUtilisateurAdmin + QLatin1Char('|') + a.emailAdmin;
  }
  if (nom == QLatin1String("addFiche")) {
    FicheMenu f = ficheFixe();
    return dbAddFichemenu(f);
  }
  if (nom == QLatin1String("updateFiche")) {
    FicheMenu f = ficheFixe();
    // An update addresses an existing programme, so it needs a number, which the fixed record does
    // not have.
    f.idFicheProgramme = QStringLiteral("3");
    dbUpdateFichemenu(f);
  }
  // The programme number is passed empty on purpose: requetesFormulaire checks that it still
  // travels as "idFiche=".
  if (nom == QLatin1String("readFiche"))
    return ids(
        dbReadFicheMenu(QStringLiteral("AUT001"), QString(), QStringLiteral("mesFichesMenu")));
  if (nom == QLatin1String("deleteFiche")) dbDeleteFicheMenu(QStringLiteral("3"));
  if (nom == QLatin1String("activite"))
    dbAddActiviteUtilisateur(QStringLiteral("5"), QStringLiteral("USR001"));
  return QString();
}

}  // namespace

// Two families share this class: tests prepared by preparer compare the web services with the
// direct connection on a real server, and tests prepared by pointerVers examine single requests.
// The settings, identity and connections they change are global, so cleanup restores them after
// each row.
class TestRemoteEchanges : public QObject {
  Q_OBJECT

  TestCa ca_;
  // Made by preparer for each row and destroyed by cleanup; null in the tests that use a
  // TestHttpsServer instead.
  std::unique_ptr<ReferenceServer> serveur_;
  // Numbers of the films that preparer adds, kept as text because that is how dbRowId holds them.
  QString film1_, film2_, film3_;

  // Each engine appears twice, once for each mode, so two engines give four rows and the same
  // assertions run on all of them.
  static void modes() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("wbs");
    for (const QString &e : testEngines()) {
      QTest::newRow(qPrintable(e + QStringLiteral("/services web"))) << e << true;
      QTest::newRow(qPrintable(e + QStringLiteral("/direct"))) << e << false;
    }
  }

  // The reference server on a fresh database with two users, a programme
  // author, the administrator and three films; the store in the row's mode.
  void preparer() {
    QFETCH(QString, engine);
    QFETCH(bool, wbs);
    serveur_ = ReferenceServer::demarrer(ca_, engine);
    // A failed check in a helper returns from the helper only; that is why each caller asks
    // currentTestFailed() before it touches serveur_.
    QVERIFY(serveur_);
    serveur_->installer(ca_);
    Db::Executor &db = serveur_->db();
    for (const char *id : {"USR001", "USR002", "AUT001", "ADM001"})
      SqlForms::ajouterUtilisateur(db, QLatin1String(id), false, false, QStringLiteral("WIN"),
                                   QStringLiteral("10.0.0.1"));
    // Only the programme author gets both rights; the other users keep the two false values given
    // above.
    SqlForms::modifierDroits(db, QStringLiteral("AUT001"), true, true);
    Server::Admin::definirAdmin(db, QStringLiteral("ADM001"), QStringLiteral("admin@tarvel.test"));
    // Pointers to the three members, so the loop can store each new number in its own field;
    // film1_ is the film titled "Film 1", and so on.
    QString *films[] = {&film1_, &film2_, &film3_};
    for (int i = 0; i < 3; ++i) {
      Film f;
      f.titre = QStringLiteral("Film %1").arg(i + 1);
      f.date = QStringLiteral("01/02/200%1").arg(i + 1);
      f.numeroTmdb = QStringLiteral("42");
      f.fichierAffiche = QStringLiteral("affiche.jpg");
      *films[i] = QString::number(SqlForms::ajouterFilm(db, f));
    }
    setWbsConnexion(wbs);
    if (!wbs) {
      // The factory keeps a bare pointer to the server. This holds only because cleanup closes the
      // connections and removes the factory before it destroys the server.
      ReferenceServer *s = serveur_.get();
      setFabriqueConnexion([s] { return s->database().openAnother(); });
      setCacheActif(false);  // each read here must see the writes before it
      // Last, since it opens the connections with the factory and the cache setting chosen above.
      resetPool();
    }
  }

  // Web services on a faulty or recording peer.
  void pointerVers(const TestHttpsServer &pair) {
    Settings s;
    // Ends with a slash because the endpoint names are appended to it as they are.
    s.wbsBaseUrl = pair.url(QStringLiteral("/tc/"));
    // The peer's certificate comes from the test authority, which the client has to be told about
    // or the TLS check would fail.
    s.extraCaFile = ca_.caFile();
    Settings::setCurrent(s);
    setWbsConnexion(true);
  }

  // The calls that follow are this user's (its secret is set by its first call).
  static void en(const QString &id) {
    // The secret is computed from the name alone, so coming back to a user later in a test
    // presents the very value that its first call set.
    Wbs::setIdentifiant(
        id, QString::fromLatin1(
                QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex()));
  }

  // Asks the server's database directly and not the store, so the count is the same witness in
  // both modes.
  int lignes(const QString &sql, const QVector<QVariant> &valeurs = {}) {
    return int(serveur_->db().execute(sql, valeurs).first("compte").integer(0));
  }

 private slots:
  void initTestCase() { QVERIFY2(ca_.ok(), qPrintable(ca_.error())); }

  // Order matters: the connections and then the factory go before the server whose database they
  // use. Cache and web-service mode return to true because preparer turns them off for a direct
  // row, and the next test may not set them.
  void cleanup() {
    Wbs::oublierIdentifiant();
    fermerConnexions();
    setFabriqueConnexion(nullptr);
    setCacheActif(true);
    setWbsConnexion(true);
    serveur_.reset();
    Settings::setCurrent(Settings());
  }

  // A conversation, a reply, a broadcast, reading and deleting.
  void messages_data() { modes(); }
  void messages() {
    preparer();
    if (QTest::currentTestFailed()) return;
    // Watched only from here, so nothing reported during the preparation counts; the test ends by
    // requiring that both stayed silent.
    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    QSignalSpy notices(&ReportHub::instance(), &ReportHub::statusNotice);

    // The server numbers, dates and marks a new message, whatever the record says.
    Message premier = message(QStringLiteral("USR001"), QStringLiteral("ADM001"), QString(),
                              QStringLiteral("Où est passé « Jules et Jim » ?"));
    // The next three values are deliberately wrong: if any of them came back from the server, the
    // checks below would see it.
    premier.idMessage = QStringLiteral("999");
    premier.dateHeure = QStringLiteral("hier");
    premier.messageLu = QStringLiteral("Oui");
    en(QStringLiteral("USR001"));
    dbAddMessage(premier);
    QVector<Message> envoyes = dbReadMessagesEnvoyes(QStringLiteral("USR001"));
    QCOMPARE(envoyes.size(), 1);
    const Message lu = envoyes.first();
    QVERIFY(lu.idMessage != QLatin1String("999"));
    QCOMPARE(lu.idConversation, lu.idMessage);  // a new conversation takes its own number
    QCOMPARE(lu.messageLu, QStringLiteral("Non"));
    QVERIFY2(kHorodatage.match(lu.dateHeure).hasMatch(), qPrintable(lu.dateHeure));
    QCOMPARE(lu.idAuteur, QStringLiteral("USR001"));
    QCOMPARE(lu.idDestinataire, QStringLiteral("ADM001"));
    QCOMPARE(lu.contenu, premier.contenu);
    QCOMPARE(lu.sujet, premier.sujet);
    QCOMPARE(lu.typeMessage, QStringLiteral("question"));

    en(QStringLiteral("ADM001"));
    // Passing the number of the first message as the conversation makes this a reply; the
    // broadcast after it passes none and so starts a conversation of its own.
    dbAddMessage(message(QStringLiteral("ADM001"), QStringLiteral("USR001"), lu.idMessage,
                         QStringLiteral("réponse")));
    // "ALL" stands for every user: the same message is read back below by USR001 and by USR002.
    dbAddMessage(message(QStringLiteral("ADM001"), QStringLiteral("ALL"), QString(),
                         QStringLiteral("à tous")));
    en(QStringLiteral("USR001"));
    const QVector<Message> recus = dbReadMessagesRecus(QStringLiteral("USR001"));
    QCOMPARE(recus.size(), 2);  // newest first: the broadcast, then the reply
    const Message diffusion = recus.at(0), reponse = recus.at(1);
    QCOMPARE(diffusion.contenu, QStringLiteral("à tous"));
    QCOMPARE(diffusion.idConversation, diffusion.idMessage);
    QCOMPARE(reponse.idConversation, lu.idMessage);  // a reply keeps its conversation
    QVERIFY(diffusion.idMessage.toInt() > reponse.idMessage.toInt());
    en(QStringLiteral("USR002"));
    // Only the broadcast: the reply was addressed to USR001 and must not show up here.
    QCOMPARE(ids(dbReadMessagesRecus(QStringLiteral("USR002"))),
             QStringLiteral("1:") + diffusion.idMessage);
    // USR002 has sent nothing, so the number expected is the highest among the messages this user
    // can read, here the broadcast.
    QCOMPARE(dbGetMaxIdMessageEnvoye(QStringLiteral("USR002")), diffusion.idMessage.toInt());

    en(QStringLiteral("USR001"));
    // Marked by the user who received it, then looked up in the list of the user who sent it: the
    // mark is a single value seen from both sides.
    dbSetMessageLu(reponse.idMessage);
    en(QStringLiteral("ADM001"));
    envoyes = dbReadMessagesEnvoyes(QStringLiteral("ADM001"));
    QCOMPARE(ids(envoyes), QStringLiteral("2:%1,%2").arg(diffusion.idMessage, reponse.idMessage));
    // Reading the reply must leave the broadcast unread, so a mark applied too widely fails here.
    QCOMPARE(envoyes.at(0).messageLu, QStringLiteral("Non"));
    QCOMPARE(envoyes.at(1).messageLu, QStringLiteral("Oui"));

    dbDeleteMessage(lu.idMessage);  // addressed to the administrator, who deletes it
    en(QStringLiteral("USR001"));
    // The recipient's deletion removes the message from the sender's list as well, and it was the
    // only one USR001 had sent.
    QCOMPARE(ids(dbReadMessagesEnvoyes(QStringLiteral("USR001"))), QStringLiteral("0:"));
    QCOMPARE(console.count(), 0);
    QCOMPARE(notices.count(), 0);
  }

  // The mail account and the administrator contact; an empty account table
  // gives the empty defaults (a failed status on the web, a store error line
  // in the direct mode).
  void compteSmtpEtContact_data() { modes(); }
  void compteSmtpEtContact() {
    preparer();
    if (QTest::currentTestFailed()) return;
    // Needed here although preparer fetched it too, because the expected outcome differs between
    // the modes.
    QFETCH(bool, wbs);
    en(QStringLiteral("USR001"));
    {
      // The block confines these two spies to the first half: the spy created after it starts
      // again from zero.
      QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
      QSignalSpy notices(&ReportHub::instance(), &ReportHub::statusNotice);
      // The result is the same in both modes, and only the way the failure is reported differs: a
      // notice on the web, an error line in the direct mode.
      QCOMPARE(lancer(QStringLiteral("smtp")), QStringLiteral("|||"));
      if (wbs) {
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().at(0).toString(),
                 QStringLiteral("erreur sur l'API readServeurSmtp"));
        QCOMPARE(console.count(), 0);
      } else {
        QCOMPARE(console.count(), 1);
        QVERIFY(console.first().first().toString().endsWith(
            QStringLiteral(" ligne No : dbReadServeurSmtp")));
        QCOMPARE(notices.count(), 0);
      }
    }
    // Written straight into the server's database, so the next read must find an account in place
    // of the empty table.
    Server::Admin::ecrireCompteSmtp(serveur_->db(), QStringLiteral("smtp.tarvel.test"),
                                    QStringLiteral("587"), QStringLiteral("envoi@tarvel.test"),
                                    QStringLiteral("m0t de passe"));
    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    // The reference server keeps the mail password and sends the mail itself.
    QCOMPARE(lancer(QStringLiteral("smtp")),
             QStringLiteral("smtp.tarvel.test|envoi@tarvel.test|587|") +
                 (wbs ? QStringLiteral(" (mail par le serveur)") : QStringLiteral("m0t de passe")));
    QCOMPARE(lancer(QStringLiteral("admin")), QStringLiteral("ADM001|admin@tarvel.test"));
    QCOMPARE(console.count(), 0);
  }

  // Adding, reading by each kind, shrinking the film list, deleting and
  // publishing a programme.
  void programmes_data() { modes(); }
  void programmes() {
    preparer();
    if (QTest::currentTestFailed()) return;
    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    QSignalSpy notices(&ReportHub::instance(), &ReportHub::statusNotice);
    const QString auteur = QStringLiteral("AUT001");
    en(auteur);

    // The model fills the description, the display kind and the two publication marks, which the
    // read below expects back unchanged.
    FicheMenu f = FicheMenu::modele(auteur);
    f.titreAuProgramme = QStringLiteral("L'été au cinéma");
    f.fichierImage = QStringLiteral("fichierImageProgramme-AB12.png");
    f.filmsAuProgramme << entree(film1_, QStringLiteral("un"))
                       << entree(film2_, QStringLiteral("deux"))
                       << entree(film3_, QStringLiteral("trois"));
    const QString id = dbAddFichemenu(f);
    // The number comes back as text; an error page or an empty result would fail this and not just
    // a later comparison.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]+$")).match(id).hasMatch(), qPrintable(id));
    QVERIFY(sansFondEcran(f));  // cleared in the caller's records too

    // The third argument picks which criterion counts: "mesFichesMenu" goes with the author,
    // "idFiche" with the programme number, and "auProgramme" needs neither and returns what is
    // published.
    QVector<FicheMenu> lues = dbReadFicheMenu(auteur, QString(), QStringLiteral("mesFichesMenu"));
    QCOMPARE(ids(lues), QStringLiteral("1:") + id);
    // A reference into lues: it must not be used any more once lues is assigned again further
    // down.
    const FicheMenu &l = lues.first();
    QCOMPARE(l.idUtilisateur, auteur);
    QCOMPARE(l.titreAuProgramme, f.titreAuProgramme);
    QCOMPARE(l.descriptionAuProgramme, QStringLiteral("description du programme"));
    QCOMPARE(l.typeAffichage, QStringLiteral("display"));
    QCOMPARE(l.enAttenteDePublication, QStringLiteral("Oui"));
    QCOMPARE(l.fichePubliee, QStringLiteral("Non"));
    QCOMPARE(l.fichierImage, f.fichierImage);
    QVERIFY(l.picProgramme.isNull());
    QVERIFY2(kHorodatage.match(l.dateHeure).hasMatch(), qPrintable(l.dateHeure));
    QCOMPARE(titres(l), (QStringList{"Film 1/un", "Film 2/deux", "Film 3/trois"}));
    QCOMPARE(l.filmsAuProgramme.first().film->dbRowId, std::optional<QString>(film1_));
    // The programme is still waiting for publication, so the public list has to be empty.
    QCOMPARE(ids(dbReadFicheMenu(QString(), QString(), QStringLiteral("auProgramme"))),
             QStringLiteral("0:"));

    // A later save replaces the programme and its films.
    f.idFicheProgramme = id;
    f.enAttenteDePublication = QStringLiteral("Oui");
    f.titreAuProgramme = QStringLiteral("Nouveau thème");
    f.filmsAuProgramme.removeLast();
    // The first save cleared this picture, so it is set again to show that an update clears it as
    // well.
    f.filmsAuProgramme.first().film->picFondEcran = QImage(2, 2, QImage::Format_RGB32);
    dbUpdateFichemenu(f);
    QVERIFY(sansFondEcran(f));
    lues = dbReadFicheMenu(QString(), id, QStringLiteral("idFiche"));
    QCOMPARE(ids(lues), QStringLiteral("1:") + id);
    QCOMPARE(lues.first().titreAuProgramme, QStringLiteral("Nouveau thème"));
    QCOMPARE(titres(lues.first()), (QStringList{"Film 1/un", "Film 2/deux"}));
    const QString parFiche =
        QStringLiteral("SELECT COUNT(*) FROM `filmsAuMenu` WHERE `idFicheMenu` = ?");
    // Counted in the table itself: the row of the third film must be gone, not merely left out of
    // the answer.
    QCOMPARE(lignes(parFiche, {id.toLongLong()}), 2);

    FicheMenu autre = FicheMenu::modele(auteur);
    autre.filmsAuProgramme << entree(film3_, QStringLiteral("seul"));
    const QString id2 = dbAddFichemenu(autre);
    QCOMPARE(ids(dbReadFicheMenu(auteur, QString(), QStringLiteral("mesFichesMenu"))),
             QStringLiteral("2:%1,%2").arg(id2, id));  // newest first
    dbDeleteFicheMenu(id2);
    QCOMPARE(ids(dbReadFicheMenu(auteur, QString(), QStringLiteral("mesFichesMenu"))),
             QStringLiteral("1:") + id);
    // Deleting a programme takes its film rows with it, while the first programme keeps its own.
    QCOMPARE(lignes(parFiche, {id2.toLongLong()}), 0);

    // Publishing is done on the server's database by the administration code, not through the
    // store; the change must then show in both modes.
    QVERIFY(Server::Admin::publierFiche(serveur_->db(), id.toLongLong()));
    lues = dbReadFicheMenu(QString(), QString(), QStringLiteral("auProgramme"));
    QCOMPARE(ids(lues), QStringLiteral("1:") + id);
    QCOMPARE(lues.first().fichePubliee, QStringLiteral("Oui"));

    // A film deleted from the catalogue since leaves the programme, which
    // stays readable with its other films.
    SqlForms::supprimerFilm(serveur_->db(), film2_.toLongLong());
    lues = dbReadFicheMenu(QString(), QString(), QStringLiteral("auProgramme"));
    QCOMPARE(ids(lues), QStringLiteral("1:") + id);
    // Two films were left after the update, so with the second deleted from the catalogue just the
    // first remains.
    QCOMPARE(titres(lues.first()), QStringList{"Film 1/un"});
    QCOMPARE(console.count(), 0);
    QCOMPARE(notices.count(), 0);
  }

  void activite_data() { modes(); }
  void activite() {
    preparer();
    if (QTest::currentTestFailed()) return;
    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    en(QStringLiteral("USR002"));
    // The film comes first and the user second, the reverse of the column order in the query
    // below.
    dbAddActiviteUtilisateur(film2_, QStringLiteral("USR002"));
    const Db::Result r = serveur_->db().execute(
        QStringLiteral("SELECT `idUtilisateur`, `idFilm`, `dateHeure` FROM `activiteDuStreaming`"));
    QCOMPARE(r.size(), 1);
    QCOMPARE(r.rows.first().text(0), QStringLiteral("USR002"));
    QCOMPARE(r.rows.first().text(1), film2_);
    QVERIFY(kHorodatage.match(r.rows.first().text(2)).hasMatch());
    QCOMPARE(console.count(), 0);
  }

  // ---- the wire, against a peer that records and answers as told ------------------------

  void requetesFormulaire_data() {
    // For each row: the operation for lancer, the exact body it must send, the peer's answer, and
    // the text lancer must return.
    QTest::addColumn<QString>("op");
    QTest::addColumn<QByteArray>("corps");
    QTest::addColumn<QByteArray>("reponse");
    QTest::addColumn<QString>("attendu");
    // The message number is a JSON number while its conversation is a string; both must decode,
    // and the number comes out as the text 7.
    const QByteArray message =
        R"({"idMessage":7,"idAuteur":"ADM001","idDestinataire":"ALL","idConversation":"7",)"
        R"("dateHeure":"2024-03-01 10:00:00","messageLu":"Non","contenu":"c","sujet":"s",)"
        R"("typeMessage":"info"})";
    QTest::newRow("recus") << "recus" << QByteArray("idDestinataire=USR001") << "[" + message + "]"
                           << "1:7";
    QTest::newRow("envoyes") << "envoyes" << QByteArray("idAuteur=USR001") << QByteArray("[]")
                             << "0:";
    QTest::newRow("deleteMessage")
        << "deleteMessage" << QByteArray("idMessage=12") << QByteArray("OK") << "";
    QTest::newRow("setMessageLu") << "setMessageLu" << QByteArray("idMessage=13")
                                  << QByteArray("OK") << "";
    // The port arrives as the number 465 and must be readable as text like the other fields.
    QTest::newRow("smtp, port as a number")
        << "smtp" << QByteArray()
        << QByteArray(R"({"smtpServer":"smtp.test","email":"e@x.test","port":465,"password":"pw"})")
        << "smtp.test|e@x.test|465|pw";
    // No password key at all, accepted because the server says that it sends the mail itself;
    // echecs holds the opposite case, where the flag is false.
    QTest::newRow("smtp, mail sent by the server, no password")
        << "smtp" << QByteArray()
        << QByteArray(
               R"({"smtpServer":"smtp.test","email":"e@x.test","port":587,"notificationParServeur":true})")
        << "smtp.test|e@x.test|587| (mail par le serveur)";
    QTest::newRow("admin") << "admin" << QByteArray()
                           << QByteArray(
                                  R"({"idUtilisateurAdmin":"ADM001","emailAdmin":"a@x.test"})")
                           << "ADM001|a@x.test";
    // The body is compared byte by byte, so the order of the three keys counts, as does the empty
    // value in the middle.
    QTest::newRow("readFiche, empty id sent")
        << "readFiche" << QByteArray("idUtilisateur=AUT001&idFiche=&typeLecture=mesFichesMenu")
        << QByteArray(R"([{"idFicheProgramme":3,"idUtilisateur":"AUT001","filmsAuProgramme":[]}])")
        << "1:3";
    QTest::newRow("deleteFiche") << "deleteFiche" << QByteArray("idFiche=3") << QByteArray("OK")
                                 << "";
    QTest::newRow("activite") << "activite" << QByteArray("idFilm=5&idUtilisateur=USR001")
                              << QByteArray("OK") << "";
  }
  void requetesFormulaire() {
    QFETCH(QString, op);
    QFETCH(QByteArray, corps);
    QFETCH(QByteArray, reponse);
    QFETCH(QString, attendu);
    TestHttpsServer pair(&ca_);
    QVERIFY(pair.start());
    pointerVers(pair);
    const QByteArray chemin = QByteArray("/tc/") + operation(op).endpoint;
    pair.route(chemin, TestResponse{200, reponse});
    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    QCOMPARE(lancer(op), attendu);
    QCOMPARE(console.count(), 0);
    const QVector<TestRequest> requetes = pair.requests();
    // A single request: the operation neither repeats itself nor asks for anything else first.
    QCOMPARE(requetes.size(), 1);
    QCOMPARE(requetes.first().method, QByteArray("POST"));
    QCOMPARE(requetes.first().path, chemin);
    QCOMPARE(requetes.first().body, corps);
    // Operations without parameters send an empty body, and their content type is left open.
    if (!corps.isEmpty())
      QCOMPARE(requetes.first().header("Content-Type"),
               QByteArray("application/x-www-form-urlencoded"));
  }

  // The JSON bodies: the message with its nine keys, and the programme upload
  // record of an addition and of a change.
  void requetesJson() {
    TestHttpsServer pair(&ca_);
    QVERIFY(pair.start());
    pointerVers(pair);
    pair.route("/tc/addMessage.php", TestResponse{200, "8"});
    pair.route("/tc/addFicheMenu.php", TestResponse{200, "42"});
    pair.route("/tc/updateFicheMenu.php", TestResponse{200, "OK"});

    Message m = message(QStringLiteral("USR001"), QStringLiteral("ADM001"), QString(),
                        QStringLiteral("Ça tourne ?"));
    // These three values must not leave the client: the expected body below has an empty number
    // and date, and "Non" as the read mark.
    m.idMessage = QStringLiteral("5");
    m.messageLu = QStringLiteral("Oui");
    m.dateHeure = QStringLiteral("2024-01-01 00:00:00");
    dbAddMessage(m);
    FicheMenu f = ficheFixe();
    // The peer's whole answer, 42, is the number of the new programme and is returned as it is.
    QCOMPARE(dbAddFichemenu(f), QStringLiteral("42"));
    QVERIFY(sansFondEcran(f));
    f.idFicheProgramme = QStringLiteral("42");
    f.enAttenteDePublication = QStringLiteral("Oui");
    dbUpdateFichemenu(f);

    const QVector<TestRequest> r = pair.requests();
    // Stored in order of arrival: index 0 is the message, 1 the addition, 2 the change.
    QCOMPARE(r.size(), 3);
    for (const TestRequest &q : r) {
      QCOMPARE(q.header("Content-Type"), QByteArray("application/json"));
      QCOMPARE(q.header("Accept"), QByteArray("application/json"));
    }
    // Compared as whole objects, so a missing or an extra key fails, whereas their order in the
    // text does not matter.
    const QJsonObject attenduMessage{{"idMessage", ""},
                                     {"idAuteur", "USR001"},
                                     {"idDestinataire", "ADM001"},
                                     {"idConversation", ""},
                                     {"dateHeure", ""},
                                     {"messageLu", "Non"},
                                     {"contenu", "Ça tourne ?"},
                                     {"sujet", "Sujet : Ça tourne ?"},
                                     {"typeMessage", "question"}};
    QCOMPARE(QJsonDocument::fromJson(r.at(0).body).object(), attenduMessage);

    const QJsonObject ajout = QJsonDocument::fromJson(r.at(1).body).object();
    // keys() returns the names sorted, hence the alphabetical list. There is no idFicheProgramme
    // among them: the server gives the number.
    QCOMPARE(ajout.keys(), (QStringList{"descriptionAuProgramme", "enAttenteDePublication",
                                        "fichePubliee", "fichierImage", "filmsAuProgramme",
                                        "idUtilisateur", "titreAuProgramme"}));
    QCOMPARE(ajout.value("idUtilisateur").toString(), QStringLiteral("AUT001"));
    // The title set by FicheMenu::modele, which ficheFixe leaves as it is.
    QCOMPARE(ajout.value("titreAuProgramme").toString(), QStringLiteral("Thème proposé"));
    QCOMPARE(ajout.value("fichierImage").toString(),
             QStringLiteral("fichierImageProgramme-QZ17.png"));
    // A new programme is submitted and unpublished whatever the record holds.
    QCOMPARE(ajout.value("enAttenteDePublication").toString(), QStringLiteral("Oui"));
    QCOMPARE(ajout.value("fichePubliee").toString(), QStringLiteral("Non"));
    const QJsonObject e = ajout.value("filmsAuProgramme").toArray().at(0).toObject();
    QCOMPARE(e.value("descriptionFilm").toString(), QStringLiteral("descriptionFilm"));
    QCOMPARE(e.value("film").toObject().value("dbRowId").toString(), QStringLiteral("5"));
    // The key has to be present with a JSON null: a missing key would give an undefined value, for
    // which isNull() is false.
    QVERIFY(e.value("film").toObject().value("picFondEcran").isNull());

    const QJsonObject modif = QJsonDocument::fromJson(r.at(2).body).object();
    // Unlike an addition, a change names the programme and leaves the author out.
    QVERIFY(!modif.contains("idUtilisateur"));
    QCOMPARE(modif.value("idFicheProgramme").toString(), QStringLiteral("42"));
    QCOMPARE(modif.value("enAttenteDePublication").toString(), QStringLiteral("Oui"));
    QCOMPARE(modif.value("fichePubliee").toString(), QStringLiteral("Non"));
  }

  // Failed statuses show the operation's text for 2000 ms and nothing else;
  // no answer, or an answer that does not decode, writes one store error line;
  // either way the result is the default, with the values decoded before a
  // failure kept.
  void echecs_data() {
    // Each row gives the peer's behaviour (status, answer, silence) and then what the user must
    // see: a notice, an error line or neither, and the result as text.
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("statut");
    QTest::addColumn<QByteArray>("reponse");
    QTest::addColumn<int>("silenceMs");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("ligneErreur");
    QTest::addColumn<QString>("attendu");
    // Rows where the peer refuses: the body "refusé" is not even JSON, yet no error line is
    // expected, so the status has to be checked before any decoding.
    const auto statut = [](const char *nom, const char *op, int code, const char *notice,
                           const char *attendu) {
      QTest::newRow(nom) << op << code << QByteArray("refusé") << 0 << notice << false << attendu;
    };
    statut("recus 500", "recus", 500, "erreur sur l'API readMessagesRecus", "0:");
    statut("envoyes 400", "envoyes", 400, "erreur sur l'API readMessagesEnvoyes", "0:");
    // The empty notice makes echecs expect no notice at all: this failure is the silent one.
    statut("addMessage 500 shows nothing", "addMessage", 500, "", "");
    statut("deleteMessage 400", "deleteMessage", 400, "erreur sur l'API deleteMessage", "");
    statut("setMessageLu 500", "setMessageLu", 500, "erreur sur l'API setMessageLu", "");
    statut("smtp 500", "smtp", 500, "erreur sur l'API readServeurSmtp", "|||");
    statut("admin 404", "admin", 404, "erreur sur l'API readAdminContactMessagerie", "|");
    statut("addFiche 403", "addFiche", 403, "erreur sur l'API addFicheMenu", "");
    statut("updateFiche 400", "updateFiche", 400, "erreur sur l'API updateFicheMenu", "");
    statut("readFiche 500", "readFiche", 500, "erreur sur l'API readFicheMenu", "0:");
    statut("deleteFiche 403", "deleteFiche", 403, "erreur sur l'API deleteFicheMenu", "");
    // The notice is worded apart from the endpoint name here, so it cannot be derived from the
    // table and is written out.
    statut("activite 500", "activite", 500, "erreur sur l'API add activite utilisateur", "");

    // Rows where the status is 200 but the body cannot be used: an error line and no notice.
    const auto decodage = [](const char *nom, const char *op, const QByteArray &reponse,
                             const char *attendu) {
      QTest::newRow(nom) << op << 200 << reponse << 0 << "" << true << attendu;
    };
    decodage("smtp without port", "smtp",
             R"({"smtpServer":"smtp.test","email":"e@x.test","password":"s3cret"})",
             "smtp.test|e@x.test||");
    decodage("admin without address", "admin", R"({"idUtilisateurAdmin":"ADM9"})", "ADM9|");
    decodage("recus not JSON", "recus", "<html>erreur</html>", "0:");
    // The first element is a record and the second the bare number 5: decoding stops there and the
    // list keeps the one message already read, "1:9".
    decodage("recus second element faulty", "recus", R"([{"idMessage":9},5])", "1:9");
    decodage("readFiche object for a list", "readFiche", R"({"idFicheProgramme":1})", "0:");
    decodage("smtp not an object", "smtp", "[]", "|||");
    // With the flag false a password is required. It is the last value to be read, so the port 587
    // is kept, unlike in the row without a port.
    decodage("smtp without password, mail not sent by the peer", "smtp",
             R"({"smtpServer":"smtp.test","email":"e@x.test","port":587,)"
             R"("notificationParServeur":false})",
             "smtp.test|e@x.test|587|");
    // The status and the body are both good; the 1500 ms of silence alone make it fail.
    QTest::newRow("readFiche silent after headers")
        << "readFiche" << 200 << QByteArray("[]") << 1500 << "" << true << "0:";
  }
  void echecs() {
    QFETCH(QString, op);
    QFETCH(int, statut);
    QFETCH(QByteArray, reponse);
    QFETCH(int, silenceMs);
    QFETCH(QString, notice);
    QFETCH(bool, ligneErreur);
    QFETCH(QString, attendu);
    // The read limit shortened: a silence of 1500 ms outlasts it.
    const int avant = Http::setDefaultReadTimeoutMs(500);
    // The guard puts the earlier limit back however the test ends, since a failed check returns in
    // the middle of the function.
    const auto retour = qScopeGuard([avant] { Http::setDefaultReadTimeoutMs(avant); });
    TestHttpsServer pair(&ca_);
    QVERIFY(pair.start());
    pointerVers(pair);
    TestResponse r{statut, reponse};
    r.contentType = "application/json";
    r.stallMs = silenceMs;
    pair.route(QByteArray("/tc/") + operation(op).endpoint, r);

    // Both channels are watched in each row, because a failure must use the right one and leave
    // the other quiet.
    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    QSignalSpy notices(&ReportHub::instance(), &ReportHub::statusNotice);
    QCOMPARE(lancer(op), attendu);
    // An empty text in the table stands for "no notice", not for a notice without words.
    QCOMPARE(notices.count(), notice.isEmpty() ? 0 : 1);
    if (!notice.isEmpty()) {
      QCOMPARE(notices.first().at(0).toString(), notice);
      QCOMPARE(notices.first().at(1).toInt(), 2000);
    }
    QCOMPARE(console.count(), ligneErreur ? 1 : 0);
    if (ligneErreur) {
      const QString ligne = console.first().first().toString();
      // The middle of the line, which depends on the error, is left open; the start and the name
      // of the operation are fixed.
      QVERIFY2(ligne.startsWith(QStringLiteral("Erreur  : ")) &&
                   ligne.endsWith(QStringLiteral(" ligne No : ") + operation(op).place),
               qPrintable(ligne));
      QVERIFY(!ligne.contains(QStringLiteral("s3cret")));  // the mail password stays out
    }
    // One request even after a failure or a timeout: a repeated addition could create a second
    // record.
    QCOMPARE(pair.requestCount(QByteArray("/tc/") + operation(op).endpoint), 1);
  }

  // No server at all: one store error line, the default result.
  void serveurInjoignable() {
    Settings s;
    // Port 9 of the local machine, where normally nothing listens, so the connection attempt
    // itself fails.
    s.wbsBaseUrl = QStringLiteral("https://127.0.0.1:9/tc/");
    Settings::setCurrent(s);
    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    // Runs in web-service mode, which cleanup restored after the test before; an addition that
    // fails returns an empty number.
    QCOMPARE(lancer(QStringLiteral("addFiche")), QString());
    QCOMPARE(console.count(), 1);
    QVERIFY(
        console.first().first().toString().endsWith(QStringLiteral(" ligne No : dbAddFichemenu")));
  }
};

int main(int argc, char **argv) {
  // Set up before the application and the test object, and torn down after both, as locals are
  // destroyed in reverse order.
  Http::GlobalInit http;
  QCoreApplication app(argc, argv);
  TestRemoteEchanges test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_remote_echanges.moc"
