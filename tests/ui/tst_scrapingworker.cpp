// The editor's "Web" search through the scraping worker against a local copy
// of the catalogue site and the reference server (SQLite): the cards and
// their posters, the progress bar and the Stop button, Stop itself, then the
// films put in the server catalogue and found there by a standard user.

#include "GrilleFixture.h"
#include "WindowFixture.h"
#include "core/Criteres.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "remote/WebService.h"
#include "scraping/Affiches.h"
#include "scraping/ScrapingState.h"
#include "support/ReferenceServer.h"
#include "support/SiteCatalogue.h"
#include "support/SiteTmdb.h"
#include "ui/Grille.h"
#include "ui/Tabs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

namespace {

// Runs web scrapes from a MainWindow against test servers started once for the whole run, then
// checks the window, the globals and the server's database. init() points the settings at those
// servers before each test; the test opens its window with ouvrir(), starts a search and waits for
// scrapingEnCours to fall before it reads results. The films found land in Globals::dFilms, which
// outlives the window, so cleanup() waits for running work before it destroys the window and
// empties that list.
const QString kEditeur = QStringLiteral("EDI-SCRAP");
const QString kUtilisateur = QStringLiteral("STD-SCRAP");
const QString kNuit = QStringLiteral("/films/search?k=nuit");

SiteCatalogue::FilmSite film(const QString &titre, const QString &date, const QString &tmdb,
                             int liens) {
  SiteCatalogue::FilmSite f;
  f.titre = titre;
  f.date = date;
  f.duree = QStringLiteral("1h 33min ");
  f.numeroTmdb = tmdb;
  f.genres = QStringList{QStringLiteral("Drame")};
  f.directeurs = QStringList{QStringLiteral("Charles Laughton")};
  f.acteurs = QStringList{QStringLiteral("Robert Mitchum"), QStringLiteral("Shelley Winters")};
  f.synopsis = QStringLiteral("Un prêcheur inquiétant.");
  // Each link takes its number from l: for "3112" and l = 1 the player is Lecteur1, the date
  // 2024-02-11 and the address ends in /3112/1. The date pattern has room for one digit, so liens
  // must stay at 10 or below.
  for (int l = 0; l < liens; ++l)
    f.liens << SiteCatalogue::Lien{QStringLiteral("Lecteur%1").arg(l),
                                   QStringLiteral("2024-02-1%1 21:00:00").arg(l),
                                   QStringLiteral("https://flux.test/%1/%2").arg(tmdb).arg(l)};
  return f;
}

QStringList titresAffiches() {
  QStringList out;
  for (const FilmPtr &f : std::as_const(Globals::dFilms)) out << f->titre;
  return out;
}

// Near enough after JPEG, scaling and rounding.
bool proches(const QColor &a, const QColor &b) {
  // The tolerance applies to each channel separately: a difference of 23 passes, 24 does not.
  return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 &&
         qAbs(a.blue() - b.blue()) < 24;
}

}  // namespace

class TestScrapingWorker : public QObject {
  Q_OBJECT
  TestCa ca_;
  // The servers are built with the address of ca_, so ca_ is declared before them and destroyed
  // after them.
  std::unique_ptr<ReferenceServer> server_;
  std::unique_ptr<SiteCatalogue> site_;
  std::unique_ptr<SiteTmdb> tmdb_;
  std::unique_ptr<MainWindow> w_;
  // One resource folder per role: a poster found in the standard user's folder cannot be one that
  // the editor's scrape saved.
  QTemporaryDir ressourcesEditeur_;
  QTemporaryDir ressourcesStandard_;

  template <class T>
  T *widget(const char *name) const {
    // Gives null when the window has no child of that name and type. visible() uses the result
    // without a test, so it needs a name that exists.
    return w_->findChild<T *>(QLatin1String(name));
  }
  // isVisibleTo() tells whether the widget would show if the window did, so the answer is right
  // even in tests that never call show().
  bool visible(const char *name) const { return widget<QWidget>(name)->isVisibleTo(w_.get()); }

  void ouvrir(bool editeur, const QTemporaryDir &ressources) {
    Mode mode;
    mode.editeur = editeur;
    // The window comes first and the folder, the user and the identity are set after it, so these
    // values stand whatever creerFenetre() put there. The console is emptied last, which leaves it
    // with the text of the coming search.
    w_ = creerFenetre(mode);
    Resources::setDossier(ressources.path());
    Globals::idUtilisateur = editeur ? kEditeur : kUtilisateur;
    DB_MYSQL::Wbs::setIdentifiant(Globals::idUtilisateur, QString(64, QLatin1Char('s')));
    Globals::console->clear();
  }

  void chercherSurLeWeb(const QString &texte) {
    w_->radioWeb->setChecked(true);
    w_->critere->setCurrentText(Critere::Titre);
    w_->saisie->setText(texte);
    w_->requeteThread();
    // The flag must be up as soon as requeteThread() returns; otherwise attendreScraping() would
    // succeed at once and the test would read results from before the search. A failure here
    // leaves this helper, not the calling test.
    QVERIFY(w_->scrapingEnCours);
  }
  // The wait runs the event loop, which the worker's queued signals need in order to reach the
  // window.
  void attendreScraping() { QTRY_VERIFY_WITH_TIMEOUT(!w_->scrapingEnCours, 30000); }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    filmsAvecAffiches(ressourcesEditeur_, 0);
    filmsAvecAffiches(ressourcesStandard_, 0);
    server_ = ReferenceServer::demarrer(ca_, QStringLiteral("sqlite"));
    QVERIFY(server_);
    server_->ajouterUtilisateur(kEditeur, QStringLiteral("EDI"));
    server_->ajouterUtilisateur(kUtilisateur, QStringLiteral("STD"));

    site_ = std::make_unique<SiteCatalogue>(&ca_);
    site_->ajouterFilm(film(QStringLiteral("La Nuit du chasseur"), "29/07/1955", "3112", 2));
    site_->ajouterFilm(film(QStringLiteral("Nuit et brouillard"), "10/01/1956", "3113", 1));
    // This film has no poster on the site, which makes the scrape fall back on the site's
    // placeholder picture.
    SiteCatalogue::FilmSite sansAffiche =
        film(QStringLiteral("Les Nuits de Cabiria"), "09/10/1957", "3114", 1);
    sansAffiche.afficheManquante = true;
    site_->ajouterFilm(sansAffiche);
    // The numbers are the films in the order they were added: the first result page holds films 0
    // and 1, the second holds film 2.
    site_->ajouterListe(kNuit, {{0, 1}, {2}});
    site_->ajouterListe(QStringLiteral("/films/search?k=lente"), {{0, 1}, {2}});
    // Same two pages under another search text, but the second one takes 1.5 s, which leaves time
    // to press Stop between them.
    site_->ralentirPage(QStringLiteral("/films/search?k=lente"), 2, 1500);
    QVERIFY(site_->demarrer());

    tmdb_ = std::make_unique<SiteTmdb>(&ca_);
    QVERIFY(tmdb_->demarrer());
    // The delay has to stay well above the 1000 ms that tmdbImportShowsOneCardWithFocus() allows
    // for the call that starts the import.
    tmdb_->ralentir(QLatin1String(SiteTmdb::kFilm), 1500);
  }

  void init() {
    server_->installer(ca_);
    // The current settings are copied after installer() has run and just the site addresses are
    // replaced, so what it set up for the server is kept.
    Settings s = *Settings::current();
    s.catalogueSiteUrl = site_->url();
    s.catalogueSiteName = QStringLiteral("filmsetvideos.test");
    s.tmdbUrl = tmdb_->url();
    Settings::setCurrent(s);
    Movie_Search::setRacineUrlAffiche(server_->publicUrl() + QStringLiteral("/affiches/"));
    Globals::donneesUtilisateurOk = true;
    Globals::donneesVersionEtRacineUrlAfficheEtImageOk = true;
    Globals::charteAcceptee = true;
    Globals::navigationItem.reset();
    Globals::cumulDesRecherches = false;
  }
  void cleanup() {
    // A test that failed halfway may leave a scrape or a playlist session running; both must end
    // before the window goes. There is no window at all if the test failed before ouvrir().
    if (w_) attendreScraping();
    QTRY_VERIFY_WITH_TIMEOUT(!Globals::playlistSessionEnCours, 30000);
    w_.reset();
    Globals::dFilms.clear();
  }

  // Scraped cards with their posters, newest first; the bar counts the films
  // while Stop shows; then the editor stores them with posters and links,
  // and a standard user finds them on the server.
  void scrapedFilmsReachTheServerCatalogue() {
    ouvrir(true, ressourcesEditeur_);
    auto *bar = widget<QProgressBar>("progressBar");
    QVector<int> valeurs;
    QVector<bool> stopVisible;
    // Each new value of the bar is recorded together with the state of the Stop button at that
    // moment, since both are gone once the scrape is over.
    connect(bar, &QProgressBar::valueChanged, this, [&](int v) {
      valeurs << v;
      stopVisible << visible("stop");
    });
    chercherSurLeWeb(QStringLiteral("nuit"));
    attendreScraping();

    QCOMPARE(titresAffiches(),
             (QStringList{"Les Nuits de Cabiria", "Nuit et brouillard", "La Nuit du chasseur"}));
    // Exactly three cards: the last index is 2 and there is no fourth.
    QVERIFY(carteFilm(2) && !carteFilm(3));
    // Each card shows the poster saved for it; Cabiria's is the site's placeholder.
    for (int i = 0; i < 3; ++i) {
      const Film &f = *Globals::dFilms.at(i);
      // The saved file is brought to 127 x 190, and the pixel compared, (63, 95), is its centre.
      // The null test comes first in the condition, so a missing file fails the check before its
      // pixels are read.
      const QImage fichier = QImage(Movie_Search::cheminAffiche(f.fichierAffiche)).scaled(127, 190);
      const QImage carte = widget<QLabel>(qPrintable(QStringLiteral("film%1").arg(i)))
                               ->pixmap(Qt::ReturnByValue)
                               .toImage();
      QVERIFY2(!fichier.isNull() && proches(fichier.pixelColor(63, 95), carte.pixelColor(63, 95)),
               qPrintable(f.fichierAffiche));
    }
    // In a grey the channels are equal; the margin of 16 leaves room for JPEG rounding.
    const QColor gris = QImage(Movie_Search::cheminAffiche("3114.jpg")).pixelColor(100, 40);
    QVERIFY(qAbs(gris.red() - gris.blue()) < 16);  // the grey placeholder, not a drawn poster
    QCOMPARE(Globals::dFilms.at(0)->urlAffiche, OptText(site_->url() + "/thumbs/noThumbs.jpg"));

    QCOMPARE(bar->maximum(), 31);  // 30 for the first page, one card on the last
    // Values from before the count are dropped by starting at the first 1. The list must also end
    // at 3, so a change of value after the last film would fail too.
    QCOMPARE(valeurs.mid(valeurs.indexOf(1)), (QVector<int>{1, 2, 3}));
    QVERIFY(!stopVisible.contains(false));
    QVERIFY(!visible("stop") && !visible("progressBar"));
    // The console shows the same figure as the bar's maximum, 30 + 1, and not the three films
    // actually served.
    QVERIFY(Globals::console->toPlainText().contains("Nombre de films trouvés : 31"));
    QVERIFY(Globals::console->toPlainText().contains("Titre : Nuit et brouillard"));
    QVERIFY(Globals::navigationCache.contains(NavigationItem{Critere::Titre, "nuit"}));
    QVERIFY(Globals::filmsDerequeteThreadingScraped.isEmpty());

    // Puts the whole result in the server catalogue through the window's action, then waits for
    // the session flag to fall, because the files and rows checked next are written during that
    // session.
    w_->findChild<QAction *>(QStringLiteral("toutMettreEnPlaylistEtAffiches"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!Globals::playlistSessionEnCours, 30000);
    // The whole folder is compared, so an extra file fails as well. 3114.jpg is there although the
    // site had no poster for that film.
    QCOMPARE(QDir(server_->posterDir()).entryList(QDir::Files, QDir::Name),
             (QStringList{"3112.jpg", "3113.jpg", "3114.jpg"}));
    QStringList liens;
    // Sorting by address gives a fixed order whatever the order of insertion. Two links, then one
    // and one, make four rows, each joined to the film that owns it.
    for (const Db::Row &r :
         server_->db()
             .execute(QStringLiteral("SELECT f.titre, l.urlLien, l.nomPlayer FROM liens l JOIN "
                                     "films f ON l.idFilm = f.rowid ORDER BY l.urlLien"))
             .rows)
      liens << r.text(0) + '|' + r.text(1) + '|' + r.text(2);
    QCOMPARE(liens, (QStringList{"La Nuit du chasseur|https://flux.test/3112/0|Lecteur0",
                                 "La Nuit du chasseur|https://flux.test/3112/1|Lecteur1",
                                 "Nuit et brouillard|https://flux.test/3113/0|Lecteur0",
                                 "Les Nuits de Cabiria|https://flux.test/3114/0|Lecteur0"}));

    // The editor's window and films are removed first, so the titles read further down can come
    // from nowhere but the standard user's search.
    w_.reset();
    Globals::dFilms.clear();
    ouvrir(false, ressourcesStandard_);
    w_->critere->setCurrentText(Critere::Titre);
    w_->saisie->setText(QStringLiteral("nuit"));
    w_->requeteThread();
    QTRY_VERIFY_WITH_TIMEOUT(!w_->bddEnCours, 30000);
    QStringList trouves = titresAffiches();
    // The order of the server's answer is not part of the check, so the titles are sorted before
    // they are compared.
    trouves.sort();
    QCOMPARE(trouves,
             (QStringList{"La Nuit du chasseur", "Les Nuits de Cabiria", "Nuit et brouillard"}));
    // The posters come from the server this time.
    QVERIFY(QFileInfo::exists(ressourcesStandard_.filePath("AfficheDuFilm/3112.jpg")));
  }

  // "Tmdb Import" with a film's address: the import runs on the worker while
  // the page is slow (the window's timers keep running), then the film is
  // one card with its poster on the film page, which gets the focus.
  void tmdbImportShowsOneCardWithFocus() {
    ouvrir(true, ressourcesEditeur_);
    w_->resize(1100, 760);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    w_->radioWeb->setChecked(true);
    w_->critere->setCurrentText(Critere::TmdbImport);
    // A list that is not editable ignores a text it does not contain, so this makes sure the
    // criterion was really offered and selected.
    QCOMPARE(w_->critere->currentText(), Critere::TmdbImport);
    w_->saisie->setText(tmdb_->url() + QLatin1String(SiteTmdb::kFilm));
    // Starting on tab 0 is what gives meaning to the later check for tab 1: the import itself must
    // have switched the page.
    Tabs::tabWidget()->setCurrentIndex(0);  // the console

    int battements = 0;
    QTimer horloge;
    connect(&horloge, &QTimer::timeout, this, [&] {
      if (w_->scrapingEnCours) ++battements;
    });
    horloge.start(50);
    QElapsedTimer appel;
    appel.start();
    w_->requeteThread();
    // The page takes 1500 ms to answer, so a call that waited for it could not return within 1000
    // ms.
    QVERIFY(appel.elapsed() < 1000);
    QVERIFY(w_->scrapingEnCours);
    attendreScraping();
    // A 50 ms timer can fire about 30 times during the 1500 ms delay. Asking for 10 allows for a
    // slow machine, yet a blocked event loop would give almost none.
    QVERIFY2(battements >= 10, qPrintable(QString::number(battements)));

    QCOMPARE(titresAffiches(), QStringList{QStringLiteral("Fight Club")});
    QVERIFY(carteFilm(0) && !carteFilm(1));
    QCOMPARE(Tabs::tabWidget()->currentIndex(), 1);  // the film page
    const Film &f = *Globals::dFilms.at(0);
    QCOMPARE(f.fichierAffiche, QStringLiteral("pB8BM7pdSp6B6Ih7QZ4DrQ3PmJK.jpg"));
    const QImage carte = widget<QLabel>("film0")->pixmap(Qt::ReturnByValue).toImage();
    // Two points on the middle column, one high and one low, have different colours, which shows
    // that the whole poster was drawn and the right way up.
    QVERIFY(proches(carte.pixelColor(63, 40), QColor(200, 40, 40)));
    QVERIFY(proches(carte.pixelColor(63, 150), QColor(30, 60, 200)));
    // Unlike the search for "nuit", an import leaves no entry in the navigation cache.
    QVERIFY(!Globals::navigationCache.contains(
        NavigationItem{Critere::TmdbImport, w_->saisie->text()}));

    // When the variable holds a path, a picture of the window is saved there and a failed save
    // fails the test; when it is unset or empty, nothing is written.
    const QByteArray capture = qgetenv("TARVEL_CAPTURE_TMDB");
    if (!capture.isEmpty()) QVERIFY(w_->grab().save(QString::fromLocal8Bit(capture)));
  }

  // Stop during a scrape: the next page's films never come, the worker's end
  // hides the bar and the button and lowers the flag.
  void stopEndsTheScrapeAndIsCleared() {
    ouvrir(true, ressourcesEditeur_);
    chercherSurLeWeb(QStringLiteral("lente"));
    // Stop has to be on screen before it can be clicked; the slow second page keeps the scrape
    // going meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(visible("stop"), 30000);
    widget<QPushButton>("stop")->click();
    // click() runs its slot before it returns, so the message and the stop flag are checked with
    // no wait in between.
    QCOMPARE(w_->statusBar()->currentMessage(), QStringLiteral("Arrêt Scraping demandé"));
    QVERIFY(Movie_Search::stopScrapingSignal());
    attendreScraping();
    QVERIFY(!Movie_Search::stopScrapingSignal());
    QVERIFY(!visible("stop") && !visible("progressBar"));
    // This film is on the delayed second page alone. The films of the first page may or may not be
    // shown, so nothing is asked about them.
    QVERIFY(!titresAffiches().contains(QStringLiteral("Les Nuits de Cabiria")));
  }
};

int main(int argc, char **argv) {
  // Objects are destroyed in reverse order: the test and its windows go before the QApplication
  // they need, and the HTTP setup goes last.
  Http::GlobalInit http;
  QApplication app(argc, argv);
  TestScrapingWorker test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_scrapingworker.moc"
