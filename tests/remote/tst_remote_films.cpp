// The catalogue side of the remote store: queries, film and link writes, the
// scraping journal and the poster upload. Each behaviour runs through the
// reference server's web services and directly on each test database, and
// faulty peers show the failure paths.

#include "core/FilmJson.h"
#include "core/Reporting.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "remote/DbMysql.h"
#include "remote/DirectMode.h"
#include "remote/WebService.h"
#include "remote/sql/FilmQueries.h"
#include "remote/sql/FilmWrites.h"
#include "remote/sql/Generation.h"
#include "remote/sql/Schema.h"
#include "remote/sql/ServerForms.h"
#include "support/Pannes.h"
#include "support/ReferenceServer.h"
#include "support/TestCa.h"
#include "support/TestDatabases.h"
#include "support/TestHttpsServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>

// Runs the store's film, link, journal and poster functions and checks both what they return and
// what ends up in the database, read back through db(). In the tests that have a mode column,
// preparer() comes first: it fills serveur_ or base_, and wbs(), db() and donnees() choose their
// side from that. Tests about exact requests or bad answers start a TestHttpsServer instead and
// point the Settings at it. The store's mode, settings, cache switch and connection factory are
// shared by the whole process, so cleanup() puts them back after each run. Sorties records what a
// step reports, and gStatementsPermis cuts a direct connection off after a chosen number of
// statements.
Q_DECLARE_METATYPE(TestResponse)

using namespace DB_MYSQL;

namespace {

using Requete = ResultatRequete (*)(const QString &, bool, const QString &, const QString &,
                                    const QString &);

// Last argument of the film list queries made here. The wbs.php forms checked in champsWbs do not
// carry it.
const QString kScraping = QStringLiteral("bddScraping");

// Statements still allowed on the direct connections before they fail; -1: no limit.
std::atomic<int> gStatementsPermis{-1};

// A direct connection that fails once gStatementsPermis runs out.
class ConnexionFragile : public Db::Connection {
 public:
  explicit ConnexionFragile(std::unique_ptr<Db::Connection> c) : c_(std::move(c)) {}
  // Takes one unit from the shared budget before passing the statement on, so the failing
  // statement never reaches the database. With a budget of 6, six statements run and the seventh
  // throws. The budget is global: it spans all fragile connections, not one each.
  Db::Result execute(const QString &sql, const QVector<QVariant> &values) override {
    int reste = gStatementsPermis.load();
    // A failed exchange reloads reste, so the loop tests the limit again before another try and
    // the budget cannot drop below 0. A negative value skips the loop and counts nothing.
    while (reste >= 0) {
      if (reste == 0) throw Db::DbError(QStringLiteral("panne simulée"));
      if (gStatementsPermis.compare_exchange_weak(reste, reste - 1)) break;
    }
    return c_->execute(sql, values);
  }
  Db::Engine engine() const override { return c_->engine(); }
  bool inTransaction() override { return c_->inTransaction(); }
  void reset() override { c_->reset(); }
  void *nativeHandle() override { return c_->nativeHandle(); }

 private:
  std::unique_ptr<Db::Connection> c_;
};

// Leaves idFilm unset. Tests that hand links to dbAddLinks fill it in themselves, whereas a link
// listed inside a film goes without it.
Lien lien(const QString &url) {
  Lien l;
  l.urlLien = url;
  l.nomPlayer = QStringLiteral("sflix");
  l.dateAjout = QStringLiteral("2024-01-01 10:00:00");
  l.lienMort = QStringLiteral("Non");
  return l;
}

// Leaves dbRowId unset, so tests that update, delete or complete the film assign it. The TMDB
// number is the same for all films made here, which is where the "550" expected in the detail form
// of champsWbs comes from. The poster name depends on the title alone.
Film film(const QString &titre, const QString &date, const QStringList &acteurs = {},
          const QStringList &directeurs = {}, const QStringList &genres = {},
          const QStringList &liens = {}) {
  Film f;
  f.titre = titre;
  f.date = date;
  f.duree = QStringLiteral("1h 40m");
  f.numeroTmdb = QStringLiteral("550");
  f.synopsis = QStringLiteral("Résumé");
  f.fichierAffiche = QStringLiteral("%1.jpg").arg(qHash(titre));
  f.acteurs = acteurs;
  f.directeurs = directeurs;
  f.genres = genres;
  for (const QString &u : liens) f.liens << lien(u);
  return f;
}

// Keeps the order of the list, so comparing its result checks the sorting as well as the
// selection.
QStringList titres(const FilmList &films) {
  QStringList out;
  for (const FilmPtr &f : films) out << f->titre;
  return out;
}

// Reads the first column of each row. Tests use it to look at tables directly, without going
// through the store functions under test.
QStringList colonne(Db::Executor &db, const QString &sql, const QVector<QVariant> &values = {}) {
  QStringList out;
  for (const Db::Row &row : db.execute(sql, values).rows) out << row.text(0);
  return out;
}

// Asks for films and not for a count. The store takes offset and size as text, hence the
// conversions; the total of such an answer stays 0, as pagesEtCompte checks.
ResultatRequete page(Requete op, const QString &saisie, int offset = 0, int nbRows = 20) {
  return op(saisie, false, QString::number(offset), QString::number(nbRows), kScraping);
}

// Asks for the count alone, with offset and size left empty. The answer has a total and no films.
ResultatRequete compte(Requete op, const QString &saisie) {
  return op(saisie, true, QString(), QString(), kScraping);
}

// The console and status-bar output of one step.
struct Sorties {
  // The spies record from construction on, so a Sorties is created after the setup whose output
  // should not count. Lines add up over its lifetime: pannesDirectes expects 1, then 2, then 3 of
  // them.
  QSignalSpy console{&ReportHub::instance(), &ReportHub::consoleLine};
  QSignalSpy notices{&ReportHub::instance(), &ReportHub::statusNotice};

  QStringList lignes() const {
    QStringList out;
    for (const QList<QVariant> &a : console) out << a.at(0).toString();
    return out;
  }
  // Joins both arguments of each notice into one text, for example "erreur sur l'API
  // addFilm/2000", so that one comparison covers the message and its number.
  QStringList textes() const {
    QStringList out;
    for (const QList<QVariant> &a : notices)
      out << QStringLiteral("%1/%2").arg(a.at(0).toString()).arg(a.at(1).toInt());
    return out;
  }
};

// Compares the two ends only, because the middle holds the message of the failure, which differs
// between engines and causes. The end must name the store function that failed.
bool estLigneErreur(const QString &ligne, const QString &lieu) {
  return ligne.startsWith(QStringLiteral("Erreur  : ")) &&
         ligne.endsWith(QStringLiteral(" ligne No : ") + lieu);
}

QByteArray formulaire(const FormFields &fields) { return Http::encodeForm(fields); }

// Changes the base address in a copy of the current settings, so the rest stays as it was,
// including what ReferenceServer::installer() put there.
void pointerServicesWeb(const QString &base) {
  Settings s = *Settings::current();
  s.wbsBaseUrl = base;
  Settings::setCurrent(s);
}

// The catalogue tables of a server laid out exactly as documented: only the
// listed columns, keys and uniqueness, none of the reference server's own
// additions (row keys of the lists, indexes, schema version).
void creerSchemaDocumente(Db::Executor &db) {
  // AUTO_INCREMENT is written the MySQL way, so this layout is created on MariaDB alone. The list
  // and link tables have no key of their own, which means queries meant for this layout cannot
  // rely on one to order or identify rows.
  const char *const tables[] = {
      "`films` (`titre` VARCHAR(255) UNIQUE, `rowid` INTEGER PRIMARY KEY AUTO_INCREMENT, "
      "`idJournal` TEXT, `date` TEXT, `duree` TEXT, `numeroTmbd` TEXT, `synopsis` TEXT, "
      "`fichierAffiche` TEXT, `urlTmdb` TEXT, `urlFondEcran` TEXT)",
      "`liens` (`idJournal` TEXT, `idFilm` TEXT, `urlLien` VARCHAR(255) UNIQUE, "
      "`urlLienSansPub` TEXT, `nomPlayer` TEXT, `dateAjout` TEXT, `lienMort` TEXT)",
      "`castingActeurs` (`idFilm` TEXT, `acteur` TEXT)",
      "`castingDirecteurs` (`idFilm` TEXT, `directeur` TEXT)",
      "`castingGenres` (`idFilm` TEXT, `genre` TEXT)",
      "`acteurs` (`nomActeur` VARCHAR(255) UNIQUE, `dateLieuNaissance` TEXT, "
      "`biographie` TEXT, `fichierPhoto` TEXT)",
      "`directeurs` (`nomDirecteur` VARCHAR(255) UNIQUE, `dateLieuNaissance` TEXT, "
      "`biographie` TEXT, `fichierPhoto` TEXT)",
      "`genres` (`nomGenre` VARCHAR(255) UNIQUE)",
      "`journal` (`urlDebut` TEXT, `nomSite` TEXT, `typeSearch` TEXT, `search` TEXT, "
      "`dateDebut` TEXT, `dateFin` TEXT, `dureeSession` TEXT, `codeErreur` TEXT)",
  };
  for (const char *t : tables) db.execute(QStringLiteral("CREATE TABLE ") + QLatin1String(t));
}

const QString kDocumente = QStringLiteral("mariadb-documente");

}  // namespace

class TestRemoteFilms : public QObject {
  Q_OBJECT

  TestCa ca_;
  std::unique_ptr<ReferenceServer> serveur_;  // web-service mode
  std::unique_ptr<TestDatabase> base_;        // direct mode

  // The mode is deduced from which owner is set, so db() and donnees() may be called only after
  // preparer() has succeeded or serveur_ has been started by hand.
  bool wbs() const { return serveur_ != nullptr; }
  Db::Executor &db() { return wbs() ? serveur_->db() : base_->db(); }
  TestDatabase &donnees() { return wbs() ? serveur_->database() : *base_; }

  static void modes() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("wbs") << QStringLiteral("wbs");
    ajouterDirects();
  }
  static void directs() {
    QTest::addColumn<QString>("mode");
    ajouterDirects();
  }
  // Each engine with the reference server's schema, and MariaDB laid out as
  // documented.
  static void ajouterDirects() {
    for (const QString &e : testEngines()) QTest::newRow(qPrintable("direct-" + e)) << e;
    // The documented layout is opened through the "mariadb" test database, so its row exists only
    // when that engine is among those tested.
    if (testEngines().contains(QStringLiteral("mariadb")))
      QTest::newRow(qPrintable("direct-" + kDocumente)) << kDocumente;
  }
  // QFETCH reads the current data row, so this may be called only in tests whose data function
  // adds the "mode" column.
  bool documente() const {
    QFETCH(QString, mode);
    return mode == kDocumente;
  }

  // The store of the row's mode, empty. The direct connections (also used
  // by the journal in web-service mode) open on the same database.
  bool preparer(bool fragile = false) {
    QFETCH(QString, mode);
    // The credential is kept for the whole process, so one left by an earlier test is dropped
    // before the mode is set up. Web-service mode then sets its own; direct mode runs without any.
    Wbs::oublierIdentifiant();
    if (mode == QLatin1String("wbs")) {
      serveur_ = ReferenceServer::demarrer(ca_, QStringLiteral("sqlite"));
      if (!serveur_) return false;
      serveur_->installer(ca_);
      // The writes are an editor's: promoted by the administrator, its secret
      // is set by its first call.
      serveur_->ajouterUtilisateur(QStringLiteral("EDI-1"), QStringLiteral("EDI"));
      Wbs::setIdentifiant(QStringLiteral("EDI-1"), QString(64, QLatin1Char('e')));
    } else if (mode == kDocumente) {
      base_ = freshDatabase(QStringLiteral("mariadb"));
      if (!base_) return false;
      creerSchemaDocumente(base_->db());
    } else {
      base_ = freshDatabase(mode);
      if (!base_) return false;
      SqlForms::creerSchema(base_->db());
    }
    setWbsConnexion(wbs());
    setRacineUrlAffiche(QStringLiteral("https://affiches.test/"));
    // Many tests insert rows through SqlForms without telling the store. The cache therefore stays
    // off here, and ajoutAvecCacheMenu turns it on for itself.
    setCacheActif(false);
    // The factory keeps a bare pointer to the database. It stays valid only because cleanup()
    // closes the connections and removes the factory before it destroys serveur_ or base_.
    TestDatabase *d = &donnees();
    setFabriqueConnexion([d, fragile]() -> std::unique_ptr<Db::Connection> {
      if (fragile) return std::make_unique<ConnexionFragile>(d->openAnother());
      return d->openAnother();
    });
    return true;
  }

  // Inserts straight into the database of the mode, not through dbAddFilm, and gives the new rowid
  // as text, ready to serve as dbRowId or idFilm.
  QString ajouter(const Film &f) { return QString::number(SqlForms::ajouterFilm(db(), f)); }

  // Whether the catalogue generation moved since the last call: every write
  // raises it (the servers' kept answers go stale), but a database laid out
  // as documented has none.
  bool generationAvancee() {
    // Without a generation to compare, the documented layout passes as long as none has appeared.
    if (documente()) return !SqlForms::generationPresente(db());
    const qint64 avant = generation_;
    // The new reading replaces the old one, so each call covers the writes since the previous
    // call. If the last reading was 5 and a write brings it to 6, the result is true and 6 is
    // kept; a second call with no write in between gives false.
    generation_ = SqlForms::lireGeneration(db());
    return generation_ > avant;
  }
  // Sets the starting point for generationAvancee(). Call it after the setup inserts and just
  // before the write under test, otherwise the setup alone could account for the move.
  void noterGeneration() { generation_ = documente() ? 0 : SqlForms::lireGeneration(db()); }
  qint64 generation_ = 0;

  // Counts the lines of the server's log that mention wbs.php, so it needs serveur_ and makes
  // sense in web-service mode only. Comparing two readings shows whether a call went out.
  int requetesWbs() {
    int n = 0;
    for (const QString &l : serveur_->lignesJournal()) n += l.contains(QLatin1String("/wbs.php"));
    return n;
  }

 private slots:
  // The certificate authority is created once with the test object and signs for all the servers
  // started here. When this check fails, Qt Test skips the remaining tests.
  void initTestCase() { QVERIFY2(ca_.ok(), qPrintable(ca_.error())); }

  // Qt Test calls this after each data row, including one that stopped at a failed check, so the
  // next row does not inherit the state. The order counts: the connections close while their
  // database still exists, then the factory holding a pointer to it goes, and the owners are
  // destroyed after that.
  void cleanup() {
    gStatementsPermis = -1;
    fermerConnexions();
    setFabriqueConnexion(nullptr);
    setWbsConnexion(true);
    setCacheActif(true);
    serveur_.reset();
    base_.reset();
    Settings::setCurrent(Settings());
  }

  // ---- queries ---------------------------------------------------------------------------

  void pagesEtCompte_data() { modes(); }
  void pagesEtCompte() {
    QVERIFY(preparer());
    // The dates run from 15/06/1951 to 15/06/1995, so a higher number is a more recent film and
    // the pages, newest first, begin with Film 45. The two-digit padding keeps all the titles the
    // same length.
    for (int i = 1; i <= 45; ++i)
      ajouter(film(QStringLiteral("Film %1").arg(i, 2, 10, QLatin1Char('0')),
                   QStringLiteral("15/06/%1").arg(1950 + i), {QStringLiteral("Acteur %1").arg(i)},
                   {QStringLiteral("Réalisateur")}, {QStringLiteral("Drame")},
                   {QStringLiteral("https://p.test/%1").arg(i)}));

    ResultatRequete r = compte(dbReadFilmsParTitre, QStringLiteral("Film"));
    QCOMPARE(r.total, 45);
    QVERIFY(r.films.isEmpty());

    // Skipping 40 of the 45 films leaves five for a page of 20: the last page is short and neither
    // padded nor an error.
    r = page(dbReadFilmsParTitre, QStringLiteral("Film"), 40, 20);
    QCOMPARE(r.total, 0);
    QCOMPARE(titres(r.films), (QStringList{"Film 05", "Film 04", "Film 03", "Film 02", "Film 01"}));

    r = page(dbReadFilmsParTitre, QStringLiteral("Film"));
    QCOMPARE(r.films.size(), 20);
    const Film &premier = *r.films.first();
    QCOMPARE(premier.titre, QStringLiteral("Film 45"));
    // The rows were inserted in order into an empty table, so the 45th film has rowid 45.
    QCOMPARE(premier.dbRowId, OptText(QStringLiteral("45")));
    QVERIFY(premier.inPlaylist);
    QVERIFY(!premier.afficheSurUrl);
    QVERIFY(premier.picFondEcran.isNull());
    QVERIFY(premier.urlAffiche && premier.urlAffiche->endsWith("/" + premier.fichierAffiche));
    QCOMPARE(premier.acteurs, QStringList{"Acteur 45"});
    QCOMPARE(premier.directeurs, QStringList{"Réalisateur"});
    QCOMPARE(premier.genres, QStringList{"Drame"});
    QCOMPARE(premier.liens.size(), 1);
    QCOMPARE(premier.liens.first().urlLien, OptText("https://p.test/45"));
    QCOMPARE(premier.liens.first().lienMort, OptText("Non"));

    // Nothing matches: a count of 0 and no films.
    r = compte(dbReadFilmsParTitre, QStringLiteral("zzzz"));
    QCOMPARE(r.total, 0);
    QVERIFY(r.films.isEmpty());
  }

  void criteres_data() { modes(); }
  // Each search runs twice, once as a count and once as a page, because both must agree on what
  // matches. Four films are enough to separate the criteria and the sort orders.
  void criteres() {
    QVERIFY(preparer());
    const QString truffaut = QStringLiteral("François Truffaut");
    ajouter(film("L'homme qui aimait les femmes", "27/04/1977", {"Charles Denner"}, {truffaut},
                 {"Comédie dramatique"}));
    ajouter(film("La Nuit américaine", "24/05/1973", {"Jacqueline Bisset", "Jean-Pierre Léaud"},
                 {truffaut}, {"Comédie"}));
    // Two matching actors: the film counts and shows once.
    ajouter(film("Les Quatre Cents Coups", "03/06/1959",
                 {"Jean-Pierre Léaud", "Jean-Claude Brialy"}, {truffaut}, {"Drame"}));
    ajouter(film("Film sans date", "bientôt", {"Jean Personne"}, {"Inconnu"}, {"Drame"}));

    // The expected titles are in display order. It is the release date, newest first, except for
    // the date-added search, which goes by reverse order of insertion. The date search matches
    // part of the text: "197" finds 1977 and 1973 but not 1959.
    const struct {
      const char *nom;
      Requete op;
      QString saisie;
      QStringList attendus;
    } cas[] = {
        {"apostrophe", dbReadFilmsParTitre, "L'homme", {"L'homme qui aimait les femmes"}},
        {"acteur",
         dbReadFilmsParActeur,
         "Jean",
         {"La Nuit américaine", "Les Quatre Cents Coups", "Film sans date"}},
        {"directeur",
         dbReadFilmsParDirecteur,
         "Truffaut",
         {"L'homme qui aimait les femmes", "La Nuit américaine", "Les Quatre Cents Coups"}},
        // A date that does not read as dd/mm/yyyy comes last.
        {"genre", dbReadFilmsParGenre, "Drame", {"Les Quatre Cents Coups", "Film sans date"}},
        {"date de sortie",
         dbReadFilmsParDate,
         "197",
         {"L'homme qui aimait les femmes", "La Nuit américaine"}},
        {"date d'ajout",
         dbReadFilmsParDateDajout,
         "",
         {"Film sans date", "Les Quatre Cents Coups", "La Nuit américaine",
          "L'homme qui aimait les femmes"}},
        // Case and accents do not count, whichever side has them.
        {"titre sans accent", dbReadFilmsParTitre, "NUIT AMERICAINE", {"La Nuit américaine"}},
        {"acteur sans accent",
         dbReadFilmsParActeur,
         "leaud",
         {"La Nuit américaine", "Les Quatre Cents Coups"}},
        {"genre sans accent",
         dbReadFilmsParGenre,
         "COMEDIE",
         {"L'homme qui aimait les femmes", "La Nuit américaine"}},
        {"genre accentué",
         dbReadFilmsParGenre,
         "comédie",
         {"L'homme qui aimait les femmes", "La Nuit américaine"}},
    };
    for (const auto &c : cas) {
      // The "Jean" case shows why duplicates matter here: the matching cast rows number four, two
      // of them for Les Quatre Cents Coups, yet the count must be 3. Counting cast rows in place
      // of films would fail this line even if the page were right.
      const int n = compte(c.op, c.saisie).total;
      const QStringList t = titres(page(c.op, c.saisie).films);
      QVERIFY2(n == c.attendus.size() && t == c.attendus,
               qPrintable(QStringLiteral("%1 : %2, %3").arg(c.nom).arg(n).arg(t.join(" | "))));
    }
  }

  // Year and duplicate searches have no web-service form.
  void anneeEtDoublons_data() { modes(); }
  void anneeEtDoublons() {
    QVERIFY(preparer());
    ajouter(film("La Nuit américaine", "24/05/1973"));
    ajouter(film("Le Dernier Métro", "17/09/1980"));

    // The number of wbs.php calls is noted first, so that the check below can tell an empty result
    // given without any request from an empty answer sent by the server.
    const int avant = wbs() ? requetesWbs() : 0;
    const ResultatRequete annee = page(dbReadFilmsParAnnee, QStringLiteral("1973"));
    const int doublons = compte(dbReadFilmsEnDoublon, QString()).total;
    const ResultatRequete pageDoublons = page(dbReadFilmsEnDoublon, QString());
    QVERIFY(pageDoublons.films.isEmpty());
    QCOMPARE(pageDoublons.total, 0);
    if (wbs()) {
      QVERIFY(annee.films.isEmpty());
      QCOMPARE(doublons, 0);
      QCOMPARE(compte(dbReadFilmsParAnnee, QStringLiteral("1973")).total, 0);
      QCOMPARE(requetesWbs(), avant);
    } else {
      QCOMPARE(titres(annee.films), QStringList{"La Nuit américaine"});
      QCOMPARE(compte(dbReadFilmsParAnnee, QStringLiteral("1973")).total, 1);
      QCOMPARE(doublons, 0);  // titles are unique: no group of two
    }
  }

  // The fields of every wbs.php call, and the detail completion.
  void champsWbs() {
    TestHttpsServer pair(&ca_);
    QVERIFY(pair.start());
    Settings s;
    s.extraCaFile = ca_.caFile();
    s.wbsBaseUrl = pair.url(QStringLiteral("/api/"));
    Settings::setCurrent(s);
    QByteArray reponse;
    // The handler reads reponse by reference at each request, so a step changes the next answer
    // just by assigning the variable, without adding a route again.
    pair.route("/api/wbs.php", [&reponse](const TestRequest &) {
      TestResponse r(200, reponse);
      return r;
    });
    const auto dernier = [&pair] { return pair.requests().last(); };

    reponse = "7";
    QCOMPARE(
        dbReadFilmsParTitre(QStringLiteral("Amélie, l'été"), true, QString(), QString(), kScraping)
            .total,
        7);
    // The body is compared byte for byte, so the order of the fields counts too. The typed text
    // leaves without its accents while comma and apostrophe stay, and a count sends empty offset
    // and nbRows fields instead of omitting them.
    QCOMPARE(dernier().body, formulaire({{"critere", "Titre"},
                                         {"saisie", "Amelie, l'ete"},
                                         {"count", "Oui"},
                                         {"offset", ""},
                                         {"nbRows", ""},
                                         {"typeDemande", "FIRST"},
                                         {"tmdb", ""}}));
    // Queries present themselves as a browser. The writes must not, as ecrituresRefusees checks.
    QCOMPARE(dernier().header("User-Agent"), QByteArray(Http::BrowserUserAgent));

    Film f = film("Fight Club", "15/10/1999", {"Brad Pitt"}, {"David Fincher"}, {"Drame"},
                  {"https://p.test/fc"});
    f.dbRowId = QStringLiteral("12");
    reponse = QJsonDocument(filmsToJson({std::make_shared<Film>(f)})).toJson();
    const ResultatRequete r = dbReadFilmsParDateDajout(QString(), false, QStringLiteral("40"),
                                                       QStringLiteral("20"), kScraping);
    QCOMPARE(titres(r.films), QStringList{"Fight Club"});
    QCOMPARE(dernier().body, formulaire({{"critere", "Date d'ajout"},
                                         {"saisie", ""},
                                         {"count", "Non"},
                                         {"offset", "40"},
                                         {"nbRows", "20"},
                                         {"typeDemande", "FIRST"},
                                         {"tmdb", ""}}));

    // Detail: one film object whose four lists complete the displayed record.
    reponse = QJsonDocument(filmToJson(f)).toJson();
    // Same film as the one served but with its four lists empty, as a displayed record would be
    // before completion. The row id goes out as saisie and the TMDB number as tmdb.
    Film affiche = film("Fight Club", "15/10/1999");
    affiche.dbRowId = QStringLiteral("12");
    QVERIFY(dbCompleterFilm(affiche));
    QCOMPARE(dernier().body, formulaire({{"critere", "LAST"},
                                         {"saisie", "12"},
                                         {"count", "Non"},
                                         {"offset", ""},
                                         {"nbRows", ""},
                                         {"typeDemande", ""},
                                         {"tmdb", "550"}}));
    QCOMPARE(affiche.genres, f.genres);
    QCOMPARE(affiche.acteurs, f.acteurs);
    QCOMPARE(affiche.directeurs, f.directeurs);
    QCOMPARE(affiche.liens, f.liens);
    // Filled genres (or the direct mode) make no call.
    const int n = pair.requestCount("/api/wbs.php");
    QVERIFY(!dbCompleterFilm(affiche));
    Film manuel = Film::blank();
    manuel.dbRowId = QStringLiteral("12");
    QVERIFY(!dbCompleterFilm(manuel));
    // Empties the genres again so that the direct mode is the one reason left for the refusal.
    affiche.genres.clear();
    setWbsConnexion(false);
    QVERIFY(!dbCompleterFilm(affiche));
    setWbsConnexion(true);
    QCOMPARE(pair.requestCount("/api/wbs.php"), n);
  }

  // The detail call against the reference server.
  void detail() {
    serveur_ = ReferenceServer::demarrer(ca_, QStringLiteral("sqlite"));
    QVERIFY(serveur_);
    serveur_->installer(ca_);
    Film stocke = film("Jules et Jim", "23/01/1962", {"Jeanne Moreau", "Oskar Werner"},
                       {"François Truffaut"}, {"Drame"}, {"https://p.test/jj"});
    Film affiche = stocke;
    affiche.dbRowId = ajouter(stocke);
    // The stored film keeps its lists and the displayed copy loses three of them, so what is
    // compared afterwards can only come from the server.
    affiche.genres.clear();
    affiche.acteurs.clear();
    affiche.liens.clear();
    QVERIFY(dbCompleterFilm(affiche));
    QCOMPARE(affiche.acteurs, stocke.acteurs);
    QCOMPARE(affiche.genres, stocke.genres);
    QCOMPARE(affiche.liens.size(), 1);
    QCOMPARE(affiche.liens.first().urlLien, stocke.liens.first().urlLien);

    // An unknown id is a failed status: nothing to complete.
    affiche.dbRowId = QStringLiteral("999");
    affiche.genres.clear();
    // A failed status gives false. An answer with status 200 that cannot be read throws StoreError
    // instead, as pannesWbs checks, so callers have two kinds of failure to handle.
    QVERIFY(!dbReadDetailFilm(affiche));
  }

  void pannesWbs_data() {
    // A column can hold a TestResponse because the type is declared to Qt's metatype system at the
    // top.
    QTest::addColumn<TestResponse>("reponse");
    QTest::addColumn<bool>("count");
    // Number of console lines expected. A failed status writes none, whereas a 200 whose content
    // is unusable or never arrives writes one.
    QTest::addColumn<int>("lignes");
    auto rep = [](int status, const QByteArray &body, int stallMs = 0) {
      TestResponse r(status, body);
      r.stallMs = stallMs;
      return r;
    };
    QTest::newRow("statut 500, compte") << rep(500, "erreur") << true << 0;
    QTest::newRow("statut 400, page") << rep(400, "[]") << false << 0;
    QTest::newRow("pas du JSON") << rep(200, "<html>erreur</html>") << false << 1;
    QTest::newRow("titre manquant") << rep(200, R"([{"date": "01/01/2000"}])") << false << 1;
    QTest::newRow("compte non entier") << rep(200, "douze") << true << 1;
    // The body "3" would be a valid count, so the failure here comes from the wait alone.
    QTest::newRow("silence après les en-têtes") << rep(200, "3", 1500) << true << 1;
  }
  // wbs.php shows no status-bar text; a call without a usable answer writes
  // one store error line. Both give (empty list, 0).
  void pannesWbs() {
    QFETCH(TestResponse, reponse);
    QFETCH(bool, count);
    QFETCH(int, lignes);
    // The read limit shortened: a silence of 1500 ms outlasts it.
    const int avant = Http::setDefaultReadTimeoutMs(500);
    const auto retour = qScopeGuard([avant] { Http::setDefaultReadTimeoutMs(avant); });
    TestHttpsServer pair(&ca_);
    QVERIFY(pair.start());
    pair.route("/api/wbs.php", reponse);
    Settings s;
    s.extraCaFile = ca_.caFile();
    s.wbsBaseUrl = pair.url(QStringLiteral("/api/"));
    Settings::setCurrent(s);

    Sorties sorties;
    const ResultatRequete r =
        dbReadFilmsParTitre(QStringLiteral("nuit"), count, count ? QString() : QStringLiteral("0"),
                            count ? QString() : QStringLiteral("20"), kScraping);
    QCOMPARE(r.total, 0);
    QVERIFY(r.films.isEmpty());
    QCOMPARE(sorties.textes(), QStringList());
    QCOMPARE(sorties.lignes().size(), lignes);
    if (lignes)
      QVERIFY2(estLigneErreur(sorties.lignes().first(), "dbReadFilmsParTitre"),
               qPrintable(sorties.lignes().first()));
    // The detail call lets the failure reach its caller.
    if (lignes && reponse.status == 200 && !count && reponse.stallMs == 0) {
      Film f = film("x", "01/01/2000");
      f.dbRowId = QStringLiteral("3");
      QVERIFY_EXCEPTION_THROWN(dbReadDetailFilm(f), StoreError);
    }
  }

  // A statement failing in direct mode: the films assembled before it stay.
  void pannesDirectes_data() { directs(); }
  void pannesDirectes() {
    // The films are inserted through db(), whose connection is not a fragile one, and before any
    // limit is set, so the budgets below count the statements of the queries alone.
    QVERIFY(preparer(true));
    for (const char *t : {"Nuit 1", "Nuit 2", "Nuit 3"})
      ajouter(film(t, "01/01/2000", {"Acteur"}, {}, {}, {"https://p.test/" + QString(t)}));

    Sorties sorties;
    // The seventh statement, the first read of the second film, is the one that fails. One film of
    // three is therefore complete and kept, with a single error line.
    gStatementsPermis = 1 + 5;  // the ids, then one film's five reads
    ResultatRequete r = page(dbReadFilmsParTitre, QStringLiteral("Nuit"));
    QCOMPARE(r.films.size(), 1);
    QCOMPARE(r.total, 0);
    QCOMPARE(r.films.first()->acteurs, QStringList{"Acteur"});
    QCOMPARE(sorties.lignes().size(), 1);
    QVERIFY(estLigneErreur(sorties.lignes().first(), "dbReadFilmsParTitre"));

    // With no statement allowed, the count itself fails: it gives 0, like a search without
    // matches, and the added console line is what tells them apart.
    gStatementsPermis = 0;
    QCOMPARE(compte(dbReadFilmsParTitre, QStringLiteral("Nuit")).total, 0);
    QCOMPARE(sorties.lignes().size(), 2);

    // A database out of reach: the pool cannot open.
    gStatementsPermis = -1;
    // Connections already open would be used again, so they are closed first. The limit is lifted
    // just before, which leaves the throwing factory as the only cause of failure.
    fermerConnexions();
    setFabriqueConnexion(
        []() -> std::unique_ptr<Db::Connection> { throw Db::DbError("serveur injoignable"); });
    r = page(dbReadFilmsParGenre, QStringLiteral("Drame"));
    QVERIFY(r.films.isEmpty());
    QCOMPARE(sorties.lignes().size(), 3);
    QVERIFY(estLigneErreur(sorties.lignes().last(), "dbReadFilmsParGenre"));
    QCOMPARE(sorties.textes(), QStringList());
  }

  // ---- writes ----------------------------------------------------------------------------

  void ajoutEtDoublons_data() { modes(); }
  void ajoutEtDoublons() {
    QVERIFY(preparer());
    Film f = film("La Nuit américaine", "24/05/1973", {"Jacqueline Bisset", "Jean-Pierre Léaud"},
                  {"François Truffaut"}, {"Comédie"}, {"https://p.test/1", "https://p.test/2"});
    f.picFondEcran = QImage(4, 4, QImage::Format_RGB32);
    Sorties sorties;
    const QString id = dbAddFilm(f, QStringLiteral("inutilisé"));
    // dbAddFilm empties the background picture of the film it is given. A caller that still needs
    // the image has to keep its own copy; dbUpdateFilm does the same.
    QVERIFY(f.picFondEcran.isNull());
    QVERIFY2(id.toLongLong() > 0, qPrintable(id));
    const Film lu = SqlForms::lireFilmParRowid(db(), id.toLongLong(), QString());
    QCOMPARE(
        (QStringList{lu.titre, lu.date, lu.duree, lu.numeroTmdb, lu.synopsis, lu.fichierAffiche}),
        (QStringList{f.titre, f.date, f.duree, f.numeroTmdb, f.synopsis, f.fichierAffiche}));
    QCOMPARE(lu.acteurs, f.acteurs);
    QCOMPARE(lu.directeurs, f.directeurs);
    QCOMPARE(lu.genres, f.genres);
    QCOMPARE(lu.liens.size(), 2);
    QCOMPARE(lu.liens.at(1).urlLien, f.liens.at(1).urlLien);
    QCOMPARE(lu.liens.at(1).nomPlayer, OptText("sflix"));

    // Same title and date: the stored film's id, and only the new link is added.
    Film encore = film("La Nuit américaine", "24/05/1973", {"Autre Acteur"}, {}, {},
                       {"https://p.test/2", "https://p.test/3"});
    QCOMPARE(dbAddFilm(encore), id);
    // The new title is the start of the stored one, same date: still a duplicate.
    Film debut = film("La Nuit", "24/05/1973", {}, {}, {}, {"https://p.test/4"});
    QCOMPARE(dbAddFilm(debut), id);
    const Film apres = SqlForms::lireFilmParRowid(db(), id.toLongLong(), QString());
    QCOMPARE(apres.acteurs, f.acteurs);
    // Two links at first, one from the second call and one from the third: four. The repeated link
    // was not stored twice.
    QCOMPARE(apres.liens.size(), 4);
    // Another date is another film.
    Film autre = film("La Nuit", "01/01/2001");
    // The title "La Nuit" matched as a beginning a moment ago. With another date it no longer
    // counts as a duplicate, so both conditions are needed together.
    const QString id2 = dbAddFilm(autre);
    QVERIFY(id2 != id && id2.toLongLong() > 0);
    QCOMPARE(sorties.lignes(), QStringList());
    QCOMPARE(sorties.textes(), QStringList());
  }

  void modificationEtSuppression_data() { modes(); }
  void modificationEtSuppression() {
    QVERIFY(preparer());
    Film f =
        film("Baisers volés", "04/09/1968", {"Jean-Pierre Léaud", "Claude Jade", "Delphine Seyrig"},
             {"François Truffaut"}, {"Comédie"}, {"https://p.test/bv"});
    f.dbRowId = ajouter(f);
    ajouter(film("Domicile conjugal", "09/09/1970"));
    // The baseline is taken after both inserts, so the move checked below comes from the updates.
    noterGeneration();
    // In the order the server gives them, which the lists rely on.
    const auto acteursDe = [this](const QString &id) {
      return colonne(
          db(), QStringLiteral("SELECT `acteur` FROM `castingActeurs` WHERE `idFilm` = ?"), {id});
    };

    // Unchanged: accepted.
    f.picFondEcran = QImage(4, 4, QImage::Format_RGB32);
    QVERIFY(dbUpdateFilm(f));
    QVERIFY(f.picFondEcran.isNull());
    // One actor fewer: exactly the others remain; the name stays known.
    f.acteurs.removeAt(1);
    f.synopsis = QStringLiteral("Antoine Doinel détective");
    QVERIFY(dbUpdateFilm(f));
    QVERIFY(generationAvancee());
    QCOMPARE(acteursDe(*f.dbRowId), (QStringList{"Jean-Pierre Léaud", "Delphine Seyrig"}));
    QCOMPARE(
        colonne(db(), QStringLiteral("SELECT `nomActeur` FROM `acteurs` WHERE `nomActeur` = ?"),
                {QStringLiteral("Claude Jade")}),
        QStringList{"Claude Jade"});
    // The title and date of another stored film: refused, nothing written.
    Film copie = f;
    copie.titre = QStringLiteral("Domicile conjugal");
    copie.date = QStringLiteral("09/09/1970");
    copie.acteurs.clear();
    QVERIFY(!dbUpdateFilm(copie));
    const Film lu = SqlForms::lireFilmParRowid(db(), f.dbRowId->toLongLong(), QString());
    QCOMPARE(lu.titre, f.titre);
    QCOMPARE(lu.synopsis, f.synopsis);
    QCOMPARE(lu.acteurs, f.acteurs);

    // Removal: the film, its casts and links go; the names stay.
    noterGeneration();
    dbDeleteFilmParRowId(*f.dbRowId);
    QVERIFY(generationAvancee());
    QCOMPARE(colonne(db(), QStringLiteral("SELECT `titre` FROM `films` ORDER BY `rowid`")),
             QStringList{"Domicile conjugal"});
    QCOMPARE(acteursDe(*f.dbRowId), QStringList());
    QCOMPARE(colonne(db(), QStringLiteral("SELECT `urlLien` FROM `liens`")), QStringList());
    // The three actors of the removed film are still counted, the one dropped by the earlier
    // update included. The other film has no cast, so it adds none.
    QCOMPARE(colonne(db(), QStringLiteral("SELECT COUNT(*) FROM `acteurs`")), QStringList{"3"});
  }

  void liens_data() { modes(); }
  void liens() {
    QVERIFY(preparer());
    const QString id =
        ajouter(film("Tirez sur le pianiste", "25/11/1960", {}, {}, {}, {"https://p.test/a"}));
    // The batch starts with a link the film already has. Adding it must neither fail nor create a
    // second row, and must not stop the two others: one stored plus two new gives three.
    QVector<Lien> nouveaux;
    for (const char *u : {"https://p.test/a", "https://p.test/b", "https://p.test/c"}) {
      Lien l = lien(u);
      l.idFilm = id;
      nouveaux << l;
    }
    noterGeneration();
    dbAddLinks(nouveaux);
    QVERIFY(generationAvancee());
    // Sorts by address so that the positions are fixed on all engines: index 1 is always the link
    // ending in "b", the one whose state changes.
    const auto lire = [this] {
      QStringList out;
      for (const Db::Row &row :
           db().execute(
                   QStringLiteral("SELECT `urlLien`, `lienMort` FROM `liens` ORDER BY `urlLien`"))
               .rows)
        out << row.text(0) + QLatin1Char('=') + row.text(1);
      return out;
    };
    QCOMPARE(lire(),
             (QStringList{"https://p.test/a=Non", "https://p.test/b=Non", "https://p.test/c=Non"}));
    QCOMPARE(SqlForms::lireFilmParRowid(db(), id.toLongLong(), QString()).liens.size(), 3);

    dbPutLinkToDeath(QStringLiteral("https://p.test/b"));
    QVERIFY(generationAvancee());
    QCOMPARE(lire().at(1), QStringLiteral("https://p.test/b=Oui"));
    dbPutLinkToAlive(QStringLiteral("https://p.test/b"));
    QCOMPARE(lire().at(1), QStringLiteral("https://p.test/b=Non"));
    dbDeleteLink(QStringLiteral("https://p.test/c"));
    QCOMPARE(lire(), (QStringList{"https://p.test/a=Non", "https://p.test/b=Non"}));
  }

  // Every write's request and its status-bar text on a failed status.
  void ecrituresRefusees() {
    TestHttpsServer pair(&ca_);
    QVERIFY(pair.start());
    Settings s;
    s.extraCaFile = ca_.caFile();
    s.wbsBaseUrl = pair.url(QStringLiteral("/api/"));
    Settings::setCurrent(s);

    Film f =
        film("Vivement dimanche !", "10/08/1983", {"Fanny Ardant"}, {}, {}, {"https://p.test/v"});
    f.dbRowId = QStringLiteral("8");
    const QByteArray filmJson = QJsonDocument(filmToJson(f)).toJson(QJsonDocument::Compact);
    QVector<Lien> liens{lien("https://p.test/w")};
    liens.first().idFilm = QStringLiteral("8");
    const QByteArray liensJson = QJsonDocument(liensToJson(liens)).toJson(QJsonDocument::Compact);
    // The question mark, ampersand and accent in this address have a meaning in a form or need
    // encoding, so the three link forms show that the value is sent as one field.
    const QString url = QStringLiteral("https://p.test/v?a=1&b=é");
    const QByteArray urlForm = formulaire({{"urlLien", url}});

    const struct {
      const char *endpoint;
      // Functions without a result are wrapped to return true. For those, the request and the
      // notice are the evidence that the failure was handled without an exception.
      std::function<bool()> appel;  // true when the default result came back
      QByteArray corps;
      QString notice;
    } cas[] = {
        {"addFilm.php", [&] { return dbAddFilm(f) == "0"; }, filmJson, "erreur sur l'API addFilm"},
        {"updateFilm.php", [&] { return !dbUpdateFilm(f); }, filmJson, "erreur sur l'API update"},
        {"deleteFilm.php",
         [&] {
           dbDeleteFilmParRowId("8");
           return true;
         },
         formulaire({{"idFilm", "8"}}), "erreur sur l'API delete"},
        {"addLinks.php",
         [&] {
           dbAddLinks(liens);
           return true;
         },
         liensJson, "erreur sur l'API addLinks"},
        {"putLinkToDeath.php",
         [&] {
           dbPutLinkToDeath(url);
           return true;
         },
         urlForm, "erreur sur l'API put link 2 death"},
        {"putLinkToAlive.php",
         [&] {
           dbPutLinkToAlive(url);
           return true;
         },
         urlForm, "erreur sur l'API put link 2 alive"},
        {"deleteLink.php",
         [&] {
           dbDeleteLink(url);
           return true;
         },
         urlForm, "erreur sur l'API delete link "},
    };
    for (const auto &c : cas) {
      const QByteArray chemin = QByteArray("/api/") + c.endpoint;
      pair.route(chemin, TestResponse(500, "panne"));
      // Created anew in each turn, so the notices compared below belong to this write alone.
      Sorties sorties;
      QVERIFY2(c.appel(), c.endpoint);
      // Exactly one request: a refused write is not sent again.
      QCOMPARE(pair.requestCount(chemin), 1);
      const TestRequest req = pair.requests().last();
      QCOMPARE(req.body, c.corps);
      // The expected type follows from the expected body: one that begins like a JSON object or
      // array must go out as application/json, and a form must not.
      QCOMPARE(req.header("Content-Type").startsWith("application/json"),
               c.corps.startsWith('{') || c.corps.startsWith('['));
      QVERIFY(req.header("User-Agent") != QByteArray(Http::BrowserUserAgent));
      QCOMPARE(sorties.textes(), QStringList{c.notice + "/2000"});
      QCOMPARE(sorties.lignes(), QStringList());
    }
  }

  // updateFilm.php accepts on "OK" alone; addFilm.php's answer is the id unchanged.
  void reponsesEcritures() {
    TestHttpsServer pair(&ca_);
    QVERIFY(pair.start());
    Settings s;
    s.extraCaFile = ca_.caFile();
    s.wbsBaseUrl = pair.url(QStringLiteral("/api/"));
    Settings::setCurrent(s);
    Film f = film("Le Dernier Métro", "17/09/1980");
    f.dbRowId = QStringLiteral("5");

    // The comparison is exact, so even a trailing newline or space after "OK" counts as a refusal.
    // A server script that ends its answer with a line break would be reported as failing.
    const QList<QPair<QByteArray, bool>> update{
        {"OK", true}, {"OK\n", false}, {"OK ", false}, {"NOK", false}, {"", false}};
    for (const auto &[corps, accepte] : update) {
      pair.route("/api/updateFilm.php", TestResponse(200, corps));
      QVERIFY2(dbUpdateFilm(f) == accepte, corps.constData());
    }
    pair.route("/api/addFilm.php", TestResponse(200, "57\n"));
    // The id comes back with its newline, as received. A caller that compares or stores it must
    // expect that.
    QCOMPARE(dbAddFilm(f), QStringLiteral("57\n"));

    // No answer at all: a store error line and the default results.
    pair.stop();
    Sorties sorties;
    QCOMPARE(dbAddFilm(f), QStringLiteral("0"));
    QVERIFY(!dbUpdateFilm(f));
    dbDeleteLink(QStringLiteral("https://p.test/x"));
    QCOMPARE(sorties.lignes().size(), 3);
    QVERIFY(estLigneErreur(sorties.lignes().at(0), "dbAddFilm"));
    QVERIFY(estLigneErreur(sorties.lignes().at(1), "dbUpdateFilm"));
    QVERIFY(estLigneErreur(sorties.lignes().at(2), "dbDeleteLink"));
    QCOMPARE(sorties.textes(), QStringList());
  }

  // A write that fails between two of its statements, on the server or
  // directly, leaves the catalogue exactly as it was and gives the default
  // result; the connection it ran on serves the next write.
  void ecrituresToutOuRien_data() { modes(); }
  void ecrituresToutOuRien() {
    QVERIFY(preparer());
    Film f = film("Fahrenheit 451", "15/09/1966", {"Oskar Werner", "Julie Christie"},
                  {"François Truffaut"}, {"Science-fiction"},
                  {"https://p.test/f1", "https://p.test/indelebile"});
    // Stored before the faults are installed, because its second link is the one whose deletion
    // will be made to fail.
    f.dbRowId = ajouter(f);
    // Each fault reacts to one particular value, so the same tables still accept other rows. That
    // is what lets the last part of the test store a film normally.
    installerPanne(db(), QStringLiteral("panne_genre"), QStringLiteral("INSERT"),
                   QStringLiteral("castingGenres"), QStringLiteral("NEW.`genre` = 'Panne'"));
    installerPanne(db(), QStringLiteral("panne_lien"), QStringLiteral("INSERT"),
                   QStringLiteral("liens"), QStringLiteral("NEW.`urlLien` = 'https://panne.test'"));
    installerPanne(db(), QStringLiteral("panne_suppression"), QStringLiteral("DELETE"),
                   QStringLiteral("liens"),
                   QStringLiteral("OLD.`urlLien` = 'https://p.test/indelebile'"));
    // The tables of names are part of the snapshot too. Actors or directors first seen in a film
    // whose insertion failed must not be left behind.
    const QStringList tables{"films", "castingActeurs", "castingDirecteurs", "castingGenres",
                             "liens", "acteurs",        "directeurs",        "genres"};
    const QStringList avant = instantane(db(), tables);

    Sorties sorties;
    // "Drame" comes before "Panne" in the list, so the failure strikes on the second genre, when
    // part of the film may already have been written.
    Film nouveau = film("La Peau douce", "20/04/1964", {"Jean Desailly", "Françoise Dorléac"},
                        {"François Truffaut"}, {"Drame", "Panne"}, {"https://p.test/pd"});
    QCOMPARE(dbAddFilm(nouveau), QStringLiteral("0"));
    Film change = f;
    change.acteurs.removeFirst();
    change.genres = QStringList{QStringLiteral("Panne")};
    QVERIFY(!dbUpdateFilm(change));
    dbDeleteFilmParRowId(*f.dbRowId);
    // The first link is acceptable and the second fails, so keeping the first would show up as a
    // partial write.
    QVector<Lien> liens{lien(QStringLiteral("https://p.test/f2")),
                        lien(QStringLiteral("https://panne.test"))};
    for (Lien &l : liens) l.idFilm = f.dbRowId;
    dbAddLinks(liens);
    // One comparison covers the four failed writes: had any of them left a row or removed one, the
    // contents would differ from the first snapshot.
    QCOMPARE(instantane(db(), tables), avant);
    // The same fault is reported differently by mode. Through the server it is a failed status
    // with a status-bar notice; directly it is a console line naming the function.
    if (wbs()) {
      QCOMPARE(sorties.textes(),
               (QStringList{"erreur sur l'API addFilm/2000", "erreur sur l'API update/2000",
                            "erreur sur l'API delete/2000", "erreur sur l'API addLinks/2000"}));
    } else {
      const QStringList lieux{"dbAddFilm", "dbUpdateFilm", "dbDeleteFilmParRowId", "dbAddLinks"};
      QCOMPARE(sorties.lignes().size(), lieux.size());
      for (int i = 0; i < lieux.size(); ++i)
        QVERIFY2(estLigneErreur(sorties.lignes().at(i), lieux.at(i)),
                 qPrintable(sorties.lignes().at(i)));
    }

    // Without the faulty genre the same film must be stored, with "Drame" alone. A transaction
    // left open by the failures above would disturb this write.
    nouveau.genres.removeLast();
    const QString id = dbAddFilm(nouveau);
    QVERIFY(id.toLongLong() > 0);
    QCOMPARE(SqlForms::lireFilmParRowid(db(), id.toLongLong(), QString()).genres,
             QStringList{"Drame"});
  }

  // With the menu cache on, adding a film twice still finds the first copy,
  // and a film removed since is not taken for a duplicate.
  void ajoutAvecCacheMenu_data() { directs(); }
  void ajoutAvecCacheMenu() {
    QVERIFY(preparer());
    // preparer() switched the cache off. It is turned on again here and the pool reset, so the
    // calls below start with the cache in use and nothing from the setup.
    setCacheActif(true);
    resetPool();
    Film f = film("L'Enfant sauvage", "26/02/1970", {"Jean-Pierre Cargol"});
    const QString id = dbAddFilm(f);
    QCOMPARE(dbAddFilm(f), id);
    QCOMPARE(colonne(db(), QStringLiteral("SELECT COUNT(*) FROM `films`")), QStringList{"1"});
    dbDeleteFilmParRowId(id);
    const QString nouveau = dbAddFilm(f);
    // A different id proves that the film was inserted again. Getting the old one back would mean
    // the lookup still answered from what it knew before the deletion.
    QVERIFY(nouveau != id);
    QCOMPARE(colonne(db(), QStringLiteral("SELECT `rowid` FROM `films`")), QStringList{nouveau});
  }

  // ---- journal ---------------------------------------------------------------------------

  void journal_data() { modes(); }
  void journal() {
    QVERIFY(preparer());
    const QString site = QStringLiteral("L'île aux films");
    Settings s = *Settings::current();
    // The page list is limited to the site named in the settings, so the name must be set before
    // dbReadPagesFullScrapedFilmsEtVideos is called. The apostrophe and accent in it also pass
    // through the queries as data.
    s.fullScrapeSiteName = site;
    Settings::setCurrent(s);

    const QString premier = dbAddJournal(
        {"https://ile.test/page/12", site, "full", "Page:12 : 20 films", "2024-01-01 10:00:00"});
    const QString second = dbAddJournal({"https://ile.test/page/3", site, "full", "", ""});
    dbAddJournal({"https://autre.test/page/9", "autre", "full", "", ""});
    // Repeats page 12 of the same site. The list must hold it once, and leave out page 9, which
    // belongs to another site: "12" and "3" remain.
    dbAddJournal({"https://ile.test/page/12", site, "full", "", ""});
    if (documente()) {
      // No key of its own in the documented layout: the server reports none.
      QCOMPARE(premier, QStringLiteral("0"));
    } else {
      QCOMPARE(second.toLongLong(), premier.toLongLong() + 1);
      QCOMPARE(
          colonne(db(), QStringLiteral("SELECT `nomSite` FROM `journal` WHERE `idJournal` = ?"),
                  {premier.toLongLong()}),
          QStringList{site});
    }
    // Adding journal entries works in both modes because it uses the direct connections. Reading
    // the pages back is refused with a StoreError in web-service mode.
    if (wbs())
      QVERIFY_EXCEPTION_THROWN(dbReadPagesFullScrapedFilmsEtVideos(), StoreError);
    else
      QCOMPARE(dbReadPagesFullScrapedFilmsEtVideos(), (QStringList{"12", "3"}));

    // Its failures reach the caller.
    fermerConnexions();
    setFabriqueConnexion(
        []() -> std::unique_ptr<Db::Connection> { throw Db::DbError("serveur injoignable"); });
    Sorties sorties;
    QVERIFY_EXCEPTION_THROWN(dbAddJournal({"u", site, "full", "", ""}), Db::DbError);
    QCOMPARE(sorties.lignes(), QStringList());
  }

  // ---- poster upload ---------------------------------------------------------------------

  void envoiAffiche() {
    serveur_ = ReferenceServer::demarrer(ca_, QStringLiteral("sqlite"));
    QVERIFY(serveur_);
    serveur_->installer(ca_);
    serveur_->ajouterUtilisateur(QStringLiteral("EDI-1"), QStringLiteral("EDI"));

    QTemporaryDir dir;
    // The opening bytes are those of a JPEG file and the rest is filler, which is enough for the
    // reference server to accept it. The length is given explicitly because these are raw bytes,
    // not text.
    const QByteArray jpeg = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(200, 'j');
    // The file is closed, and its content flushed, when f goes out of scope, so it is complete on
    // disk before the upload opens it.
    const auto fichier = [&dir](const QString &nom, const QByteArray &contenu) {
      QFile f(dir.filePath(nom));
      f.open(QIODevice::WriteOnly);
      f.write(contenu);
      return f.fileName();
    };

    Sorties sorties;
    Wbs::setIdentifiant(QStringLiteral("EDI-1"), QString(64, QLatin1Char('e')));
    QVERIFY(afficheUpload(fichier("affiche-7.jpg", jpeg)));
    QFile recu(serveur_->posterDir() + QStringLiteral("/affiche-7.jpg"));
    QVERIFY(recu.open(QIODevice::ReadOnly));
    QCOMPARE(recu.readAll(), jpeg);
    QCOMPARE(sorties.lignes(), QStringList());

    // Refused by its answer, then by its status: one console line each, and
    // the caller goes on.
    QVERIFY(!afficheUpload(fichier("texte.jpg", "pas une image")));
    // The server does not know this identity and answers 401, the status that ends the second
    // console line. The same kind of image was accepted above, so the credential makes the
    // difference.
    Wbs::setIdentifiant(QStringLiteral("INCONNU"), QString(64, QLatin1Char('e')));
    QVERIFY(!afficheUpload(fichier("affiche-8.jpg", jpeg)));
    QCOMPARE(sorties.lignes(),
             (QStringList{"problème d'upload de l'affiche", "erreur sur l'API addAffiche  : 401"}));
    QCOMPARE(sorties.textes(), QStringList());

    // A missing file and a missing answer reach the caller.
    QVERIFY_EXCEPTION_THROWN(afficheUpload(dir.filePath("absente.jpg")), StoreError);
    // Aims at a local port where no server is expected, so the connection fails and no status
    // comes back. As with the missing file, this throws and adds no console line, hence the count
    // still being 2 at the end.
    pointerServicesWeb(QStringLiteral("https://127.0.0.1:1/api/"));
    QVERIFY_EXCEPTION_THROWN(afficheUpload(fichier("affiche-9.jpg", jpeg)), StoreError);
    Wbs::oublierIdentifiant();
    QCOMPARE(sorties.lignes().size(), 2);
  }

  // Every encoding carries the installation's credential once it is set and
  // none before; the upload sends its one part "pic" under the file's name.
  void identifiantSurChaqueAppel_data() {
    QTest::addColumn<bool>("identifie");
    QTest::newRow("before an identity") << false;
    QTest::newRow("with an identity") << true;
  }
  void identifiantSurChaqueAppel() {
    QFETCH(bool, identifie);
    TestHttpsServer pair(&ca_);
    QVERIFY(pair.start());
    Settings s;
    s.extraCaFile = ca_.caFile();
    s.wbsBaseUrl = pair.url(QStringLiteral("/api/"));
    Settings::setCurrent(s);
    // One endpoint for each way of calling: form as a browser, plain form, JSON, empty body and
    // file upload. The "OK" they all answer is also what makes afficheUpload return true.
    for (const char *endpoint :
         {"wbs.php", "deleteFilm.php", "addLinks.php", "readServeurSmtp.php", "addAffiche.php"})
      pair.route(QByteArray("/api/") + endpoint, TestResponse(200, "OK"));
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("fichierImageProgramme.png")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("image");
    f.close();

    const QString secret = QStringLiteral("0fabf4db4fc9e28984e52b5d08b5f9df").repeated(2);
    if (identifie)
      Wbs::setIdentifiant(QStringLiteral("QX4521"), secret);
    else
      Wbs::oublierIdentifiant();
    Wbs::postForm(QStringLiteral("wbs.php"), {{QStringLiteral("critere"), QStringLiteral("Titre")}},
                  QString(), UserAgent::Navigateur);
    Wbs::postForm(QStringLiteral("deleteFilm.php"), {{QStringLiteral("idFilm"), "7"}}, QString());
    Wbs::postJson(QStringLiteral("addLinks.php"), "[]", QString());
    Wbs::postEmpty(QStringLiteral("readServeurSmtp.php"), QString());
    QVERIFY(afficheUpload(f.fileName()));
    Wbs::oublierIdentifiant();

    // HTTP Basic authentication: the word Basic, then the identity and the secret joined by a
    // colon and encoded in base64. Without an identity the expected value is empty, which is what
    // a header that was not sent gives.
    const QByteArray attendu =
        identifie ? "Basic " + QStringLiteral("QX4521:%1").arg(secret).toUtf8().toBase64()
                  : QByteArray();
    const QVector<TestRequest> requetes = pair.requests();
    // Five calls must give five requests. The exact number also ensures that the loop below has
    // something to check and that last() is the upload, the final call made.
    QCOMPARE(requetes.size(), 5);
    for (const TestRequest &req : requetes) QCOMPARE(req.header("Authorization"), attendu);
    const TestRequest &upload = requetes.last();
    QVERIFY(upload.header("Content-Type").startsWith("multipart/form-data"));
    QVERIFY(upload.body.contains(R"(name="pic"; filename="fichierImageProgramme.png")"));
    // The blank line ends the headers of the part and the line break after the content precedes
    // the boundary, so the file's bytes went out unchanged.
    QVERIFY(upload.body.contains("\r\n\r\nimage\r\n"));
  }
};

// Objects are destroyed in reverse order, so the HTTP initialisation comes first to outlive the
// application and the test object. The result of qExec is the number of failed tests, and a value
// other than 0 marks the run as failed.
int main(int argc, char **argv) {
  Http::GlobalInit http;
  QCoreApplication app(argc, argv);
  TestRemoteFilms test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_remote_films.moc"
