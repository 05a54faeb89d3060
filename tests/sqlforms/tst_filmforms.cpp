// Catalogue queries and writes on every available engine: each test runs
// once per engine of testEngines(), on a fresh database.

#include "remote/sql/FilmQueries.h"
#include "remote/sql/FilmWrites.h"
#include "remote/sql/Schema.h"
#include "support/Pannes.h"
#include "support/TestDatabases.h"

#include <QtTest>

using namespace SqlForms;

// Lets CleDate travel through addColumn and QFETCH in ordreParDate. The macro has to stand outside
// every namespace, hence the qualified name.
Q_DECLARE_METATYPE(SqlForms::CleDate)

namespace {

// Counts statements and can fail the n-th one, to check what a page costs and
// what a failure leaves behind.
class Compteur : public Db::Executor {
 public:
  // The default 0 means no failure: nombre is raised before it is compared, so the first statement
  // is number 1 and 0 is not reached.
  explicit Compteur(Db::Executor &inner, int echecAu = 0) : inner_(inner), echecAu_(echecAu) {}
  Db::Result execute(const QString &sql, const QVector<QVariant> &values) override {
    // A failing statement is counted too, but it does not reach the inner executor, so the
    // database sees nothing of it.
    if (++nombre == echecAu_) throw Db::DbError(QStringLiteral("échec simulé"));
    return inner_.execute(sql, values);
  }
  Db::Engine engine() const override { return inner_.engine(); }
  bool inTransaction() override { return inner_.inTransaction(); }
  int nombre = 0;

 private:
  // Held by reference: the wrapped database must outlive the counter.
  Db::Executor &inner_;
  int echecAu_;
};

// Works only inside a running test, since QFETCH_GLOBAL reads the current row of
// initTestCase_data. The caller must keep the returned pointer for as long as it uses the
// reference taken from db().
std::unique_ptr<TestDatabase> base() {
  QFETCH_GLOBAL(QString, engine);
  auto t = freshDatabase(engine);
  creerSchema(t->db());
  return t;
}

// Dates are passed as day/month/year text and stored unchecked by this helper, which lets tests
// use "inconnue" or an empty date. Links stay empty unless the test adds them.
Film film(const QString &titre, const QString &date, const QStringList &acteurs = {},
          const QStringList &directeurs = {}, const QStringList &genres = {}) {
  Film f;
  f.titre = titre;
  f.date = date;
  f.duree = QStringLiteral("1h 40m");
  f.acteurs = acteurs;
  f.directeurs = directeurs;
  f.genres = genres;
  return f;
}

// idFilm is left unset. Links carried by a Film need no more than this, but the tests that call
// ajouterLiens directly fill it in first.
Lien lien(const QString &url, const QString &player = QStringLiteral("player")) {
  Lien l;
  l.urlLien = url;
  l.urlLienSansPub = url + QStringLiteral("?sanspub");
  l.nomPlayer = player;
  l.dateAjout = QStringLiteral("2024-01-02 03:04:05");
  l.lienMort = QStringLiteral("Non");
  return l;
}

// The count is read by position, column 0 of the first row, so the queries need no alias for
// COUNT(*).
qint64 nombre(Db::Executor &db, const QString &sql, const QVector<QVariant> &values = {}) {
  return db.execute(sql, values).first("comptage").integer(0);
}

// Rows come out in the order the engine returns them, so a query that can match several rows needs
// its own ORDER BY for the comparison to be stable.
QStringList colonne(Db::Executor &db, const QString &sql, const QVector<QVariant> &values = {}) {
  QStringList out;
  for (const Db::Row &row : db.execute(sql, values).rows) out << row.text(0);
  return out;
}

QStringList titres(const FilmList &films) {
  QStringList out;
  for (const FilmPtr &f : films) out << f->titre;
  return out;
}

}  // namespace

// Each test builds its own database, so none depends on another. Most add films through
// ajouterFilm, act, then read back through lireFilmParRowid or lirePageFilms, and turn to plain
// SQL for what those do not show, such as names no film uses any more. Data rows multiply with the
// engines: with two engines, the 14 rows of criteres make 28 runs.
class TestFilmForms : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase_data();
  void schemaIdempotent();
  void criteres_data();
  void criteres();
  void ordreParDate_data();
  void ordreParDate();
  void pageProfonde();
  void echecEnCoursDePage();
  void doublonsComptentLesGroupes();
  void filmComplet();
  void regleDesDoublons();
  void modificationRefuseeSurUnAutreFilm();
  void modificationSansChangement();
  void acteurRetire();
  void suppressionGardeLesNoms();
  void ecrituresToutOuRien_data();
  void ecrituresToutOuRien();
  void liens();
  void journal();
};

void TestFilmForms::initTestCase_data() {
  // The column name must match the one given to QFETCH_GLOBAL in base() and in the tests that read
  // the engine themselves.
  QTest::addColumn<QString>("engine");
  for (const QString &e : testEngines()) QTest::newRow(qPrintable(e)) << e;
}

void TestFilmForms::schemaIdempotent() {
  QFETCH_GLOBAL(QString, engine);
  // base() is not used here because it already creates the schema, and the version must first be
  // seen at 0.
  auto t = freshDatabase(engine);
  QCOMPARE(versionSchema(t->db()), 0);
  creerSchema(t->db());
  creerSchema(t->db());
  QCOMPARE(versionSchema(t->db()), kSchemaVersion);
  // Pins the number itself: raising the schema version makes this line fail until the test is
  // brought up to date.
  QCOMPARE(kSchemaVersion, 1);
  // The second creerSchema must not add another version row.
  QCOMPARE(nombre(t->db(), QStringLiteral("SELECT COUNT(*) FROM `schemaVersion`")), 1);
}

void TestFilmForms::criteres_data() {
  QTest::addColumn<QString>("critere");
  QTest::addColumn<QString>("saisie");
  QTest::addColumn<QStringList>("attendus");
  QTest::addColumn<int>("compte");

  // Release dates, newest first; the film with an unreadable date comes last.
  const QStringList tous{"Nikita",    "Subway",    "Tchao Pantin", "L'été meurtrier",
                         "Œdipe roi", "Le Mépris", "L'Émigrant",   "La Reine Margot"};
  // An empty search text matches all eight films.
  QTest::newRow("titre vide: tout, date illisible en dernier") << "Titre"
                                                               << "" << tous << 8;
  QTest::newRow("titre avec apostrophe") << "Titre"
                                         << "l'été" << QStringList{"L'été meurtrier"} << 1;
  // Subway has two actors named Isabelle, Adjani and Sadoyan. It must be listed and counted once:
  // 3 films, where counting cast rows would give 4.
  QTest::newRow("acteur trouvé deux fois dans un film")
      << "Acteur"
      << "Isabelle" << QStringList{"Subway", "L'été meurtrier", "La Reine Margot"} << 3;
  // Part of a name is enough: "Besson" finds "Luc Besson".
  QTest::newRow("directeur") << "Directeur"
                             << "Besson" << QStringList{"Nikita", "Subway"} << 2;
  // Tchao Pantin stays out: its genre is "Comédie dramatique", and "dramatique" does not contain
  // "drame".
  QTest::newRow("genre") << "Genre"
                         << "Drame"
                         << QStringList{"L'été meurtrier", "Le Mépris", "La Reine Margot"} << 3;
  // December before May of the same year: the order reads the whole date.
  QTest::newRow("date de sortie: une année")
      << "Date de sortie"
      << "1983" << QStringList{"Tchao Pantin", "L'été meurtrier"} << 2;
  QTest::newRow("année") << "Année"
                         << "1963" << QStringList{"Le Mépris"} << 1;
  // This criterion ignores the search text: "ignoré" occurs in no title, yet all eight films come
  // back, in the reverse of the order in which criteres() adds them.
  QTest::newRow("date d'ajout: le plus récent d'abord")
      << "Date d'ajout"
      << "ignoré" << QStringList{"Œdipe roi",       "L'Émigrant", "Tchao Pantin", "Nikita",
                                 "La Reine Margot", "Subway",     "Le Mépris",    "L'été meurtrier"}
      << 8;
  // The client sends its search text in ASCII: case and accents do not count.
  QTest::newRow("titre sans accent ni casse") << "Titre"
                                              << "EMIGRANT" << QStringList{"L'Émigrant"} << 1;
  // The ligature counts as two letters, so "oedipe" has to find "Œdipe".
  QTest::newRow("titre, Œ écrit oe") << "Titre"
                                     << "oedipe" << QStringList{"Œdipe roi"} << 1;
  QTest::newRow("titre accentué") << "Titre"
                                  << "mépris" << QStringList{"Le Mépris"} << 1;
  QTest::newRow("acteur sans accent")
      << "Acteur"
      << "ISABELLE ADJANI" << QStringList{"Subway", "L'été meurtrier", "La Reine Margot"} << 3;
  QTest::newRow("directeur sans accent") << "Directeur"
                                         << "chereau" << QStringList{"La Reine Margot"} << 1;
  // Partial and unaccented at once: "comedie" finds "Comédie dramatique" (1983) and "Comédie"
  // (1917), newest first.
  QTest::newRow("genre sans accent") << "Genre"
                                     << "comedie" << QStringList{"Tchao Pantin", "L'Émigrant"} << 2;
}

void TestFilmForms::criteres() {
  QFETCH(QString, critere);
  QFETCH(QString, saisie);
  QFETCH(QStringList, attendus);
  QFETCH(int, compte);
  auto t = base();
  Db::Executor &db = t->db();
  // The order of these additions is part of the expected results: the "Date d'ajout" row lists
  // them from last to first. Moving or inserting a film here changes that row.
  ajouterFilm(db, film("L'été meurtrier", "11/05/1983", {"Isabelle Adjani", "Alain Souchon"},
                       {"Jean Becker"}, {"Drame", "Thriller"}));
  ajouterFilm(db, film("Le Mépris", "29/10/1963", {"Brigitte Bardot", "Michel Piccoli"},
                       {"Jean-Luc Godard"}, {"Drame"}));
  ajouterFilm(db, film("Subway", "10/04/1985",
                       {"Isabelle Adjani", "Christophe Lambert", "Isabelle Sadoyan"},
                       {"Luc Besson"}, {"Policier"}));
  // "inconnue" cannot be read as a date, which puts this film at the end of the lists sorted by
  // release date.
  ajouterFilm(db, film("La Reine Margot", "inconnue", {"Isabelle Adjani"}, {"Patrice Chéreau"},
                       {"Drame", "Historique"}));
  ajouterFilm(db, film("Nikita", "21/02/1990", {"Anne Parillaud"}, {"Luc Besson"}, {"Thriller"}));
  ajouterFilm(db, film("Tchao Pantin", "07/12/1983", {"Coluche"}, {"Claude Berri"},
                       {"Comédie dramatique"}));
  ajouterFilm(db, film("L'Émigrant", "17/06/1917", {"Charlie Chaplin", "Edna Purviance"},
                       {"Charlie Chaplin"}, {"Comédie"}));
  ajouterFilm(
      db, film("Œdipe roi", "03/09/1967", {"Franco Citti"}, {"Pier Paolo Pasolini"}, {"Tragédie"}));

  // The label shown to the user is turned into a search kind. The optional must hold a value
  // before it is dereferenced below, and QVERIFY leaves the test if it does not.
  const std::optional<Recherche> recherche = rechercheDepuisCritere(critere);
  QVERIFY(recherche);
  // The count and the page come from separate calls, so both are checked against the same row to
  // keep them in agreement.
  QCOMPARE(compterFilms(db, *recherche, saisie), compte);
  FilmList page;
  // Starts at film 0 with room for 20, more than the eight stored, so nothing is cut off.
  lirePageFilms(db, *recherche, saisie, 0, 20, QString(), page);
  QCOMPARE(titres(page), attendus);
}

void TestFilmForms::ordreParDate_data() {
  QTest::addColumn<CleDate>("cle");
  QTest::addColumn<bool>("baseAncienne");
  QTest::newRow("clé calculée") << CleDate::Calculee << false;
  QTest::newRow("clé stockée") << CleDate::Stockee << false;
  // Here the films go in while the key is absent, and creerSchema must then bring the database up
  // to date with rows already in it.
  QTest::newRow("base d'avant la clé, reprise") << CleDate::Stockee << true;
}

// Newest release first, ties by the latest added, then every unreadable date
// by the latest added; the same whether the key is computed or stored, kept
// by the engine through writes, and read from its index rather than sorted.
void TestFilmForms::ordreParDate() {
  QFETCH_GLOBAL(QString, engine);
  QFETCH(CleDate, cle);
  QFETCH(bool, baseAncienne);
  auto t = base();
  Db::Executor &db = t->db();
  const bool maria = db.engine() == Db::Engine::MariaDb;
  const QString insertion = QStringLiteral("INSERT INTO `films` (`titre`, `date`) VALUES (?, ?)");
  // A and C share a date, so C, added later, comes first. Three dates are unreadable: B's text,
  // D's null and F's "1/1/2001", which lacks the leading zeros. They follow E in the order F, D,
  // B, latest added first, although F would be the newest film if its date were read.
  const QVector<QVariant> films[] = {{"A", "01/01/2000"}, {"B", "inconnue"},   {"C", "01/01/2000"},
                                     {"D", QVariant()},   {"E", "31/12/1999"}, {"F", "1/1/2001"},
                                     {"G", "02/01/2000"}, {"H", "15/06/2000"}};
  if (baseAncienne) {
    // Takes the fresh schema back to its state before the key. MariaDB loses the index and the
    // stored column; the other engine keeps no such column, so dropping the index is enough.
    db.execute(
        maria ? QStringLiteral("ALTER TABLE `films` DROP INDEX `films_cleDate`, DROP COLUMN `%1`")
                    .arg(kColonneCleDate)
              : QStringLiteral("DROP INDEX `films_cleDate`"));
    for (const auto &f : films) db.execute(insertion, f);
    // Until the schema is brought up to date, the key has to be computed on either engine.
    QCOMPARE(cleDateDisponible(db), CleDate::Calculee);
    // Must restore what was dropped and cover the eight rows already present. On SQLite the plan
    // check at the end needs the index back.
    creerSchema(db);
  } else {
    for (const auto &f : films) db.execute(insertion, f);
  }
  // SQLite answers Calculee for all three rows, yet page() passes on cle as the row gives it, and
  // the same order must come out.
  QCOMPARE(cleDateDisponible(db), maria ? CleDate::Stockee : CleDate::Calculee);

  // Empty text and room for 20, so each call returns the full order of the table. cle is passed
  // explicitly instead of being left to its default.
  const auto page = [&] {
    FilmList films;
    lirePageFilms(db, Recherche::Titre, QString(), 0, 20, QString(), films, cle);
    return titres(films);
  };
  QCOMPARE(page(), (QStringList{"H", "G", "C", "A", "E", "F", "D", "B"}));
  // Plain SQL goes around the write functions, so only the engine can keep the key up to date. B
  // gets a readable date, 20/07/2001, and moves from last place to first.
  db.execute(QStringLiteral("UPDATE `films` SET `date` = '20/07/2001' WHERE `titre` = 'B'"));
  // Same date as H but added later, so it must come just before H.
  ajouterFilm(db, film("Neuf", "15/06/2000"));
  QCOMPARE(page(), (QStringList{"B", "Neuf", "H", "G", "C", "A", "E", "F", "D"}));

  // The id statement, as a page runs it, walks the key's index (SQLite
  // takes it only for the very expression it indexes).
  struct Releve : Compteur {
    using Compteur::Compteur;
    // Keeps the first statement only, with its values. That is the one that selects the ids; the
    // later ones load the details of each film. Every statement still runs, so the page is read
    // normally.
    Db::Result execute(const QString &sql, const QVector<QVariant> &values) override {
      if (premier.isEmpty()) {
        premier = sql;
        valeurs = values;
      }
      return Compteur::execute(sql, values);
    }
    QString premier;
    QVector<QVariant> valeurs;
  } releve(db);
  FilmList ignore;
  // A search text is given so that the plan is checked on a filtered statement, with its bound
  // values, and not just on the plain list.
  lirePageFilms(releve, Recherche::Titre, QStringLiteral("e"), 0, 20, QString(), ignore, cle);
  // MariaDB indexes no expression, and sorts a table this small rather than
  // read an index: there, the statement names the stored key.
  if (maria) {
    // Checked both ways: the stored column is named when cle is Stockee and absent when the key is
    // computed.
    QCOMPARE(releve.premier.contains(QStringLiteral("f.`%1`").arg(kColonneCleDate)),
             cle == CleDate::Stockee);
    // The rest relies on EXPLAIN QUERY PLAN, which is SQLite syntax.
    return;
  }
  // The prefix leaves the placeholders as they were, so the recorded values still fit them.
  const Db::Result plan =
      db.execute(QStringLiteral("EXPLAIN QUERY PLAN ") + releve.premier, releve.valeurs);
  // All columns of the plan are joined into one text, so the check does not depend on which column
  // holds the description.
  QString texte;
  for (const Db::Row &row : plan.rows)
    for (int i = 0; i < row.values.size(); ++i) texte += row.text(i) + QLatin1Char(' ');
  QVERIFY2(texte.contains(QLatin1String("films_cleDate")), qPrintable(texte));
  // SQLite reports a temporary B-tree when it has to sort. Its absence shows that the order comes
  // from the index itself.
  QVERIFY2(!texte.contains(QLatin1String("TEMP B-TREE")), qPrintable(texte));
}

void TestFilmForms::pageProfonde() {
  auto t = base();
  Db::Executor &db = t->db();
  // Years 1950..1994, added in a shuffled order so that the id order is not the date order.
  for (int i = 0; i < 45; ++i) {
    // 7 and 45 have no common factor, so i * 7 modulo 45 takes each value from 0 to 44 once. For
    // example, i = 1 gives 1957, i = 6 gives 1992 and i = 7 gives 1954.
    const int annee = 1950 + (i * 7) % 45;
    ajouterFilm(db, film(QStringLiteral("Voyage numéro %1").arg(annee),
                         QStringLiteral("01/06/%1").arg(annee)));
  }
  // Does not match "voyage": the count below must be 45, not 46.
  ajouterFilm(db, film("Autre chose", "01/06/1970"));

  QCOMPARE(compterFilms(db, Recherche::Titre, "voyage"), 45);
  // Wrapped around the database only now, so the additions above are not counted.
  Compteur compteur(db);
  FilmList page;
  // Skips 40 films from 1994 downwards, that is 1994 to 1955. Five remain, although 20 were asked
  // for.
  lirePageFilms(compteur, Recherche::Titre, "voyage", 40, 20, QString(), page);
  QCOMPARE(titres(page),
           (QStringList{"Voyage numéro 1954", "Voyage numéro 1953", "Voyage numéro 1952",
                        "Voyage numéro 1951", "Voyage numéro 1950"}));
  // One id statement, then a film row, three casts and the links for each film.
  QCOMPARE(compteur.nombre, 1 + 5 * 5);
}

void TestFilmForms::echecEnCoursDePage() {
  auto t = base();
  Db::Executor &db = t->db();
  for (int i = 1; i <= 4; ++i)
    ajouterFilm(db, film(QStringLiteral("Film %1").arg(i), QStringLiteral("01/01/200%1").arg(i)));
  // The third film's first statement fails: the two before it stay in the list.
  Compteur compteur(db, 1 + 2 * 5 + 1);
  FilmList page;
  // The list is not empty on entry: the page must be appended after this film, which must survive
  // the failure as well.
  page.append(std::make_shared<Film>(film("déjà là", "")));
  // The latest film added comes first, so Film 4 and Film 3 use statements 2 to 11, and number 12,
  // the first one for Film 2, throws. The error must reach the caller.
  QVERIFY_EXCEPTION_THROWN(
      lirePageFilms(compteur, Recherche::DateDajout, QString(), 0, 20, QString(), page),
      Db::DbError);
  QCOMPARE(titres(page), (QStringList{"déjà là", "Film 4", "Film 3"}));
}

void TestFilmForms::doublonsComptentLesGroupes() {
  auto t = base();
  Db::Executor &db = t->db();
  // The unique title leaves rows without a title as the only possible groups;
  // titled films sharing a date are no group.
  const QString sql = QStringLiteral("INSERT INTO `films` (`titre`, `date`) VALUES (?, ?)");
  // Three, two and one rows per date. The first two dates form a group each and 03/03/2003, alone,
  // forms none, hence 2.
  for (const char *date :
       {"01/01/2000", "01/01/2000", "01/01/2000", "02/02/2002", "02/02/2002", "03/03/2003"})
    db.execute(sql, {QVariant(), QString::fromLatin1(date)});
  db.execute(sql, {QStringLiteral("Un"), QStringLiteral("04/04/2004")});
  db.execute(sql, {QStringLiteral("Deux"), QStringLiteral("04/04/2004")});
  // Counts groups, not the five films inside them.
  QCOMPARE(compterFilms(db, Recherche::Doublons, QString()), 2);
  FilmList page;
  lirePageFilms(db, Recherche::Doublons, QString(), 0, 20, QString(), page);
  // The count and the page differ for this criterion: no film is listed here even though two
  // groups are counted.
  QVERIFY(page.isEmpty());
}

void TestFilmForms::filmComplet() {
  auto t = base();
  Db::Executor &db = t->db();
  Film f = film("Le Cercle rouge", "20/10/1970", {"Alain Delon", "Bourvil", "Gian Maria Volonté"},
                {"Jean-Pierre Melville", "Assistant"}, {"Policier", "Drame"});
  f.idJournal = QStringLiteral("17");
  f.numeroTmdb = QStringLiteral("11657");
  f.synopsis = QStringLiteral("Corey sort de prison.");
  f.fichierAffiche = QStringLiteral("cercle.jpg");
  f.urlTmdb = QStringLiteral("https://tmdb.test/11657");
  Lien l1 = lien("https://a.test/1", "alpha");
  Lien l2 = lien("https://b.test/2", "beta");
  l2.lienMort = QStringLiteral("Oui");
  // An absent text, which is not the same as an empty one. It must come back absent, as checked
  // further down.
  l2.urlLienSansPub.reset();
  f.liens = {l1, l2};
  ajouterFilm(db, f);
  // The record of a manual addition holds one empty genre, which is no genre.
  Film vierge = Film::blank();
  // Bourvil already plays in the first film, so the two films share an actor name.
  vierge.acteurs = QStringList{QStringLiteral("Bourvil")};
  // Ids start at 1 in a fresh database, so this second film gets 2. The reads below rely on both
  // numbers.
  QCOMPARE(ajouterFilm(db, vierge), 2);
  QCOMPARE(lireFilmParRowid(db, 2, QString()).genres, QStringList());
  // Just "Policier" and "Drame" from the first film: the empty genre must not be stored as a name
  // either.
  QCOMPARE(nombre(db, QStringLiteral("SELECT COUNT(*) FROM `genres`")), 2);

  // What a read should return is the film as written, plus the fields that reading fills in or
  // leaves empty.
  Film attendu = f;
  attendu.dbRowId = QStringLiteral("1");
  // The image root given to the read is put in front of the stored file name.
  attendu.urlAffiche = QStringLiteral("https://img.test/affiches/cercle.jpg");
  // The address given at the addition does not come back: the read yields an empty text in its
  // place.
  attendu.urlTmdb = QString();
  attendu.urlFondEcran = QString();
  attendu.inPlaylist = true;
  // Both links are given the id of their film, 1, and not numbers of their own.
  for (Lien &l : attendu.liens) l.dbRowId = QStringLiteral("1");

  const Film lu = lireFilmParRowid(db, 1, QStringLiteral("https://img.test/affiches/"));
  // Present but empty: has_value() tells this apart from an absent text.
  QVERIFY(lu.urlTmdb.has_value() && lu.urlTmdb->isEmpty());
  QVERIFY(lu.urlFondEcran.has_value() && lu.urlFondEcran->isEmpty());
  QVERIFY(!lu.liens.at(1).urlLienSansPub);
  QVERIFY(lu.picFondEcran.isNull());
  QCOMPARE(lu.acteurs, attendu.acteurs);
  QCOMPARE(lu.genres, attendu.genres);
  QVERIFY(lu.memesDonnees(attendu));

  // An unknown id raises an error instead of returning a blank film.
  QVERIFY_EXCEPTION_THROWN(lireFilmParRowid(db, 99, QString()), Db::DbError);
}

void TestFilmForms::regleDesDoublons() {
  auto t = base();
  Db::Executor &db = t->db();
  Film original = film("Le Grand Bleu", "11/05/1988", {"Jean Reno"}, {"Luc Besson"}, {"Drame"});
  original.liens = {lien("https://l.test/1")};
  const qint64 id = ajouterFilm(db, original);

  // Same title and date as the original, with everything else different, so that any field wrongly
  // written would show in the read below.
  Film meme = film("Le Grand Bleu", "11/05/1988", {"Rosanna Arquette"}, {"Autre"}, {"Aventure"});
  meme.synopsis = QStringLiteral("ne doit pas être écrit");
  // The first address is already known but has another player name; the second is new. Only the
  // second may be added.
  meme.liens = {lien("https://l.test/1", "nouveau"), lien("https://l.test/2")};
  qint64 obtenu = 0;
  // Both the return value and the output argument give the id of the film already stored.
  QCOMPARE(ajouterFilm(db, meme, &obtenu), id);
  QCOMPARE(obtenu, id);
  // A beginning of a stored title at the same date is the same film.
  QCOMPARE(ajouterFilm(db, film("Le Grand", "11/05/1988")), id);

  const Film lu = lireFilmParRowid(db, id, QString());
  // The stored film keeps its own data: synopsis, cast and genres of the duplicate are dropped,
  // and only its links are considered.
  QCOMPARE(lu.synopsis, QString());
  QCOMPARE(lu.acteurs, QStringList{"Jean Reno"});
  QCOMPARE(lu.genres, QStringList{"Drame"});
  QCOMPARE(lu.liens.size(), 2);
  // The known link keeps its first player name, "player", and is not updated to "nouveau".
  QCOMPARE(*lu.liens.at(0).nomPlayer, QStringLiteral("player"));
  QCOMPARE(*lu.liens.at(1).urlLien, QStringLiteral("https://l.test/2"));
  // Rosanna Arquette must not appear among the names, even without a cast row.
  QCOMPARE(nombre(db, QStringLiteral("SELECT COUNT(*) FROM `acteurs`")), 1);

  // Same title, another date: not a duplicate, and the unique title refuses it.
  obtenu = 0;
  QVERIFY_EXCEPTION_THROWN(ajouterFilm(db, film("Le Grand Bleu", "01/01/2000"), &obtenu),
                           Db::DbError);
  // The id is reported only for a film that was stored or found, so the 0 set above is still
  // there.
  QCOMPARE(obtenu, 0);
  QCOMPARE(nombre(db, QStringLiteral("SELECT COUNT(*) FROM `films`")), 1);
}

void TestFilmForms::modificationRefuseeSurUnAutreFilm() {
  auto t = base();
  Db::Executor &db = t->db();
  ajouterFilm(db, film("Alpha", "01/01/1990", {"A"}));
  Film beta = film("Beta", "02/02/1992", {"B"});
  beta.liens = {lien("https://b.test/1")};
  const qint64 idBeta = ajouterFilm(db, beta);
  const Film avant = lireFilmParRowid(db, idBeta, QString());

  // Starting from the stored film keeps its id, so this is a change to Beta that takes both the
  // title and the date of Alpha.
  Film change = avant;
  change.titre = QStringLiteral("Alpha");
  change.date = QStringLiteral("01/01/1990");
  change.acteurs = QStringList{QStringLiteral("C")};
  change.liens.clear();
  // Starts at true, so the false checked below must have been written by the call.
  bool passe = true;
  // The refusal is a false return value, not an error, so callers must test it.
  QVERIFY(!modifierFilm(db, change, &passe));
  QVERIFY(!passe);
  QVERIFY(lireFilmParRowid(db, idBeta, QString()).memesDonnees(avant));
  // Still A and B: the new actor C is not stored, because the refusal has to come before any name
  // is written.
  QCOMPARE(nombre(db, QStringLiteral("SELECT COUNT(*) FROM `acteurs`")), 2);
}

void TestFilmForms::modificationSansChangement() {
  auto t = base();
  Db::Executor &db = t->db();
  Film f = film("Les Tontons flingueurs", "27/11/1963", {"Lino Ventura", "Bernard Blier"},
                {"Georges Lautner"}, {"Comédie", "Policier"});
  f.liens = {lien("https://t.test/1"), lien("https://t.test/2")};
  f.idJournal = QStringLiteral("4");
  const qint64 id = ajouterFilm(db, f);
  const Film avant = lireFilmParRowid(db, id, QString());
  bool passe = false;
  // The film matches its own title and date, and that must not be taken for a clash with another
  // film.
  QVERIFY(modifierFilm(db, avant, &passe));
  QVERIFY(passe);
  QVERIFY(lireFilmParRowid(db, id, QString()).memesDonnees(avant));
}

void TestFilmForms::acteurRetire() {
  auto t = base();
  Db::Executor &db = t->db();
  // Shares Jean Gabin with the film changed below: rewriting one cast must leave the other alone.
  const qint64 autre = ajouterFilm(db, film("Autre", "01/01/2001", {"Jean Gabin"}));
  const qint64 id =
      ajouterFilm(db, film("Le Quai des brumes", "18/05/1938",
                           {"Jean Gabin", "Michèle Morgan", "Michel Simon"}, {"Marcel Carné"}));
  Film f = lireFilmParRowid(db, id, QString());
  // Actors come back in the order they were added, so index 1 is Michèle Morgan.
  f.acteurs.removeAt(1);
  QVERIFY(modifierFilm(db, f));

  QCOMPARE(colonne(db,
                   QStringLiteral("SELECT `acteur` FROM `castingActeurs` WHERE `idFilm` = ? "
                                  "ORDER BY `id`"),
                   {QString::number(id)}),
           (QStringList{"Jean Gabin", "Michel Simon"}));
  // Only the cast row goes; the name stays, although no film uses it now.
  QCOMPARE(nombre(db, QStringLiteral("SELECT COUNT(*) FROM `acteurs` WHERE `nomActeur` = ?"),
                  {QStringLiteral("Michèle Morgan")}),
           1);
  QCOMPARE(lireFilmParRowid(db, autre, QString()).acteurs, QStringList{"Jean Gabin"});
}

void TestFilmForms::suppressionGardeLesNoms() {
  auto t = base();
  Db::Executor &db = t->db();
  // "Partagé" plays in both films and "Seul" only in this one, so the deletion meets a name still
  // in use and one that no film needs any more.
  Film a = film("Premier", "01/01/2001", {"Partagé", "Seul"}, {"Dir"}, {"Drame"});
  a.liens = {lien("https://p.test/1")};
  Film b = film("Second", "02/02/2002", {"Partagé"}, {"Dir"}, {"Drame"});
  b.liens = {lien("https://s.test/1")};
  const qint64 idA = ajouterFilm(db, a);
  const qint64 idB = ajouterFilm(db, b);
  const Film avantB = lireFilmParRowid(db, idB, QString());

  supprimerFilm(db, idA);
  QVERIFY_EXCEPTION_THROWN(lireFilmParRowid(db, idA, QString()), Db::DbError);
  // These four tables refer to a film by idFilm. None may keep a row for the deleted one.
  for (const char *table : {"castingActeurs", "castingDirecteurs", "castingGenres", "liens"})
    QCOMPARE(nombre(db,
                    QStringLiteral("SELECT COUNT(*) FROM `%1` WHERE `idFilm` = ?")
                        .arg(QLatin1String(table)),
                    {QString::number(idA)}),
             0);
  // Both "Partagé" and "Seul" remain: deleting a film does not clean up the names.
  QCOMPARE(nombre(db, QStringLiteral("SELECT COUNT(*) FROM `acteurs`")), 2);
  QCOMPARE(nombre(db, QStringLiteral("SELECT COUNT(*) FROM `directeurs`")), 1);
  QCOMPARE(nombre(db, QStringLiteral("SELECT COUNT(*) FROM `genres`")), 1);
  QVERIFY(lireFilmParRowid(db, idB, QString()).memesDonnees(avantB));
}

void TestFilmForms::ecrituresToutOuRien_data() {
  QTest::addColumn<QString>("ecriture");
  // Each word selects a branch of the test; "liens" is the one handled by the final else.
  for (const char *e : {"ajout", "modification", "suppression", "liens"})
    QTest::newRow(e) << QString::fromLatin1(e);
}

// A write that fails between two of its statements leaves the data exactly
// as it was: the film row without its casts, or a film stripped of its casts
// before the new ones failed, must not stay behind.
void TestFilmForms::ecrituresToutOuRien() {
  QFETCH(QString, ecriture);
  auto t = base();
  Db::Executor &db = t->db();
  Film f = film("Le Salaire de la peur", "22/04/1953", {"Yves Montand", "Charles Vanel"},
                {"Henri-Georges Clouzot"}, {"Aventure", "Drame"});
  // The second address is the one whose deletion is made to fail below.
  f.liens = {lien("https://s.test/1"), lien("https://s.test/panne-suppression")};
  const qint64 id = ajouterFilm(db, f);
  ajouterFilm(db, film("Les Diaboliques", "29/01/1955", {"Simone Signoret"}));
  // The condition names a single genre, so the other inserts still pass and the failure falls in
  // the middle of a write.
  installerPanne(db, QStringLiteral("panne_genre"), QStringLiteral("INSERT"),
                 QStringLiteral("castingGenres"), QStringLiteral("NEW.`genre` = 'Panne'"));
  installerPanne(db, QStringLiteral("panne_lien"), QStringLiteral("INSERT"),
                 QStringLiteral("liens"), QStringLiteral("NEW.`urlLien` = 'https://panne.test'"));
  installerPanne(db, QStringLiteral("panne_suppression"), QStringLiteral("DELETE"),
                 QStringLiteral("liens"),
                 QStringLiteral("OLD.`urlLien` = 'https://s.test/panne-suppression'"));
  const QStringList tables{"films", "castingActeurs", "castingDirecteurs", "castingGenres",
                           "liens", "acteurs",        "directeurs",        "genres"};
  // Taken once the films and the failures are in place, just before the write. The name tables are
  // included, so a name left behind by a failed write shows up too.
  const QStringList avant = instantane(db, tables);

  // -1 is no possible id, so any value reported by the failed addition would be seen.
  qint64 obtenu = -1;
  try {
    if (ecriture == QLatin1String("ajout")) {
      // Names, the film row and its actors go in before the failing genre.
      ajouterFilm(db,
                  film("Le Corbeau", "28/09/1943", {"Pierre Fresnay", "Ginette Leclerc"},
                       {"Henri-Georges Clouzot"}, {"Policier", "Panne"}),
                  &obtenu);
    } else if (ecriture == QLatin1String("modification")) {
      // Changes the title, the actors and the genres together. "Panne" is the last genre, after an
      // acceptable one, so part of the change can already be written when it fails.
      Film change = lireFilmParRowid(db, id, QString());
      change.titre = QStringLiteral("Le Salaire de la peur (version longue)");
      change.acteurs << QStringLiteral("Véra Clouzot");
      change.genres = QStringList{QStringLiteral("Thriller"), QStringLiteral("Panne")};
      modifierFilm(db, change);
    } else if (ecriture == QLatin1String("suppression")) {
      supprimerFilm(db, id);
    } else {
      // The good link comes first: it has to disappear again when the second one fails.
      Lien bon = lien("https://s.test/2");
      bon.idFilm = QString::number(id);
      Lien mauvais = lien("https://panne.test");
      mauvais.idFilm = QString::number(id);
      ajouterLiens(db, {bon, mauvais});
    }
    // Reached only if no error was raised; without it, a write that succeeds would go on to the
    // comparisons below.
    QFAIL("the write went through");
  } catch (const Db::DbError &e) {
    // Makes sure the error is the one installed above and not an unrelated database failure.
    QVERIFY2(e.text().contains(QLatin1String("panne")), qPrintable(e.text()));
  }
  QCOMPARE(instantane(db, tables), avant);
  QCOMPARE(obtenu, qint64(-1));  // no film id to report: nothing was stored
  // The failed write must also close its transaction, or the next one would start inside it.
  QVERIFY(!db.inTransaction());
}

void TestFilmForms::liens() {
  auto t = base();
  Db::Executor &db = t->db();
  Film f = film("Film", "01/01/2001");
  f.liens = {lien("https://x.test/1", "premier")};
  const qint64 id = ajouterFilm(db, f);

  // Same address as the stored link but another player, to show that a known link is left as it
  // is.
  Lien deja = lien("https://x.test/1", "remplaçant");
  deja.idFilm = QString::number(id);
  Lien nouveau = lien("https://x.test/2", "nouveau");
  nouveau.idFilm = QString::number(id);
  nouveau.idJournal = QStringLiteral("8");
  ajouterLiens(db, {deja, nouveau});
  QCOMPARE(colonne(db, QStringLiteral("SELECT `nomPlayer` FROM `liens` ORDER BY `id`")),
           (QStringList{"premier", "nouveau"}));
  // The journal reference travels with the link and is stored next to it.
  QCOMPARE(colonne(db, QStringLiteral("SELECT `idJournal` FROM `liens` WHERE `urlLien` = ?"),
                   {QStringLiteral("https://x.test/2")}),
           QStringList{"8"});

  // The link is found by its address alone. true is stored as "Oui" and false as "Non", so the
  // mark can be taken back.
  marquerLienMort(db, QStringLiteral("https://x.test/2"), true);
  QCOMPARE(lireFilmParRowid(db, id, QString()).liens.at(1).lienMort, OptText("Oui"));
  marquerLienMort(db, QStringLiteral("https://x.test/2"), false);
  QCOMPARE(lireFilmParRowid(db, id, QString()).liens.at(1).lienMort, OptText("Non"));

  supprimerLien(db, QStringLiteral("https://x.test/1"));
  const Film lu = lireFilmParRowid(db, id, QString());
  QCOMPARE(lu.liens.size(), 1);
  QCOMPARE(lu.liens.at(0).urlLien, OptText("https://x.test/2"));
}

void TestFilmForms::journal() {
  auto t = base();
  Db::Executor &db = t->db();
  // The apostrophe checks that the name is written and searched as a value, not pasted into the
  // SQL.
  const QString site = QStringLiteral("L'île aux films");
  const QString autre = QStringLiteral("Autre site");
  const qint64 premier =
      ajouterJournal(db, {"https://ile.test/page/12", site, "full", "", "2024-01-01"});
  QVERIFY(premier > 0);
  // This address has no page number, so it adds a journal row but nothing to the pages listed
  // below.
  QCOMPARE(ajouterJournal(db, {"https://ile.test/films", site, "full", "", ""}), premier + 1);
  // The page is 3, the number after "page/"; the 45 in the query part must not be taken.
  ajouterJournal(db, {"https://ile.test/page/3?tri=45", site, "full", "", ""});
  // Page 12 a second time: the journal keeps the row, but the list below names the page once.
  ajouterJournal(db, {"https://ile.test/page/12", site, "full", "", ""});
  ajouterJournal(db, {"https://ile.test/page/7", site, "titre", "x", ""});
  ajouterJournal(db, {"https://autre.test/page/9", autre, "full", "", ""});
  // A host given as an address: the page is the number after "start=".
  ajouterJournal(db, {"https://127.0.0.1:8443/films/?filter=year&start=7", site, "full", "", ""});

  QCOMPARE(colonne(db, QStringLiteral("SELECT `nomSite` FROM `journal` WHERE `idJournal` = ?"),
                   {premier}),
           QStringList{site});
  // 12, 3 and 7 each appear once, in the order they were first recorded. Neither the port 8443 nor
  // the numbers of the host address are taken for pages.
  QCOMPARE(pagesDejaScrapees(db, site), (QStringList{"12", "3", "7"}));
  // Pages belong to their site: 9 shows up here and not in the list above.
  QCOMPARE(pagesDejaScrapees(db, autre), QStringList{"9"});
}

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestFilmForms)
#include "tst_filmforms.moc"
