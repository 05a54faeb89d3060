// Catalogue searches from the toolbar against the reference server: the
// query worker's pages, the page arrows and slider, the short-text rule, the
// navigation cache and its replays, and a search that finds nothing.

#include "WindowFixture.h"
#include "core/Criteres.h"
#include "net/HttpClient.h"
#include "remote/WebService.h"
#include "remote/sql/FilmWrites.h"
#include "scraping/Recherche.h"
#include "support/ReferenceServer.h"
#include "ui/GFilm.h"
#include "ui/Grille.h"
#include "ui/workers/Bdd.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

namespace {

// Searches a catalogue of 265 films, inserted once in the server's database, and checks how the
// results are cut into pages and replayed. chercher() fills the toolbar, starts the query worker
// and waits for bddEnCours to fall; the tests then read the page list, the page index, the films
// and the navigation cache from Globals, next to what the window shows. Each test gets a new
// window, while the database rows stay the same throughout. The last test leaves the server aside
// and scrolls a listing taken from the local database.
const QString kUtilisateur = QStringLiteral("UtilisateurRecherche");

// Posters: the placeholder that the resource folder holds, so that no page
// downloads anything into it.
Film film(const QString &titre, const QString &date, const QString &genre, const QString &acteur) {
  Film f;
  f.titre = titre;
  f.date = date;
  f.duree = QStringLiteral("1h 30m");
  f.fichierAffiche = QStringLiteral("noThumbs.jpg");
  f.synopsis = QStringLiteral("…");
  f.genres = QStringList{genre};
  f.acteurs = QStringList{acteur};
  f.directeurs = QStringList{QStringLiteral("Réalisatrice Unique")};
  return f;
}

// Cuts a total into page entries with the worker's own function; pages(5, 2) gives the three pages
// that the scrolling test goes through.
QVector<PageEntry> bddPages(int total, int taille) { return Workers::bdd::pages(total, taille); }

// Pads to three digits, 7 becoming "007", so that titles numbered up to 200 keep their numeric
// order when sorted as text.
QString numero(int i) { return QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')); }

}  // namespace

class TestSearchPaging : public QObject {
  Q_OBJECT
  TestCa ca_;
  std::unique_ptr<ReferenceServer> server_;
  std::unique_ptr<MainWindow> w_;

  template <class T>
  T *widget(const char *name) const {
    return w_->findChild<T *>(QLatin1String(name));
  }
  // Tests the widget's state relative to the window, so the window need not be on screen. The name
  // must exist, as the pointer is used directly.
  bool visible(const char *name) const { return widget<QWidget>(name)->isVisibleTo(w_.get()); }
  // The text has the form [current-total], counted from 1, whereas Globals::indexOffsetRows counts
  // from 0.
  QString page() const { return widget<QLabel>("noPageNbPages")->text(); }
  QStringList titres() const {
    QStringList out;
    for (const FilmPtr &f : std::as_const(Globals::dFilms)) out << f->titre;
    return out;
  }

  // A search from the toolbar, until its worker has finished.
  void chercher(const QString &critere, const QString &texte) {
    // Not meant for the "Date d'ajout" criterion, which starts its search as soon as it is
    // selected and takes no text.
    w_->critere->setCurrentText(critere);
    w_->saisie->setText(texte);
    w_->requeteThread();
    // Checks that the search really began; without it, attendre() would return at once and the
    // test would read the previous result.
    QVERIFY(w_->bddEnCours);
    attendre();
  }
  void attendre() { QTRY_VERIFY_WITH_TIMEOUT(!w_->bddEnCours, 20000); }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    server_ = ReferenceServer::demarrer(ca_, QStringLiteral("sqlite"));
    QVERIFY(server_);
    server_->installer(ca_);
    // A registered user: the unread-message check that follows each search
    // would otherwise be refused, and its notice would hide the status bar.
    server_->ajouterUtilisateur(kUtilisateur, QStringLiteral("STD"));
    Db::Executor &db = server_->db();
    // A single transaction for all the films: SQLite would otherwise commit each insertion to disk
    // separately, which is much slower.
    db.execute(QStringLiteral("BEGIN"));
    // The three groups differ in title, year, and either genre or actor, so that a search can
    // single out one of them: 45 films for the title, 200 for the actor and 20 for the genre or
    // for a year in the 1990s.
    for (int i = 1; i <= 45; ++i)
      SqlForms::ajouterFilm(db, film(QStringLiteral("Pagination ") + numero(i), "15/03/2001",
                                     QStringLiteral("Drame"), QStringLiteral("Acteur Commun")));
    for (int i = 1; i <= 200; ++i)
      SqlForms::ajouterFilm(
          db, film(QStringLiteral("Casting ") + numero(i), "15/03/2002", QStringLiteral("Comédie"),
                   QStringLiteral("Acteur Deuxcents")));
    for (int i = 1; i <= 20; ++i)
      SqlForms::ajouterFilm(db, film(QStringLiteral("Vingtaine ") + numero(i), "15/03/1995",
                                     QStringLiteral("Vingtaine"), QStringLiteral("Acteur Commun")));
    db.execute(QStringLiteral("COMMIT"));
  }

  void init() {
    // The identity and the roots are known: a search only asks for films.
    Globals::donneesUtilisateurOk = true;
    Globals::donneesVersionEtRacineUrlAfficheEtImageOk = true;
    Globals::charteAcceptee = true;
    w_ = creerFenetre(Mode{});
    // The user is set once the window exists, and must be the one registered in initTestCase() for
    // the server to accept the requests.
    Globals::idUtilisateur = kUtilisateur;
    DB_MYSQL::Wbs::setIdentifiant(kUtilisateur, QString(64, QLatin1Char('r')));
    // The last search is a global that outlives the window; shortTexts() needs it empty at the
    // start.
    Globals::navigationItem.reset();
  }
  void cleanup() { w_.reset(); }

  void titleSplitsIntoPagesOfTwenty() {
    chercher(Critere::Titre, QStringLiteral("Pagination"));
    QCOMPARE(Globals::nbTotalResultatsBdd, 45);
    // Each entry is an offset and a number of rows, both as text. The last page takes the
    // remainder: 45 - 40 = 5.
    QCOMPARE(Globals::offsetRows, (QVector<PageEntry>{{"0", "20"}, {"20", "20"}, {"40", "5"}}));
    QCOMPARE(Globals::indexOffsetRows, 0);
    QCOMPARE(widget<QLabel>("nombreDeFilmsTrouves")->text(),
             QStringLiteral(" 45 Film(s) Trouvé(s)"));
    QVERIFY(visible("nombreDeFilmsTrouves"));
    QCOMPARE(page(), QStringLiteral("[1-3]"));
    QVERIFY(visible("forward") && visible("backward") && visible("noPageNbPages"));
    // Three pages get the arrows without the slider; the slider appears in the next test, with
    // seven.
    QVERIFY(!visible("slider"));
    QVERIFY(!visible("loader"));
    QCOMPARE(Globals::dFilms.size(), 20);
    QVERIFY(carteFilm(19));
    QCOMPARE(w_->tabMainWindow()->currentIndex(), 1);
    // Standard mode: a server page shows no playlist marks.
    for (const FilmPtr &f : std::as_const(Globals::dFilms)) QVERIFY(!f->inPlaylist);

    // The pages belong to the search on display, whatever the toolbar shows now.
    QSet<QString> vus;
    // Titles are gathered page after page in a set. 20 + 20 + 5 films giving 45 distinct titles
    // proves that no film is repeated or left out between pages.
    for (const QString &t : titres()) vus.insert(t);
    w_->saisie->setText(QStringLiteral("autre chose"));
    w_->nextDisplay();
    QVERIFY(visible("loader"));
    // No event is processed between the two calls, so the first request is certainly still
    // pending. The second is refused and not queued: the page reached afterwards is 2, not 3.
    w_->nextDisplay();  // while the page is on its way
    QCOMPARE(w_->statusBar()->currentMessage(),
             QStringLiteral("Recherche  en cours, attendre avant de relancer ou interrompre"));
    attendre();
    QCOMPARE(page(), QStringLiteral("[2-3]"));
    QCOMPARE(Globals::dFilms.size(), 20);
    for (const QString &t : titres()) vus.insert(t);
    w_->nextDisplay();
    attendre();
    QCOMPARE(page(), QStringLiteral("[3-3]"));
    QCOMPARE(Globals::dFilms.size(), 5);
    for (const QString &t : titres()) vus.insert(t);
    QCOMPARE(vus.size(), 45);
    for (const QString &t : std::as_const(vus)) QVERIFY(t.startsWith(QLatin1String("Pagination")));

    // The last page: the arrow does nothing.
    w_->nextDisplay();
    // No worker was started and the index stays on 2, the last of the three entries.
    QVERIFY(!w_->bddEnCours);
    QCOMPARE(Globals::indexOffsetRows, 2);
    w_->beforeDisplay();
    attendre();
    QCOMPARE(page(), QStringLiteral("[2-3]"));
  }

  void actorPagesOfThirtyWithASlider() {
    chercher(Critere::Acteur, QStringLiteral("Deuxcents"));
    // An actor search has pages of 30 where a title search has 20: 200 films make six full pages
    // and a seventh of 20, at offset 180.
    QCOMPARE(Globals::offsetRows.size(), 7);
    for (int k = 0; k < 7; ++k) {
      QCOMPARE(Globals::offsetRows.at(k).offset, QString::number(k * 30));
      QCOMPARE(Globals::offsetRows.at(k).nbRows, k == 6 ? QStringLiteral("20") : "30");
    }
    QCOMPARE(Globals::dFilms.size(), 30);
    QCOMPARE(page(), QStringLiteral("[1-7]"));
    auto *slider = widget<QSlider>("slider");
    QVERIFY(visible("slider"));
    QCOMPARE(slider->minimum(), 0);
    // The slider holds the page index counted from 0, so its maximum is one less than the number
    // of pages.
    QCOMPARE(slider->maximum(), 6);
    QCOMPARE(slider->value(), 0);

    // The value is set first because sliderDisplay() takes the page from it: position 6 loads the
    // seventh page, with the remaining 20 films.
    slider->setValue(6);
    w_->sliderDisplay();
    attendre();
    QCOMPARE(page(), QStringLiteral("[7-7]"));
    QCOMPARE(Globals::dFilms.size(), 20);
    QVERIFY(Globals::dFilms.first()->titre.startsWith(QLatin1String("Casting")));
  }

  // One page: no arrows, no slider, even after a search that had them.
  void twentyFilmsMakeOnePage() {
    // This first search brings up the arrows and the slider, so the second one has something to
    // hide.
    chercher(Critere::Acteur, QStringLiteral("Deuxcents"));
    chercher(Critere::Genre, QStringLiteral("Vingtaine"));
    // The exact boundary: 20 films fill one page and must not produce a second, empty one.
    QCOMPARE(Globals::offsetRows, (QVector<PageEntry>{{"0", "20"}}));
    QCOMPARE(Globals::dFilms.size(), 20);
    for (const char *name : {"forward", "backward", "noPageNbPages", "slider"})
      QVERIFY2(!visible(name), name);
  }

  void shortTexts() {
    // Three characters are one too few for this search. It is refused before any worker starts and
    // is not remembered as the last search.
    w_->saisie->setText(QStringLiteral("Pag"));
    w_->requeteThread();
    QCOMPARE(w_->statusBar()->currentMessage(),
             QStringLiteral("Il faut plus de Trois caractères pour traiter cette demande"));
    QVERIFY(!w_->bddEnCours);
    QVERIFY(!Globals::navigationItem);

    // The release date escapes the length rule. "199" is found in 1995, the year of the 20
    // Vingtaine films, and in neither 2001 nor 2002.
    chercher(Critere::DateDeSortie, QStringLiteral("199"));
    QCOMPARE(Globals::nbTotalResultatsBdd, 20);
    QVERIFY(titres().first().startsWith(QLatin1String("Vingtaine")));
  }

  void cacheKeepsEachSearchOnceInOrderOfUse() {
    const NavigationItem a{Critere::Titre, QStringLiteral("Pagination")};
    const NavigationItem b{Critere::Genre, QStringLiteral("Vingtaine")};
    chercher(a.critere, a.saisie);
    chercher(b.critere, b.saisie);
    chercher(a.critere, a.saisie);
    // The second search for a moves its entry to the end and does not add another one: a, b, a
    // leaves b, a. The index points to the entry on display, here the last.
    QCOMPARE(Globals::navigationCache, (QVector<NavigationItem>{b, a}));
    QCOMPARE(Globals::navCacheIndex, 1);
    // The picture name shows which way one can go: the grey variant marks a direction with no
    // entry left.
    QCOMPARE(w_->boutonCashBefore->property("image").toString(),
             QStringLiteral("images/before.png"));
    QCOMPARE(w_->boutonCashNext->property("image").toString(),
             QStringLiteral("images/next-gris.png"));

    w_->navCashBefore();
    // The toolbar takes the entry's criterion and text at once, while the flag stays up until the
    // replayed search has finished.
    QVERIFY(Globals::NavigationCacheEncours);
    QCOMPARE(w_->critere->currentText(), b.critere);
    QCOMPARE(w_->saisie->text(), b.saisie);
    attendre();
    QVERIFY(!Globals::NavigationCacheEncours);
    QCOMPARE(Globals::navCacheIndex, 0);
    QVERIFY(titres().first().startsWith(QLatin1String("Vingtaine")));
    QCOMPARE(Globals::navigationCache, (QVector<NavigationItem>{b, a}));  // a replay moves nothing
    // The last search made by the user is still a, even though the films of b are now on display.
    QVERIFY(Globals::navigationItem == a);
    QCOMPARE(w_->boutonCashBefore->property("image").toString(),
             QStringLiteral("images/before-gris.png"));
    QCOMPARE(w_->boutonCashNext->property("image").toString(), QStringLiteral("images/next.png"));
    w_->navCashBefore();  // already the oldest
    // With index 0 there is nothing older, so no worker starts.
    QVERIFY(!w_->bddEnCours);

    w_->navCashNext();
    attendre();
    QCOMPARE(Globals::navCacheIndex, 1);
    QVERIFY(titres().first().startsWith(QLatin1String("Pagination")));
    QCOMPARE(w_->boutonCashNext->property("image").toString(),
             QStringLiteral("images/next-gris.png"));
  }

  // Replaying a "Date d'ajout" search puts that criterion into the list,
  // which must not start a search of its own.
  void dateDajoutDuringAReplayStartsNoSecondSearch() {
    w_->critere->setCurrentText(Critere::DateDajout);  // starts at once
    QVERIFY(w_->bddEnCours);
    // This criterion needs no text, so the input is disabled; choosing another criterion enables
    // it again, as checked after the next search.
    QVERIFY(!w_->saisie->isEnabled());
    attendre();
    // All the films of initTestCase(): 45 + 200 + 20.
    QCOMPARE(Globals::nbTotalResultatsBdd, 265);
    chercher(Critere::Titre, QStringLiteral("Pagination"));
    QVERIFY(w_->saisie->isEnabled());
    // A search without text is cached too, with an empty string in its place.
    const QVector<NavigationItem> cache{{Critere::DateDajout, QString()},
                                        {Critere::Titre, QStringLiteral("Pagination")}};
    QCOMPARE(Globals::navigationCache, cache);

    // The bar is emptied so that the later check means something: a second search started during
    // the replay would be refused with a message there.
    w_->statusBar()->clearMessage();
    w_->navCashBefore();
    QCOMPARE(w_->critere->currentText(), Critere::DateDajout);
    QCOMPARE(Globals::navigationCache, cache);
    // The index moves as soon as the replay starts, before the server has answered.
    QCOMPARE(Globals::navCacheIndex, 0);
    QCOMPARE(w_->statusBar()->currentMessage(), QString());
    attendre();
    QCOMPARE(Globals::nbTotalResultatsBdd, 265);
    QCOMPARE(Globals::navigationCache, cache);
  }

  void searchFindingNothingEmptiesTheGridAndLeavesTheCache() {
    const NavigationItem a{Critere::Titre, QStringLiteral("Pagination")};
    chercher(a.critere, a.saisie);
    QVERIFY(carteFilm(0));
    chercher(Critere::Titre, QStringLiteral("Introuvable"));
    QCOMPARE(widget<QLabel>("nombreDeFilmsTrouves")->text(),
             QStringLiteral(" 0 Film(s) Trouvé(s)"));
    // No result means an empty page list, not one page of zero rows.
    QVERIFY(Globals::offsetRows.isEmpty());
    // The old cards may leave after the search flag has fallen, so the event loop is given time to
    // remove them.
    QTRY_VERIFY(!carteFilm(0));
    // A search that finds nothing is not cached, and the index stays on the last one that did.
    QCOMPARE(Globals::navigationCache, QVector<NavigationItem>{a});
    QCOMPARE(Globals::navCacheIndex, 0);
    QVERIFY(!visible("forward"));
  }

  // The local playlist listing grows by a page when scrolled to the bottom;
  // a catalogue result does not.
  void scrollingTheLocalListingAddsItsNextPage() {
    for (int i = 1; i <= 5; ++i) {
      Film f = film(QStringLiteral("Défilement ") + numero(i), "01/01/2010",
                    QStringLiteral("Drame"), QStringLiteral("Acteur Local"));
      // The row identifiers are given by hand, 9001 to 9005, one for each film.
      f.dbRowId = QString::number(9000 + i);
      DB_SQLITE::dbAddFilm(f, QString());
    }
    // These globals describe the listing that scrolled() has to continue: a local one, its
    // criterion and text, its pages of two films and the page already shown.
    Globals::baseMySql = false;
    Globals::critereToScroll = Critere::Titre;
    Globals::saisieToScroll = QStringLiteral("Défilement");
    Globals::offsetRows = bddPages(5, 2);
    Globals::indexOffsetRows = 0;
    Globals::cumulDesRecherches = false;
    // The first page is loaded directly, two rows from offset 0, since scrolling merely adds the
    // pages that follow.
    displayFilms(
        Movie_Search::searchFilmsFromDb(Critere::Titre, false, QStringLiteral("Défilement"), false,
                                        "0", "2", QString())
            .films,
        true);
    QCOMPARE(Globals::dFilms.size(), 2);

    auto *bar = widget<QScrollBar>("scrollBarGFilm");
    // The slot is called with the bar's maximum as its value, which stands for a scroll to the
    // bottom.
    w_->scrolled(bar, bar->maximum());
    QCOMPARE(w_->statusBar()->currentMessage(), QStringLiteral("......"));
    QCOMPARE(Globals::indexOffsetRows, 1);
    QCOMPARE(Globals::dFilms.size(), 4);
    QVERIFY(carteFilm(3));
    QVERIFY(!Globals::cumulDesRecherches);  // forced for that one display only
    // The third page holds the one film left: 4 + 1 = 5.
    w_->scrolled(bar, bar->maximum());
    QCOMPARE(Globals::dFilms.size(), 5);
    w_->scrolled(bar, bar->maximum());  // the last page is there
    QCOMPARE(Globals::dFilms.size(), 5);
    const QStringList cinq = titres();
    // Five distinct titles show that no page was added twice.
    QCOMPARE(QSet<QString>(cinq.begin(), cinq.end()).size(), 5);

    // The index goes back to 0, so there are again pages left to add; the listing not growing is
    // then due to baseMySql alone.
    Globals::baseMySql = true;
    Globals::indexOffsetRows = 0;
    w_->scrolled(bar, bar->maximum());
    QCOMPARE(Globals::dFilms.size(), 5);
  }
};

int main(int argc, char **argv) {
  // Declared first so that it is destroyed last, after the test, its windows and the application.
  Http::GlobalInit http;
  QApplication app(argc, argv);
  TestSearchPaging test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_searchpaging.moc"
