// The playlist: storing and reading films back, the duplicate rule, the
// query family with its orders and pages, removals, harvested links and
// failures.

#include "LocalFixture.h"

namespace {

using DB_SQLITE::ResultatRequete;
using Requete = ResultatRequete (*)(const QString &, bool, const QString &, const QString &);

Lien lien(const QString &url, const QString &player = QStringLiteral("lecteur")) {
  Lien l;
  l.urlLien = url;
  l.urlLienSansPub = url + QStringLiteral("?sans-pub");
  l.nomPlayer = player;
  l.dateAjout = QStringLiteral("2024-05-01 10:00:00");
  l.lienMort = QStringLiteral("Non");
  return l;
}

// The server id goes into dbRowId, which is not the row number SQLite gives the stored film.
// Fields without a parameter keep their defaults, so a test sets them on the returned value before
// adding it.
Film film(const QString &titre, const QString &date, const QString &idServeur,
          const QStringList &acteurs = {}, const QVector<Lien> &liens = {}) {
  Film f;
  f.titre = titre;
  f.date = date;
  f.dbRowId = idServeur;
  f.acteurs = acteurs;
  f.liens = liens;
  return f;
}

// Keeps the order of the result, so comparing with an expected list checks the sort as well as the
// content.
QStringList titres(const ResultatRequete &r) {
  QStringList t;
  for (const FilmPtr &f : r.films) t << f->titre;
  return t;
}

// A link without an address becomes an empty string instead of being skipped, so it would still
// show up in a comparison.
QStringList adresses(const FilmPtr &f) {
  QStringList a;
  for (const Lien &l : f->liens) a << l.urlLien.value_or(QString());
  return a;
}

// The one film whose server id is given, read back through a query.
FilmPtr relire(const QString &idServeur) {
  // The first match in the page wins and a miss gives a null pointer, which a test must check
  // before dereferencing if the film may be absent. The temporary result lives for the whole loop
  // because the range is bound to its member.
  for (const FilmPtr &f : DB_SQLITE::dbReadFilmsParDateDajout({}, false, "0", "1000").films)
    if (f->dbRowId == OptText(idServeur)) return f;
  return nullptr;
}

}  // namespace

// Each test function builds its own films in its own database, so the row counts in the checks are
// absolute and no test depends on another one having run.
class TestPlaylist : public QObject {
  Q_OBJECT
  std::unique_ptr<FichierLocal> f_;

 private slots:
  // Qt Test runs this before each test function and again before each data row, so every row of
  // ajoutEchoueSansId gets an undamaged database.
  void init() {
    f_ = std::make_unique<FichierLocal>();
    QVERIFY(DB_SQLITE::ouvrirDb(f_->chemin));
  }
  // The connection is closed before the fixture goes, since the fixture supplied the path of the
  // open database.
  void cleanup() {
    DB_SQLITE::closeDb();
    f_.reset();
  }

  void filmStockeEtRelu() {
    // The apostrophes in the title and in an actor's name would break a query that pasted values
    // between quotes.
    Film f = film("L'Aurore", "23/09/1927", "481", {"George O'Brien", "Janet Gaynor"},
                  {lien("https://a.test/1"), lien("https://b.test/2", "autre")});
    f.idJournal = "J7";
    f.duree = "1h 34m";
    f.numeroTmdb = "631";
    f.synopsis = "Un homme, une femme.";
    f.fichierAffiche = "631.jpg";
    f.urlTmdb = "https://tmdb.test/movie/631";
    f.directeurs = QStringList{"F. W. Murnau"};
    f.genres = QStringList{"Drame", "Romance"};
    f.inPlaylist = false;
    f.afficheSurUrl = true;
    f.urlAffiche = "https://affiches.test/631.jpg";
    // The id handed back is the film's own server id, not the second argument.
    QCOMPARE(DB_SQLITE::dbAddFilm(f, "ignoré"), OptText("481"));

    const ResultatRequete page = DB_SQLITE::dbReadFilmsParDateDajout({}, false, "0", "20");
    // A page request leaves the total at 0; the total is filled by the counting form of the same
    // query, which ordresEtPages checks.
    QCOMPARE(page.total, 0);
    QCOMPARE(page.films.size(), 1);
    // Three fields do not come back as they went in: a film read from the playlist is marked as
    // being in it, and its poster is no longer flagged as remote nor given a remote address.
    // Everything else must match.
    Film attendu = f;
    attendu.inPlaylist = true;
    attendu.afficheSurUrl = false;
    attendu.urlAffiche = "";
    QVERIFY(page.films[0]->memesDonnees(attendu));
    QVERIFY(page.films[0]->picFondEcran.isNull());

    // The names are registered once, whatever film brings them again.
    DB_SQLITE::dbAddFilm(film("Tabou", "18/03/1931", "482", {"Janet Gaynor"}), {});
    // Two actors came with the first film and "Janet Gaynor" again with the second, which makes 2
    // names and not 3.
    QCOMPARE(f_->compter("acteurs"), 2);
    QCOMPARE(f_->compter("directeurs"), 1);
    QCOMPARE(f_->compter("genres"), 2);
  }

  // A new film is a duplicate when its date equals a stored film's date and its title is contained
  // in the stored title. The server id plays no part: "Alien" with id 11 merges into "Aliens" with
  // id 10.
  void regleDesDoublons() {
    DB_SQLITE::dbAddFilm(
        film("Aliens", "18/07/1986", "10", {"Sigourney Weaver"}, {lien("https://a.test/1")}), {});

    // The same film again: one row, one cast, each link once, the new one added.
    DB_SQLITE::dbAddFilm(film("Aliens", "18/07/1986", "10", {"Sigourney Weaver"},
                              {lien("https://a.test/1", "autre"), lien("https://a.test/2")}),
                         {});
    // A title contained in the stored one, same date: the stored film gets the links.
    DB_SQLITE::dbAddFilm(
        film("Alien", "18/07/1986", "11", {"Tom Skerritt"}, {lien("https://a.test/3")}), {});
    QCOMPARE(f_->compter("films"), 1);
    // Still one cast row: a duplicate passes on its links but not its actors, so "Tom Skerritt" is
    // not added to the stored film.
    QCOMPARE(f_->compter("castingActeurs"), 1);
    FilmPtr aliens = relire("10");
    QVERIFY(aliens);
    QCOMPARE(aliens->acteurs, QStringList{"Sigourney Weaver"});
    QCOMPARE(adresses(aliens),
             QStringList({"https://a.test/1", "https://a.test/2", "https://a.test/3"}));
    // The second add brought the same address with the player "autre"; the link stored first keeps
    // its own player.
    QCOMPARE(aliens->liens[0].nomPlayer, OptText("lecteur"));

    // Not a duplicate: the stored title is not contained in the new one, or
    // the date differs. A known address stays with its first film.
    DB_SQLITE::dbAddFilm(film("Aliens, le retour", "18/07/1986", "12", {},
                              {lien("https://a.test/1", "volé"), lien("https://a.test/4")}),
                         {});
    DB_SQLITE::dbAddFilm(film("Aliens", "19/07/1986", "13"), {});
    QCOMPARE(f_->compter("films"), 3);
    QCOMPARE(adresses(relire("12")), QStringList{"https://a.test/4"});
    QCOMPARE(relire("10")->liens[0].nomPlayer, OptText("lecteur"));
  }

  void ordresEtPages() {
    // Added in this order; the day-month-year text does not sort as written.
    DB_SQLITE::dbAddFilm(film("Le Dernier de l'an", "31/12/2000", "1"), {});
    DB_SQLITE::dbAddFilm(film("Le Premier de l'an", "01/01/2001", "2"), {});
    DB_SQLITE::dbAddFilm(film("L'Été", "15/06/2001", "3"), {});
    DB_SQLITE::dbAddFilm(film("Ancien", "02/02/1999", "4"), {});
    DB_SQLITE::dbAddFilm(film("Jumeau", "15/06/2001", "5"), {});

    struct Cas {
      const char *nom;
      Requete requete;
      QString saisie;
      QStringList attendus;
    };
    // "L'Été" and "Jumeau" share a release date, so their order shows the tie-break: the latest
    // added comes first where recent releases lead, and the earliest added comes first in
    // dbReadFilmsParDate. The query by date of addition does not filter on its text, so "ignoré"
    // still returns all five films.
    const QVector<Cas> cas = {
        {"titre, sortie récente d'abord",
         DB_SQLITE::dbReadFilmsParTitre,
         "",
         {"Jumeau", "L'Été", "Le Premier de l'an", "Le Dernier de l'an", "Ancien"}},
        {"année, sortie récente d'abord",
         DB_SQLITE::dbReadFilmsParAnnee,
         "2001",
         {"Jumeau", "L'Été", "Le Premier de l'an"}},
        {"date de sortie, ajout ancien d'abord",
         DB_SQLITE::dbReadFilmsParDate,
         "2001",
         {"Le Premier de l'an", "L'Été", "Jumeau"}},
        {"date d'ajout, récent d'abord",
         DB_SQLITE::dbReadFilmsParDateDajout,
         "ignoré",
         {"Jumeau", "Ancien", "L'Été", "Le Premier de l'an", "Le Dernier de l'an"}},
        {"apostrophe",
         DB_SQLITE::dbReadFilmsParTitre,
         "de l'an",
         {"Le Premier de l'an", "Le Dernier de l'an"}},
        {"casse ASCII ignorée", DB_SQLITE::dbReadFilmsParTitre, "ANCIEN", {"Ancien"}},
        {"doublons", DB_SQLITE::dbReadFilmsEnDoublon, "", {}},
    };
    for (const Cas &c : cas) {
      // Counting mode returns a total and no films, and it accepts empty page bounds.
      const ResultatRequete compte = c.requete(c.saisie, true, "", "");
      QVERIFY2(compte.films.isEmpty(), c.nom);
      QVERIFY2(compte.total == c.attendus.size(), c.nom);
      const ResultatRequete page = c.requete(c.saisie, false, "0", "20");
      QVERIFY2(page.total == 0, c.nom);
      QVERIFY2(titres(page) == c.attendus, qPrintable(c.nom + (": " + titres(page).join(", "))));
      // Consecutive pages cover the list once, ties included.
      QStringList parPages;
      // Pages of two over five films start at 0, 2 and 4. In dbReadFilmsParDate the tied pair
      // falls across the first page boundary, so an unstable order could repeat one film and lose
      // the other. An empty expectation runs no page at all.
      for (int debut = 0; debut < c.attendus.size(); debut += 2)
        parPages << titres(c.requete(c.saisie, false, QString::number(debut), "2"));
      QVERIFY2(parPages == c.attendus, c.nom);
    }
  }

  void criteresDuCasting() {
    Film a = film("Les Enfants du paradis", "09/03/1945", "1", {"Arletty", "Jean-Louis Barrault"});
    a.directeurs = QStringList{"Marcel Carné"};
    a.genres = QStringList{"Drame"};
    Film b = film("Hôtel du Nord", "10/12/1938", "2", {"Arletty", "Louis Jouvet"});
    b.directeurs = QStringList{"Marcel Carné"};
    b.genres = QStringList{"Comédie dramatique"};
    Film c = film("Le Jour se lève", "09/06/1939", "3", {"Jean Gabin"});
    c.genres = QStringList{"Drame"};
    // This film has no cast, director or genre, yet the title searches below must find it: a query
    // that demanded a matching name row would drop it.
    const Film d = film("Les Trois Lumières", "07/10/1921", "4");
    for (const Film &x : {a, b, c, d}) DB_SQLITE::dbAddFilm(x, {});

    struct Cas {
      const char *nom;
      Requete requete;
      QString saisie;
      QStringList attendus;
    };
    // Results come with the latest release first: 1945, 1939, 1938. The text may match anywhere in
    // a name, but "Drame" does not match "Comédie dramatique", where the letters after "dram"
    // differ.
    const QVector<Cas> cas = {
        // Two matching actors of one film count it once.
        {"acteur",
         DB_SQLITE::dbReadFilmsParActeur,
         "a",
         {"Les Enfants du paradis", "Le Jour se lève", "Hôtel du Nord"}},
        {"acteur précis",
         DB_SQLITE::dbReadFilmsParActeur,
         "arletty",
         {"Les Enfants du paradis", "Hôtel du Nord"}},
        {"directeur",
         DB_SQLITE::dbReadFilmsParDirecteur,
         "Carné",
         {"Les Enfants du paradis", "Hôtel du Nord"}},
        {"genre",
         DB_SQLITE::dbReadFilmsParGenre,
         "Drame",
         {"Les Enfants du paradis", "Le Jour se lève"}},
        {"aucun", DB_SQLITE::dbReadFilmsParActeur, "Delon", {}},
        // Blind to accents on either side, wildcards kept.
        {"titre sans accents", DB_SQLITE::dbReadFilmsParTitre, "lumieres", {"Les Trois Lumières"}},
        {"titre en capitales", DB_SQLITE::dbReadFilmsParTitre, "LUMIÈRES", {"Les Trois Lumières"}},
        {"joker et accent", DB_SQLITE::dbReadFilmsParTitre, "jour%leve", {"Le Jour se lève"}},
        {"acteur, accent saisi",
         DB_SQLITE::dbReadFilmsParActeur,
         "JÉAN GABIN",
         {"Le Jour se lève"}},
        {"directeur sans accent",
         DB_SQLITE::dbReadFilmsParDirecteur,
         "CARNE",
         {"Les Enfants du paradis", "Hôtel du Nord"}},
        {"genre sans accent", DB_SQLITE::dbReadFilmsParGenre, "comedie", {"Hôtel du Nord"}},
    };
    for (const Cas &k : cas) {
      // The total must count films, not matching names: "a" matches four film and actor pairs, two
      // of them in the first film, and the expected total is 3.
      QVERIFY2(k.requete(k.saisie, true, "", "").total == k.attendus.size(), k.nom);
      QVERIFY2(titres(k.requete(k.saisie, false, "0", "20")) == k.attendus, k.nom);
    }
  }

  // Film 7 is the control: whatever is removed with film 8, its single actor and single link must
  // remain.
  void retraitParIdServeur() {
    DB_SQLITE::dbAddFilm(film("Garder", "01/01/1950", "7", {"A"}, {lien("https://a.test/7")}), {});
    Film f = film("Retirer", "01/01/1951", "8", {"B"}, {lien("https://a.test/8")});
    f.genres = QStringList{"Drame"};
    f.directeurs = QStringList{"C"};
    DB_SQLITE::dbAddFilm(f, {});

    // Unknown id: nothing changes.
    DB_SQLITE::dbDeleteFilmParRowId("999");
    DB_SQLITE::dbDeleteFilmParRowId("");
    QCOMPARE(f_->compter("films"), 2);

    DB_SQLITE::dbDeleteFilmParRowId("8");
    QCOMPARE(f_->compter("films"), 1);
    for (const char *t : {"castingActeurs", "liens"}) QCOMPARE(f_->compter(t), 1);
    // Only film 8 had a genre and a director, so both tables end up empty.
    for (const char *t : {"castingGenres", "castingDirecteurs"}) QCOMPARE(f_->compter(t), 0);
    QCOMPARE(f_->compter("acteurs"), 2);  // the names stay

    // The next film may get the freed rowid: it must not inherit anything.
    DB_SQLITE::dbAddFilm(film("Nouveau", "01/01/1952", "9"), {});
    const FilmPtr nouveau = relire("9");
    QVERIFY(nouveau);
    QVERIFY(nouveau->acteurs.isEmpty() && nouveau->genres.isEmpty() && nouveau->liens.isEmpty());
    QCOMPARE(relire("7")->acteurs, QStringList{"A"});
  }

  // The titles and dates differ, so the duplicate rule keeps two rows under one server id.
  // Removing that id must clear both films with their cast and links, not just the first one
  // found.
  void deuxFilmsDuMemeIdRetiresEnEntier() {
    DB_SQLITE::dbAddFilm(film("Un", "01/01/1960", "5", {"A"}, {lien("https://a.test/1")}), {});
    DB_SQLITE::dbAddFilm(film("Deux", "01/01/1961", "5", {"B"}, {lien("https://a.test/2")}), {});
    DB_SQLITE::dbDeleteFilmParRowId("5");
    for (const char *t : {"films", "castingActeurs", "liens"}) QCOMPARE(f_->compter(t), 0);
  }

  // Films kept from older versions share the empty server id: each one is
  // removed, and takes harvested links, on its own.
  void filmsSansIdServeur() {
    // No title here contains another, so the films stay separate despite their common date. Each
    // one uses its title as actor name and in its link, which makes it possible to tell whose rows
    // were removed.
    for (const char *titre : {"Ancien A", "Ancien B", "Ancien C"})
      DB_SQLITE::dbAddFilm(
          film(titre, "01/01/1990", "", {titre}, {lien(QString("https://a.test/") + titre)}), {});
    DB_SQLITE::dbAddFilm(film("Récent", "01/01/1990", "30", {"R"}), {});
    // Sorting by title fixes the positions, so l[0], l[1] and l[2] are A, B and C whatever order
    // the query uses for films of the same date.
    auto anciens = [] {
      FilmList l = DB_SQLITE::dbReadFilmsParTitre("Ancien", false, "0", "20").films;
      std::sort(l.begin(), l.end(),
                [](const FilmPtr &a, const FilmPtr &b) { return a->titre < b->titre; });
      return l;
    };
    FilmList l = anciens();
    QCOMPARE(l.size(), 3);
    QCOMPARE(l[1]->dbRowId, OptText(""));

    // An empty id designates no film in particular, so it removes nothing: the three old films and
    // "Récent" are still there.
    DB_SQLITE::dbDeleteFilmParRowId(QString(""));
    QCOMPARE(f_->compter("films"), 4);

    QVector<Lien> recoltes = {lien("https://a.test/neuf")};
    recoltes[0].idFilm = "";  // what the harvest gives a film without server id
    DB_SQLITE::dbAddLinks(recoltes);
    // The empty film id attaches the link to nobody, and the count stays at one link per old film.
    QCOMPARE(f_->compter("liens"), 3);
    // Passing the film record itself says which film takes the links, even though their own film
    // id is empty.
    DB_SQLITE::dbAddLinks(*l[2], recoltes);
    l = anciens();
    QCOMPARE(adresses(l[2]), QStringList({"https://a.test/Ancien C", "https://a.test/neuf"}));
    QCOMPARE(adresses(l[0]), QStringList{"https://a.test/Ancien A"});

    DB_SQLITE::dbDeleteFilmParRowId(*l[1]);
    l = anciens();
    QCOMPARE(l.size(), 2);
    QVERIFY(l[0]->titre == "Ancien A" && l[1]->titre == "Ancien C");
    // The actors of A, C and "Récent" remain. The three links are those of A and C plus the
    // harvested one on C.
    QCOMPARE(f_->compter("castingActeurs"), 3);
    QCOMPARE(f_->compter("liens"), 3);
    // A record with a server id still goes by it.
    DB_SQLITE::dbDeleteFilmParRowId(*relire("30"));
    QCOMPARE(f_->compter("films"), 2);
  }

  void liensRecoltes() {
    DB_SQLITE::dbAddFilm(film("Playlist", "01/01/1970", "20", {}, {lien("https://a.test/1")}), {});
    DB_SQLITE::dbAddFilm(film("Autre", "01/01/1971", "21", {}, {lien("https://a.test/9")}), {});

    QVector<Lien> recoltes = {lien("https://a.test/2"), lien("https://a.test/9"),
                              lien("https://a.test/3"), lien("https://a.test/4")};
    // Every link is aimed at film 20 first, then the last one is redirected to an id that no
    // stored film has.
    for (Lien &l : recoltes) l.idFilm = "20";
    recoltes[3].idFilm = "404";  // not in the playlist
    recoltes[0].idJournal = "J1";
    DB_SQLITE::dbAddLinks(recoltes);

    QCOMPARE(adresses(relire("20")),
             QStringList({"https://a.test/1", "https://a.test/2", "https://a.test/3"}));
    QCOMPARE(adresses(relire("21")), QStringList{"https://a.test/9"});
    QCOMPARE(f_->brut()
                 ->execute("SELECT idJournal FROM liens WHERE urlLien = 'https://a.test/2'")
                 .first("lien")
                 .text(0),
             QString("J1"));

    DB_SQLITE::dbDeleteLink("https://a.test/2");
    QCOMPARE(adresses(relire("20")), QStringList({"https://a.test/1", "https://a.test/3"}));
    DB_SQLITE::dbDeleteFilmParRowId("20");
    // The link of film 21 is the one left.
    QCOMPARE(f_->compter("liens"), 1);
  }

  void echecsSignales() {
    Console console;
    QVERIFY(DB_SQLITE::dbReadFilmsParDateDajout({}, false, "dix", "20").films.isEmpty());
    // SQLite reads a negative LIMIT as no limit at all, so a page size of -1 has to be refused
    // before it reaches the query.
    QVERIFY(DB_SQLITE::dbReadFilmsParDateDajout({}, false, "0", "-1").films.isEmpty());
    QCOMPARE(console.erreurs().size(), 2);

    DB_SQLITE::dbAddFilm(film("Gardé", "01/01/1980", "1", {"A"}), {});
    // Both adding a film with an actor and reading a film back need this table, so its loss makes
    // each of the next three calls fail.
    f_->brut()->execute("DROP TABLE castingActeurs");
    // Drops the two errors already checked, so that the indexes below start at the failed add.
    console.vider();
    DB_SQLITE::dbAddFilm(film("Perdu", "01/01/1981", "2", {"B"}), {});
    QVERIFY(!DB_SQLITE::dbReadFilmsParRowid(1));
    // "Gardé" is still stored, but a film whose cast cannot be read is not returned in part.
    QCOMPARE(DB_SQLITE::dbReadFilmsParTitre("Gardé", false, "0", "20").films.size(), 0);
    const QStringList erreurs = console.erreurs();
    QCOMPARE(erreurs.size(), 3);
    QVERIFY(erreurs[0].endsWith(" ligne No : dbAddFilm"));
    QVERIFY(erreurs[1].endsWith(" ligne No : dbReadFilmsParRowid"));
    // A failed add leaves no film without its cast.
    QCOMPARE(f_->compter("films"), 1);
  }

  // A failed add gives no id back: the playlist would show a film that is not stored.
  void ajoutEchoueSansId_data() {
    QTest::addColumn<QString>("sabotage");
    // The trigger refuses the film row itself. In the other two cases the film row can be written,
    // and it is a dependent row that fails.
    QTest::newRow("insertion refusée") << "CREATE TRIGGER refus BEFORE INSERT ON films "
                                          "BEGIN SELECT RAISE(ABORT, 'disque plein'); END";
    QTest::newRow("casting impossible") << "DROP TABLE castingGenres";
    QTest::newRow("lien impossible") << "DROP TABLE liens";
  }
  void ajoutEchoueSansId() {
    QFETCH(QString, sabotage);
    // The damage is done before the console capture begins, so the single expected error comes
    // from dbAddFilm.
    f_->brut()->execute(sabotage);
    Console console;
    // The film needs a genre and a link: without them the dropped tables might not be touched and
    // the add could succeed.
    Film f = film("Perdu", "01/01/1981", "2", {"B"}, {lien("https://a.test/1")});
    f.genres = QStringList{"Drame"};
    // No value at all is expected, which differs from the empty id that old films carry.
    QCOMPARE(DB_SQLITE::dbAddFilm(f, {}), OptText());
    QCOMPARE(console.erreurs().size(), 1);
    // The add is all or nothing: a film row written before the failure must be gone too.
    QCOMPARE(f_->compter("films"), 0);
  }
};

// Starts the tests with a core application, without a graphical session.
QTEST_GUILESS_MAIN(TestPlaylist)
#include "tst_playlist.moc"
