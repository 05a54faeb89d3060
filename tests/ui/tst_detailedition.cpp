// The editor's film form in the real detail tab: manual link rows, cancel,
// validation of a film that is not stored, validation refused while a
// playlist worker runs, the poster chosen from the poster folder; and the
// text-size command with its local store.

#include "GrilleFixture.h"
#include "WindowFixture.h"
#include "core/EditionFilm.h"
#include "ui/DetailEdition.h"
#include "ui/DetailFilm.h"
#include "ui/Grille.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

namespace {

// Looks a child up by object name under the main window and gives null when there is none, which
// lets the tests check absence as well as presence. Globals::myMain must be set, so it works
// between init and cleanup.
template <typename T>
T *objet(const QString &nom) {
  return Globals::myMain->findChild<T *>(nom);
}

QString statut() { return Globals::infoMessage->currentMessage(); }

// A failed check returns from this helper, not from the test that called it: the test is marked as
// failed but runs on.
void ecrire(const QString &nom, const QString &texte) {
  QWidget *w = objet<QWidget>(nom);
  QVERIFY2(w, qPrintable(nom));
  // One-line fields have "text", text editors "plainText".
  const char *propriete = w->property("plainText").isValid() ? "plainText" : "text";
  QVERIFY(w->setProperty(propriete, texte));
}

// Gives an empty string when no detail tab is shown, so a comparison with a kind fails instead of
// dereferencing null.
QString typeAffiche() {
  gFilmDetail *d = detailFilmAffiche();
  return d ? d->typeAffichage() : QString();
}

// Widgets released with deleteLater stay in the object tree until their deferred delete event is
// delivered, and findChild would still return them. Call this before checking that something is
// gone.
void laisserSupprimer() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

Lien lienStocke(const QString &url) {
  Lien l;
  l.urlLien = url;
  l.nomPlayer = QStringLiteral("hote");
  l.dateAjout = QStringLiteral("2023-01-01 10:00:00");
  l.lienMort = QStringLiteral("Non");
  l.dbRowId = QStringLiteral("7");
  return l;
}

}  // namespace

// Each test gets a new window with film 1 open in the display kind, then drives the form through
// the functions the buttons use or through the buttons themselves. The films are made once and
// shared, so what a test changes in them must be reset by init or put back by the test.
class TestDetailEdition : public QObject {
  Q_OBJECT
  QTemporaryDir dossier_;
  FilmList films_;
  std::unique_ptr<MainWindow> fenetre_;

  // The index must match the 1 passed beside this film to editer, annuler and valider.
  FilmPtr film() const { return films_.at(1); }

  void ouvrirFormulaire() {
    editer(film(), 1);
    QCOMPARE(typeAffiche(), QStringLiteral("edit"));
    QVERIFY(objet<QWidget>("titreDetailEdit"));
  }

 private slots:
  void initTestCase() {
    QVERIFY(dossier_.isValid());
    films_ = filmsAvecAffiches(dossier_, 3);
  }

  // The window comes first because the lookups go through it. The fields are rewritten for each
  // test since the previous one may have edited the same film objects; fichierAffiche is not among
  // them.
  void init() {
    fenetre_ = creerFenetre(Mode{true});
    Resources::setDossier(dossier_.path());
    installerDetailFilm();
    Globals::playlistSessionEnCours = false;
    for (const FilmPtr &f : std::as_const(films_)) {
      f->inPlaylist = false;
      f->duree = QStringLiteral("1h 30min");
      f->synopsis = QStringLiteral("Une histoire.");
      f->acteurs = QStringList{"Jean Gabin", "Simone Signoret"};
      f->directeurs = QStringList{"Jacques Becker"};
      f->genres = QStringList{"Drame"};
      f->liens = {lienStocke("https://a.example/1"), lienStocke("https://b.example/2")};
    }
    Globals::dFilms = films_;
    displayTabDetailFilm(film(), 1, QStringLiteral("display"), true);
    QCOMPARE(typeAffiche(), QStringLiteral("display"));
  }
  // The tab is purged and its deferred deletes delivered while the window still exists; the window
  // goes next, then the global pointer is cleared so nothing reaches the destroyed window.
  void cleanup() {
    purgeVueGdetailFilm();
    laisserSupprimer();
    fenetre_.reset();
    Globals::myMain = nullptr;
    laisserSupprimer();
  }

  void cancelAfterThreeManualLinksLeavesTheListAsItWas() {
    ouvrirFormulaire();
    // A copy by value: rows added to the film later do not change it.
    const QVector<Lien> avant = film()->liens;
    auto *bloc = objet<QVBoxLayout>("blocLienDetail");
    QVERIFY(bloc);
    // Two stored links plus three new ones make five, so the new rows carry the list indexes 2, 3
    // and 4 in their names.
    for (int i = 0; i < 3; ++i) moreLinksEdition(film());
    QCOMPARE(film()->liens.size(), 5);
    for (int n = 2; n < 5; ++n) {
      auto *row = objet<QHBoxLayout>(QStringLiteral("gLienManuel%1").arg(n));
      QVERIFY(row);
      QCOMPARE(row->parent(), bloc);
      QCOMPARE(row->count(), 4);
      QVERIFY(objet<QLineEdit>(QStringLiteral("url%1").arg(n)));
      QVERIFY(EditionFilm::estEnAttente(film()->liens.at(n)));
      QCOMPARE(film()->liens.at(n).idFilm, film()->dbRowId);
    }
    ecrire("url3", "https://typed.example/x");
    // One row removed with its own button.
    auto *row4 = objet<QHBoxLayout>("gLienManuel4");
    // The first item of a row is its remove button.
    qobject_cast<QPushButton *>(row4->itemAt(0)->widget())->click();
    laisserSupprimer();
    QVERIFY(!objet<QHBoxLayout>("gLienManuel4"));
    // A removed row stays in the list, marked dead, so the indexes in the names of the other rows
    // remain right.
    QCOMPARE(film()->liens.at(4).lienMort, OptText("Oui"));

    annuler(film(), 1);
    laisserSupprimer();
    // Cancelling drops the typed address, the dead entry and the blank one together.
    QCOMPARE(film()->liens, avant);
    QCOMPARE(typeAffiche(), QStringLiteral("display"));
    QVERIFY(!objet<QWidget>("titreDetailEdit"));
    QVERIFY(!objet<QLayout>("gLienManuel2"));
  }

  void validatingAFilmNotStoredRebuildsTheDisplayWithTheNewValues() {
    ouvrirFormulaire();
    moreLinksEdition(film());  // 2: typed
    moreLinksEdition(film());  // 3: removed
    moreLinksEdition(film());  // 4: typed, no path
    ecrire("url2", "https://player.test/e/123");
    ecrire("url4", "https://vid.example");
    // Row 3 goes while row 4 stays, which leaves a gap in the numbering for the validation to
    // close.
    corbeilleLienManuel(film(), QStringLiteral("gLienManuel3"), 3);

    ecrire("titreDetailEdit", "Casque d'or");
    ecrire("anneeDetailEdit", "16/04/1952");
    ecrire("dureeDetailEdit", "96 min");  // label erased: taken whole
    // Only the label line is to be taken off. The text starts with a word close to the label, so
    // cutting by resemblance would damage it.
    ecrire("synopsisDetailEdit", "Synopsis :\nSynopsie d'un amour.");
    // The final comma must not produce an empty name, and the blank after the inner comma is kept:
    // the second name is expected as " Serge Reggiani".
    ecrire("acteursDetailEdit", "Acteurs :\nSimone Signoret, Serge Reggiani,");
    ecrire("directeursDetailEdit", "Directeurs :\nJacques Becker,");
    ecrire("genresDetailEdit", "Genres :\nDrame,Romance,");
    ecrire("numeroTmdb", "43342");
    ecrire("urlTmdb", "https://tmdb.example/movie/43342");

    valider(film(), 1);
    laisserSupprimer();
    const Film &f = *film();
    QCOMPARE(f.titre, QStringLiteral("Casque d'or"));
    QCOMPARE(f.date, QStringLiteral("16/04/1952"));
    QCOMPARE(f.duree, QStringLiteral("96 min"));
    QCOMPARE(f.synopsis, QStringLiteral("Synopsie d'un amour."));
    QCOMPARE(f.acteurs, (QStringList{"Simone Signoret", " Serge Reggiani"}));
    QCOMPARE(f.directeurs, QStringList{"Jacques Becker"});
    QCOMPARE(f.genres, (QStringList{"Drame", "Romance"}));
    QCOMPARE(f.numeroTmdb, QStringLiteral("43342"));
    QCOMPARE(f.urlTmdb, OptText("https://tmdb.example/movie/43342"));
    // Two stored plus three added less one removed gives four; the link typed in row 4 therefore
    // ends at index 3.
    QCOMPARE(f.liens.size(), 4);
    QCOMPARE(f.liens.at(2).urlLien, OptText("https://player.test/e/123"));
    // The player name is taken from the host of the address, with or without a path behind it.
    QCOMPARE(f.liens.at(2).nomPlayer, OptText("player.test"));
    QCOMPARE(f.liens.at(3).urlLien, OptText("https://vid.example"));
    QCOMPARE(f.liens.at(3).nomPlayer, OptText("vid.example"));

    QCOMPARE(typeAffiche(), QStringLiteral("display"));
    QCOMPARE(detailFilmAffiche()->film(), film());
    QCOMPARE(objet<QLabel>("titreDetailLabel")->text(), QStringLiteral("Casque d'or"));
    QCOMPARE(objet<QLabel>("anneeDetailLabel")->text(), QStringLiteral("1952"));
    QVERIFY(!objet<QWidget>("titreDetailEdit"));
    // The film has inPlaylist false, so validating it must not leave a playlist job running.
    QVERIFY(!Globals::playlistSessionEnCours);
  }

  void validatingWhileAPlaylistWorkerRunsKeepsTheFormOpen() {
    // With inPlaylist set, validating has to go through the playlist worker, which is what the
    // flag below blocks.
    film()->inPlaylist = true;
    ouvrirFormulaire();
    Globals::playlistSessionEnCours = true;
    ecrire("titreDetailEdit", "Nouveau titre");
    valider(film(), 1);
    QCOMPARE(statut(), QStringLiteral("Attendre la fin d'un autre traitement en cours"));
    // The typed values have already reached the record when the worker is refused; the form stays
    // open so that the user can validate again.
    QCOMPARE(film()->titre, QStringLiteral("Nouveau titre"));
    QCOMPARE(typeAffiche(), QStringLiteral("edit"));
    QVERIFY(objet<QWidget>("titreDetailEdit"));
    QVERIFY(!fenetre_->executionPlaylist.thread);
  }

  void posterComesOnlyFromThePosterFolder() {
    const QString avant = film()->fichierAffiche;
    // The file exists, so the refusal can only come from where it lies; the missing file further
    // down tests the other cause.
    const QString dehors = QDir(dossier_.path()).filePath("images/corbeille.ico");
    QVERIFY(QFile::exists(dehors));
    QVERIFY(!appliquerAfficheChoisie(film(), dehors));
    QCOMPARE(statut(), QStringLiteral("Choisir une affiche du dossier AfficheDuFilm"));
    QVERIFY(!appliquerAfficheChoisie(film(), resource_path("AfficheDuFilm/manquante.jpg")));
    QCOMPARE(film()->fichierAffiche, avant);

    QVERIFY(appliquerAfficheChoisie(film(), resource_path("AfficheDuFilm/affiche2.png")));
    QCOMPARE(film()->fichierAffiche, QStringLiteral("affiche2.png"));
    // init does not reset the poster, so it is put back here for the tests that follow.
    film()->fichierAffiche = avant;
  }

  void textSizeCyclesAndIsStored() {
    // Both the global and the stored value are emptied, so the cycle starts from no size at all;
    // its first step is 14.
    Globals::customFontSizeDetailFilm.clear();
    DB_SQLITE::dbSetCustomFontSizeDetailFilm(QString());
    ChoisirFontSize();
    QCOMPARE(Globals::customFontSizeDetailFilm, QStringLiteral("14"));
    QCOMPARE(DB_SQLITE::dbReadCustomFontSizeDetailFilm(), QStringLiteral("14"));
    const QString style = QStringLiteral("font-size:14px;");
    QCOMPARE(objet<QLabel>("synopsisDetailLabel")->styleSheet(), style);
    QCOMPARE(objet<QLabel>("genresDetailLabel")->styleSheet(), style);
    const auto noms = fenetre_->findChildren<QLabel *>("labelActeur");
    // Two actors and one director give at least three labels under the same object name.
    QVERIFY(noms.size() >= 3);  // the names of both lines
    for (QLabel *l : noms) QCOMPARE(l->styleSheet(), style);

    QStringList vues;
    // From 14 the steps are 15, 16 and 17, then the size wraps to 13 and comes back to 14.
    for (int i = 0; i < 5; ++i) {
      ChoisirFontSize();
      vues << Globals::customFontSizeDetailFilm;
    }
    QCOMPARE(vues, (QStringList{"15", "16", "17", "13", "14"}));
    QCOMPARE(DB_SQLITE::dbReadCustomFontSizeDetailFilm(), QStringLiteral("14"));
    Globals::customFontSizeDetailFilm.clear();
  }
};

QTEST_MAIN(TestDetailEdition)
#include "tst_detailedition.moc"
