// Users, messages, mail account, versions, information texts and programmes
// against a fresh server database, on every engine available.

#include "remote/sql/FilmWrites.h"
#include "remote/sql/Schema.h"
#include "remote/sql/ServerForms.h"
#include "support/Pannes.h"
#include "support/TestDatabases.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// The caller owns the returned database and must keep it in scope: the tests hold a plain
// reference from t->db() that is only good while `t` lives. The tables exist but this function
// adds no rows, and several tests count on that by expecting a read to throw before the first
// insert.
std::unique_ptr<TestDatabase> baseServeur(const QString &engine) {
  auto t = freshDatabase(engine);
  SqlForms::creerSchema(t->db());
  return t;
}

// An empty `conversation` asks for a new conversation; a reply passes the id of the first message
// instead. The date and read flag carry values that must not survive the insert, so a version of
// ajouterMessage that stored them would fail the date pattern and the "Non" check in
// newConversationAndReply.
Message message(const QString &auteur, const QString &dest, const QString &conversation,
                const QString &contenu = QStringLiteral("Bonjour")) {
  Message m;
  m.idAuteur = auteur;
  m.idDestinataire = dest;
  m.idConversation = conversation;
  m.dateHeure = QStringLiteral("ignorée");  // the server dates the message itself
  m.messageLu = QStringLiteral("Oui");      // and a new message is always unread
  m.contenu = contenu;
  m.sujet = QStringLiteral("Sujet");
  m.typeMessage = QStringLiteral("question");
  return m;
}

// Keeps the order of the input, so comparing the result checks the sort order of a reading as well
// as its content.
QStringList ids(const QVector<Message> &ms) {
  QStringList out;
  for (const Message &m : ms) out << m.idMessage;
  return out;
}

// Returns the row id of the new film, which auProgramme() takes to put the film in a programme.
// Only the title varies between calls, and filmsLus() later tells the films apart by it.
qint64 ajouterFilmTest(Db::Executor &db, const QString &titre) {
  Film f;
  f.titre = titre;
  f.date = QStringLiteral("01/02/2003");
  f.duree = QStringLiteral("95");
  f.numeroTmdb = QStringLiteral("42");
  f.fichierAffiche = QStringLiteral("affiche.jpg");
  return SqlForms::ajouterFilm(db, f);
}

// Sets nothing in the film but its row id, as the link to the catalogue goes through that id. The
// title stays empty here, so a title seen in a later reading has come from the database and not
// from this object.
FilmAuProgramme auProgramme(qint64 rowId, const QString &description) {
  FilmAuProgramme e;
  e.film = std::make_shared<Film>();
  e.film->dbRowId = QString::number(rowId);
  e.descriptionFilm = description;
  return e;
}

// Leaves the publication flags, the image and the programme id unset, so what a reading shows for
// them after an insert was chosen by ajouterFiche or by the defaults of FicheMenu.
FicheMenu fiche(const QString &user, const QString &titre,
                const QVector<FilmAuProgramme> &films = {}) {
  FicheMenu f;
  f.idUtilisateur = user;
  f.titreAuProgramme = titre;
  f.descriptionAuProgramme = QStringLiteral("Description de ") + titre;
  f.filmsAuProgramme = films;
  return f;
}

// (title, description) of each film of a programme, in order.
QStringList filmsLus(const FicheMenu &f) {
  // An entry without a film gives "<aucun>" instead of dereferencing null, so a stray template
  // entry shows up as a readable difference. An empty description keeps the separator: Bravo with
  // no text gives "Bravo | ".
  QStringList out;
  for (const FilmAuProgramme &e : f.filmsAuProgramme)
    out << (e.film ? e.film->titre : QStringLiteral("<aucun>")) + " | " + e.descriptionFilm;
  return out;
}

QStringList titres(const QVector<FicheMenu> &fs) {
  QStringList out;
  for (const FicheMenu &f : fs) out << f.titreAuProgramme;
  return out;
}

// `type` picks the reading: "idFiche" goes by `idFiche`, "mesFichesMenu" by `user`, and
// "auProgramme" is called with neither.
QVector<FicheMenu> lire(Db::Executor &db, const QString &type, const QString &user = {},
                        const QString &idFiche = {}) {
  QVector<FicheMenu> out;
  // lireFiches takes the user and the programme id before the type, unlike this helper; all three
  // are strings, so a swap would compile. It appends to `out`, which is why a new vector is used
  // for each call.
  SqlForms::lireFiches(db, user, idFiche, type, QStringLiteral("https://img.test/"), out);
  return out;
}

// Reads column 0 of the first row, so the query must select its count first.
int compter(Db::Executor &db, const QString &sql, const QVector<QVariant> &values) {
  return int(db.execute(sql, values).first("compte").integer(0));
}

// `tag` goes into each free text column, so a result names the row it came from: "std-linux-2"
// gives "url-std-linux-2" and "image-std-linux-2". The date is the same for all rows and therefore
// cannot decide which version is the latest.
void ajouterVersion(Db::Executor &db, const QString &user, const QString &plateforme,
                    const QString &numero, const QString &tag) {
  db.execute(QStringLiteral("INSERT INTO `versions` (`numeroVersion`, `dateVersion`, "
                            "`urlVersion`, `fichierConcerne`, `typeRelease`, `typePlateforme`, "
                            "`typeUser`, `urlAffiche`, `urlImage`) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {numero, QStringLiteral("2024-01-01"), "url-" + tag, "fichier-" + tag,
              "release-" + tag, plateforme, user, "affiche-" + tag, "image-" + tag});
}

}  // namespace

// Checks the SqlForms functions by writing through them, reading back and comparing, with direct
// SQL where a table has to be filled or counted independently. Qt Test calls each private slot
// once per row built by the slot of the same name ending in _data, so a scenario runs on each
// engine in turn. Every run starts with its own database from baseServeur(), which means no test
// depends on another or on their order. engines() sits outside the slots section so that it is not
// run as a test.
class TestServerForms : public QObject {
  Q_OBJECT

  static void engines() {
    // The column name and type must match the QFETCH(QString, engine) in the tests, which looks
    // the value up by name at run time.
    QTest::addColumn<QString>("engine");
    for (const QString &e : testEngines()) QTest::newRow(qPrintable(e)) << e;
  }

 private slots:
  void newConversationAndReply_data() { engines(); }
  void newConversationAndReply() {
    QFETCH(QString, engine);
    auto t = baseServeur(engine);
    Db::Executor &db = t->db();

    // Quotes, accents and a piece of SQL in one text: it has to come back character for character,
    // with the table still holding its messages.
    const QString texte = QStringLiteral("L'été d'Ève ; '); DELETE FROM `messages`; --");
    // With no conversation given, the message opens one that bears its own id. If this insert gets
    // id 1 and the reply gets 3, both must read back with conversation "1".
    const qint64 premier = SqlForms::ajouterMessage(db, message("u1", "ADMIN", "", texte));
    // Placed between the first message and its reply, so that a reply attached to the latest
    // conversation instead of the requested one would be noticed. It must also stay out of what u1
    // has sent.
    SqlForms::ajouterMessage(db, message("u9", "ADMIN", ""));  // another conversation
    const qint64 reponse =
        SqlForms::ajouterMessage(db, message("u1", "ADMIN", QString::number(premier)));
    QVERIFY(reponse > premier);

    const QVector<Message> envoyes = SqlForms::lireMessagesEnvoyes(db, "u1");
    // Sent messages come newest first, the reply before the message it answers.
    QCOMPARE(ids(envoyes), QStringList({QString::number(reponse), QString::number(premier)}));
    for (const Message &m : envoyes) {
      QCOMPARE(m.idConversation, QString::number(premier));
      QCOMPARE(m.messageLu, QStringLiteral("Non"));
      QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                   .match(m.dateHeure)
                   .hasMatch(),
               qPrintable(m.dateHeure));
    }
    // The last entry is the oldest one, hence `premier` with its special text.
    const Message &m = envoyes.last();
    QCOMPARE(m.contenu, texte);
    QCOMPARE(m.idAuteur, QStringLiteral("u1"));
    QCOMPARE(m.idDestinataire, QStringLiteral("ADMIN"));
    QCOMPARE(m.sujet, QStringLiteral("Sujet"));
    QCOMPARE(m.typeMessage, QStringLiteral("question"));
  }

  void broadcastReachesEveryone_data() { engines(); }
  void broadcastReachesEveryone() {
    QFETCH(QString, engine);
    auto t = baseServeur(engine);
    Db::Executor &db = t->db();
    // With nothing received the highest id is 0, not an error.
    QCOMPARE(SqlForms::maxIdMessageRecu(db, "u1"), 0);

    // Taking the ids as 1 to 4 in this order, u1 receives 2 and 1, u2 receives 3 and 2, and u3
    // only the broadcast 2. The highest received ids are then 2, 3 and 2, and ADMIN gets 4.
    // Message 4 was sent by u1 and must not raise u1's own maximum.
    const qint64 pourU1 = SqlForms::ajouterMessage(db, message("ADMIN", "u1", ""));
    const qint64 pourTous = SqlForms::ajouterMessage(db, message("ADMIN", "ALL", ""));
    const qint64 pourU2 = SqlForms::ajouterMessage(db, message("ADMIN", "u2", ""));
    const qint64 envoye = SqlForms::ajouterMessage(db, message("u1", "ADMIN", ""));

    QCOMPARE(ids(SqlForms::lireMessagesRecus(db, "u1")),
             QStringList({QString::number(pourTous), QString::number(pourU1)}));
    QCOMPARE(ids(SqlForms::lireMessagesRecus(db, "u2")),
             QStringList({QString::number(pourU2), QString::number(pourTous)}));
    QCOMPARE(ids(SqlForms::lireMessagesRecus(db, "u3")), QStringList{QString::number(pourTous)});
    QCOMPARE(SqlForms::maxIdMessageRecu(db, "u1"), int(pourTous));
    QCOMPARE(SqlForms::maxIdMessageRecu(db, "u2"), int(pourU2));
    QCOMPARE(SqlForms::maxIdMessageRecu(db, "u3"), int(pourTous));
    QCOMPARE(SqlForms::maxIdMessageRecu(db, "ADMIN"), int(envoye));
  }

  void readDeleteAndBadIds_data() { engines(); }
  void readDeleteAndBadIds() {
    QFETCH(QString, engine);
    auto t = baseServeur(engine);
    Db::Executor &db = t->db();
    const QString a = QString::number(SqlForms::ajouterMessage(db, message("u1", "ADMIN", "")));
    const QString b = QString::number(SqlForms::ajouterMessage(db, message("u1", "ADMIN", "")));
    const QString c = QString::number(SqlForms::ajouterMessage(db, message("u1", "ADMIN", "")));

    // The middle message is marked and the last one deleted, so `a` serves as the witness that
    // neither call touches other rows.
    SqlForms::marquerMessageLu(db, b);
    SqlForms::supprimerMessage(db, c);
    const QVector<Message> envoyes = SqlForms::lireMessagesEnvoyes(db, "u1");
    QCOMPARE(ids(envoyes), QStringList({b, a}));
    QCOMPARE(envoyes[0].messageLu, QStringLiteral("Oui"));
    QCOMPARE(envoyes[1].messageLu, QStringLiteral("Non"));

    // A text id that is not a number must not turn into "every row" or "row 0".
    for (const QString &bad :
         {QStringLiteral(""), QStringLiteral("1 OR 1=1"), QStringLiteral("x")}) {
      // The id arrives as text and has to be refused with an exception before it selects a row; "1
      // OR 1=1" shows that a leading digit is not enough.
      QVERIFY_EXCEPTION_THROWN(SqlForms::supprimerMessage(db, bad), Db::DbError);
      QVERIFY_EXCEPTION_THROWN(SqlForms::marquerMessageLu(db, bad), Db::DbError);
    }
    // Still two messages, so none of the refused deletions removed anything.
    QCOMPARE(SqlForms::lireMessagesEnvoyes(db, "u1").size(), 2);
  }

  void versionsAndInformation_data() { engines(); }
  void versionsAndInformation() {
    QFETCH(QString, engine);
    auto t = baseServeur(engine);
    Db::Executor &db = t->db();
    // An empty table is reported by an exception, not by an empty Version.
    QVERIFY_EXCEPTION_THROWN(SqlForms::lireDerniereVersion(db, false, "Linux"), Db::DbError);

    // Insertion order matters here: the latest version is the last row added for the user type and
    // platform, not the highest number. For EDI on Linux that is "0.9", although "1.0" was added
    // earlier.
    ajouterVersion(db, "STD", "Linux", "1.0", "std-linux-1");
    ajouterVersion(db, "EDI", "Linux", "1.0", "edi-linux-1");
    ajouterVersion(db, "STD", "Linux", "2.0", "std-linux-2");
    ajouterVersion(db, "STD", "Windows", "1.0", "std-win-1");
    ajouterVersion(db, "EDI", "Linux", "0.9", "edi-linux-0");  // newest row, older number

    // The flag selects the user type, false for STD and true for EDI. The Windows row added after
    // "2.0" must not be taken for Linux.
    const SqlForms::Version std = SqlForms::lireDerniereVersion(db, false, "Linux");
    QCOMPARE(std.version, QStringLiteral("2.0"));
    QCOMPARE(std.url, QStringLiteral("url-std-linux-2"));
    QCOMPARE(std.fichier, QStringLiteral("fichier-std-linux-2"));
    // Both fields are filled from the same column, `fichierConcerne`.
    QCOMPARE(std.appli, std.fichier);
    QCOMPARE(std.typeRelease, QStringLiteral("release-std-linux-2"));
    QCOMPARE(SqlForms::lireDerniereVersion(db, true, "Linux").version, QStringLiteral("0.9"));

    using Racines = QPair<QString, QString>;
    // Unlike lireDerniereVersion, this looks for an exact version number, so "1.0" finds its row
    // even though "2.0" is newer. The pair holds the poster root, then the image root. The alias
    // is needed because the comma in QPair<QString, QString> would split the macro's arguments.
    QCOMPARE(SqlForms::lireRacines(db, false, "Linux", "1.0"),
             Racines("affiche-std-linux-1", "image-std-linux-1"));
    QCOMPARE(SqlForms::lireRacines(db, true, "Linux", "1.0"),
             Racines("affiche-edi-linux-1", "image-edi-linux-1"));
    QCOMPARE(SqlForms::lireRacines(db, false, "Windows", "1.0").first,
             QStringLiteral("affiche-std-win-1"));
    // There is no fallback to another user type or version: EDI has no Windows row, and 3.0 exists
    // nowhere.
    QVERIFY_EXCEPTION_THROWN(SqlForms::lireRacines(db, true, "Windows", "1.0"), Db::DbError);
    QVERIFY_EXCEPTION_THROWN(SqlForms::lireRacines(db, false, "Linux", "3.0"), Db::DbError);

    db.execute(QStringLiteral("INSERT INTO `informations` (`typeInfo`, `titreInfo`, "
                              "`contenuInfo`, `titreOnglet`, `dateHeureModif`) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {"charte", "Charte d'utilisation", "<p>Règles</p>", "Charte", "2024-01-01"});
    const SqlForms::Info info = SqlForms::lireInfo(db, "charte");
    QCOMPARE(info.titreInfo, QStringLiteral("Charte d'utilisation"));
    QCOMPARE(info.contenuInfo, QStringLiteral("<p>Règles</p>"));
    QCOMPARE(info.titreOnglet, QStringLiteral("Charte"));
    QVERIFY_EXCEPTION_THROWN(SqlForms::lireInfo(db, "apropos"), Db::DbError);
  }

  void usersAndRights_data() { engines(); }
  void usersAndRights() {
    QFETCH(QString, engine);
    auto t = baseServeur(engine);
    Db::Executor &db = t->db();
    // The checks below read columns by position, so this order is binding: 0 type, 1 platform, 2
    // registration date, 3 charter accepted, 4 programme author.
    const QString lireUser = QStringLiteral(
        "SELECT `typeUtilisateur`, `plateforme`, `dateHeureInscription`, `charteAcceptee`, "
        "`cineMenuAuteur` FROM `utilisateurs` WHERE `idUtilisateur` = ?");
    QVERIFY_EXCEPTION_THROWN(SqlForms::lireContactAdmin(db), Db::DbError);

    // The two flags decide the stored type: false and false give STD, true and false EDI, true and
    // true ADM. Both rights start at "Non".
    SqlForms::ajouterUtilisateur(db, "u1", false, false, "Linux", "10.0.0.1");
    Db::Row r = db.execute(lireUser, {"u1"}).first("u1");
    QCOMPARE(r.text(0), QStringLiteral("STD"));
    QCOMPARE(r.text(3), QStringLiteral("Non"));
    QCOMPARE(r.text(4), QStringLiteral("Non"));
    // A later registration of the same id changes nothing, its date included.
    db.execute(QStringLiteral("UPDATE `utilisateurs` SET `dateHeureInscription` = ?"),
               {"2001-01-01 00:00:00"});
    // Flags and platform all differ from the first call, so an overwrite would be visible. The
    // date was moved back to 2001 because two registrations within the same second would otherwise
    // look alike.
    SqlForms::ajouterUtilisateur(db, "u1", true, true, "Windows", "10.0.0.2");
    r = db.execute(lireUser, {"u1"}).first("u1");
    QCOMPARE(r.text(0), QStringLiteral("STD"));
    QCOMPARE(r.text(1), QStringLiteral("Linux"));
    QCOMPARE(r.text(2), QStringLiteral("2001-01-01 00:00:00"));
    QCOMPARE(compter(db, "SELECT COUNT(*) FROM `utilisateurs`", {}), 1);

    SqlForms::ajouterUtilisateur(db, "editeur", true, false, "Linux", "");
    SqlForms::ajouterUtilisateur(db, "admin", true, true, "Linux", "");
    QCOMPARE(db.execute(lireUser, {"editeur"}).first("editeur").text(0), QStringLiteral("EDI"));
    QCOMPARE(db.execute(lireUser, {"admin"}).first("admin").text(0), QStringLiteral("ADM"));
    db.execute(QStringLiteral("UPDATE `utilisateurs` SET `emailContact` = ? "
                              "WHERE `idUtilisateur` = ?"),
               {"admin@tarvel.test", "admin"});
    // Returns the id, then the contact address, of the ADM user among the three present. The extra
    // parentheses keep the template's comma inside one macro argument.
    QCOMPARE(SqlForms::lireContactAdmin(db),
             (QPair<QString, QString>("admin", "admin@tarvel.test")));

    // The pair is the charter acceptance, then the right to author programmes, in the same order
    // as the arguments of modifierDroits.
    QCOMPARE(SqlForms::lireDroits(db, "u1"), qMakePair(false, false));
    SqlForms::modifierDroits(db, "u1", true, false);
    r = db.execute(lireUser, {"u1"}).first("u1");
    QCOMPARE(r.text(3), QStringLiteral("Oui"));
    QCOMPARE(r.text(4), QStringLiteral("Non"));
    QCOMPARE(SqlForms::lireDroits(db, "u1"), qMakePair(true, false));
    // Both rights are written on each call: passing false withdraws the acceptance given just
    // before, rather than leaving it alone.
    SqlForms::modifierDroits(db, "u1", false, true);
    QCOMPARE(SqlForms::lireDroits(db, "u1"), qMakePair(false, true));
    // The changes made for u1 have not reached another user.
    QCOMPARE(SqlForms::lireDroits(db, "editeur"), qMakePair(false, false));
    QVERIFY_EXCEPTION_THROWN(SqlForms::lireDroits(db, "inconnu"), Db::DbError);
  }

  void mailAccount_data() { engines(); }
  void mailAccount() {
    QFETCH(QString, engine);
    auto t = baseServeur(engine);
    Db::Executor &db = t->db();
    QVERIFY_EXCEPTION_THROWN(SqlForms::lireCompteSmtp(db), Db::DbError);
    db.execute(QStringLiteral("INSERT INTO `smtp` (`smtpServer`, `email`, `port`, `password`) "
                              "VALUES (?, ?, ?, ?)"),
               {"smtp.tarvel.test", "robot@tarvel.test", 587, "m0t'de\"passe"});
    // The port goes in as the number 587 and is read as the text "587". The password mixes both
    // kinds of quotes to check that it is stored unchanged.
    const SqlForms::CompteSmtp c = SqlForms::lireCompteSmtp(db);
    QCOMPARE(c.smtpServer, QStringLiteral("smtp.tarvel.test"));
    QCOMPARE(c.email, QStringLiteral("robot@tarvel.test"));
    QCOMPARE(c.port, QStringLiteral("587"));
    QCOMPARE(c.password, QStringLiteral("m0t'de\"passe"));
  }

  void programmeUpdateReplacesFilms_data() { engines(); }
  void programmeUpdateReplacesFilms() {
    QFETCH(QString, engine);
    auto t = baseServeur(engine);
    Db::Executor &db = t->db();
    const qint64 a = ajouterFilmTest(db, "Alpha");
    const qint64 b = ajouterFilmTest(db, "Bravo");
    const qint64 c = ajouterFilmTest(db, "Charlie");

    // Out of id order, with the empty template entry, which is not stored.
    FicheMenu nouvelle = fiche("u1", "L'été des westerns",
                               {auProgramme(c, "Le dernier"), FilmAuProgramme{},
                                auProgramme(a, "L'aîné"), auProgramme(b, "")});
    // The films are passed as c, a, b while their ids rise from a to c, so the expected reading
    // can only come from a stored position, not from a sort by film id.
    const qint64 id = SqlForms::ajouterFiche(db, nouvelle);
    const QString idTexte = QString::number(id);
    QVector<FicheMenu> lues = lire(db, "idFiche", "", idTexte);
    QCOMPARE(lues.size(), 1);
    FicheMenu f = lues.first();
    QCOMPARE(f.idFicheProgramme, OptText(idTexte));
    QCOMPARE(f.idUtilisateur, QStringLiteral("u1"));
    QCOMPARE(f.titreAuProgramme, QStringLiteral("L'été des westerns"));
    QCOMPARE(f.descriptionAuProgramme, QStringLiteral("Description de L'été des westerns"));
    // A new programme waits for publication and is not published; fiche() sets neither flag.
    QCOMPARE(f.enAttenteDePublication, QStringLiteral("Oui"));
    QCOMPARE(f.fichePubliee, QStringLiteral("Non"));
    QCOMPARE(f.fichierImage, OptText(QString("")));
    QCOMPARE(f.typeAffichage, QStringLiteral("display"));
    QVERIFY(f.picProgramme.isNull());
    QCOMPARE(filmsLus(f), QStringList({"Charlie | Le dernier", "Alpha | L'aîné", "Bravo | "}));
    QCOMPARE(f.filmsAuProgramme[0].film->dbRowId, OptText(QString::number(c)));

    // `f` is the record just read, so it carries the id by which modifierFiche finds the programme
    // to change.
    f.titreAuProgramme = QStringLiteral("Westerns");
    f.fichePubliee = QStringLiteral("Oui");
    f.enAttenteDePublication = QStringLiteral("Non");
    f.fichierImage = QStringLiteral("westerns.png");
    // Drops Charlie, reverses the two others and changes their texts, so removal, order and
    // description are all checked at once.
    f.filmsAuProgramme = {auProgramme(b, "Deux"), auProgramme(a, "Un")};
    SqlForms::modifierFiche(db, f);

    // Counted in the table itself: the three old rows must be gone, as adding the new ones to them
    // would give 5.
    QCOMPARE(compter(db, "SELECT COUNT(*) FROM `filmsAuMenu` WHERE `idFicheMenu` = ?", {id}), 2);
    lues = lire(db, "idFiche", "", idTexte);
    QCOMPARE(lues.size(), 1);
    QCOMPARE(lues[0].titreAuProgramme, QStringLiteral("Westerns"));
    QCOMPARE(lues[0].fichePubliee, QStringLiteral("Oui"));
    QCOMPARE(lues[0].enAttenteDePublication, QStringLiteral("Non"));
    QCOMPARE(lues[0].fichierImage, OptText(QStringLiteral("westerns.png")));
    QCOMPARE(filmsLus(lues[0]), QStringList({"Bravo | Deux", "Alpha | Un"}));
    // An unknown but well-formed id gives an empty list, not an exception.
    QVERIFY(lire(db, "idFiche", "", QString::number(id + 1)).isEmpty());
  }

  void programmeReadings_data() { engines(); }
  void programmeReadings() {
    QFETCH(QString, engine);
    auto t = baseServeur(engine);
    Db::Executor &db = t->db();
    const qint64 a = ajouterFilmTest(db, "Alpha");
    // Reads the programme and saves it back with a new title and the published flag, its films
    // included. value(0) gives a default record when nothing is found, which the check on the id
    // catches. A failed QVERIFY here leaves only the lambda; the failure is recorded, but the
    // calling test continues.
    auto publier = [&db](qint64 id, const QString &titre) {
      FicheMenu f = lire(db, "idFiche", "", QString::number(id)).value(0);
      QVERIFY(f.idFicheProgramme);
      f.titreAuProgramme = titre;
      f.fichePubliee = QStringLiteral("Oui");
      SqlForms::modifierFiche(db, f);
    };

    const qint64 p1 = SqlForms::ajouterFiche(db, fiche("u1", "Un", {auProgramme(a, "x")}));
    const qint64 p2 = SqlForms::ajouterFiche(db, fiche("u2", "Deux"));
    const qint64 p3 = SqlForms::ajouterFiche(db, fiche("u1", "Trois"));
    // Three programmes exist, but none is published yet.
    QVERIFY(lire(db, "auProgramme").isEmpty());

    QCOMPARE(titres(lire(db, "mesFichesMenu", "u1")), QStringList({"Trois", "Un"}));
    QCOMPARE(titres(lire(db, "mesFichesMenu", "u2")), QStringList{"Deux"});
    QVERIFY(lire(db, "mesFichesMenu", "u3").isEmpty());

    publier(p3, "Trois publiée");
    publier(p1, "Un publiée");  // saved later, but the older programme
    // Only one programme is on show, the published one with the highest id. Both p1 and p3 are
    // published by now, and saving p1 last does not put it in front.
    const QVector<FicheMenu> affiche = lire(db, "auProgramme");
    QCOMPARE(titres(affiche), QStringList{"Trois publiée"});
    // p3 has no films, so the film of p1 must not appear under it.
    QVERIFY(affiche[0].filmsAuProgramme.isEmpty());
    // Publishing went through modifierFiche, which rewrites the film list, and the film of p1 came
    // through intact.
    QCOMPARE(filmsLus(lire(db, "idFiche", "", QString::number(p1)).value(0)),
             QStringList{"Alpha | x"});

    // Types are matched exactly, case included. The user and the id given are both valid, so an
    // empty result is due to the type alone.
    for (const char *type : {"", "toutes", "MESFICHESMENU"})
      QVERIFY2(lire(db, type, "u1", QString::number(p2)).isEmpty(), type);

    // Appended after what the caller already holds.
    QVector<FicheMenu> out{fiche("u0", "Déjà là")};
    SqlForms::lireFiches(db, "u2", "", "mesFichesMenu", "", out);
    QCOMPARE(titres(out), QStringList({"Déjà là", "Deux"}));
  }

  void deleteProgrammeRemovesItsFilms_data() { engines(); }
  void deleteProgrammeRemovesItsFilms() {
    QFETCH(QString, engine);
    auto t = baseServeur(engine);
    Db::Executor &db = t->db();
    const qint64 a = ajouterFilmTest(db, "Alpha");
    const qint64 b = ajouterFilmTest(db, "Bravo");
    // Both programmes list the same two films, in opposite order, so a deletion that went by film
    // instead of by programme would damage this one.
    const qint64 garde =
        SqlForms::ajouterFiche(db, fiche("u1", "Gardée", {auProgramme(a, ""), auProgramme(b, "")}));
    const qint64 supprimee = SqlForms::ajouterFiche(
        db, fiche("u1", "Supprimée", {auProgramme(b, ""), auProgramme(a, "")}));

    SqlForms::supprimerFiche(db, QString::number(supprimee));
    QCOMPARE(titres(lire(db, "mesFichesMenu", "u1")), QStringList{"Gardée"});
    const QString compte =
        QStringLiteral("SELECT COUNT(*) FROM `filmsAuMenu` WHERE `idFicheMenu` = ?");
    // The rows are counted directly, because film rows left behind by a deleted programme would
    // not show in any reading of programmes.
    QCOMPARE(compter(db, compte, {supprimee}), 0);
    QCOMPARE(compter(db, compte, {garde}), 2);
    QVERIFY_EXCEPTION_THROWN(SqlForms::supprimerFiche(db, "tout"), Db::DbError);
  }

  // A film deleted from the catalogue leaves the programmes that list it,
  // the published one included, readable with their other films.
  void programmeWithDeletedFilm_data() { engines(); }
  void programmeWithDeletedFilm() {
    QFETCH(QString, engine);
    auto t = baseServeur(engine);
    Db::Executor &db = t->db();
    const qint64 a = ajouterFilmTest(db, "Alpha");
    const qint64 b = ajouterFilmTest(db, "Bravo");
    const qint64 c = ajouterFilmTest(db, "Charlie");
    const qint64 id = SqlForms::ajouterFiche(
        db, fiche("u1", "Trois",
                  {auProgramme(a, "un"), auProgramme(b, "deux"), auProgramme(c, "trois")}));
    // Publishes the programme by reading it and saving it back, so that the deletion below also
    // affects the one on show.
    FicheMenu publiee = lire(db, "idFiche", "", QString::number(id)).value(0);
    publiee.fichePubliee = QStringLiteral("Oui");
    SqlForms::modifierFiche(db, publiee);

    // Removes the middle film, which leaves a gap in the positions; the other two must keep their
    // order and texts in all three kinds of reading.
    SqlForms::supprimerFilm(db, b);
    const QStringList restants{"Alpha | un", "Charlie | trois"};
    QCOMPARE(filmsLus(lire(db, "idFiche", "", QString::number(id)).value(0)), restants);
    const QVector<FicheMenu> affichee = lire(db, "auProgramme");
    QCOMPARE(titres(affichee), QStringList{"Trois"});
    QCOMPARE(filmsLus(affichee.value(0)), restants);
    QCOMPARE(filmsLus(lire(db, "mesFichesMenu", "u1").value(0)), restants);
  }

  // A programme write that fails between two statements leaves the
  // programmes as they were.
  void programmeWritesAllOrNothing_data() {
    // Crosses each engine with the three writes, so two engines would give six runs. Each write
    // thus gets its own database and cannot be disturbed by a failure provoked in another.
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("ecriture");
    for (const QString &e : testEngines())
      for (const char *w : {"ajout", "modification", "suppression"})
        QTest::addRow("%s %s", qPrintable(e), w) << e << QString::fromLatin1(w);
  }
  void programmeWritesAllOrNothing() {
    QFETCH(QString, engine);
    QFETCH(QString, ecriture);
    auto t = baseServeur(engine);
    Db::Executor &db = t->db();
    const qint64 a = ajouterFilmTest(db, "Alpha");
    const qint64 b = ajouterFilmTest(db, "Bravo");
    const qint64 id = SqlForms::ajouterFiche(
        db, fiche("u1", "Gardée", {auProgramme(a, "un"), auProgramme(b, "indélébile")}));
    // The failures are tied to a film's description, so the test picks the row that fails: adding
    // "Panne" or deleting "indélébile". They are installed after the programme is stored, and
    // ordinary rows such as "ok" are not concerned.
    installerPanne(db, QStringLiteral("panne_ajout"), QStringLiteral("INSERT"),
                   QStringLiteral("filmsAuMenu"),
                   QStringLiteral("NEW.`descriptionFilm` = 'Panne'"));
    installerPanne(db, QStringLiteral("panne_suppression"), QStringLiteral("DELETE"),
                   QStringLiteral("filmsAuMenu"),
                   QStringLiteral("OLD.`descriptionFilm` = 'indélébile'"));
    const QStringList tables{"fichesMenu", "filmsAuMenu"};
    // Taken once the setup is complete and just before the write. Both tables are included, since
    // a half-done write may leave a programme without its films or the reverse.
    const QStringList avant = instantane(db, tables);

    if (ecriture == QLatin1String("ajout")) {
      // The first film is acceptable and the second fails, so the write breaks off with work
      // already done that has to be undone.
      QVERIFY_EXCEPTION_THROWN(
          SqlForms::ajouterFiche(
              db, fiche("u1", "Nouvelle", {auProgramme(a, "ok"), auProgramme(b, "Panne")})),
          Db::DbError);
    } else if (ecriture == QLatin1String("modification")) {
      // The title changes along with the films, so a rename kept after the failure would show in
      // the comparison. The old list contains "indélébile" and the new one "Panne", so replacing
      // it meets a failure on either side.
      FicheMenu f = lire(db, "idFiche", "", QString::number(id)).value(0);
      f.titreAuProgramme = QStringLiteral("Renommée");
      f.filmsAuProgramme = {auProgramme(b, "Panne")};
      QVERIFY_EXCEPTION_THROWN(SqlForms::modifierFiche(db, f), Db::DbError);
    } else {
      QVERIFY_EXCEPTION_THROWN(SqlForms::supprimerFiche(db, QString::number(id)), Db::DbError);
    }
    // The exception alone is not enough: both tables must also match their earlier state.
    QCOMPARE(instantane(db, tables), avant);
  }
};

// Supplies a main() with a QCoreApplication, as nothing here needs a display. The .moc include
// that follows is required because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestServerForms)
#include "tst_serverforms.moc"
