// The link harvest of a film from the window: the worker against local
// Sflix and embed sites, the merge into the film's record, the stores each
// mode writes (reference server and a local playlist on a temporary file),
// the notices and the rebuilt detail tab.

#include "WindowFixture.h"
#include "core/Settings.h"
#include "remote/WebService.h"
#include "remote/sql/FilmWrites.h"
#include "scraping/Liens.h"
#include "support/ReferenceServer.h"
#include "support/TestHttpsServer.h"
#include "ui/Grille.h"

#include <QtTest>

namespace {

const QString kNouveaux = QStringLiteral("Nouveaux Liens Obtenus");
const QString kPasDeNouveaux = QStringLiteral("Pas de Nouveaux Liens depuis la dernière Recherche");

// A Sflix search page whose films all carry `titre` and the year 2024.
TestResponse pageRecherche(const QString &titre, const QStringList &hrefs) {
  QString html = QStringLiteral("<html><body>");
  for (const QString &href : hrefs)
    html += QStringLiteral(
                "<div class=\"flw-item\"><h2 class=\"film-name\"><a href=\"%1\" "
                "title=\"%2\">%2</a></h2><span class=\"fdi-item\">2024</span></div>")
                .arg(href, titre);
  html += QStringLiteral("</body></html>");
  TestResponse r{200, html.toUtf8()};
  r.contentType = "text/html; charset=utf-8";
  return r;
}

QStringList adresses(const QVector<Lien> &liens) {
  QStringList out;
  for (const Lien &l : liens) out << l.urlLien.value_or(QString());
  return out;
}

struct Affichage {
  FilmPtr film;
  int index = -1;
  QString kind;
  bool focus = false;
};

}  // namespace

class TestLinksFinished : public QObject {
  Q_OBJECT
  TestCa ca_;
  std::unique_ptr<ReferenceServer> server_;
  TestHttpsServer sflix_{&ca_};
  TestHttpsServer embed_{&ca_};
  std::unique_ptr<MainWindow> w_;
  QTemporaryDir bases_;
  int numero_ = 0;
  QVector<Affichage> affichages_;
  decltype(displayTabDetailFilm) displayAvant_;  // the detail view's own, put back after each test

  QString sflix(const QString &href) const { return sflix_.baseUrl() + href; }
  QString status() const { return w_->statusBar()->currentMessage(); }

  void ouvrir(bool editeur) {
    Mode mode;
    mode.editeur = editeur;
    w_ = creerFenetre(mode);
    // Standard users add harvested links too; both are known to the server.
    Globals::idUtilisateur = editeur ? QStringLiteral("EDI-LIENS") : QStringLiteral("STD-LIENS");
    DB_MYSQL::Wbs::setIdentifiant(Globals::idUtilisateur, QString(64, QLatin1Char('l')));
    QVERIFY(DB_SQLITE::ouvrirDb(bases_.filePath(QStringLiteral("liens-%1.db").arg(++numero_))));
    affichages_.clear();
    displayAvant_ = displayTabDetailFilm;
    displayTabDetailFilm = [this](const FilmPtr &f, int i, const QString &kind, bool focus) {
      affichages_.append({f, i, kind, focus});
    };
  }

  // A film stored on the server, and in the local playlist too, with its
  // known links in both; the Sflix page for its title lists `hrefs`.
  FilmPtr filmStocke(const QString &titre, const QStringList &connus, const QStringList &hrefs,
                     const QString &numeroTmdb, bool inPlaylist) {
    auto f = std::make_shared<Film>();
    f->titre = titre;
    f->date = QStringLiteral("16/08/2024");
    f->numeroTmdb = numeroTmdb;
    f->genres = QStringList{QStringLiteral("Essai")};
    for (const QString &href : connus) {
      Lien l;
      l.urlLien = sflix(href);
      l.nomPlayer = QStringLiteral("sflix");
      l.lienMort = QStringLiteral("Non");
      l.dateAjout = QStringLiteral("2024-01-01 10:00:00");
      f->liens << l;
    }
    f->dbRowId = QString::number(SqlForms::ajouterFilm(server_->db(), *f));
    DB_SQLITE::dbAddFilm(*f, QString());
    f->inPlaylist = inPlaylist;
    sflix_.route("/search/" + Movie_Search::slugSflix(titre).toUtf8(), pageRecherche(titre, hrefs));
    return f;
  }

  QStringList liensServeur(const Film &f) {
    QStringList out;
    for (const Db::Row &r :
         server_->db()
             .execute(QStringLiteral("SELECT urlLien FROM liens WHERE idFilm = ? ORDER BY id"),
                      {*f.dbRowId})
             .rows)
      out << r.text(0);
    return out;
  }
  QStringList liensLocaux(const Film &f) {
    const FilmList films =
        DB_SQLITE::dbReadFilmsParTitre(f.titre, false, QStringLiteral("0"), QStringLiteral("5"))
            .films;
    return films.isEmpty() ? QStringList{QStringLiteral("<absent>")}
                           : adresses(films.first()->liens);
  }

  void moissonner(const FilmPtr &f) {
    Globals::dFilms = FilmList{std::make_shared<Film>(), f};
    QVERIFY(w_->threadingLinks(f->titre, f->date, f, 1));
    w_->scrapingLinkEnCours = true;
    QTRY_VERIFY_WITH_TIMEOUT(!w_->scrapingLinkEnCours, 20000);
  }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    QVERIFY(bases_.isValid());
    server_ = ReferenceServer::demarrer(ca_, QStringLiteral("sqlite"));
    QVERIFY(server_);
    server_->ajouterUtilisateur(QStringLiteral("STD-LIENS"), QStringLiteral("STD"));
    server_->ajouterUtilisateur(QStringLiteral("EDI-LIENS"), QStringLiteral("EDI"));
    embed_.route("/api/film.php", TestResponse{200, "ok"});
    QVERIFY(sflix_.start());
    QVERIFY(embed_.start());
  }
  void init() {
    server_->installer(ca_);
    Settings s = *Settings::current();
    s.sflixUrl = sflix_.baseUrl();
    s.embedUrl = embed_.baseUrl();
    Settings::setCurrent(s);
    Globals::idUtilisateur = QStringLiteral("STD-LIENS");
    embed_.clearRequests();
  }
  void cleanup() {
    if (w_) QTRY_VERIFY_WITH_TIMEOUT(!w_->scrapingLinkEnCours, 20000);
    displayTabDetailFilm = displayAvant_;
    w_.reset();
    Globals::dFilms.clear();
  }

  // New links go into the record and, by mode, to the server (standard
  // mode always, editor mode when the film is on the server) and to the
  // local playlist (standard mode, playlist films only).
  void storesByMode_data() {
    QTest::addColumn<bool>("editeur");
    QTest::addColumn<bool>("inPlaylist");
    QTest::addColumn<bool>("serveur");
    QTest::addColumn<bool>("locale");
    QTest::newRow("standard, playlist film") << false << true << true << true;
    QTest::newRow("standard, not in playlist") << false << false << true << false;
    QTest::newRow("editor, film on the server") << true << true << true << false;
    QTest::newRow("editor, film not stored") << true << false << false << false;
  }
  void storesByMode() {
    QFETCH(bool, editeur);
    QFETCH(bool, inPlaylist);
    QFETCH(bool, serveur);
    QFETCH(bool, locale);
    ouvrir(editeur);
    const QString nom = QStringLiteral("Moisson %1").arg(numero_);
    const QString tmdb = QString::number(1000 + numero_);
    const QStringList hrefs{QStringLiteral("/movie/m%1-a").arg(numero_),
                            QStringLiteral("/movie/m%1-b").arg(numero_)};
    const FilmPtr f = filmStocke(nom, {}, hrefs, tmdb, inPlaylist);

    moissonner(f);

    const QStringList attendus{sflix(hrefs[0]), sflix(hrefs[1]),
                               embed_.baseUrl() + "/api/film.php?id=" + tmdb};
    QCOMPARE(adresses(f->liens), attendus);
    for (const Lien &l : f->liens) QCOMPARE(l.idFilm, f->dbRowId);
    QCOMPARE(liensServeur(*f), serveur ? attendus : QStringList{});
    QCOMPARE(liensLocaux(*f), locale ? attendus : QStringList{});
    QCOMPARE(status(), kNouveaux);
    QVERIFY(Globals::newLinks.isEmpty());
    QVERIFY(!w_->findChild<QWidget *>(QStringLiteral("loader"))->isVisibleTo(w_.get()));
    QCOMPARE(affichages_.size(), 1);
    QCOMPARE(affichages_[0].film, f);
    QCOMPARE(affichages_[0].index, 1);
    QCOMPARE(affichages_[0].kind, QStringLiteral("display"));
    QVERIFY(affichages_[0].focus);
  }

  // Addresses the film already has are not added again, nor one address
  // that the page lists twice; nothing new says so.
  void knownAddressesAreSkipped_data() {
    QTest::addColumn<QStringList>("connus");
    QTest::addColumn<QStringList>("page");
    QTest::addColumn<QStringList>("ajoutes");
    QTest::addColumn<QString>("message");
    QTest::newRow("both harvested links known")
        << QStringList{"/movie/k-1", "/movie/k-2"} << QStringList{"/movie/k-1", "/movie/k-2"}
        << QStringList{} << kPasDeNouveaux;
    QTest::newRow("one of two known")
        << QStringList{"/movie/u-1"} << QStringList{"/movie/u-1", "/movie/u-2"}
        << QStringList{"/movie/u-2"} << kNouveaux;
    QTest::newRow("same address twice on the page")
        << QStringList{} << QStringList{"/movie/d-1", "/movie/d-1"} << QStringList{"/movie/d-1"}
        << kNouveaux;
  }
  void knownAddressesAreSkipped() {
    QFETCH(QStringList, connus);
    QFETCH(QStringList, page);
    QFETCH(QStringList, ajoutes);
    QFETCH(QString, message);
    ouvrir(false);
    // No embed link: the TMDB number is not numeric.
    const FilmPtr f = filmStocke(QStringLiteral("Connu %1").arg(numero_), connus, page,
                                 QStringLiteral("tt550"), true);
    moissonner(f);

    QStringList attendus;
    for (const QString &h : connus + ajoutes) attendus << sflix(h);
    QCOMPARE(adresses(f->liens), attendus);
    QCOMPARE(liensServeur(*f), attendus);
    QCOMPARE(liensLocaux(*f), attendus);
    QCOMPARE(status(), message);
    QCOMPARE(affichages_.size(), 1);
    QCOMPARE(embed_.requestCount("/api/film.php"), 0);
  }
};

QTEST_MAIN(TestLinksFinished)
#include "tst_linksfinished.moc"
