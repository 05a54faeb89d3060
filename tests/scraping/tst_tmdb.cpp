// The TMDB import against a local copy of the site over HTTPS: the record
// read from a film page, the poster request and file, the backdrop pages,
// and what a missing item, a bad address or a silent site leave.

#include "core/Reporting.h"
#include "core/Resources.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "scraping/Affiches.h"
#include "scraping/tmdb/Pages.h"
#include "scraping/tmdb/Tmdb.h"
#include "support/SiteTmdb.h"
#include "support/TestCa.h"

#include <QDir>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList textes(const QSignalSpy &spy) {
  QStringList out;
  for (const QList<QVariant> &args : spy) out << args.first().toString();
  return out;
}

QStringList lignesErreur(const QSignalSpy &spy) {
  return textes(spy).filter(QRegularExpression(QStringLiteral("^Erreur  : ")));
}

// The film page without one of its items (between its two marker comments).
QByteArray sansItem(const QString &item) {
  QByteArray page = SiteTmdb::fixture(QStringLiteral("film.html"));
  const QByteArray debut = "<!-- " + item.toUtf8() + " -->";
  const QByteArray fin = "<!-- /" + item.toUtf8() + " -->";
  const int d = page.indexOf(debut);
  const int f = page.indexOf(fin);
  if (d < 0 || f < 0) qFatal("no marker %s", qPrintable(item));
  return page.remove(d, f + fin.size() - d);
}

}  // namespace

class TestTmdb : public QObject {
  Q_OBJECT
  TestCa ca_;
  SiteTmdb site_{&ca_};
  QTemporaryDir ressources_;

  QDir affiches() const { return QDir(ressources_.filePath(QStringLiteral("AfficheDuFilm"))); }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    QVERIFY(site_.demarrer());
    for (const char *item : {"titre", "date", "duree", "synopsis", "genres", "acteurs"})
      site_.ajouterFilm(QStringLiteral("/movie/600-sans-") + QLatin1String(item),
                        sansItem(QLatin1String(item)));
    site_.ajouterFilm(QStringLiteral("/movie/sans-numero"),
                      SiteTmdb::fixture(QStringLiteral("film.html")));
    site_.serveur().route("/movie/500-erreur", TestResponse{500, "<html>oops</html>"});
    Resources::setDossier(ressources_.path());
  }
  void init() {
    Settings s = *Settings::current();
    s.extraCaFile = ca_.caFile();
    s.tmdbUrl = site_.url();
    Settings::setCurrent(s);
    site_.serveur().clearRequests();
    affiches().removeRecursively();
  }

  // The whole record from the fixture page, typed as a path of the site.
  void importeLaPageDuFilm() {
    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    const Film f = Movie_Search::searchScrapingTmdb(QString::fromLatin1(SiteTmdb::kFilm));

    QCOMPARE(f.titre, QStringLiteral("Fight Club"));
    QCOMPARE(f.date, QStringLiteral("10/11/1999"));
    QCOMPARE(f.duree, QStringLiteral("2h 19m"));
    QCOMPARE(f.synopsis,
             QStringLiteral("Le narrateur, sans identité précise, vit seul & travaille seul."));
    QCOMPARE(f.genres, (QStringList{"Drame", "Thriller"}));
    // Both "Director" roles, in page order; the writers are left out.
    QCOMPARE(f.directeurs, (QStringList{"David Fincher", "Second Réalisateur"}));
    QCOMPARE(f.acteurs, (QStringList{"Edward Norton", "Brad Pitt", "Helena Bonham Carter"}));
    QCOMPARE(f.numeroTmdb, QStringLiteral("550"));
    QCOMPARE(f.urlTmdb, OptText(site_.url() + "/movie/550-fight-club?language=fr-FR"));
    QCOMPARE(f.urlFondEcran, OptText(site_.url() + "/t/p/original/fond-1.jpg"));
    QCOMPARE(f.fichierAffiche, QStringLiteral("pB8BM7pdSp6B6Ih7QZ4DrQ3PmJK.jpg"));
    QVERIFY(!f.inPlaylist && !f.afficheSurUrl && !f.dbRowId && !f.idJournal && f.liens.isEmpty());
    QVERIFY2(lignesErreur(console).isEmpty(), qPrintable(textes(console).join('\n')));

    // Pages in French with the browser identity; the poster without its
    // blur part and without any custom header.
    for (const QByteArray &chemin : {QByteArray("/movie/550-fight-club"),
                                     QByteArray("/movie/550-fight-club/images/backdrops")}) {
      const QVector<TestRequest> r = site_.requetes(chemin);
      QCOMPARE(r.size(), 1);
      QCOMPARE(r[0].query, QByteArray("language=fr-FR"));
      QCOMPARE(r[0].header("User-Agent"), QByteArray(Http::BrowserUserAgent));
    }
    QCOMPARE(site_.requetes(SiteTmdb::kAfficheFloue).size(), 0);
    const QVector<TestRequest> affiche = site_.requetes(SiteTmdb::kAffiche);
    QCOMPARE(affiche.size(), 1);
    QVERIFY(affiche[0].header("User-Agent") != QByteArray(Http::BrowserUserAgent));

    // Scaled to fit 220 x 330: a 300 x 600 poster becomes 165 x 330, same look.
    const QImage fichier(affiches().filePath(f.fichierAffiche));
    QCOMPARE(fichier.size(), QSize(165, 330));
    QVERIFY(qAbs(fichier.pixelColor(80, 60).red() - 200) < 24);
    QVERIFY(qAbs(fichier.pixelColor(80, 280).blue() - 200) < 24);
  }

  // Two imports of one film (a full address this time) write the same file.
  void deuxImportsUnFichier() {
    const QString adresse = site_.url() + QLatin1String(SiteTmdb::kFilm);
    const Film a = Movie_Search::searchScrapingTmdb(adresse);
    const Film b = Movie_Search::searchScrapingTmdb(adresse);
    QCOMPARE(a.numeroTmdb, QStringLiteral("550"));  // not the digits of the host
    QCOMPARE(a.fichierAffiche, b.fichierAffiche);
    QCOMPARE(affiches().entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("pB8BM7pdSp6B6Ih7QZ4DrQ3PmJK.jpg")});
  }

  // One missing item: its default stays, one console line, the rest is read.
  void itemManquant_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("champ");  // "titre|date|duree|synopsis|genres|acteurs" after import
    QTest::newRow("titre") << "titre"
                           << "Titre du film|10/11/1999|2h 19m|1|2|3";
    QTest::newRow("date") << "date"
                          << "Fight Club|dd/mm/yyyy|2h 19m|1|2|3";
    QTest::newRow("duree") << "duree"
                           << "Fight Club|10/11/1999|xh yym|1|2|3";
    QTest::newRow("synopsis") << "synopsis"
                              << "Fight Club|10/11/1999|2h 19m|0|2|3";
    QTest::newRow("genres") << "genres"
                            << "Fight Club|10/11/1999|2h 19m|1|0|3";
    QTest::newRow("acteurs") << "acteurs"
                             << "Fight Club|10/11/1999|2h 19m|1|2|0";
  }
  void itemManquant() {
    QFETCH(QString, item);
    QFETCH(QString, champ);
    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    const Film f = Movie_Search::searchScrapingTmdb(QStringLiteral("/movie/600-sans-") + item);
    const QString lu = QStringList{f.titre,
                                   f.date,
                                   f.duree,
                                   QString::number(f.synopsis != QLatin1String("blabla")),
                                   QString::number(f.genres.size()),
                                   QString::number(f.acteurs.size())}
                           .join('|');
    QCOMPARE(lu, champ);
    QCOMPARE(lignesErreur(console).size(), 1);
    QCOMPARE(f.fichierAffiche, QStringLiteral("pB8BM7pdSp6B6Ih7QZ4DrQ3PmJK.jpg"));
  }

  // No digits in the address: the notice, an empty number, and the page is
  // still asked for and read.
  void adresseSansChiffres() {
    QSignalSpy notices(&ReportHub::instance(), &ReportHub::statusNotice);
    const Film f = Movie_Search::searchScrapingTmdb(QStringLiteral("/movie/sans-numero"));
    QCOMPARE(textes(notices), QStringList{QStringLiteral("Url non reconnue")});
    QCOMPARE(notices.first().at(1).toInt(), 2000);
    QVERIFY(f.numeroTmdb.isEmpty());
    QCOMPARE(site_.requetes("/movie/sans-numero").size(), 1);
    QCOMPARE(f.titre, QStringLiteral("Fight Club"));
  }

  // A site that does not answer, or answers with an error: the defaults.
  void siteInjoignable_data() {
    QTest::addColumn<bool>("portFerme");
    QTest::newRow("connection refused") << true;
    QTest::newRow("error status") << false;
  }
  void siteInjoignable() {
    QFETCH(bool, portFerme);
    QString adresse = QStringLiteral("/movie/500-erreur");
    if (portFerme) {
      TestHttpsServer ferme(&ca_);
      QVERIFY(ferme.start());
      adresse = ferme.url(QStringLiteral("/movie/550"));
      ferme.stop();
    }
    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    const Film f = Movie_Search::searchScrapingTmdb(adresse);
    QCOMPARE(textes(console), QStringList{QStringLiteral("Accès au site Tmdb impossible ....")});
    QCOMPARE(f.titre, QStringLiteral("Titre du film"));
    QCOMPARE(f.date, QStringLiteral("dd/mm/yyyy"));
    QCOMPARE(f.duree, QStringLiteral("xh yym"));
    QCOMPARE(f.synopsis, QStringLiteral("blabla"));
    QCOMPARE(f.fichierAffiche, QStringLiteral("noThumbs.jpg"));
    QVERIFY(f.genres.isEmpty() && f.directeurs.isEmpty() && f.acteurs.isEmpty());
    QVERIFY(!f.urlFondEcran);
  }

  // A poster address whose last component cannot name a file of the folder
  // is neither asked for nor written.
  void nomAfficheRefuse_data() {
    QTest::addColumn<QString>("src");
    QTest::newRow("leading dot") << "{{SITE}}/t/p/w300/.htaccess";
    QTest::newRow("nothing after the slash") << "{{SITE}}/t/p/w300/";
  }
  void nomAfficheRefuse() {
    QFETCH(QString, src);
    QByteArray page = SiteTmdb::fixture(QStringLiteral("film.html"));
    page.replace(SiteTmdb::kAfficheFloue, QByteArray());
    page.replace("src=\"{{SITE}}\"", "src=\"" + src.toUtf8() + '"');
    const QString chemin = QStringLiteral("/movie/700-") + QTest::currentDataTag()[0];
    site_.ajouterFilm(chemin, page);
    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    const Film f = Movie_Search::searchScrapingTmdb(chemin);
    QCOMPARE(f.fichierAffiche, QStringLiteral("noThumbs.jpg"));
    QCOMPARE(f.titre, QStringLiteral("Fight Club"));
    QCOMPARE(lignesErreur(console).size(), 1);
    QVERIFY(!affiches().exists() || affiches().isEmpty());
    for (const TestRequest &r : site_.serveur().requests()) QVERIFY(!r.path.startsWith("/t/p/"));
  }

  // The backdrops of a film kept with its language query: the same page as
  // the bare address, every "card compact ok" in page order.
  void fondsEcran_data() {
    QTest::addColumn<QString>("urlTmdb");
    QTest::newRow("bare") << "/movie/550-fight-club";
    QTest::newRow("with language") << "/movie/550-fight-club?language=fr-FR";
  }
  void fondsEcran() {
    QFETCH(QString, urlTmdb);
    const QString adresse = site_.url() + urlTmdb;
    QCOMPARE(Tmdb::adresseFondsEcran(adresse),
             site_.url() + "/movie/550-fight-club/images/backdrops?language=fr-FR");
    const QStringList fonds = Movie_Search::searchScrapingTmbdFondsEcran(adresse);
    QCOMPARE(fonds, (QStringList{site_.url() + "/t/p/original/fond-1.jpg",
                                 site_.url() + "/t/p/original/fond-2.jpg",
                                 site_.url() + "/t/p/original/fond-3.jpg"}));
  }

  // Release and runtime are cut at fixed places; a short text gives what
  // lies from the cut's start to its end, an empty cut is a missing item.
  void decoupes_data() {
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("duree");
    QTest::newRow("full") << "Released 10/11/1999 (FR)"
                          << "Duration 2h 19m extra"
                          << "10/11/1999"
                          << "2h 19m";
    QTest::newRow("shorter than 19") << "Released 1999"
                                     << "Duration 58m"
                                     << "1999"
                                     << "58m";
    QTest::newRow("nothing from the 10th on") << "Released"
                                              << "Duration"
                                              << "<absent>"
                                              << "<absent>";
  }
  void decoupes() {
    QFETCH(QString, release);
    QFETCH(QString, runtime);
    QFETCH(QString, date);
    QFETCH(QString, duree);
    const QByteArray html = QStringLiteral(
                                "<html><body><span class=\"release\">%1</span>"
                                "<span class=\"facts runtime\">%2</span></body></html>")
                                .arg(release, runtime)
                                .toUtf8();
    const Tmdb::PageFilm page = Tmdb::lirePageFilm(html);
    QCOMPARE(page.date.value_or(QStringLiteral("<absent>")), date);
    QCOMPARE(page.duree.value_or(QStringLiteral("<absent>")), duree);
  }
};

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QGuiApplication app(argc, argv);
  TestTmdb test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_tmdb.moc"
