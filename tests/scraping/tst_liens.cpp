// The link harvest against local Sflix and embed sites over HTTPS: which
// search-page candidates become links, the slug of the search page, the
// embed link for a TMDB number, and what each source's failure leaves.

#include "core/Reporting.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "scraping/Liens.h"
#include "support/TestCa.h"
#include "support/TestHttpsServer.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Film block of the fake search page. The year and href go into the markup exactly as written, so
// a row can carry blanks around its year; only the title is HTML-escaped.
struct Candidat {
  QString annee;
  QString titre;
  QString href;
};

// A search page as the site lays it out: one div.flw-item per film.
QByteArray pageRecherche(const QVector<Candidat> &candidats) {
  QString html = QStringLiteral("<html><body><div class=\"film_list-wrap\">");
  // The three-argument arg() fills every marker in one pass, so a "%3" inside a title would not be
  // replaced in turn. The year sits in the first fdi-item span and a duration in the second: a
  // reader that took the wrong span would compare "117m" with the year.
  for (const Candidat &c : candidats)
    html += QStringLiteral(
                "<div class=\"flw-item\"><div class=\"film-detail\">"
                "<h2 class=\"film-name\"><a href=\"%1\" title=\"%2\">%2</a></h2>"
                "<div class=\"fd-infor\"><span class=\"fdi-item\">%3</span>"
                "<span class=\"fdi-item fdi-duration\">117m</span></div></div></div>")
                .arg(c.href, c.titre.toHtmlEscaped(), c.annee);
  html += QStringLiteral("</div></body></html>");
  return html.toUtf8();
}

// The charset is declared because pageRecherche encodes in UTF-8; the "é" of "Amélie Poulain" has
// to arrive intact for the accent matching to be exercised.
TestResponse html(const QByteArray &body) {
  TestResponse r{200, body};
  r.contentType = "text/html; charset=utf-8";
  return r;
}

// A link without an address shows up as "<absent>" in the comparison, so it can be mistaken
// neither for an empty address nor for a missing link.
QStringList adresses(const QVector<Lien> &liens) {
  QStringList out;
  for (const Lien &l : liens) out << l.urlLien.value_or(QStringLiteral("<absent>"));
  return out;
}

QStringList textes(const QSignalSpy &spy) {
  QStringList out;
  for (const QList<QVariant> &args : spy) out << args.first().toString();
  return out;
}

}  // namespace

// Routes are set once in initTestCase, while settings and request logs are reset before every
// test, so a test may redirect a source or count requests from zero. ca_ must stay declared above
// the two servers: members are built in order, and both receive its address.
class TestLiens : public QObject {
  Q_OBJECT
  TestCa ca_;
  TestHttpsServer sflix_{&ca_};
  TestHttpsServer embed_{&ca_};

  // Starts from the current settings and changes three fields, leaving the rest alone. The test
  // authority's file goes in with the addresses because both sources are reached over HTTPS with
  // its certificates.
  void installer(const QString &sflixUrl, const QString &embedUrl) {
    Settings s = *Settings::current();
    s.extraCaFile = ca_.caFile();
    s.sflixUrl = sflixUrl;
    s.embedUrl = embedUrl;
    Settings::setCurrent(s);
  }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    // For "Alien: Romulus" in 2024 the first and last candidates pass. The others each break one
    // rule: a title not contained, another year, blanks around the year, and an empty title, which
    // plain containment would accept since an empty string lies inside every string.
    sflix_.route("/search/alien-romulus",
                 html(pageRecherche({
                     {"2024", "Alien", "/movie/free-alien-1"},
                     {"2024", "Aliens", "/movie/free-aliens-2"},  // not inside the title
                     {"2023", "Alien: Romulus", "/movie/free-romulus-2023"},
                     {" 2024 ", "Alien: Romulus", "/movie/free-romulus-blancs"},
                     {"2024", "", "/movie/free-sans-titre"},
                     {"2024", "ALIEN: Romulus", "/movie/free-romulus-3"},
                 })));
    // The reverse case of containment: "Alien" lies inside "Aliens", but the candidate has to lie
    // inside the searched title, so this film must be dropped.
    sflix_.route("/search/alien",
                 html(pageRecherche({{"2024", "Aliens", "/movie/free-aliens-2"}})));
    // The route has the accent-free slug while the page keeps "Amélie", so finding the page and
    // matching the film are two separate checks on accents.
    sflix_.route("/search/le-fabuleux-destin-damelie-poulain",
                 html(pageRecherche({{"2001", "Amélie Poulain", "/movie/free-amelie"}})));
    sflix_.route("/search/annee-avec-blancs",
                 html(pageRecherche({{" 2001", "Annee avec blancs", "/movie/free-a"},
                                     {"2001 ", "Annee avec blancs", "/movie/free-b"}})));
    // The second film has no year span: the page is not trusted at all.
    sflix_.route("/search/incomplet",
                 html("<html><body>"
                      "<div class=\"flw-item\"><h2 class=\"film-name\">"
                      "<a href=\"/movie/free-ok\" title=\"Incomplet\">x</a></h2>"
                      "<span class=\"fdi-item\">2010</span></div>"
                      "<div class=\"flw-item\"><h2 class=\"film-name\">"
                      "<a href=\"/movie/free-ko\" title=\"Incomplet\">y</a></h2></div>"
                      "</body></html>"));
    // The year and the href are present here; the missing title attribute alone makes the page
    // unusable, although the anchor has a text.
    sflix_.route("/search/sans-titre-attr",
                 html("<html><body><div class=\"flw-item\"><span class=\"fdi-item\">2010</span>"
                      "<h2 class=\"film-name\"><a href=\"/movie/x\">x</a></h2></div>"
                      "</body></html>"));
    sflix_.route("/search/erreur", TestResponse{500, "<html>oops</html>"});
    embed_.route("/api/film.php", [](const TestRequest &) { return TestResponse{200, "<html/>"}; });
    QVERIFY(sflix_.start());
    QVERIFY(embed_.start());
  }
  // Qt Test runs this before each test function and each data row. It also undoes the addresses
  // that embedLink and failingSources leave in the settings, so those tests need not restore them.
  void init() {
    installer(sflix_.baseUrl(), embed_.baseUrl());
    sflix_.clearRequests();
    embed_.clearRequests();
  }

  // Which candidates of the search page become links: the candidate's title
  // must lie inside the searched one (accents dropped, case ignored) and its
  // year text must equal the year of the date exactly.
  void sflixMatching_data() {
    QTest::addColumn<QString>("titre");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QStringList>("attendus");
    QTest::newRow("two matches, page order")
        << "Alien: Romulus"
        << "16/08/2024" << QStringList{"free-alien-1", "free-romulus-3"};
    QTest::newRow("longer candidate title is not inside") << "Alien"
                                                          << "26/06/2024" << QStringList{};
    QTest::newRow("slug without apostrophe, matched with accents dropped")
        << "Le Fabuleux Destin d'Amélie Poulain"
        << "25/04/2001" << QStringList{"free-amelie"};
    QTest::newRow("year text with blanks") << "Annee avec blancs"
                                           << "01/01/2001" << QStringList{};
  }
  void sflixMatching() {
    QFETCH(QString, titre);
    QFETCH(QString, date);
    QFETCH(QStringList, attendus);
    // The page holds relative hrefs, so a right result is the site's base address followed by the
    // path. It is completed here because the address is known only once the server runs.
    for (QString &a : attendus) a = sflix_.baseUrl() + QStringLiteral("/movie/") + a;
    QSignalSpy messages(&ReportHub::instance(), &ReportHub::consoleLine);
    // These timestamps run from year to second with fixed widths, so comparing them as text orders
    // them by time. Both bounds are inclusive, as the whole call may fit in one second.
    const QString avant =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The function takes the year alone: the last four characters of "16/08/2024" give "2024".
    const QVector<Lien> liens = Movie_Search::getlinksScrapingSflixParTitre(titre, date.right(4));
    const QString apres =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(adresses(liens), attendus);
    // One request means the links are built from the search page without visiting the films' own
    // pages.
    QCOMPARE(sflix_.requests().size(), 1);
    QCOMPARE(sflix_.requests().first().path,
             QByteArray("/search/") + Movie_Search::slugSflix(titre).toUtf8());
    QCOMPARE(sflix_.requests().first().header("User-Agent"), QByteArray(Http::BrowserUserAgent));
    for (const Lien &l : liens) {
      QCOMPARE(l.nomPlayer, OptText(QStringLiteral("sflix")));
      QCOMPARE(l.lienMort, OptText(QStringLiteral("Non")));
      QVERIFY(l.dateAjout && *l.dateAjout >= avant && *l.dateAjout <= apres);
      QVERIFY(!l.idFilm && !l.idJournal && !l.urlLienSansPub && !l.dbRowId);
    }
    // Finding no match is a normal result: the rows that expect an empty list must be silent too.
    QVERIFY(messages.isEmpty());
  }

  void slug_data() {
    QTest::addColumn<QString>("titre");
    QTest::addColumn<QString>("slug");
    QTest::newRow("apostrophe") << "Le Fabuleux Destin d'Amélie Poulain"
                                << "le-fabuleux-destin-damelie-poulain";
    // The punctuation goes and each blank becomes a dash. Removing "!" and ":" from "Chef! : Le"
    // leaves two blanks side by side, hence the double dash: runs are not collapsed.
    QTest::newRow("colon, exclamation, comma") << "Oui, Chef! : Le Retour"
                                               << "oui-chef--le-retour";
  }
  void slug() {
    QFETCH(QString, titre);
    QFETCH(QString, slug);
    QCOMPARE(Movie_Search::slugSflix(titre), slug);
  }

  // A title cannot take the request out of the search path.
  void slugIsEncodedInThePath() {
    // No route exists for this path, so the empty list proves little; the request recorded below
    // is the real check.
    QVERIFY(Movie_Search::getlinksScrapingSflixParTitre(QStringLiteral("a/b?c#d"),
                                                        QStringLiteral("2000"))
                .isEmpty());
    QCOMPARE(sflix_.requests().size(), 1);
    // The server records the decoded path: sent raw, "?" and "#" would have
    // cut it short.
    QCOMPARE(sflix_.requests().first().path, QByteArray("/search/a/b?c#d"));
  }

  // A page without the expected pieces yields nothing, even from its sound
  // films, and says so through the worker's signal, else on the console.
  void unexpectedPageReportsNoMoreLinks() {
    QStringList recus;
    const Movie_Search::ProgressSignal signal = [&recus](const QString &m) { recus << m; };
    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    // The null number keeps the embed source out of this call. The first film of the page would
    // match title and year by itself, so the empty result comes from its incomplete neighbour.
    QVERIFY(Movie_Search::getMoreLinks(QStringLiteral("Incomplet"), QStringLiteral("01/01/2010"),
                                       QString(), signal)
                .isEmpty());
    QCOMPARE(recus,
             QStringList{QStringLiteral("titre : Incomplet -> pas de liens supplémentaires")});
    QVERIFY(console.isEmpty());

    // Called without a signal, the same kind of message has to land on the console.
    QVERIFY(Movie_Search::getlinksScrapingSflixParTitre(QStringLiteral("Sans titre attr"),
                                                        QStringLiteral("2010"))
                .isEmpty());
    QCOMPARE(
        textes(console),
        QStringList{QStringLiteral("titre : Sans titre attr -> pas de liens supplémentaires")});
  }

  // The embed link exists only for a number made of digits; the answer's
  // status decides, its content is not read.
  void embedLink() {
    // Sflix links come first, in page order, and the embed link is appended last.
    const QVector<Lien> liens = Movie_Search::getMoreLinks(
        QStringLiteral("Alien: Romulus"), QStringLiteral("16/08/2024"), QStringLiteral("550"));
    QCOMPARE(adresses(liens), (QStringList{sflix_.baseUrl() + "/movie/free-alien-1",
                                           sflix_.baseUrl() + "/movie/free-romulus-3",
                                           embed_.baseUrl() + "/api/film.php?id=550"}));
    QCOMPARE(liens.last().nomPlayer, OptText(QStringLiteral("frembed")));
    QCOMPARE(liens.last().lienMort, OptText(QStringLiteral("Non")));
    QCOMPARE(embed_.requests().first().header("User-Agent"), QByteArray(Http::BrowserUserAgent));

    // Null, a letter, a leading blank and full-width digits are all refused. The last are digits
    // to QChar::isDigit, so the check must be limited to 0-9. "Rien" has no search page, which
    // leaves the number as the only possible source of a link.
    for (const QString &numero :
         {QString(), QStringLiteral("55a0"), QStringLiteral(" 550"), QStringLiteral("５５０")})
      QVERIFY2(Movie_Search::getDynamiquesLinks(numero).isEmpty() &&
                   Movie_Search::getMoreLinks(QStringLiteral("Rien"), QStringLiteral("01/01/2000"),
                                              numero)
                       .isEmpty(),
               qPrintable(numero));
    // The count is still that of the first call: a refused number is dropped before a request is
    // sent.
    QCOMPARE(embed_.requestCount("/api/film.php"), 1);

    TestHttpsServer absent(&ca_);  // answers 404 everywhere
    QVERIFY(absent.start());
    installer(sflix_.baseUrl(), absent.baseUrl());
    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    QVERIFY(Movie_Search::getDynamiquesLinks(QStringLiteral("550")).isEmpty());
    // A 404 is an answer meaning there is no link, so it is silent, unlike the unreachable server
    // in failingSources.
    QVERIFY(console.isEmpty());
  }

  // One source down: the other's links still come, only the embed source's
  // failure is written; both down: nothing.
  void failingSources() {
    // Starting and then stopping a server gives a well-formed local address where nobody listens
    // any more, so connections fail at once without leaving the machine.
    TestHttpsServer ferme(&ca_);
    QVERIFY(ferme.start());
    const QString injoignable = ferme.baseUrl();
    ferme.stop();

    installer(sflix_.baseUrl(), injoignable);
    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    QVector<Lien> liens = Movie_Search::getMoreLinks(
        QStringLiteral("Alien: Romulus"), QStringLiteral("16/08/2024"), QStringLiteral("550"));
    QCOMPARE(liens.size(), 2);
    QCOMPARE(console.size(), 1);
    // The text after the prefix describes the network failure and may vary, so only its presence
    // is required.
    QVERIFY2(
        textes(console).first().startsWith(QStringLiteral("Erreur sur Liens dynamiques")) &&
            textes(console).first().size() > QStringLiteral("Erreur sur Liens dynamiques").size(),
        qPrintable(textes(console).first()));

    // Roles swapped: Sflix is unreachable and the embed site answers. The spy is cleared because
    // it still holds the line from the first half.
    installer(injoignable, embed_.baseUrl());
    console.clear();
    liens = Movie_Search::getMoreLinks(QStringLiteral("Alien: Romulus"),
                                       QStringLiteral("16/08/2024"), QStringLiteral("550"));
    QCOMPARE(adresses(liens), QStringList{embed_.baseUrl() + "/api/film.php?id=550"});
    QVERIFY(console.isEmpty());

    // An error page from Sflix is silent too.
    installer(sflix_.baseUrl(), injoignable);
    console.clear();
    // "7" is a valid number, so the embed source is tried and fails as well; a single console line
    // then shows that the 500 page added none.
    QVERIFY(Movie_Search::getMoreLinks(QStringLiteral("Erreur"), QStringLiteral("01/01/2000"),
                                       QStringLiteral("7"))
                .isEmpty());
    QCOMPARE(console.size(), 1);  // the embed line only
    installer(injoignable, injoignable);
    QVERIFY(Movie_Search::getMoreLinks(QStringLiteral("Alien: Romulus"),
                                       QStringLiteral("16/08/2024"), QStringLiteral("550"))
                .isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestLiens)
#include "tst_liens.moc"
