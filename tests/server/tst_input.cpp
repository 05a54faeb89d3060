// Input rules of the reference server and of the shared SQL forms: the
// readers' caps (fields, nesting, search text), the record sizes refused with
// nothing written, links only for stored films, titles matched as plain text
// by the duplicate rule, and data files created for their owner only.

#include "core/FilmJson.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "remote/sql/FilmQueries.h"
#include "remote/sql/FilmWrites.h"
#include "server/Cli.h"
#include "server/Endpoints.h"
#include "server/FormParser.h"
#include "support/ReferenceServer.h"
#include "support/TestCa.h"
#include "support/TestDatabases.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// A running ReferenceServer with helpers that POST to it as one user. That user has to exist
// first, and demarrer() adds it after the launch.
struct Banc : ReferenceServer {
  // Takes the request by value because it completes it: callers put only the endpoint name in url,
  // which becomes a full address here, and choose the encoding and payload. Method and credentials
  // set by a caller are overwritten.
  HttpResponse envoyer(HttpRequest req) const {
    req.url = serveur->baseUrl() + req.url;
    req.method = HttpRequest::Method::Post;
    req.basicAuth = true;
    req.user = QStringLiteral("editeur");
    req.password = QStringLiteral("secret-de-editeur");
    return Http::send(req);
  }
  HttpResponse form(const QString &endpoint, const FormFields &fields) const {
    HttpRequest req;
    req.url = endpoint;
    req.encoding = HttpRequest::Encoding::Form;
    req.fields = fields;
    return envoyer(req);
  }
  // An array goes out as an array; any other value passes through toObject(), so something that is
  // neither array nor object is sent as an empty object.
  HttpResponse json(const QString &endpoint, const QJsonValue &v) const {
    HttpRequest req;
    req.url = endpoint;
    req.encoding = HttpRequest::Encoding::Json;
    req.json = (v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject()))
                   .toJson(QJsonDocument::Compact);
    return envoyer(req);
  }
};

// Null when the server does not launch on this engine; callers check the pointer before using it.
// Each call builds a new server, so a test row shares no Banc with another.
std::unique_ptr<Banc> demarrer(const TestCa &ca, const QString &engine) {
  auto b = std::make_unique<Banc>();
  if (!b->lancer(ca, engine)) return nullptr;
  b->ajouterUtilisateur(QStringLiteral("editeur"), QStringLiteral("EDI"));
  return b;
}

// An empty idFilm leaves the link's field unset instead of storing an empty text. Links nested in
// a film() are made that way, while links sent on their own name their film.
Lien lien(const QString &url, const QString &idFilm = {}) {
  Lien l;
  l.urlLien = url;
  l.nomPlayer = QStringLiteral("player");
  l.dateAjout = QStringLiteral("2024-01-01 10:00:00");
  l.lienMort = QStringLiteral("Non");
  if (!idFilm.isEmpty()) l.idFilm = idFilm;
  return l;
}

Film film(const QString &titre, const QString &date = QStringLiteral("20/12/1963")) {
  Film f;
  f.titre = titre;
  f.date = date;
  f.duree = QStringLiteral("1h 43m");
  f.synopsis = QStringLiteral("Résumé");
  f.fichierAffiche = QStringLiteral("affiche.jpg");
  f.genres = QStringList{QStringLiteral("Drame")};
  f.acteurs = QStringList{QStringLiteral("Brigitte Bardot"), QStringLiteral("Michel Piccoli")};
  f.directeurs = QStringList{QStringLiteral("Jean-Luc Godard")};
  f.liens = {lien(QStringLiteral("https://a.test/") + QString::number(titre.size()))};
  return f;
}

// The names are all different ("Nom 0", "Nom 1", and so on), so a list of n stays n names even if
// repeats were merged.
QStringList noms(int n) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << QStringLiteral("Nom %1").arg(i);
  return out;
}

// Rows of the tables a film write touches: "nothing written" compares two.
QString comptes(Db::Executor &db) {
  // Six counts joined by commas, in the order of the table list. Counts do not show a row changed
  // in place, which is why recordCaps() also rereads the stored title.
  QStringList out;
  for (const char *t :
       {"films", "liens", "acteurs", "castingActeurs", "castingDirecteurs", "castingGenres"})
    out << QString::number(
        db.execute(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(t)).first("compte").integer(0));
  return out.join(',');
}

// "00000=abc&00001=abc&…": ten bytes a field.
QByteArray formulaire(int champs) {
  // The first field has no leading ampersand, so the text is champs * 10 - 1 bytes long. Padding
  // to five digits holds up to 100,000 fields, whose last name is 99999, and no name repeats.
  QByteArray out;
  out.reserve(champs * 10);
  for (int i = 0; i < champs; ++i) {
    if (i) out += '&';
    out += QByteArray::number(i).rightJustified(5, '0') + "=abc";
  }
  return out;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. A
// file that cannot be read by stat gives -1, which equals no mode and so fails the comparison.
int permissions(const QString &path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 07777);
}

}  // namespace

// QTest keeps column values by meta-type, and recordCaps_data() has a column of these functions.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::function<void(Film &)>)

class TestInput : public QObject {
  Q_OBJECT

  TestCa ca_;

  // Kept out of the private slots, or QTest would run it as a test. The _data functions that need
  // one row per engine call it.
  static void engines() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testEngines()) QTest::newRow(qPrintable(e)) << e;
  }

 private slots:
  // QTest runs this once before the other tests. The HTTP client reads its extra authority from
  // the current settings, so they have to be in place before the first request to a server using a
  // certificate of ca_.
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    Settings s;
    s.extraCaFile = ca_.caFile();
    Settings::setCurrent(s);
  }

  // ---- readers ----------------------------------------------------------------------------------

  void readerCaps_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("lu");
    const QByteArray url = "application/x-www-form-urlencoded";
    QTest::newRow("fields at the cap") << url << formulaire(Server::kMaxChamps) << true;
    QTest::newRow("one field over") << url << formulaire(Server::kMaxChamps + 1) << false;
    QTest::newRow("100,000 fields") << url << formulaire(100000) << false;
    // formulaire(900) already holds 00003, so the last field repeats it. With 901 fields in all,
    // the row is about the repeated name only while kMaxChamps is at least 901.
    QTest::newRow("a name twice, far apart") << url << formulaire(900) + "&00003=x" << false;
    // imbrique(3) gives [[[]]], three levels deep and valid JSON, so depth is the only ground for
    // refusing it.
    const auto imbrique = [](int n) { return QByteArray(n, '[') + QByteArray(n, ']'); };
    const QByteArray json = "application/json";
    QTest::newRow("nesting at the cap") << json << imbrique(Server::kMaxProfondeurJson) << true;
    QTest::newRow("one level over") << json << imbrique(Server::kMaxProfondeurJson + 1) << false;
    // The body is an object whose string starts with an escaped quote followed by 100 opening
    // brackets. Its real depth is 1; a depth count that took the escaped quote for the end of the
    // string would count the brackets too.
    QTest::newRow("brackets inside a string")
        << json << QByteArray("{\"a\": \"\\\"") + QByteArray(100, '[') + "\"}" << true;
    QTest::newRow("broken JSON") << json << QByteArray("{\"a\": ") << false;
  }
  void readerCaps() {
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, body);
    QFETCH(bool, lu);
    QString erreur;
    const bool ok = type == "application/json" ? bool(Server::parseJson(body, &erreur))
                                               : bool(Server::parseForm(body, type, &erreur));
    QCOMPARE(ok, lu);
    // The message goes with the result: a refusal has to give a reason, and a body that is read
    // leaves the text empty.
    QCOMPARE(erreur.isEmpty(), lu);
  }

  // Over HTTP: every refusal is a 400, never a 500 nor a stalled request.
  void formCapsAnswered_data() {
    QTest::addColumn<FormFields>("champs");
    QTest::addColumn<int>("statut");
    // A complete search form of seven fields, where a row changes only the value it is about.
    const auto wbs = [](const QString &saisie, const QString &critere = QStringLiteral("Titre")) {
      return FormFields{{"critere", critere}, {"saisie", saisie}, {"count", "Oui"},
                        {"offset", ""},       {"nbRows", ""},     {"typeDemande", "FIRST"},
                        {"tmdb", ""}};
    };
    QTest::newRow("search text at the cap") << wbs(QString(Server::kMaxRecherche, 'a')) << 200;
    QTest::newRow("search text over the cap")
        << wbs(QString(Server::kMaxRecherche + 1, 'a')) << 400;
    QTest::newRow("field over the cap") << wbs("nuit", QString(Server::kMaxTexte + 1, 'c')) << 400;
    FormFields beaucoup = wbs("nuit");
    // The added names are the numbers 0 to 99999, none of which is a name used by wbs(), so the
    // form is refused for its 100,007 fields and not for a repeated name.
    for (int i = 0; i < 100000; ++i) beaucoup.append({QString::number(i), QStringLiteral("a")});
    QTest::newRow("100,000 fields") << beaucoup << 400;
  }
  void formCapsAnswered() {
    QFETCH(FormFields, champs);
    QFETCH(int, statut);
    auto b = demarrer(ca_, "sqlite");
    QVERIFY(b);
    const HttpResponse r = b->form("wbs.php", champs);
    // Checked before the status, so that a transport failure is reported with its own text and not
    // as a wrong status.
    QVERIFY2(r.answered, qPrintable(r.failure));
    QCOMPARE(r.status, statut);
  }

  // ---- record sizes -----------------------------------------------------------------------------

  void recordCaps_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("ecriture");  // "ajout" or "modification"
    QTest::addColumn<std::function<void(Film &)>>("changer");
    QTest::addColumn<int>("statut");
    using namespace Server;
    // Each function pushes a valid film past one cap and leaves the rest alone, so a 400 points to
    // that cap.
    const std::vector<std::pair<const char *, std::function<void(Film &)>>> refus = {
        {"too many actors", [](Film &f) { f.acteurs = noms(kMaxNoms + 1); }},
        {"too many directors", [](Film &f) { f.directeurs = noms(kMaxNoms + 1); }},
        {"too many genres", [](Film &f) { f.genres = noms(kMaxNoms + 1); }},
        {"too many links",
         [](Film &f) {
           // The loop adds kMaxLiens + 1 links to the one film() already gave, kMaxLiens + 2 in
           // all.
           for (int i = 0; i <= kMaxLiens; ++i)
             f.liens << lien(QStringLiteral("https://l.test/%1").arg(i));
         }},
        {"too long a title", [](Film &f) { f.titre = QString(kMaxCle + 1, 't'); }},
        {"too long a synopsis", [](Film &f) { f.synopsis = QString(kMaxSynopsis + 1, 's'); }},
        {"too long a name", [](Film &f) { f.directeurs << QString(kMaxCle + 1, 'n'); }},
        {"too long a link address",
         [](Film &f) { f.liens[0].urlLien = QStringLiteral("https://") + QString(kMaxCle, 'u'); }},
        {"too long a link", [](Film &f) { f.liens[0].nomPlayer = QString(kMaxTexte + 1, 'p'); }},
        {"too long another text", [](Film &f) { f.duree = QString(kMaxTexte + 1, 'd'); }},
    };
    // The accepted counterpart, with several caps reached at once: a check written with >= instead
    // of > would refuse it.
    const std::function<void(Film &)> aLaLimite = [](Film &f) {
      f.acteurs = noms(kMaxNoms);
      f.synopsis = QString(kMaxSynopsis, 's');
      // Pads the existing title to exactly kMaxCle characters: "Pierrot le fou" has 14, so kMaxCle
      // - 14 are added.
      f.titre += QString(kMaxCle - f.titre.size(), 't');
      f.genres << QString(kMaxCle, 'g');
      // The scheme takes 8 characters, so the whole address is kMaxCle long. The refused row above
      // adds kMaxCle characters after the scheme and ends 8 over.
      f.liens[0].urlLien = QStringLiteral("https://") + QString(kMaxCle - 8, 'u');
      f.duree = QString(kMaxTexte, 'd');
    };
    // Ten refusals and one accepted film for both kinds of write give 22 rows per engine. The rows
    // hold copies of the functions, which capture nothing, so they outlive the locals here.
    for (const QString &e : testEngines())
      for (const char *ecriture : {"ajout", "modification"}) {
        for (const auto &[nom, changer] : refus)
          QTest::addRow("%s, %s: %s", qPrintable(e), ecriture, nom)
              << e << QString(ecriture) << changer << 400;
        QTest::addRow("%s, %s: at the caps", qPrintable(e), ecriture)
            << e << QString(ecriture) << aLaLimite << 200;
      }
  }
  void recordCaps() {
    QFETCH(QString, engine);
    QFETCH(QString, ecriture);
    QFETCH(std::function<void(Film &)>, changer);
    QFETCH(int, statut);
    auto b = demarrer(ca_, engine);
    QVERIFY(b);
    // Stored directly through the SQL form, before the counts are taken: it is the target of a
    // modification and the witness that a refused write left alone.
    const qint64 id = SqlForms::ajouterFilm(b->db(), film(QStringLiteral("Le Mépris")));
    const QString avant = comptes(b->db());
    // Title and date both differ from the stored film, so an addition is not taken for its
    // duplicate.
    Film f = film(QStringLiteral("Pierrot le fou"), QStringLiteral("05/11/1965"));
    if (ecriture == QLatin1String("modification")) f.dbRowId = QString::number(id);
    changer(f);
    const HttpResponse r = b->json(
        ecriture == QLatin1String("ajout") ? "addFilm.php" : "updateFilm.php", filmToJson(f));
    QVERIFY2(r.answered, qPrintable(r.failure));
    QCOMPARE(r.status, statut);
    if (statut != 200) {
      QCOMPARE(comptes(b->db()), avant);
      QCOMPARE(SqlForms::lireFilmParRowid(b->db(), id, QString()).titre,
               QStringLiteral("Le Mépris"));
    } else {
      // A modification adds no film, but the second genre and the longer list of actors still have
      // to change the counts.
      QVERIFY(comptes(b->db()) != avant);
    }
  }

  // ---- links only for stored films ------------------------------------------------------------

  void linksOnlyForStoredFilms_data() { engines(); }
  void linksOnlyForStoredFilms() {
    QFETCH(QString, engine);
    auto b = demarrer(ca_, engine);
    QVERIFY(b);
    Db::Executor &db = b->db();
    const QString id =
        QString::number(SqlForms::ajouterFilm(db, film(QStringLiteral("Le Mépris"))));
    // Only one film is stored, so an id 1000 higher, such as 1001 for 1, belongs to none.
    const QString absent = QString::number(id.toLongLong() + 1000);
    const QString avant = comptes(db);

    // Through the server: a batch with one link to a missing film is refused whole.
    const QJsonArray melange{lienToJson(lien(QStringLiteral("https://b.test/1"), id)),
                             lienToJson(lien(QStringLiteral("https://b.test/2"), absent))};
    // The valid link comes first in the batch: a write that stored links one by one before meeting
    // the bad one would show in the counts.
    HttpResponse r = b->json("addLinks.php", melange);
    QVERIFY2(r.answered, qPrintable(r.failure));
    QCOMPARE(r.status, 404);
    QCOMPARE(comptes(db), avant);
    QJsonArray trop;
    // One link over the cap, all of them to the stored film, so their number is the only thing
    // wrong.
    for (int i = 0; i <= Server::kMaxLiens; ++i)
      trop << lienToJson(lien(QStringLiteral("https://c.test/%1").arg(i), id));
    r = b->json("addLinks.php", trop);
    QCOMPARE(r.status, 400);
    QCOMPARE(comptes(db), avant);

    // The shared form itself, as the client's direct mode calls it.
    for (const OptText &idFilm : {OptText(absent), OptText(), OptText(QStringLiteral("x"))}) {
      // The three values are a well-formed id without a film, no id, and a text that is not a
      // number. Each is paired below with a valid link that must not be stored either.
      Lien mauvais = lien(QStringLiteral("https://b.test/3"));
      mauvais.idFilm = idFilm;
      QVERIFY_EXCEPTION_THROWN(
          SqlForms::ajouterLiens(db, {lien(QStringLiteral("https://b.test/4"), id), mauvais}),
          Db::DbError);
      QCOMPARE(comptes(db), avant);
    }
    SqlForms::ajouterLiens(db, {lien(QStringLiteral("https://b.test/5"), id),
                                lien(QStringLiteral("https://b.test/6"), id)});
    // One link from film() and the two just added; a link left by a refused batch would make it
    // more.
    QCOMPARE(SqlForms::lireFilmParRowid(db, id.toLongLong(), QString()).liens.size(), 3);
  }

  // ---- the duplicate rule's title is plain text --------------------------------------------

  void duplicateTitleIsPlainText_data() { engines(); }
  void duplicateTitleIsPlainText() {
    QFETCH(QString, engine);
    auto b = demarrer(ca_, engine);
    QVERIFY(b);
    Db::Executor &db = b->db();
    const QString date = QStringLiteral("20/12/1963");
    const qint64 mepris = SqlForms::ajouterFilm(db, film(QStringLiteral("Le Mépris"), date));
    const qint64 secours = SqlForms::ajouterFilm(db, film(QStringLiteral("Au secours!"), date));
    const QString autreDate = QStringLiteral("01/01/1997");
    const qint64 cent = SqlForms::ajouterFilm(db, film(QStringLiteral("100% Arabica"), autreDate));
    struct Cas {
      const char *titre;
      QString date;
      qint64 attendu;
    };
    // A match needs the same date and a stored title containing the text, in any case; 0 means
    // none. "%" finds nothing on 20/12/1963, though as a wildcard it would match both films, and
    // finds "100% Arabica" on the other date, where the sign is really in the title. Likewise
    // "1_0" would match "100" as a pattern but not as text.
    const Cas cas[] = {{"%", date, 0},
                       {"_", date, 0},
                       {"Le M_pris", date, 0},
                       {"%pris", date, 0},
                       {"Mépris", date, mepris},
                       {"le Mépris", date, mepris},  // the case blindness stays
                       {"secours!", date, secours},
                       {"!", date, secours},
                       {"%", autreDate, cent},
                       {"0% A", autreDate, cent},
                       {"1_0", autreDate, 0}};
    for (const Cas &c : cas)
      QVERIFY2(SqlForms::trouverDoublon(db, QString::fromUtf8(c.titre), c.date) == c.attendu,
               c.titre);

    // A film titled "%" with the same date is a new film, and the stored one
    // does not receive its links.
    Film joker = film(QStringLiteral("%"), date);
    joker.liens = {lien(QStringLiteral("https://joker.test/1"))};
    const HttpResponse r = b->json("addFilm.php", filmToJson(joker));
    QCOMPARE(r.status, 200);
    // The answer's body is the film's id. Text that is not a number converts to 0, which the check
    // for a positive id rejects.
    const qint64 nouveau = r.body.toLongLong();
    QVERIFY(nouveau != mepris && nouveau != secours && nouveau != cent && nouveau > 0);
    QCOMPARE(SqlForms::lireFilmParRowid(db, mepris, QString()).liens.size(), 1);
  }

  // ---- data files
  // --------------------------------------------------------------------------------

  void dataFilesOwnerOnly() {
    QTemporaryDir dossier;
    const QString base = dossier.filePath(QStringLiteral("serveur.db"));
    // The parent "neuf" does not exist yet, so the command has to create the whole path.
    const QString affiches = dossier.filePath(QStringLiteral("neuf/affiches"));
    QString sortie;
    QTextStream out(&sortie), err(&sortie);
    const int code = Server::runCommand(
        {"init", "--db", "sqlite:" + base, "--demo", "--posters", affiches}, out, err);
    out.flush();
    QVERIFY2(code == 0, qPrintable(sortie));
    // Modes are compared exactly: no access for group or others, and the owner's own rights
    // intact.
    QCOMPARE(permissions(base), 0600);
    QCOMPARE(permissions(affiches), 0700);
    // The journal files SQLite makes beside it take the file's mode.
    auto db = Db::openSqlite(base);
    // Left open while the files are checked, since SQLite can remove its journal at the end of a
    // transaction. Declared after db, it is also destroyed before the connection it refers to.
    Db::Transaction t(*db);
    SqlForms::ajouterFilm(*db, film(QStringLiteral("Week-end")));
    int vus = 0;
    for (const char *suffixe : {"-wal", "-shm", "-journal"})
      if (QFileInfo::exists(base + suffixe)) {
        ++vus;
        QCOMPARE(permissions(base + suffixe), 0600);
      }
    // Which files exist depends on the journal mode: -wal and -shm for write-ahead logging,
    // -journal for a rollback journal. Without this check the loop would pass having compared
    // nothing.
    QVERIFY(vus > 0);
  }
};

// Runs the tests without a GUI application. The .moc include after it is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestInput)
#include "tst_input.moc"
