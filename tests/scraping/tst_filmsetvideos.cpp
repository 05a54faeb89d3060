// The catalogue-site scraper against a local copy of the site over HTTPS:
// addresses per criterion, how many pages are read, the film records and
// their posters, a slow page, Stop, the pacing of the requests, and the full
// scrape with its journal in direct mode.

#include "core/Criteres.h"
#include "core/Resources.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "remote/DbMysql.h"
#include "remote/DirectMode.h"
#include "remote/sql/FilmWrites.h"
#include "remote/sql/Schema.h"
#include "scraping/Affiches.h"
#include "scraping/ScrapingState.h"
#include "scraping/filmsetvideos/Scraper.h"
#include "support/SiteCatalogue.h"
#include "support/TestCa.h"
#include "support/TestDatabases.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace Movie_Search;

namespace {

// Addresses without their page number: the number is appended directly, so page 1 of this search
// is "/films/search?k=nuit1".
const QString kNuit = QStringLiteral("/films/search?k=nuit");
const QString kParAnnee = QStringLiteral("/films/?filter=year&start=");

SiteCatalogue::FilmSite film(const QString &titre, const QString &date, const QString &tmdb,
                             int liens) {
  SiteCatalogue::FilmSite f;
  f.titre = titre;
  f.date = date;
  f.duree = QStringLiteral("1h 35min ");
  f.numeroTmdb = tmdb;
  f.genres = QStringList{QStringLiteral("Drame"), QStringLiteral("Comédie")};
  f.directeurs = QStringList{QStringLiteral("Réalisatrice ") + tmdb};
  f.acteurs = QStringList{QStringLiteral("Acteur A") + tmdb, QStringLiteral("Acteur B") + tmdb};
  f.synopsis = QStringLiteral("Résumé de ") + titre;
  // Each link differs in player, date and address. For l = 2, arg() replaces both %1 markers of
  // the date with 3, giving "2024-03-13 20:30:00". A single digit fits each marker, so liens must
  // stay at 9 or below for the dates to remain valid.
  for (int l = 0; l < liens; ++l)
    f.liens << SiteCatalogue::Lien{QStringLiteral("Lecteur%1").arg(l),
                                   QStringLiteral("2024-0%1-1%1 20:30:00").arg(l + 1),
                                   QStringLiteral("https://flux.test/%1/%2").arg(tmdb).arg(l)};
  return f;
}

// Keeps the order of the list, which the tests on sorting depend on.
QStringList titres(const FilmList &films) {
  QStringList out;
  for (const FilmPtr &f : films) out << f->titre;
  return out;
}

// What the scraper says and when it pauses, with the site's request count at
// each pause (requests are sequential: a pause comes before request number n).
struct Enregistreur {
  // Needed because fullAttenteInterrompue() runs the scraper on a second thread while the test
  // thread reads the messages.
  QMutex mutex;
  QStringList messages;
  QVector<QPair<int, int>> pauses;  // (ms, requests received so far)
  std::function<void(const QString &)> surMessage;

  // The returned function holds a pointer to this recorder, which must therefore outlive the
  // search using it.
  ProgressSignal signal() {
    return [this](const QString &m) {
      {
        QMutexLocker lock(&mutex);
        messages << m;
      }
      // Called once the lock is released, so a callback may itself use the recorder without
      // deadlocking on the mutex, which is not recursive.
      if (surMessage) surMessage(m);
    };
  }
  QStringList commencantPar(const QString &debut) {
    QMutexLocker lock(&mutex);
    QStringList out;
    for (const QString &m : std::as_const(messages))
      if (m.startsWith(debut)) out << m;
    return out;
  }
};

// Gives nested braces a definite type. Each inner list is one listing page, and its numbers refer
// to the films in the order initTestCase() adds them: {{0, 1}, {2}} is a first page with films 0
// and 1 and a second with film 2.
QVector<QVector<int>> pages(std::initializer_list<QVector<int>> p) { return p; }

}  // namespace

// One site serves the whole run, while init() makes a fresh recorder and empties the poster folder
// for each test, and a database exists just for the tests that call modeDirect(). The certificate
// authority is declared before the site, which keeps a pointer to it, and is thus destroyed after
// it.
class TestFilmsEtVideos : public QObject {
  Q_OBJECT

  TestCa ca_;
  std::unique_ptr<SiteCatalogue> site_;
  QTemporaryDir ressources_;
  std::unique_ptr<Enregistreur> rec_;
  std::unique_ptr<TestDatabase> base_;

  QString affiche(const QString &fichier) const { return cheminAffiche(fichier); }

  // Pauses recorded, no real wait.
  void tempsEnregistre(std::function<int(int, int)> tirage = {},
                       std::function<void(int)> apresPause = {}) {
    // The hooks keep raw pointers to the recorder and the site. init() therefore creates the
    // recorder before calling this, and cleanup() replaces the hooks before the next recorder
    // takes its place.
    Enregistreur *rec = rec_.get();
    SiteCatalogue *site = site_.get();
    TempsScraping t;
    t.dormir = [rec, site, apresPause](int ms) {
      {
        QMutexLocker lock(&rec->mutex);
        // The number of requests already received is also the index of the next one, which lets
        // cadence() match each pause with the request that follows it.
        rec->pauses << qMakePair(ms, site->serveur().requests().size());
      }
      if (apresPause) apresPause(ms);
    };
    // A fixed clock makes the dates in messages and journal predictable. The 250 ms appear in the
    // progress message, whereas the journal rows read back stop at the second.
    t.maintenant = [] { return QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0, 250)); };
    t.tirage = std::move(tirage);
    setTempsScraping(t);
  }

  // The full scrape's store: direct mode on MariaDB (SQLite without it).
  bool modeDirect() {
    const QStringList moteurs = testEngines();
    base_ = freshDatabase(moteurs.contains(QStringLiteral("mariadb")) ? QStringLiteral("mariadb")
                                                                      : QStringLiteral("sqlite"));
    // The caller checks the result: without a database the test must stop here, before the hooks
    // below capture a null pointer.
    if (!base_) return false;
    SqlForms::creerSchema(base_->db());
    TestDatabase *d = base_.get();
    DB_MYSQL::setCacheActif(false);
    // Scraper connections are opened on the same test database, so what it writes can be read back
    // through base_. The lambda keeps a raw pointer, hence cleanup() closes the connections and
    // drops this factory before it releases base_.
    DB_MYSQL::setFabriqueConnexion([d] { return d->openAnother(); });
    DB_MYSQL::setWbsConnexion(false);
    return true;
  }

  // Returns each row as one string with its fields joined by '|', so a whole table can be compared
  // with a list of literals.
  QStringList colonne(const QString &sql) {
    QStringList out;
    for (const Db::Row &r : base_->db().execute(sql).rows) {
      QStringList champs;
      for (int i = 0; i < r.values.size(); ++i) champs << r.text(i);
      out << champs.join(QLatin1Char('|'));
    }
    return out;
  }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    QVERIFY(ressources_.isValid());
    // Must come before the first use of affiche(), whose paths lie under this folder.
    Resources::setDossier(ressources_.path());

    site_ = std::make_unique<SiteCatalogue>(&ca_);
    site_->ajouterFilm(film(QStringLiteral("La Nuit américaine"), "24/05/1973", "501", 2));  // 0
    site_->ajouterFilm(film(QStringLiteral("Nuit et brouillard"), "10/01/1956", "502", 1));  // 1
    site_->ajouterFilm(film(QStringLiteral("Une nuit à l'opéra"), "15/11/1935", "503", 0));  // 2
    SiteCatalogue::FilmSite sansAffiche =
        film(QStringLiteral("Les Nuits de Cabiria"), "09/10/1957", "504", 1);
    sansAffiche.afficheManquante = true;
    site_->ajouterFilm(sansAffiche);                                                 // 3
    site_->ajouterFilm(film(QStringLiteral("Nuit d'été"), "01/07/1973", "505", 3));  // 4
    // The film stays listed while its own page fails, so the count of cards and the count of
    // records differ by one in the "nuit" search.
    SiteCatalogue::FilmSite enPanne = film(QStringLiteral("Nuit en panne"), "01/01/2001", "506", 1);
    enPanne.pageEnPanne = true;
    site_->ajouterFilm(enPanne);                                                         // 5
    site_->ajouterFilm(film(QStringLiteral("Nuit sans date"), "xx/xx/xxxx", "507", 0));  // 6
    SiteCatalogue::FilmSite fluxPerdu = film(QStringLiteral("Flux perdu"), "02/02/2002", "508", 3);
    // Empties the address of the middle link out of three, so a shift between links, players and
    // dates would be visible in the one after it.
    fluxPerdu.liens[1].adresse.clear();
    site_->ajouterFilm(fluxPerdu);  // 7

    // Four pages and six cards, with a single card on the last page: that last page is what the
    // film count is worked out from.
    site_->ajouterListe(kNuit, pages({{0, 1}, {2}, {3, 4}, {5}}));
    site_->ajouterListe(QStringLiteral("/films/genre/drame/"), pages({{0}, {1}, {2}, {4}}));
    site_->ajouterListe(QStringLiteral("/films/genre/recemment-ajoute"),
                        pages({{0}, {1}, {2}, {4}}));
    site_->ajouterListe(QStringLiteral("/films/?filter=date&start="), pages({{0}, {1}, {2}, {4}}));
    site_->ajouterListe(QStringLiteral("/films/castings/Jean Gabin/0"),
                        pages({{1}, {2}, {4}, {0}}));
    site_->ajouterListe(QStringLiteral("/films/search?k=lent"), pages({{0}, {1}, {2}}));
    // Page 2 of 3 is held for 3 s, past the 1 s read limit that pageEnRetard() sets. The last
    // page, used for counting, answers normally.
    site_->ralentirPage(QStringLiteral("/films/search?k=lent"), 2, 3000);
    // Listed from the oldest film to the newest, so that a sorted result cannot be mistaken for
    // page order.
    site_->ajouterListe(QStringLiteral("/films/search?k=stop"), pages({{2, 1, 0}, {4}}));
    site_->ajouterListe(QStringLiteral("/films/search?k=vide"), {});
    site_->ajouterListe(QStringLiteral("/films/search?k=sansdate"), pages({{1, 6, 0}}));
    site_->ajouterListe(QStringLiteral("/films/search?k=compte"), pages({{0}, {1}}));
    // Here the slow page is the last one, so it is the count that times out and not the reading of
    // a page.
    site_->ralentirPage(QStringLiteral("/films/search?k=compte"), 2, 3000);
    // The listing the full scrape draws from: films 0 and 1 on page 1, 2 and 4 on page 2, 3 on
    // page 3.
    site_->ajouterListe(kParAnnee, pages({{0, 1}, {2, 4}, {3}}));
    site_->ajouterListe(QStringLiteral("/films/search?k=perdu"), pages({{7}}));
    QVERIFY(site_->demarrer());
  }

  void init() {
    // The test authority's certificate file lets the client accept the local HTTPS site. The two
    // site names must differ, because fullDeuxCycles() tells from them which journal rows mark a
    // page as done.
    Settings s;
    s.extraCaFile = ca_.caFile();
    s.catalogueSiteUrl = site_->url();
    s.catalogueSiteName = QStringLiteral("filmsetvideos.test");
    s.fullScrapeSiteName = QStringLiteral("full.filmsetvideos.test");
    Settings::setCurrent(s);
    // An empty name gives the poster folder itself. Removing it ensures that a poster found later
    // was saved by the test in progress.
    QDir(affiche(QString())).removeRecursively();
    site_->serveur().clearRequests();
    rec_ = std::make_unique<Enregistreur>();
    tempsEnregistre();
    setStopScraping(false);
  }

  // Puts the global state back in an order that matters: hooks first, then the connections, then
  // their factory, and the database last, once nothing opened from it is still in use. It runs
  // after a failed test too, so a stop request or direct mode does not carry over.
  void cleanup() {
    setTempsScraping({});
    setStopScraping(false);
    DB_MYSQL::fermerConnexions();
    DB_MYSQL::setFabriqueConnexion(nullptr);
    DB_MYSQL::setWbsConnexion(true);
    DB_MYSQL::setCacheActif(true);
    base_.reset();
  }

  // The first address of each criterion with its prepared text, encoded
  // only where the address needs it; a site that does not answer it ends
  // the search at once.
  void premiereAdresse_data() {
    QTest::addColumn<QString>("critere");
    QTest::addColumn<QString>("saisie");
    QTest::addColumn<QByteArray>("chemin");
    QTest::addColumn<QByteArray>("requete");
    // The text is prepared before it is encoded: the apostrophe becomes a space, the accents and
    // the comma go, leaving "L ete a Paris", whose spaces are then written %20.
    QTest::newRow("titre") << Critere::Titre << QStringLiteral("L'été, à Paris")
                           << QByteArray("/films/search") << QByteArray("k=L%20ete%20a%20Paris");
    // Characters with a meaning inside a query must be escaped; a bare & or # would cut the search
    // text short.
    QTest::newRow("titre reserve")
        << Critere::Titre << QStringLiteral("A&B=C+D#E") << QByteArray("/films/search")
        << QByteArray("k=A%26B%3DC%2BD%23E");
    // Names go into the path and not the query: accents are dropped, hyphens and capitals stay,
    // and the address ends in /0, to which page numbers are later appended.
    QTest::newRow("acteur") << Critere::Acteur << QStringLiteral("Jean-Pierre Léaud")
                            << QByteArray("/films/castings/Jean-Pierre Leaud/0") << QByteArray();
    QTest::newRow("directeur") << Critere::Directeur << QStringLiteral("François Truffaut")
                               << QByteArray("/films/director/Francois Truffaut/0") << QByteArray();
    QTest::newRow("genre") << Critere::Genre << QStringLiteral("Science-fiction")
                           << QByteArray("/films/genre/Science-fiction/") << QByteArray();
  }
  void premiereAdresse() {
    QFETCH(QString, critere);
    QFETCH(QString, saisie);
    QFETCH(QByteArray, chemin);
    QFETCH(QByteArray, requete);
    // None of these searches has a listing on the site, so the first request fails. Exactly one
    // request and one message show that the scraper neither retries nor goes on to page 1.
    QVERIFY(searchScrapingFilmsEtVideos(critere, saisie, rec_->signal()).isEmpty());
    const QVector<TestRequest> requetes = site_->serveur().requests();
    QCOMPARE(requetes.size(), 1);
    QCOMPARE(requetes.first().path, chemin);
    QCOMPARE(requetes.first().query, requete);
    QCOMPARE(rec_->messages, QStringList{"Accès au site de scraping impossible ...."});
  }

  // The year and the full scrape are not criteria of this search: both calls return an empty list
  // before a single request is sent.
  void critereNonTraite() {
    QVERIFY(searchScrapingFilmsEtVideos(Critere::Annee, QStringLiteral("1973")).isEmpty());
    QVERIFY(searchScrapingFilmsEtVideos(Critere::Full, QString(), rec_->signal()).isEmpty());
    QCOMPARE(site_->serveur().requests().size(), 0);
    QVERIFY(rec_->messages.isEmpty());  // a console line, not a progress message
  }

  // Broad criteria read the two newest pages of a long listing; a title, an
  // actor or a director reads them all. Pages are the base and the number.
  void pagesLues_data() {
    QTest::addColumn<QString>("critere");
    QTest::addColumn<QString>("saisie");
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("lues");
    QTest::addColumn<QString>("compte");
    QTest::newRow("genre") << Critere::Genre << QStringLiteral("drame")
                           << QStringLiteral("/films/genre/drame/") << 2 << "31";
    QTest::newRow("date d'ajout") << Critere::DateDajout << QString()
                                  << QStringLiteral("/films/?filter=date&start=") << 2 << "31";
    QTest::newRow("titre") << Critere::Titre << QStringLiteral("nuit") << kNuit << 4 << "91";
    QTest::newRow("acteur") << Critere::Acteur << QStringLiteral("Jean Gabin")
                            << QStringLiteral("/films/castings/Jean Gabin/0") << 4 << "91";
  }
  void pagesLues() {
    QFETCH(QString, critere);
    QFETCH(QString, saisie);
    QFETCH(QString, base);
    QFETCH(int, lues);
    QFETCH(QString, compte);
    searchScrapingFilmsEtVideos(critere, saisie, rec_->signal());
    QVERIFY(rec_->messages.contains("Nombre de pages web trouvées : 4"));
    // The limit is announced exactly when it applies. Two pages at 30 films each make the 60 of
    // the message.
    QCOMPARE(rec_->messages.contains("Au vu du nombre, limitation aux 60 plus récents"), lues == 2);
    // Pages before the last one read count as 30 films and the cards of that last page are really
    // counted. With 4 pages, 3 x 30 + 1 = 91; limited to 2, 30 + 1 = 31. The figure is an
    // estimate, since the test pages hold far fewer cards.
    QCOMPARE(rec_->commencantPar("Nombre de films trouvés"),
             QStringList{"Nombre de films trouvés : " + compte});
    for (int p = 1; p <= 4; ++p) {
      // The last page read is asked twice: once to count its cards.
      const int attendu = p > lues ? 0 : (p == lues ? 2 : 1);
      QVERIFY2(site_->requetes(base + QString::number(p)) == attendu,
               qPrintable(base + QString::number(p)));
    }
  }

  // The records of a title search, newest year first with page order kept
  // within a year; the posters saved, the placeholder under the film's own
  // name when its poster is missing; a film page in error is skipped.
  void filmsComplets() {
    const FilmList films = searchScrapingFilmsEtVideos(Critere::Titre, "nuit", rec_->signal());
    // Six cards give five records, the film whose page fails being left out. Both 1973 films come
    // first, and May stays ahead of July because the sort looks at the year alone and the May film
    // is on an earlier page.
    QCOMPARE(titres(films), (QStringList{"La Nuit américaine", "Nuit d'été", "Les Nuits de Cabiria",
                                         "Nuit et brouillard", "Une nuit à l'opéra"}));
    QCOMPARE(rec_->commencantPar("Titre : ").size(), 5);
    // These are cards found, not records built: page 4 announces 1 although its only film is then
    // skipped. That skip produces no message starting with "Erreur" either.
    QCOMPARE(rec_->commencantPar("Nombre de films de la page: "),
             (QStringList{"Nombre de films de la page: 2", "Nombre de films de la page: 1",
                          "Nombre de films de la page: 2", "Nombre de films de la page: 1"}));
    QCOMPARE(rec_->commencantPar("Scraping page terminé.").size(), 4);
    QVERIFY(!rec_->commencantPar("Erreur").size());

    const Film &f = *films.at(0);
    QCOMPARE(f.date, QStringLiteral("24/05/1973"));
    QCOMPARE(f.duree, QStringLiteral("1h 35min "));
    QCOMPARE(f.numeroTmdb, QStringLiteral("501"));
    QCOMPARE(f.fichierAffiche, QStringLiteral("501.jpg"));
    QCOMPARE(f.urlAffiche, OptText(site_->url() + "/thumbs/501.jpg"));
    QCOMPARE(f.genres, (QStringList{"Drame", "Comédie"}));
    QCOMPARE(f.directeurs, QStringList{"Réalisatrice 501"});
    QCOMPARE(f.acteurs, (QStringList{"Acteur A501", "Acteur B501"}));
    QCOMPARE(f.synopsis, QStringLiteral("Résumé de La Nuit américaine"));
    // Without a journal the id is present but empty, unlike the optional fields on the next line,
    // which must not be set at all.
    QCOMPARE(f.idJournal, OptText(QString()));
    QVERIFY(!f.dbRowId && !f.urlTmdb && !f.urlFondEcran && !f.afficheSurUrl && !f.inPlaylist);
    QCOMPARE(f.liens.size(), 2);
    for (int l = 0; l < 2; ++l) {
      QCOMPARE(f.liens.at(l).urlLien, OptText(QStringLiteral("https://flux.test/501/%1").arg(l)));
      QCOMPARE(f.liens.at(l).nomPlayer, OptText(QStringLiteral("Lecteur%1").arg(l)));
      QCOMPARE(f.liens.at(l).dateAjout,
               OptText(QStringLiteral("2024-0%1-1%1 20:30:00").arg(l + 1)));
      QCOMPARE(f.liens.at(l).lienMort, OptText(QStringLiteral("Non")));
    }
    // Position 1 is "Nuit d'été" with its three links; position 4 is the film from 1935, which has
    // none and is still returned.
    QCOMPARE(films.at(1)->liens.size(), 3);
    QVERIFY(films.at(4)->liens.isEmpty());

    // Each poster is its own picture; the missing one is the placeholder.
    const QImage cabiria(affiche("504.jpg"));
    const QImage nuit(affiche("501.jpg"));
    QVERIFY(!cabiria.isNull() && !nuit.isNull());
    const Film &sans = *films.at(2);
    QCOMPARE(sans.fichierAffiche, QStringLiteral("504.jpg"));
    QCOMPARE(sans.urlAffiche, OptText(site_->url() + "/thumbs/noThumbs.jpg"));
    QCOMPARE(site_->requetes("/thumbs/noThumbs.jpg"), 1);
    QVERIFY(cabiria.pixelColor(100, 150) != nuit.pixelColor(100, 150));
    QVERIFY(!QFileInfo::exists(affiche("noThumbs.jpg")));
    // A leftover temporary file would show up here by its .part suffix, hidden files included.
    QCOMPARE(QDir(affiche(QString())).entryList(QDir::Hidden | QDir::Files).filter(".part"),
             QStringList());
  }

  // A stream that does not answer adds no link, and the links after it keep
  // their own player and date.
  void fluxSansReponse() {
    const FilmList films = searchScrapingFilmsEtVideos(Critere::Titre, "perdu", rec_->signal());
    QCOMPARE(films.size(), 1);
    const QVector<Lien> &liens = films.first()->liens;
    // The link numbered 1 is missing, so the second entry is the original number 2: Lecteur2,
    // dated 2024-03-13. Pairing by position after the removal would have given it Lecteur1.
    QCOMPARE(liens.size(), 2);
    QCOMPARE(liens.at(0).nomPlayer, OptText(QStringLiteral("Lecteur0")));
    QCOMPARE(liens.at(1).urlLien, OptText(QStringLiteral("https://flux.test/508/2")));
    QCOMPARE(liens.at(1).nomPlayer, OptText(QStringLiteral("Lecteur2")));
    QCOMPARE(liens.at(1).dateAjout, OptText(QStringLiteral("2024-03-13 20:30:00")));
  }

  // A poster already in the folder is replaced by the site's; the journal
  // id goes into every record.
  void afficheRemplacee() {
    QDir().mkpath(affiche(QString()));
    QImage vieille(10, 10, QImage::Format_RGB32);
    vieille.fill(Qt::black);
    // The old poster is 10 x 10 and the site's is 200 x 300, so the size alone tells which one is
    // in the folder after the scrape.
    QVERIFY(vieille.save(affiche("501.jpg")));
    const FilmList films =
        pageScrapingFilmsEtVideos(site_->url() + kParAnnee + "1", QStringLiteral("J7"));
    QCOMPARE(QImage(affiche("501.jpg")).size(), QSize(200, 300));
    QCOMPARE(films.size(), 2);
    QCOMPARE(films.first()->idJournal, OptText(QStringLiteral("J7")));
  }

  // Searches that end otherwise: no pagination, a year that cannot be read
  // (the films stay in page order), a count that times out (nothing read).
  void finsParticulieres_data() {
    QTest::addColumn<QString>("saisie");
    QTest::addColumn<QStringList>("attendus");
    QTest::addColumn<QString>("message");
    QTest::newRow("sans pagination")
        << "vide" << QStringList() << "Scraping terminé : pas de résultats";
    QTest::newRow("annee illisible")
        << "sansdate" << QStringList{"Nuit et brouillard", "Nuit sans date", "La Nuit américaine"}
        << "Erreur de classement par date de sortie";
    QTest::newRow("comptage en retard") << "compte" << QStringList() << "Erreur accès au site ";
  }
  void finsParticulieres() {
    QFETCH(QString, saisie);
    QFETCH(QStringList, attendus);
    QFETCH(QString, message);
    const int avant = Http::setDefaultReadTimeoutMs(1000);
    const FilmList films = searchScrapingFilmsEtVideos(Critere::Titre, saisie, rec_->signal());
    // Restored before the checks, because a failing QCOMPARE leaves the function and the short
    // limit would stay in force for the tests after it.
    Http::setDefaultReadTimeoutMs(avant);
    QCOMPARE(titres(films), attendus);
    QCOMPARE(rec_->commencantPar(message).size(), 1);
    // The message must also be the last one, which shows that the search ended on it.
    QCOMPARE(rec_->messages.last().startsWith(message), true);
    // In both searches that return nothing, not even page 1 may have been asked for.
    if (attendus.isEmpty()) QCOMPARE(site_->requetes("/films/search?k=" + saisie + "1"), 0);
  }

  // A page that stalls past the read limit is reported and the next is read.
  void pageEnRetard() {
    const int avant = Http::setDefaultReadTimeoutMs(1000);
    const FilmList films = searchScrapingFilmsEtVideos(Critere::Titre, "lent", rec_->signal());
    Http::setDefaultReadTimeoutMs(avant);
    // Film 1 is missing because it is on the page that stalled; films 0 and 2 come from pages 1
    // and 3.
    QCOMPARE(titres(films), (QStringList{"La Nuit américaine", "Une nuit à l'opéra"}));
    QCOMPARE(rec_->commencantPar("Erreur ou Time out d'accès à la page").size(), 1);
    // Longer than its fixed beginning, so the message carries some detail on the failure.
    QVERIFY(rec_->commencantPar("Erreur ou Time out d'accès à la page").first().size() >
            QStringLiteral("Erreur ou Time out d'accès à la page").size());
    // Once for the count and once for its films, which proves that the search carried on past the
    // stalled page.
    QCOMPARE(site_->requetes("/films/search?k=lent3"), 2);
  }

  // Stop during a search: the films scraped so far come back, sorted, and
  // neither the rest of the page nor the next page is read.
  void stop() {
    int vus = 0;
    rec_->surMessage = [&vus](const QString &m) {
      // The stop request is raised from inside the scraper's own progress call, at the second
      // title. That second film is still completed and returned.
      if (m.startsWith(QLatin1String("Titre : ")) && ++vus == 2) setStopScraping(true);
    };
    const FilmList films = searchScrapingFilmsEtVideos(Critere::Titre, "stop", rec_->signal());
    // The page lists films 2, 1, 0. The first two were scraped and come back with 1956 ahead of
    // 1935, so the sort runs after a stop as well. Film 0 was not reached, hence no request for
    // its poster.
    QCOMPARE(titres(films), (QStringList{"Nuit et brouillard", "Une nuit à l'opéra"}));
    QCOMPARE(site_->requetes("/thumbs/501.jpg"), 0);
    QCOMPARE(site_->requetes("/films/search?k=stop2"), 1);  // the count only
  }

  // A pause of 50 ms before every request but the film pages'.
  void cadence() {
    searchScrapingFilmsEtVideos(Critere::Titre, "nuit", rec_->signal());
    const QVector<TestRequest> requetes = site_->serveur().requests();
    QSet<int> precedees;
    for (const auto &p : std::as_const(rec_->pauses)) {
      QCOMPARE(p.first, 50);
      precedees << p.second;
    }
    // Each entry is the request count at a pause, so two pauses with no request between them would
    // share a value and make the set smaller than the list.
    QCOMPARE(precedees.size(), rec_->pauses.size());  // never two pauses in a row
    int pagesFilm = 0;
    for (int i = 0; i < requetes.size(); ++i) {
      const bool film = requetes.at(i).path.startsWith("/film/");
      pagesFilm += film;
      // Exactly one of the two must hold for each request: either it asks for a film page, or a
      // pause came just before it.
      QVERIFY2(precedees.contains(i) != film, requetes.at(i).path.constData());
    }
    // Six and not five, since the page in error is requested too. The minimum of 20 below keeps
    // the loop from passing on a nearly empty log.
    QCOMPARE(pagesFilm, 6);
    QVERIFY(requetes.size() > 20);
  }

  // ---- full scrape --------------------------------------------------------------------

  void fullFini() {
    QVERIFY(modeDirect());
    {
      // One transaction groups the 998 inserts, avoiding a commit for each row.
      Db::Transaction t(base_->db());
      // Each page from 1 to 998 is journalled under the full-scrape site name, so no page is left
      // to draw. The scrape must then return without a draw, a message or a request.
      for (int p = 1; p <= 998; ++p)
        SqlForms::ajouterJournal(base_->db(),
                                 {site_->url() + kParAnnee + QString::number(p),
                                  Settings::current()->fullScrapeSiteName, "full", "", ""});
      t.commit();
    }
    int tirages = 0;
    tempsEnregistre([&tirages](int, int) { return ++tirages; });
    fullScrapingFilmsEtVideosPerYear(rec_->signal());
    QVERIFY(rec_->messages.isEmpty());
    QCOMPARE(tirages, 0);
    QCOMPARE(site_->serveur().requests().size(), 0);
  }

  void fullSansBase() {
    QString description;
    // Reads the error text first by making the same kind of database read directly, with
    // modeDirect() not called. The full scrape must then report that very text once and leave the
    // site alone.
    try {
      DB_MYSQL::dbReadPagesFullScrapedFilmsEtVideos();
    } catch (const std::exception &e) {
      description = QString::fromUtf8(e.what());
    }
    QVERIFY(!description.isEmpty());
    fullScrapingFilmsEtVideosPerYear(rec_->signal());
    QCOMPARE(rec_->messages, QStringList{description});
    QCOMPARE(site_->serveur().requests().size(), 0);
  }

  // Two cycles: each stores its two pages' films and journals both pages
  // under their site names; a page already done is drawn again; the second
  // wait is cut short by a stop request.
  void fullDeuxCycles() {
    QVERIFY(modeDirect());
    // The first cycle draws 1 and reads pages 1 and 2. The second draws 1 again, rejects it, then
    // draws 2 and reads pages 2 and 3.
    QVector<int> pagesTirees{1, 1, 2};  // the second cycle's 1 is done: redrawn
    QVector<QPair<int, int>> bornes;
    int attentes = 0;
    tempsEnregistre(
        [&](int bas, int haut) {
          bornes << qMakePair(bas, haut);
          // The draw between 0 and 6 sets the wait and the other one picks the page. A result of 5
          // gives 600 s, seen below as a pause of 600000 ms.
          if (haut == 6) return 5;  // 600 s
          return pagesTirees.isEmpty() ? 999 : pagesTirees.takeFirst();
        },
        [&](int ms) {
          // Pauses between requests last 50 ms, so a longer one is the wait between cycles.
          // Stopping at the second ends the loop after exactly two cycles.
          if (ms > 50 && ++attentes == 2) setStopScraping(true);
        });
    fullScrapingFilmsEtVideosPerYear(rec_->signal());

    // The total is 998 pages x 30 = 29940. Progress counts 30 films for each page done, whatever
    // the page really held: 0 before the first cycle, 30 before the second.
    QCOMPARE(rec_->commencantPar("Full scraping :"),
             (QStringList{"Full scraping :0 films obtenus sur 29940",
                          "Full scraping :30 films obtenus sur 29940"}));
    QCOMPARE(rec_->commencantPar("Début scraping page: "),
             (QStringList{"Début scraping page: 1", "Début scraping page: 2",
                          "Début scraping page: 2", "Début scraping page: 3"}));
    QCOMPARE(rec_->commencantPar("Pages Full scrapées: "),
             (QStringList{"Pages Full scrapées: 1,2 A:2026-03-01 10:00:00.250",
                          "Pages Full scrapées: 2,3 A:2026-03-01 10:00:00.250"}));
    QCOMPARE(rec_->commencantPar("Attente de: "),
             (QStringList{"Attente de: 600 secondes", "Attente de: 600 secondes"}));
    QCOMPARE(attentes, 2);
    QCOMPARE(std::count_if(rec_->pauses.cbegin(), rec_->pauses.cend(),
                           [](const QPair<int, int> &p) { return p.first == 600000; }),
             2);
    // Three page draws for two cycles, because of the one rejected, and one wait draw per cycle.
    QCOMPARE(bornes.count(qMakePair(1, 999)), 3);
    QCOMPARE(bornes.count(qMakePair(0, 6)), 2);

    const QString full = Settings::current()->fullScrapeSiteName;
    const QString cat = Settings::current()->catalogueSiteName;
    const QString u = site_->url() + kParAnnee;
    // The first page of a cycle is journalled under the full-scrape name, the second under the
    // catalogue name. Just the first kind marks a page as done, which is why page 2 could still be
    // drawn in the second cycle and appears here under both names.
    QCOMPARE(colonne("SELECT `urlDebut`, `nomSite`, `typeSearch`, `search`, `dateFin` "
                     "FROM `journal` ORDER BY `idJournal`"),
             (QStringList{u + "1|" + full + "|full|Page:1 : 2 films|2026-03-01 10:00:00",
                          u + "2|" + cat + "|full|Page:2 : 2 films|2026-03-01 10:00:00",
                          u + "2|" + full + "|full|Page:2 : 2 films|2026-03-01 10:00:00",
                          u + "3|" + cat + "|full|Page:3 : 1 films|2026-03-01 10:00:00"}));
    // Page 2 was read in both cycles, yet its films appear once: storing a film again must not
    // duplicate it.
    QCOMPARE(colonne("SELECT titre FROM films ORDER BY titre"),
             (QStringList{"La Nuit américaine", "Les Nuits de Cabiria", "Nuit d'été",
                          "Nuit et brouillard", "Une nuit à l'opéra"}));
    // The same holds for the links: 2 + 1 + 0 + 1 + 3 = 7 rows for the five films.
    QCOMPARE(
        colonne("SELECT `urlLien`, `nomPlayer`, `lienMort` FROM `liens` ORDER BY `urlLien`"),
        (QStringList{"https://flux.test/501/0|Lecteur0|Non", "https://flux.test/501/1|Lecteur1|Non",
                     "https://flux.test/502/0|Lecteur0|Non", "https://flux.test/504/0|Lecteur0|Non",
                     "https://flux.test/505/0|Lecteur0|Non", "https://flux.test/505/1|Lecteur1|Non",
                     "https://flux.test/505/2|Lecteur2|Non"}));
  }

  // The real wait watches the stop flag: closing the window ends a full
  // scrape that is waiting for its next cycle at once.
  void fullAttenteInterrompue() {
    QVERIFY(modeDirect());
    TempsScraping t;                                             // real pauses and waits
    // An hour's wait cannot run out during the test, so the thread can end in time through the
    // stop flag alone. The page drawn is always 1.
    t.tirage = [](int, int haut) { return haut == 6 ? 0 : 1; };  // 3600 s
    setTempsScraping(t);
    // Atomic because the scraper thread sets it while the test thread polls it.
    std::atomic<bool> attend{false};
    rec_->surMessage = [&attend](const QString &m) {
      if (m.startsWith(QLatin1String("Attente de: "))) attend = true;
    };
    std::thread travail([this] { fullScrapingFilmsEtVideosPerYear(rec_->signal()); });
    QTRY_VERIFY_WITH_TIMEOUT(attend, 30000);
    // The message comes just before the wait begins; this delay gives the thread time to be really
    // waiting when the stop request arrives.
    QTest::qWait(300);
    QElapsedTimer montre;
    montre.start();
    setStopScraping(true);
    // Joined before the checks, so the recorder and attend, which the thread uses by reference,
    // are no longer being written to.
    travail.join();
    QVERIFY2(montre.elapsed() < 1000, qPrintable(QString::number(montre.elapsed())));
    // A single progress line: the stop ended the scrape and did not merely start the next cycle
    // early.
    QCOMPARE(rec_->commencantPar("Full scraping :").size(), 1);
  }
};

int main(int argc, char **argv) {
  // Built before the application and the test object, so HTTP is still initialised when the site
  // and its server are destroyed on the way out. The images used by the tests are covered by the
  // QGuiApplication.
  Http::GlobalInit http;
  QGuiApplication app(argc, argv);
  TestFilmsEtVideos test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_filmsetvideos.moc"
