// The film grid on the real window: card positions, cumulative display,
// removal and renumbering, titles, the poster's hover, the card's commands
// and the purges.

#include "GrilleFixture.h"
#include "WindowFixture.h"
#include "core/Reporting.h"
#include "net/HttpClient.h"
#include "ui/GFilm.h"
#include "ui/Grille.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

namespace {

// One film card as the grid shows it. `ligne` and `colonne` come from the grid layout, while
// `index` and `film` come from the card, so a test can check that the two agree.
struct Carte {
  int index;
  int ligne;
  int colonne;
  FilmPtr film;
};

// Goes through Globals::myMain, so it works between init(), which creates the window, and
// cleanup(), which sets the pointer to null.
QGridLayout *grille() {
  return Globals::myMain->findChild<QGridLayout *>(QStringLiteral("movieGrid"));
}

// The cards of the grid in index order, with their cells.
QVector<Carte> cartes() {
  QVector<Carte> out;
  QGridLayout *grid = grille();
  for (int k = 0; k < grid->count(); ++k) {
    // A grid item that is a plain widget returns a null layout(), and another kind of layout, such
    // as the blocNewFilms strip, fails the cast. Both are skipped, so the result counts film cards
    // alone.
    auto *card = qobject_cast<gFilm *>(grid->itemAt(k)->layout());
    if (!card) continue;
    int ligne, colonne, hauteur, largeur;
    // The spans are read because getItemPosition() requires them; the tests look at row and
    // column.
    grid->getItemPosition(k, &ligne, &colonne, &hauteur, &largeur);
    out << Carte{card->index(), ligne, colonne, card->film()};
  }
  // itemAt() follows the order in which the layout holds its items, which need not be the order of
  // the card indexes. Sorting lets a test compare c[i] with film i.
  std::sort(out.begin(), out.end(),
            [](const Carte &a, const Carte &b) { return a.index < b.index; });
  return out;
}

FilmList premiers(const FilmList &films, int debut, int n) { return films.mid(debut, n); }

QString statut() { return Globals::infoMessage->currentMessage(); }

// Finds an object by type and name under the main window, or returns null when there is none. The
// card names end in the card's index, as in "film3", so after a renumbering the same name can
// reach another film.
template <typename T>
T *objet(const QString &nom) {
  return Globals::myMain->findChild<T *>(nom);
}

// A detail view as the detail tab builds it: page and layout by name.
QPointer<QWidget> ouvrirDetail(int index) {
  auto *layout = new QVBoxLayout;
  layout->setObjectName(QStringLiteral("gFilmDetail"));
  layout->addWidget(new QLabel(QStringLiteral("détail")));
  QWidget *page =
      Tabs::ouvrirPage(QStringLiteral("WDetailFilm"), layout, QStringLiteral("Voir"), true);
  // The page is opened directly, not through the detail command, so the displayed index is set by
  // hand. The removal and purge tests then check how it moves. The returned QPointer becomes null
  // once the page is really deleted.
  Globals::dFilmsIndexDisplayed = index;
  return page;
}

}  // namespace

// Each test runs on a new window and on globals reset by init(), but the film records are created
// once and shared. A test that changes a title or a poster name therefore works on a copy of the
// record.
class TestGrille : public QObject {
  Q_OBJECT
  QTemporaryDir dossier_;
  FilmList films_;
  std::unique_ptr<MainWindow> fenetre_;

 private slots:
  void initTestCase() {
    QVERIFY(dossier_.isValid());
    // Twelve films are enough for two full rows of five and a third row with two cards, so the
    // tests also meet an incomplete row.
    films_ = filmsAvecAffiches(dossier_, 12);
  }

  void init() {
    fenetre_ = creerFenetre(Mode{});
    Resources::setDossier(dossier_.path());
    Globals::dFilms.clear();
    Globals::dFilmsIndex = -1;
    Globals::dFilmsIndexDisplayed = -1;
    Globals::cumulDesRecherches = false;
    Globals::playlistSessionEnCours = false;
    // The records in films_ outlive a test, and some tests set this flag on them. Without the
    // reset, a mark would carry over into the next test's cards.
    for (const FilmPtr &f : std::as_const(films_)) f->inPlaylist = false;
    // Tests install lambdas here that capture their own local variables by reference. Clearing
    // both hooks keeps a later test from calling one whose variables are gone.
    displayTabDetailFilm = nullptr;
    demarrerPlaylist = nullptr;
  }
  void cleanup() {
    fenetre_.reset();
    Globals::myMain = nullptr;
    // Objects given to deleteLater() wait for an event loop, which may not run between two tests.
    // Sending the deferred deletions here destroys them before the next window is created.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void twelveFilmsFillTwoRowsAndTwoCellsOfTheThird() {
    // Starts on page 0 so that the move to page 1 can be seen as the effect of the focus argument.
    fenetre_->tabMainWindow()->setCurrentIndex(0);
    displayFilms(films_, true);
    QCOMPARE(fenetre_->tabMainWindow()->currentIndex(), 1);
    const QVector<Carte> c = cartes();
    QCOMPARE(c.size(), 12);
    for (int i = 0; i < 12; ++i) {
      QCOMPARE(c[i].index, i);
      QCOMPARE(c[i].film, films_[i]);
      // QPoint serves as a pair of row and column here, not x and y. Film 11 gives 11 / 5 = 2 and
      // 11 % 5 = 1, so third row, second column.
      QCOMPARE(QPoint(c[i].ligne, c[i].colonne), QPoint(i / 5, i % 5));
      QCOMPARE(positionGrilleSurNumeroFilm(i), QPoint(i / 5, i % 5));
    }
    QCOMPARE(Globals::dFilms, films_);
    // The index of the last film, not the number of films: 12 films give 11.
    QCOMPARE(Globals::dFilmsIndex, 11);

    // Without focus the current page stays.
    fenetre_->tabMainWindow()->setCurrentIndex(0);
    displayFilms(premiers(films_, 0, 2), false);
    QCOMPARE(fenetre_->tabMainWindow()->currentIndex(), 0);
  }

  void cardHoldsItsWidgetsInOrder() {
    // Set before the display, because the playlist mark checked below is the one the card has when
    // it is built.
    films_[3]->inPlaylist = true;
    displayFilms(premiers(films_, 0, 5), false);
    auto *card = objet<gFilm>(QStringLiteral("gFilm3"));
    QVERIFY(card);
    QCOMPARE(card->spacing(), 1);
    QStringList noms;
    for (int k = 0; k < card->count(); ++k) {
      QLayoutItem *item = card->itemAt(k);
      // A layout item holds either a widget or a nested layout. The button row is a layout, so its
      // name is read from there.
      noms << (item->widget() ? item->widget()->objectName() : item->layout()->objectName());
    }
    QCOMPARE(noms, (QStringList{"film3", "titre3", "annee3", "boutonLayout3"}));
    auto *boutons = objet<QHBoxLayout>(QStringLiteral("boutonLayout3"));
    QStringList ordre;
    for (int k = 0; k < boutons->count(); ++k) ordre << boutons->itemAt(k)->widget()->objectName();
    QCOMPARE(ordre, (QStringList{"boutonCorbeille3", "boutonPlay3", "boutonPlaylist3"}));

    auto *poster = objet<QLabel>(QStringLiteral("film3"));
    QCOMPARE(poster->size(), QSize(127, 190));
    QCOMPARE(poster->pixmap(Qt::ReturnByValue).size(), QSize(127, 190));
    auto *annee = objet<QLabel>(QStringLiteral("annee3"));
    QCOMPARE(annee->text(), films_[3]->date);
    QCOMPARE(annee->property("class").toString(), QStringLiteral("blancUppercase"));
    QCOMPARE(objet<QLabel>(QStringLiteral("titre3"))->property("class").toString(),
             QStringLiteral("blancUppercaseBold"));
    for (const char *nom : {"boutonCorbeille3", "boutonPlay3", "boutonPlaylist3"}) {
      auto *b = objet<QPushButton>(QLatin1String(nom));
      QCOMPARE(b->size(), QSize(19, 19));
      QCOMPARE(b->property("class").toString(), QStringLiteral("styleBoutonGFilm"));
      QVERIFY(!b->icon().isNull());
    }
    QCOMPARE(objet<QPushButton>(QStringLiteral("boutonCorbeille3"))->iconSize(), QSize(16, 16));
    QCOMPARE(objet<QPushButton>(QStringLiteral("boutonPlaylist3"))->property("image").toString(),
             QStringLiteral("images/checkbox_marquee_blanc_pur_48x48.png"));
    // Card 2 was displayed in the same call with its flag off, which shows that the mark depends
    // on each film.
    QCOMPARE(objet<QPushButton>(QStringLiteral("boutonPlaylist2"))->property("image").toString(),
             QStringLiteral("images/checkbox_vide_blanc_pur_48x48.png"));
    QVERIFY2(!Globals::console->toPlainText().contains(QStringLiteral("erreur")),
             qPrintable(Globals::console->toPlainText()));
  }

  void cumulativeDisplayAppendsTheNewFilmsLast() {
    displayFilms(premiers(films_, 0, 7), false);
    Globals::cumulDesRecherches = true;
    displayFilms(premiers(films_, 7, 3), false);
    const QVector<Carte> c = cartes();
    QCOMPARE(c.size(), 10);
    for (int i = 0; i < 10; ++i) {
      QCOMPARE(c[i].index, i);
      QCOMPARE(c[i].film, films_[i]);
      // The second batch starts at index 7, in row 1 and column 2, and so completes the row left
      // open by the first seven cards.
      QCOMPARE(QPoint(c[i].ligne, c[i].colonne), QPoint(i / 5, i % 5));
    }
    QCOMPARE(Globals::dFilms.size(), 10);
    QCOMPARE(Globals::dFilmsIndex, 9);

    // An empty result changes nothing in cumulative mode.
    displayFilms({}, false);
    QCOMPARE(cartes().size(), 10);
    QCOMPARE(Globals::dFilms.size(), 10);
  }

  // A cumulative page builds only its own cards, shown and laid out when
  // displayFilms returns; a grid that does not show the whole list is built
  // again from index 0.
  void cumulativePageKeepsTheCardsShown() {
    // The window must really be on screen: isVisible() and the mapped positions below mean nothing
    // for a window that was never shown.
    fenetre_->show();
    QVERIFY(QTest::qWaitForWindowExposed(fenetre_.get()));
    displayFilms(premiers(films_, 0, 5), true);
    // QPointer serves two checks: the same label must still be found under its name, and it must
    // not have been deleted.
    QVector<QPointer<QLabel>> avant;
    for (int i = 0; i < 5; ++i) avant << objet<QLabel>(QStringLiteral("film%1").arg(i));
    Globals::cumulDesRecherches = true;
    displayFilms(premiers(films_, 5, 5), false);
    for (int i = 0; i < 5; ++i) QCOMPARE(objet<QLabel>(QStringLiteral("film%1").arg(i)), avant[i]);
    auto *dixieme = objet<QLabel>(QStringLiteral("film9"));
    QVERIFY(dixieme && dixieme->isVisible());
    const QPoint p9 = dixieme->mapTo(fenetre_.get(), QPoint());
    const QPoint p8 = objet<QLabel>(QStringLiteral("film8"))->mapTo(fenetre_.get(), QPoint());
    const QPoint p4 = avant[4]->mapTo(fenetre_.get(), QPoint());
    // With five columns, card 9 is the last of the second row: right of card 8, below card 4 and
    // in the same column as card 4.
    QVERIFY2(p9.x() > p8.x() && p9.y() > p4.y() && p9.x() == p4.x(),
             qPrintable(QStringLiteral("%1,%2 %3,%4 %5,%6")
                            .arg(p9.x())
                            .arg(p9.y())
                            .arg(p8.x())
                            .arg(p8.y())
                            .arg(p4.x())
                            .arg(p4.y())));
    // A label already scheduled for deletion would still look alive. Carrying out the deletions
    // first makes the check that follows mean something.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QLabel> &l : avant) QVERIFY(l);

    // Empties the grid but leaves the ten films in the list. The next page of two then finds a
    // grid that does not match the list, and all twelve cards must come back.
    purgeVueGfilms();
    displayFilms(premiers(films_, 10, 2), false);
    const QVector<Carte> c = cartes();
    QCOMPARE(c.size(), 12);
    for (int i = 0; i < 12; ++i) QCOMPARE(c[i].film, films_[i]);
    QCOMPARE(Globals::dFilmsIndex, 11);
  }

  // A poster file replaced under the same name shows its new picture.
  void replacedPosterIsShownAnew() {
    // A copy, so that the poster name changed below does not reach the shared record.
    auto film = std::make_shared<Film>(*films_[0]);
    film->fichierAffiche = QStringLiteral("remplacee.png");
    const QString chemin = dossier_.filePath(QStringLiteral("AfficheDuFilm/remplacee.png"));
    // Displays the film again at each call, so the colour comes from a newly built card. Pixel
    // (63, 95) is the centre of a 127 by 190 poster. Comparing the hue leaves room for small
    // changes in the colour values when the poster is scaled and drawn translucent.
    auto couleurAuCentre = [&] {
      displayFilms({film}, false);
      const QImage image =
          objet<QLabel>(QStringLiteral("film0"))->pixmap(Qt::ReturnByValue).toImage();
      return QColor(image.pixel(63, 95)).hue();
    };
    QImage rouge(300, 450, QImage::Format_RGB32);
    rouge.fill(Qt::red);
    QVERIFY(rouge.save(chemin));
    QCOMPARE(couleurAuCentre(), QColor(Qt::red).hue());
    QImage bleu(300, 450, QImage::Format_RGB32);
    bleu.fill(Qt::blue);
    QVERIFY(bleu.save(chemin));
    // setFileTime() needs an open file, and ReadWrite opens it without truncating the picture just
    // saved.
    QFile fichier(chemin);
    QVERIFY(fichier.open(QIODevice::ReadWrite));
    // The two pictures are written in quick succession and could end up with the same modification
    // time. Moving it 60 seconds ahead makes the second file clearly newer.
    QVERIFY(fichier.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                QFileDevice::FileModificationTime));
    fichier.close();
    QCOMPARE(couleurAuCentre(), QColor(Qt::blue).hue());
  }

  void newDisplayReplacesListAndLeavesNoStaleCard() {
    displayFilms(premiers(films_, 0, 5), false);
    displayFilms(premiers(films_, 5, 3), false);
    QCOMPARE(Globals::dFilms, premiers(films_, 5, 3));
    QCOMPARE(Globals::dFilmsIndex, 2);
    // The old cards are still waiting for deletion, but no lookup finds them.
    QCOMPARE(fenetre_->findChildren<QLabel *>(QStringLiteral("film0")).size(), 1);
    QVERIFY(!objet<QLabel>(QStringLiteral("film4")));
    // The name gFilm0 now belongs to the first film of the second list, so indexes restart at 0
    // with each non-cumulative display.
    QCOMPARE(objet<gFilm>(QStringLiteral("gFilm0"))->film(), films_[5]);
  }

  void emptyResultEmptiesTheGridButKeepsTheList() {
    displayFilms(premiers(films_, 0, 5), false);
    displayFilms({}, false);
    // Outside cumulative mode an empty result still clears the view, unlike the cumulative case,
    // where the cards stay.
    QCOMPARE(grille()->count(), 0);
    QCOMPARE(Globals::dFilms, premiers(films_, 0, 5));
  }

  void removingACardRenumbersTheOthers_data() {
    QTest::addColumn<int>("affiche");
    QTest::addColumn<bool>("fermee");
    QTest::addColumn<int>("ensuite");  // the displayed index after the removal
    // The test always removes card 2. A detail on 2 closes, one on 4 becomes 3 because its film
    // moves up one place, and one on 1 keeps its index.
    QTest::newRow("detail of the removed film") << 2 << true << -1;
    QTest::newRow("detail of a later film moves up") << 4 << false << 3;
    QTest::newRow("detail of an earlier film") << 1 << false << 1;
    QTest::newRow("no detail") << -1 << false << -1;
  }
  void removingACardRenumbersTheOthers() {
    QFETCH(int, affiche);
    QFETCH(bool, fermee);
    QFETCH(int, ensuite);
    displayFilms(premiers(films_, 0, 5), false);
    // A value of -1 means that no detail page is opened, so the pointer stays null and the detail
    // checks at the end are skipped.
    QPointer<QWidget> page = affiche >= 0 ? ouvrirDetail(affiche) : nullptr;

    objet<QPushButton>(QStringLiteral("boutonCorbeille2"))->click();

    const QVector<Carte> c = cartes();
    QCOMPARE(c.size(), 4);
    const FilmList restants{films_[0], films_[1], films_[3], films_[4]};
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(c[i].index, i);
      QCOMPARE(c[i].film, restants[i]);
      // The films after the removed one close the gap: the film of card 3 moves from column 3 to
      // column 2.
      QCOMPARE(QPoint(c[i].ligne, c[i].colonne), QPoint(0, i));
    }
    QCOMPARE(Globals::dFilms, restants);
    QCOMPARE(Globals::dFilmsIndex, 4);  // left as it was
    // Four cards carry the indexes 0 to 3, so the old last name must no longer be found.
    QVERIFY(!objet<QLabel>(QStringLiteral("film4")));
    if (affiche >= 0) {
      QCOMPARE(Tabs::pagePresente(QStringLiteral("WDetailFilm")) == nullptr, fermee);
      QCOMPARE(Globals::dFilmsIndexDisplayed, ensuite);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCOMPARE(page.isNull(), fermee);
    }
  }

  void removalWaitsForThePlaylistWorker() {
    displayFilms(premiers(films_, 0, 3), false);
    // Simulates a running worker with the flag alone. The click must then leave both the cards and
    // the list untouched and explain why in the status bar.
    Globals::playlistSessionEnCours = true;
    objet<QPushButton>(QStringLiteral("boutonCorbeille1"))->click();
    QCOMPARE(statut(), QStringLiteral("Attendre la fin d'un autre traitement en cours"));
    QCOMPARE(cartes().size(), 3);
    QCOMPARE(Globals::dFilms.size(), 3);
  }

  void titleIsCutAfterThirteenCharacters_data() {
    QTest::addColumn<QString>("titre");
    QTest::addColumn<QString>("affiche");
    // A title of 14 characters is kept whole. From 15 on, the first 13 are kept and two dots
    // follow: "Quinze lettres!" becomes "Quinze lettre..", again 15 characters long.
    QTest::newRow("14") << "Quatorze lettr"
                        << "Quatorze lettr";
    QTest::newRow("15") << "Quinze lettres!"
                        << "Quinze lettre..";
    QTest::newRow("26") << "Vingt-six caractères ici !"
                        << "Vingt-six car..";
    QTest::newRow("empty") << ""
                           << "";
  }
  void titleIsCutAfterThirteenCharacters() {
    QFETCH(QString, titre);
    QFETCH(QString, affiche);
    auto film = std::make_shared<Film>(*films_[0]);
    film->titre = titre;
    displayFilms({film}, false);
    auto *label = objet<QLabel>(QStringLiteral("titre0"));
    QCOMPARE(label->text(), affiche);
    // The tooltip keeps the full title, so a cut title can still be read.
    QCOMPARE(label->toolTip(), titre);
  }

  void posterBrightensUnderTheMouse() {
    displayFilms(premiers(films_, 0, 1), false);
    auto *poster = objet<QLabel>(QStringLiteral("film0"));
    // Reads the label's pixmap anew at each call, because the hover replaces the picture.
    auto alpha = [&](int x, int y) {
      return qAlpha(poster->pixmap(Qt::ReturnByValue).toImage().pixel(x, y));
    };
    // At rest the poster is translucent, at about 85% of 255. The margin of 2 allows for rounding
    // in the drawing and the image conversion.
    QVERIFY2(qAbs(alpha(20, 20) - 217) <= 2, qPrintable(QString::number(alpha(20, 20))));
    QCOMPARE(alpha(0, 0), 0);  // rounded corner
    QEvent enter(QEvent::Enter);
    // The events are sent straight to the label and handled before sendEvent() returns, so the
    // test depends neither on the real pointer nor on a visible window.
    QCoreApplication::sendEvent(poster, &enter);
    QCOMPARE(alpha(20, 20), 255);
    QCOMPARE(alpha(0, 0), 0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(poster, &leave);
    QVERIFY(qAbs(alpha(20, 20) - 217) <= 2);
  }

  void posterAndPlayOpenTheDetail() {
    displayFilms(premiers(films_, 0, 4), false);
    QVector<std::tuple<FilmPtr, int, QString, bool>> appels;
    displayTabDetailFilm = [&](const FilmPtr &f, int i, const QString &kind, bool focus) {
      appels << std::make_tuple(f, i, kind, focus);
    };
    // A press without a release is enough to open the detail. The play button must lead to the
    // same call, with its own film and index.
    QTest::mousePress(objet<QLabel>(QStringLiteral("film2")), Qt::LeftButton);
    QCOMPARE(statut(), QStringLiteral("Touches <- et -> pour naviguer dans les films"));
    objet<QPushButton>(QStringLiteral("boutonPlay3"))->click();
    QCOMPARE(appels.size(), 2);
    QCOMPARE(appels[0], std::make_tuple(films_[2], 2, QStringLiteral("display"), true));
    QCOMPARE(appels[1], std::make_tuple(films_[3], 3, QStringLiteral("display"), true));
  }

  void playlistButtonStartsTheWorker_data() {
    QTest::addColumn<bool>("occupe");
    QTest::addColumn<bool>("dejaDedans");
    QTest::addColumn<int>("demarrage");  // 0 no starter, 1 started, 2 refused
    QTest::addColumn<QString>("typeMaj");
    QTest::addColumn<bool>("drapeauApres");
    // The last column is the film's flag after the click, before any report from the worker. It
    // ends up true even for a removal, since a started removal leaves the flag as it was.
    QTest::newRow("add") << false << false << 1 << "ajouterOneFilmOnly" << true;
    QTest::newRow("remove") << false << true << 1 << "retirerOneFilmOnly" << true;
    QTest::newRow("busy") << true << false << 1 << "" << false;
    // A starter that refuses must leave the film as before the click: the flag is true while the
    // starter runs, then false again.
    QTest::newRow("add not started") << false << false << 2 << "ajouterOneFilmOnly" << false;
    QTest::newRow("no worker yet") << false << false << 0 << "" << false;
  }
  void playlistButtonStartsTheWorker() {
    QFETCH(bool, occupe);
    QFETCH(bool, dejaDedans);
    QFETCH(int, demarrage);
    QFETCH(QString, typeMaj);
    QFETCH(bool, drapeauApres);
    films_[1]->inPlaylist = dejaDedans;
    displayFilms(premiers(films_, 0, 3), false);
    Globals::playlistSessionEnCours = occupe;
    // The list holds a copy of the record: the command puts the card's back.
    Globals::dFilms[1] = std::make_shared<Film>(*films_[1]);

    QStringList appels;
    bool drapeauAuDemarrage = false;
    if (demarrage)
      demarrerPlaylist = [&](const QString &type, bool upload, int i, const QString &titre,
                             const QString &date) {
        appels
            << QStringLiteral("%1 %2 %3 [%4] [%5]").arg(type).arg(upload).arg(i).arg(titre, date);
        // Records the flag at the moment of the call, which the state after the click could not
        // show.
        drapeauAuDemarrage = Globals::dFilms[1]->inPlaylist;
        // With 2 the starter is called but reports failure, while with 0 no starter is installed
        // at all.
        return demarrage == 1;
      };
    objet<QPushButton>(QStringLiteral("boutonPlaylist1"))->click();

    gFilm *card = carteFilm(1);
    if (occupe) {
      QCOMPARE(statut(), QStringLiteral("Attendre la fin d'un autre traitement en cours"));
      QVERIFY(appels.isEmpty());
      QVERIFY(!card->inPlaylist());
      // The checks below describe a click that was accepted, so the busy case ends here.
      return;
    }
    if (demarrage) {
      // The string reads type, upload, index, title and date: upload is true, which arg() writes
      // as 1, the card is number 1, and title and date are empty.
      QCOMPARE(appels, QStringList{typeMaj + QStringLiteral(" 1 1 [] []")});
      QVERIFY(drapeauAuDemarrage);  // set before the worker starts
    } else {
      QVERIFY(Globals::console->toPlainText().contains(
          QStringLiteral("Erreur  : traitement de la playlist indisponible ligne No : ")));
    }
    // Compares the pointers, not the contents: the copy placed in the list above must have been
    // replaced by the card's own record, even when no worker could start.
    QCOMPARE(Globals::dFilms[1], films_[1]);
    QCOMPARE(card->inPlaylist(), drapeauApres);
    QCOMPARE(films_[1]->inPlaylist, drapeauApres);
    QCOMPARE(Globals::playlistSessionEnCours, demarrage == 1);
    // The mark itself waits for the worker's report.
    QCOMPARE(objet<QPushButton>(QStringLiteral("boutonPlaylist1"))->property("image").toString(),
             dejaDedans ? QStringLiteral("images/checkbox_marquee_blanc_pur_48x48.png")
                        : QStringLiteral("images/checkbox_vide_blanc_pur_48x48.png"));
  }

  void playlistMarkFollowsTheReport() {
    displayFilms(premiers(films_, 0, 3), false);
    // The report changes two things together, the card's flag and the image on its button, and
    // both are checked in each direction.
    setMarquePlaylist(2, true);
    QVERIFY(carteFilm(2)->inPlaylist());
    QCOMPARE(objet<QPushButton>(QStringLiteral("boutonPlaylist2"))->property("image").toString(),
             QStringLiteral("images/checkbox_marquee_blanc_pur_48x48.png"));
    setMarquePlaylist(2, false);
    QVERIFY(!carteFilm(2)->inPlaylist());
    QCOMPARE(objet<QPushButton>(QStringLiteral("boutonPlaylist2"))->property("image").toString(),
             QStringLiteral("images/checkbox_vide_blanc_pur_48x48.png"));
    // An index without a card must be ignored. Three cards are shown, so 7 has none and
    // carteFilm() returns null.
    setMarquePlaylist(7, true);  // no such card
    QVERIFY(!carteFilm(7));
  }

  void purgesEmptyWhatTheySay() {
    displayFilms(premiers(films_, 0, 6), false);
    // Stands in for the strip of new films. The purge is expected to find it by its object name.
    auto *bloc = new QVBoxLayout;
    bloc->setObjectName(QStringLiteral("blocNewFilms"));
    bloc->addWidget(new QLabel(QStringLiteral("new0")));
    grille()->addLayout(bloc, 0, 0);
    QPointer<QWidget> page = ouvrirDetail(3);
    // These three start from values other than their defaults, so that the later checks prove a
    // reset and not just an untouched state.
    Globals::autoNew = true;
    Globals::autoNewToRestart = true;
    Globals::newButtonNoBloc = 4;

    // The cards and the strip go, the list stays.
    purgeVueGfilms();
    QCOMPARE(grille()->count(), 0);
    QVERIFY(!objet<QLayout>(QStringLiteral("blocNewFilms")));
    QCOMPARE(Globals::dFilms.size(), 6);

    // The list goes too and the cycle stops; the detail view stays.
    displayFilms(premiers(films_, 0, 6), false);
    // Set again so that the -1 found after the purge comes from that purge and not from an earlier
    // step.
    Globals::dFilmsIndexDisplayed = 3;
    purgeVueFilmsEtDatas();
    QCOMPARE(grille()->count(), 0);
    QVERIFY(Globals::dFilms.isEmpty());
    QCOMPARE(Globals::dFilmsIndex, -1);
    QCOMPARE(Globals::dFilmsIndexDisplayed, -1);
    QVERIFY(!Globals::autoNew);
    QVERIFY(!Globals::autoNewToRestart);
    QCOMPARE(Globals::newButtonNoBloc.load(), 0);
    QVERIFY(Tabs::pagePresente(QStringLiteral("WDetailFilm")));

    // The toolbar's trash button closes the detail view as well.
    displayFilms(premiers(films_, 0, 6), false);
    Globals::dFilmsIndexDisplayed = 3;
    fenetre_->findChild<QPushButton *>(QStringLiteral("boutonCorbeilleMenu"))->click();
    QVERIFY(!Tabs::pagePresente(QStringLiteral("WDetailFilm")));
    QVERIFY(!objet<QLayout>(QStringLiteral("gFilmDetail")));
    QCOMPARE(grille()->count(), 0);
    QVERIFY(Globals::dFilms.isEmpty());
    QCOMPARE(Globals::dFilmsIndexDisplayed, -1);
    // The window is back to its two permanent tabs, the detail tab being gone.
    QCOMPARE(fenetre_->tabMainWindow()->count(), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(page.isNull());
  }

  // Closing a detail view that is not open must be harmless: the tabs, the cards and the displayed
  // index stay as they were.
  void detailPurgeWithoutDetailChangesNothingElse() {
    displayFilms(premiers(films_, 0, 2), false);
    purgeVueGdetailFilm();
    QCOMPARE(fenetre_->tabMainWindow()->count(), 2);
    QCOMPARE(cartes().size(), 2);
    QCOMPARE(Globals::dFilmsIndexDisplayed, -1);
  }
};

// Written out instead of using QTEST_MAIN so that Http::GlobalInit is constructed first. Locals
// are destroyed in reverse order, so it also outlasts the application and the test object.
int main(int argc, char **argv) {
  Http::GlobalInit http;
  QApplication app(argc, argv);
  TestGrille test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_grille.moc"
