// The catalogue site's page readers on hand-written pages and on the pages
// of the fixture site, and the fixture site itself over HTTP.

#include "core/StoreError.h"
#include "net/HttpClient.h"
#include "scraping/filmsetvideos/Pages.h"
#include "support/SiteCatalogue.h"

#include <QFile>
#include <QImage>
#include <QtTest>

using namespace FilmsEtVideos;

// QTest columns store their values by metatype, so this declaration is what lets addColumn and
// QFETCH carry a std::optional<int>. It has to stay at global scope and ahead of the first use.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// A missing fixture aborts the whole run through qFatal instead of returning an empty body,
// because an empty body could pass for a page that simply has nothing to read.
QByteArray fixture(const QString &name) {
  QFile f(QStringLiteral(TARVEL_SOURCE_DIR "/tests/scraping/fixtures/filmsetvideos/") + name);
  if (!f.open(QIODevice::ReadOnly)) qFatal("fixture %s missing", qPrintable(name));
  return f.readAll();
}

// Puts the given links in the block class that the page counter looks for, with nothing else
// around them. The UTF-8 step matters for the "»" used in some rows.
QByteArray pagination(const QString &liens) {
  return QStringLiteral("<html><body><div class=\"ui pagination menu\">%1</div></body></html>")
      .arg(liens)
      .toUtf8();
}

// Flattens each player to "nom|date", so that one QCOMPARE checks the count, the order and both
// fields at once.
QStringList noms(const QVector<Lecteur> &lecteurs) {
  QStringList out;
  for (const Lecteur &l : lecteurs) out << l.nom + QLatin1Char('|') + l.date;
  return out;
}

// Builds a film whose values depend on n, so tests can predict them: n = 2 gives number 20, hence
// the picture /thumbs/20.jpg. The "&" and "<du>" in the synopsis and the trailing space of the
// duration are deliberate test data, since they must survive being written to HTML and read back.
SiteCatalogue::FilmSite filmDeSite(int n, int nbLiens) {
  SiteCatalogue::FilmSite f;
  f.titre = QStringLiteral("Le Cinquième Élément %1").arg(n);
  f.date = QStringLiteral("07/05/1997");
  f.duree = QStringLiteral("2h 06min ");
  f.numeroTmdb = QString::number(18 + n);
  f.genres = QStringList{QStringLiteral("Science-Fiction"), QStringLiteral("Action")};
  f.directeurs = QStringList{QStringLiteral("Luc Besson")};
  f.acteurs = QStringList{QStringLiteral("Bruce Willis"), QStringLiteral("Milla Jovovich")};
  f.synopsis = QStringLiteral("Un taxi & une clef <du> monde.");
  for (int i = 0; i < nbLiens; ++i)
    f.liens << SiteCatalogue::Lien{QStringLiteral("Lecteur%1").arg(i),
                                   QStringLiteral("2024-01-0%1 10:20:3%1").arg(i + 1),
                                   QStringLiteral("https://flux.example/%1/%2").arg(n).arg(i)};
  return f;
}

}  // namespace

// QtTest runs the private slots in declaration order and calls a slot once per row when a slot of
// the same name ending in _data exists. Renaming one of such a pair without the other breaks the
// link between them.
class TstFilmsEtVideosPages : public QObject {
  Q_OBJECT

 private slots:
  void nombreDePages_data();
  void nombreDePages();
  void cartesDeListe();
  void afficheDeCarte_data();
  void afficheDeCarte();
  void pageFilmFixture();
  void blocsManquants_data();
  void blocsManquants();
  void pageFilmDuSite();
  void apparierLiens();
  void adresseFlux_data();
  void adresseFlux();
  void siteSurHttp();
};

// An absent optional means that no page count could be read, which is kept distinct from a count
// of 1.
void TstFilmsEtVideosPages::nombreDePages_data() {
  QTest::addColumn<QByteArray>("html");
  QTest::addColumn<std::optional<int>>("attendu");
  QTest::newRow("un seul lien") << fixture(QStringLiteral("liste_une_page.html"))
                                << std::optional<int>(1);
  // "1 2 3 ... 12 »": the last link points to the next page, not the last.
  QTest::newRow("plusieurs liens, avant-dernier")
      << fixture(QStringLiteral("liste_pages.html")) << std::optional<int>(12);
  // The second-to-last link carries 40 and the last one 2, so taking the last link would give 2
  // here.
  QTest::newRow("premiere suite de chiffres")
      << pagination(QStringLiteral("<a href=\"/films/?filter=year&amp;start=40\">40</a>"
                                   "<a href=\"/films/?filter=year&amp;start=2\">»</a>"))
      << std::optional<int>(40);
  // The link does hold a number, but the block lacks the "pagination" class, so 3 must not be
  // returned.
  QTest::newRow("pas de bloc") << QByteArray(
                                      "<html><body><div class=\"ui menu\">"
                                      "<a href=\"/p/3\">3</a></div></body></html>")
                               << std::optional<int>();
  // Digits outside a link do not count.
  QTest::newRow("bloc sans lien") << pagination(QStringLiteral("<div class=\"item\">1</div>"))
                                  << std::optional<int>();
  QTest::newRow("lien sans chiffre")
      << pagination(QStringLiteral("<a href=\"/films/suite\">»</a>")) << std::optional<int>();
}

void TstFilmsEtVideosPages::nombreDePages() {
  QFETCH(QByteArray, html);
  QFETCH(std::optional<int>, attendu);
  // The namespace has to be spelled out: inside the class, the plain name finds the test slot and
  // hides the reader it tests. The same goes for the other slots named after a reader.
  QCOMPARE(FilmsEtVideos::nombreDePages(html), attendu);
}

void TstFilmsEtVideosPages::cartesDeListe() {
  // Whole-class cards only; in each, the first link and the first picture.
  const QVector<Carte> c = cartes(fixture(QStringLiteral("liste_une_page.html")));
  // The size comes first because a failed QCOMPARE leaves the slot, which keeps the indexing below
  // within bounds.
  QCOMPARE(c.size(), 2);
  QCOMPARE(c[0].lienFilm, QStringLiteral("/film/12-la-nuit-americaine.html"));
  QCOMPARE(c[0].image, QStringLiteral("/thumbs/1675.jpg"));
  QCOMPARE(c[1].lienFilm, QStringLiteral("/film/40-nuit-et-brouillard.html"));
  QCOMPARE(c[1].image, QStringLiteral("/thumbs/21.jpg"));
  // A page without cards gives an empty list, not an exception.
  QVERIFY(cartes(pagination(QStringLiteral("<a href=\"/p1\">1</a>"))).isEmpty());
}

void TstFilmsEtVideosPages::afficheDeCarte_data() {
  QTest::addColumn<QString>("image");
  QTest::addColumn<QString>("fichier");  // empty: refused
  QTest::addColumn<QString>("numero");
  // The number is the file name without its extension: 550.jpg gives 550.
  QTest::newRow("tmdb") << "/thumbs/550.jpg"
                        << "550.jpg"
                        << "550";
  // A name that climbs out of /thumbs/ is refused outright, not reduced to its last part x.jpg.
  QTest::newRow("remontee") << "/thumbs/../x.jpg"
                            << ""
                            << "";
  QTest::newRow("sous-dossier") << "/thumbs/a/1.jpg"
                                << ""
                                << "";
  QTest::newRow("autre dossier") << "/other/1.jpg"
                                 << ""
                                 << "";
  QTest::newRow("sans slash initial") << "thumbs/1.jpg"
                                      << ""
                                      << "";
  QTest::newRow("nom vide") << "/thumbs/"
                            << ""
                            << "";
  // Nothing stands before the extension, so there would be no number to take from the name.
  QTest::newRow("fichier cache") << "/thumbs/.jpg"
                                 << ""
                                 << "";
}

void TstFilmsEtVideosPages::afficheDeCarte() {
  QFETCH(QString, image);
  QFETCH(QString, fichier);
  QFETCH(QString, numero);
  const std::optional<Affiche> a = FilmsEtVideos::afficheDeCarte(image);
  // An empty expected name stands for a refusal. Comparing presence first means the value is read
  // below only when there is one.
  QCOMPARE(a.has_value(), !fichier.isEmpty());
  if (!a) return;
  QCOMPARE(a->fichier, fichier);
  QCOMPARE(a->numeroTmdb, numero);
}

void TstFilmsEtVideosPages::pageFilmFixture() {
  const PageFilm p = lirePageFilm(fixture(QStringLiteral("film.html")));
  QCOMPARE(p.titre, QStringLiteral("Fight Club"));
  // Not the "Qualité : HD" label before it: only "her" blocks are facts.
  QCOMPARE(p.date, QStringLiteral("10/11/1999"));
  // The trailing space belongs to the expected value: the duration is handed over untrimmed.
  QCOMPARE(p.duree, QStringLiteral("2h 19min "));
  QCOMPARE(p.genres, (QStringList{QStringLiteral("Drame"), QStringLiteral("Thriller")}));
  // The fifth block, counted among "her" blocks only (the note div is none).
  QCOMPARE(p.directeurs, QStringList{QStringLiteral("David Fincher")});
  QCOMPARE(p.acteurs, (QStringList{QStringLiteral("Brad Pitt"), QStringLiteral("Edward Norton"),
                                   QStringLiteral("Helena Bonham Carter")}));
  QCOMPARE(p.synopsis,
           QStringLiteral("Un employé de bureau insomniaque croise un vendeur de savon."));
  QCOMPARE(p.idsFlux, (QStringList{QStringLiteral("8841"), QStringLiteral("8843")}));
  // "content active" is no description; the footer's three are dropped.
  QCOMPARE(noms(p.lecteurs), (QStringList{QStringLiteral("Uqload|2021-03-04 12:34:56"),
                                          QStringLiteral("Voe|2022-11-30 08:00:01")}));
}

void TstFilmsEtVideosPages::blocsManquants_data() {
  QTest::addColumn<QString>("faits");
  QTest::addColumn<int>("nbGenres");
  QTest::addColumn<bool>("refusee");
  // The date is what lies between the colon and the bar, 01/02/2003, and the duration is the rest,
  // "1h 30min " with its final space.
  const QString premier =
      QStringLiteral("<div class=\"her\">Sortie : 01/02/2003 | 1h 30min </div>");
  const QString genres = QStringLiteral("<div class=\"her\"><a>Drame</a></div>");
  // Blocks are read by position, so a page may stop early: whatever would come from the later
  // blocks is left empty.
  QTest::newRow("un seul bloc") << premier << 0 << false;
  QTest::newRow("deux blocs") << premier + genres << 1 << false;
  // An empty string makes the test leave out the whole column, not write an empty one.
  QTest::newRow("pas de colonne") << QString() << 0 << true;
  QTest::newRow("colonne sans bloc")
      << QStringLiteral("<div>Sortie : 01/02/2003</div>") << 0 << true;
  // The genres block is sound, yet the page is refused as a whole because its first block cannot
  // be split. The genre count is not looked at in refused rows.
  QTest::newRow("premier bloc sans deux-points")
      << QStringLiteral("<div class=\"her\">Sortie 01/02/2003</div>") + genres << 0 << true;
}

void TstFilmsEtVideosPages::blocsManquants() {
  QFETCH(QString, faits);
  QFETCH(int, nbGenres);
  QFETCH(bool, refusee);
  const QString colonne =
      faits.isEmpty() ? QString()
                      : QStringLiteral("<div class=\"eleven wide column\">%1</div>").arg(faits);
  // Three closing "content" blocks and nothing before them: no player.
  const QByteArray html = QStringLiteral(
                              "<html><body>%1<div class=\"content\">a</div>"
                              "<div class=\"content\">b</div><div class=\"content\">c</div>"
                              "</body></html>")
                              .arg(colonne)
                              .toUtf8();
  // The refusal must be a StoreError; any other exception type fails the row. Returning here keeps
  // the checks below for pages that can be read.
  if (refusee) {
    QVERIFY_EXCEPTION_THROWN(lirePageFilm(html), StoreError);
    return;
  }
  const PageFilm p = lirePageFilm(html);
  QCOMPARE(p.date, QStringLiteral("01/02/2003"));
  QCOMPARE(p.duree, QStringLiteral("1h 30min "));
  QCOMPARE(p.genres.size(), nbGenres);
  QVERIFY(p.directeurs.isEmpty());
  QVERIFY(p.acteurs.isEmpty());
  QVERIFY(p.lecteurs.isEmpty());
}

void TstFilmsEtVideosPages::pageFilmDuSite() {
  // What the fixture site writes, the readers give back: the scraper's
  // tests rely on this.
  SiteCatalogue site;
  // Film n gets n links, so the loop covers a film with no player, one with a single player and
  // one with two.
  for (int n = 0; n < 3; ++n) site.ajouterFilm(filmDeSite(n, n));
  for (int n = 0; n < 3; ++n) {
    const SiteCatalogue::FilmSite &f = site.films().at(n);
    const PageFilm p = lirePageFilm(site.pageFilm(n));
    QCOMPARE(p.titre, f.titre);
    QCOMPARE(p.date, f.date);
    QCOMPARE(p.duree, f.duree);
    QCOMPARE(p.genres, f.genres);
    QCOMPARE(p.directeurs, f.directeurs);
    QCOMPARE(p.acteurs, f.acteurs);
    QCOMPARE(p.synopsis, f.synopsis);
    // Both counts are checked before the inner loop indexes the players.
    QCOMPARE(p.idsFlux.size(), f.liens.size());
    QCOMPARE(p.lecteurs.size(), f.liens.size());
    for (int i = 0; i < f.liens.size(); ++i) {
      QCOMPARE(p.lecteurs[i].nom, f.liens[i].nomPlayer);
      QCOMPARE(p.lecteurs[i].date, f.liens[i].date);
    }
  }
  // Four pages, with film 2 alone on the second; films 0 and 1 appear on two pages each.
  site.ajouterListe(QStringLiteral("/films/genre/drame/"), {{0, 1}, {2}, {0}, {1}});
  const QByteArray page2 = site.pageListe(QStringLiteral("/films/genre/drame/"), 2);
  // The total must be readable from a page in the middle of the list, not just from the first.
  QCOMPARE(FilmsEtVideos::nombreDePages(page2), std::optional<int>(4));
  QCOMPARE(cartes(page2).size(), 1);
  // Film 2 has number 18 + 2 = 20, which names its picture.
  QCOMPARE(cartes(page2)[0].image, QStringLiteral("/thumbs/20.jpg"));
  site.ajouterListe(QStringLiteral("/films/search?k=seul"), {{1}});
  QCOMPARE(FilmsEtVideos::nombreDePages(site.pageListe(QStringLiteral("/films/search?k=seul"), 1)),
           std::optional<int>(1));
}

void TstFilmsEtVideosPages::apparierLiens() {
  // The braces fill a Lecteur in the order date, then name.
  const QVector<Lecteur> lecteurs{{QStringLiteral("2021-03-04 12:34:56"), QStringLiteral("Uqload")},
                                  {QStringLiteral("2022-11-30 08:00:01"), QStringLiteral("Voe")}};
  // Pairing goes by position. One address for two players is accepted: it takes the first player,
  // and the second yields no link.
  const QVector<Lien> liens =
      FilmsEtVideos::apparierLiens({QStringLiteral("https://a.example/1")}, lecteurs);
  QCOMPARE(liens.size(), 1);
  Lien attendu;
  attendu.urlLien = QStringLiteral("https://a.example/1");
  attendu.nomPlayer = QStringLiteral("Uqload");
  attendu.dateAjout = QStringLiteral("2021-03-04 12:34:56");
  attendu.lienMort = QStringLiteral("Non");
  QVERIFY(liens[0] == attendu);
  // These members stay unset, since neither an address nor a player can supply them.
  QVERIFY(!liens[0].urlLienSansPub && !liens[0].idFilm && !liens[0].dbRowId);

  QCOMPARE(FilmsEtVideos::apparierLiens({}, {}).size(), 0);
  // Three addresses for two players would leave the third without a name or a date, so the call
  // throws instead of returning a partial list.
  QVERIFY_EXCEPTION_THROWN(FilmsEtVideos::apparierLiens({QStringLiteral("https://a.example/1"),
                                                         QStringLiteral("https://a.example/2"),
                                                         QStringLiteral("https://a.example/3")},
                                                        lecteurs),
                           StoreError);
}

void TstFilmsEtVideosPages::adresseFlux_data() {
  QTest::addColumn<QByteArray>("reponse");
  QTest::addColumn<QString>("attendu");  // empty: absent
  QTest::newRow("https") << QByteArray(R"({"iframe": "https://uqload.example/embed-1.html"})")
                         << QStringLiteral("https://uqload.example/embed-1.html");
  // Plain http is accepted as well, and members other than "iframe" are ignored.
  QTest::newRow("http et autres membres")
      << QByteArray(R"({"ok": 1, "iframe": "http://voe.example/e/2"})")
      << QStringLiteral("http://voe.example/e/2");
  QTest::newRow("pas du JSON") << QByteArray("<html>erreur</html>") << QString();
  QTest::newRow("tableau") << QByteArray(R"(["https://a.example/"])") << QString();
  QTest::newRow("membre absent") << QByteArray(R"({"url": "https://a.example/"})") << QString();
  // A number is not turned into text.
  QTest::newRow("membre non texte") << QByteArray(R"({"iframe": 12})") << QString();
  // This row needs an ordinary literal: the )" after alert(1 would end a raw string early.
  QTest::newRow("javascript") << QByteArray("{\"iframe\": \"javascript:alert(1)\"}") << QString();
  QTest::newRow("fichier local") << QByteArray(R"({"iframe": "file:///etc/passwd"})") << QString();
  // The scheme is accepted, but three slashes leave the host empty.
  QTest::newRow("sans hote") << QByteArray(R"({"iframe": "https:///x"})") << QString();
}

void TstFilmsEtVideosPages::adresseFlux() {
  QFETCH(QByteArray, reponse);
  QFETCH(QString, attendu);
  const std::optional<QString> a = FilmsEtVideos::adresseFlux(reponse);
  QCOMPARE(a.has_value(), !attendu.isEmpty());
  if (a) QCOMPARE(*a, attendu);
}

void TstFilmsEtVideosPages::siteSurHttp() {
  SiteCatalogue site;
  // The three films play different parts: film 0 is complete with two links, film 1 has no
  // picture, and film 2 has a page that fails.
  site.ajouterFilm(filmDeSite(0, 2));
  SiteCatalogue::FilmSite sansAffiche = filmDeSite(1, 1);
  sansAffiche.afficheManquante = true;
  site.ajouterFilm(sansAffiche);
  SiteCatalogue::FilmSite enPanne = filmDeSite(2, 0);
  enPanne.pageEnPanne = true;
  site.ajouterFilm(enPanne);
  site.ajouterListe(QStringLiteral("/films/search?k=nuit"), {{0}, {1, 2}});
  QVERIFY(site.demarrer());

  // Only the query tells the pages of a title search apart.
  const HttpResponse p2 = Http::get(site.url() + QStringLiteral("/films/search?k=nuit2"));
  QVERIFY(p2.ok());
  const QVector<Carte> c = cartes(p2.body);
  QCOMPARE(c.size(), 2);
  QCOMPARE(cartes(Http::get(site.url() + QStringLiteral("/films/search?k=nuit")).body).size(), 1);
  QCOMPARE(Http::get(site.url() + QStringLiteral("/films/search?k=jour1")).status, 404);
  // Requests are counted per address, query included. Another fetch of either address above these
  // two lines would change the counts.
  QCOMPARE(site.requetes(QStringLiteral("/films/search?k=nuit2")), 1);
  QCOMPARE(site.requetes(QStringLiteral("/films/search?k=nuit")), 1);

  // The list page is taken straight from the site object here; only the film page goes over HTTP.
  const HttpResponse film = Http::get(
      site.url() + cartes(site.pageListe(QStringLiteral("/films/search?k=nuit"), 1))[0].lienFilm);
  QVERIFY(film.ok());
  const PageFilm p = lirePageFilm(film.body);
  QStringList adresses;
  // Each id is exchanged for a JSON answer from which the address is read. A refused answer adds
  // an empty string, so it shows up in the comparison below instead of shortening the list.
  for (const QString &id : p.idsFlux) {
    const HttpResponse r =
        Http::get(site.url() + QStringLiteral("/config/function.php?bandeF=") + id);
    QVERIFY(r.ok());
    adresses << FilmsEtVideos::adresseFlux(r.body).value_or(QString());
  }
  QCOMPARE(adresses, (QStringList{QStringLiteral("https://flux.example/0/0"),
                                  QStringLiteral("https://flux.example/0/1")}));

  // c[0] is film 1, first on page 2. Its card still names a picture, but fetching it gives 404.
  const HttpResponse affiche = Http::get(site.url() + c[0].image);
  QCOMPARE(affiche.status, 404);
  const HttpResponse placeholder = Http::get(site.url() + QStringLiteral("/thumbs/noThumbs.jpg"));
  // 18.jpg is the picture of film 0, as 18 + 0 = 18.
  const HttpResponse bonne = Http::get(site.url() + QStringLiteral("/thumbs/18.jpg"));
  const QImage a = QImage::fromData(bonne.body, "JPG");
  const QImage b = QImage::fromData(placeholder.body, "JPG");
  QCOMPARE(a.size(), QSize(200, 300));
  // Data that cannot be decoded gives a null image, which would also differ from a; without this
  // check the next line could pass for the wrong reason.
  QVERIFY(!b.isNull());
  QVERIFY(a != b);
  // c[1] is film 2: it is still listed on the page although its own page answers 500.
  QCOMPARE(Http::get(site.url() + c[1].lienFilm).status, 500);
}

// The guiless main creates a QCoreApplication, so no display is needed; QImage can decode and
// compare pictures without one.
QTEST_GUILESS_MAIN(TstFilmsEtVideosPages)
#include "tst_filmsetvideos_pages.moc"
