// The grid of a catalogue search against the reference server: the playlist
// marks of films the local playlist holds, every key of a focused card
// (arrows, paging at the ends, Enter, Space, Delete), the tab order, and the
// names that the accessibility interface gives the window's controls.

#include "Accessibilite.h"
#include "WindowFixture.h"
#include "core/Criteres.h"
#include "remote/WebService.h"
#include "remote/sql/FilmWrites.h"
#include "support/ReferenceServer.h"
#include "ui/GFilm.h"
#include "ui/Grille.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QtTest>

namespace {

const QString kUtilisateur = QStringLiteral("UtilisateurClavier");

Film film(const QString &titre) {
  Film f;
  f.titre = titre;
  f.date = QStringLiteral("15/03/2001");
  f.duree = QStringLiteral("1h 30m");
  f.fichierAffiche = QStringLiteral("noThumbs.jpg");
  f.synopsis = QStringLiteral("…");
  f.genres = QStringList{QStringLiteral("Drame")};
  f.acteurs = QStringList{QStringLiteral("Acteur Clavier")};
  f.directeurs = QStringList{QStringLiteral("Réalisatrice Clavier")};
  return f;
}

QWidget *focusCourant() { return QApplication::focusWidget(); }

// The card whose poster has the focus, -1 for none.
int carteFocalisee() {
  for (int i = 0; i < Globals::dFilms.size(); ++i)
    if (gFilm *c = carteFilm(i); c && c->affiche() == focusCourant()) return i;
  return -1;
}

bool enPlaylist(const FilmPtr &f) {
  return DB_SQLITE::dbReadIdsEnPlaylist({*f->dbRowId}).contains(*f->dbRowId);
}

}  // namespace

class TestGrilleClavier : public QObject {
  Q_OBJECT
  TestCa ca_;
  std::unique_ptr<ReferenceServer> server_;
  std::unique_ptr<MainWindow> w_;

  void chercher(const QString &texte) {
    w_->critere->setCurrentText(Critere::Titre);
    w_->saisie->setText(texte);
    w_->requeteThread();
    QVERIFY(w_->bddEnCours);
    attendre();
  }
  void attendre() { QTRY_VERIFY_WITH_TIMEOUT(!w_->bddEnCours, 20000); }
  void attendrePlaylist() { QTRY_VERIFY_WITH_TIMEOUT(!Globals::playlistSessionEnCours, 20000); }
  QPushButton *boutonPlaylist(int i) {
    return w_->findChild<QPushButton *>(QStringLiteral("boutonPlaylist") + QString::number(i));
  }
  bool marquee(int i) {
    return carteFilm(i)->inPlaylist() &&
           boutonPlaylist(i)->property("image").toString().contains(QLatin1String("marquee"));
  }
  void touche(int i, Qt::Key key) {
    focaliserCarte(i);
    QCOMPARE(carteFocalisee(), i);
    QTest::keyClick(carteFilm(i)->affiche(), key);
  }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    server_ = ReferenceServer::demarrer(ca_, QStringLiteral("sqlite"));
    QVERIFY(server_);
    server_->installer(ca_);
    server_->ajouterUtilisateur(kUtilisateur, QStringLiteral("STD"));
    Db::Executor &db = server_->db();
    db.execute(QStringLiteral("BEGIN"));
    for (int i = 1; i <= 25; ++i)
      SqlForms::ajouterFilm(db, film(QStringLiteral("Clavier %1").arg(i, 3, 10, QLatin1Char('0'))));
    db.execute(QStringLiteral("COMMIT"));
  }

  void init() {
    Globals::donneesUtilisateurOk = true;
    Globals::donneesVersionEtRacineUrlAfficheEtImageOk = true;
    w_ = creerFenetre(Mode{});
    Globals::idUtilisateur = kUtilisateur;
    DB_MYSQL::Wbs::setIdentifiant(kUtilisateur, QString(64, QLatin1Char('r')));
    Globals::navigationItem.reset();
    Globals::cumulDesRecherches = false;
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    QApplication::setActiveWindow(w_.get());
  }
  void cleanup() {
    attendrePlaylist();
    w_.reset();
    Globals::myMain = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // A film of the local playlist shows marked on a server page; its toggle
  // (button or Space) takes it out of the local store, and in again.
  void serverPageMarksThePlaylistFilms() {
    chercher(QStringLiteral("Clavier"));
    QCOMPARE(Globals::dFilms.size(), 20);
    const FilmPtr choisi = Globals::dFilms.at(6);
    QVERIFY(choisi->dbRowId);
    QVERIFY(DB_SQLITE::dbAddFilm(*choisi, QString()));

    chercher(QStringLiteral("Clavier"));
    const int i = Globals::dFilms.indexOf(
        *std::find_if(Globals::dFilms.begin(), Globals::dFilms.end(),
                      [&](const FilmPtr &f) { return f->dbRowId == choisi->dbRowId; }));
    QVERIFY(marquee(i));
    for (int k = 0; k < Globals::dFilms.size(); ++k)
      if (k != i) QVERIFY2(!carteFilm(k)->inPlaylist(), qPrintable(QString::number(k)));

    boutonPlaylist(i)->click();
    attendrePlaylist();
    QVERIFY(!enPlaylist(Globals::dFilms.at(i)));
    QVERIFY(!marquee(i));

    touche(i, Qt::Key_Space);
    attendrePlaylist();
    QVERIFY(enPlaylist(Globals::dFilms.at(i)));
    QVERIFY(marquee(i));
    touche(i, Qt::Key_Space);
    attendrePlaylist();
    QVERIFY(!enPlaylist(Globals::dFilms.at(i)));
    QVERIFY(!marquee(i));
  }

  void arrowsMoveTheFocus_data() {
    QTest::addColumn<int>("cartes");
    QTest::addColumn<int>("depart");
    QTest::addColumn<int>("touche");
    QTest::addColumn<int>("arrivee");
    QTest::newRow("right wraps to the next row") << 20 << 4 << int(Qt::Key_Right) << 5;
    QTest::newRow("left wraps to the row before") << 20 << 5 << int(Qt::Key_Left) << 4;
    QTest::newRow("down keeps the column") << 20 << 2 << int(Qt::Key_Down) << 7;
    QTest::newRow("up keeps the column") << 20 << 7 << int(Qt::Key_Up) << 2;
    QTest::newRow("up on the first row stays") << 20 << 3 << int(Qt::Key_Up) << 3;
    QTest::newRow("down to a shorter last row") << 12 << 8 << int(Qt::Key_Down) << 11;
    QTest::newRow("down on the last row stays") << 12 << 11 << int(Qt::Key_Down) << 11;
    QTest::newRow("left on the first page's first card") << 20 << 0 << int(Qt::Key_Left) << 0;
  }
  void arrowsMoveTheFocus() {
    QFETCH(int, cartes);
    QFETCH(int, depart);
    QFETCH(int, touche);
    QFETCH(int, arrivee);
    chercher(QStringLiteral("Clavier"));
    if (cartes < Globals::dFilms.size()) {
      const FilmList premiers = Globals::dFilms.mid(0, cartes);
      displayFilms(premiers, true);
    }
    this->touche(depart, Qt::Key(touche));
    QVERIFY(!w_->bddEnCours);
    QCOMPARE(carteFocalisee(), arrivee);
    // Shown: the focused poster alone is framed in the selection colour.
    auto bord = [](int i) {
      return carteFilm(i)->affiche()->pixmap()->toImage().pixelColor(63, 1);
    };
    const QColor cadre = carteFilm(arrivee)->affiche()->palette().color(QPalette::Highlight);
    QCOMPARE(bord(arrivee), cadre);
    if (arrivee != depart) QVERIFY(bord(depart) != cadre);
  }

  // Past the last card the next page comes with the focus on its first card;
  // before the first, the page before with the focus on its last.
  void arrowsPageAtTheEnds() {
    chercher(QStringLiteral("Clavier"));
    QCOMPARE(Globals::offsetRows.size(), 2);
    const QString premierDePage1 = Globals::dFilms.first()->titre;
    touche(19, Qt::Key_Right);
    QVERIFY(w_->bddEnCours);
    attendre();
    QCOMPARE(Globals::indexOffsetRows, 1);
    QCOMPARE(Globals::dFilms.size(), 5);
    QCOMPARE(carteFocalisee(), 0);
    // The last page's last card: nothing further.
    touche(4, Qt::Key_Right);
    QVERIFY(!w_->bddEnCours);
    QCOMPARE(carteFocalisee(), 4);
    touche(0, Qt::Key_Left);
    QVERIFY(w_->bddEnCours);
    attendre();
    QCOMPARE(Globals::indexOffsetRows, 0);
    QCOMPARE(Globals::dFilms.first()->titre, premierDePage1);
    QCOMPARE(carteFocalisee(), 19);
  }

  // Enter opens the focused film, not the search; Return in the field still
  // searches.
  void enterOpensTheFilmAndReturnStillSearches() {
    chercher(QStringLiteral("Clavier"));
    const int recherches = Globals::navigationCache.size();
    touche(3, Qt::Key_Return);
    QVERIFY(!w_->bddEnCours);
    QCOMPARE(Globals::dFilmsIndexDisplayed, 3);
    QCOMPARE(w_->tabMainWindow()->currentWidget()->objectName(), QStringLiteral("WDetailFilm"));
    QCOMPARE(Globals::navigationCache.size(), recherches);

    w_->tabMainWindow()->setCurrentIndex(1);
    touche(5, Qt::Key_Enter);
    QCOMPARE(Globals::dFilmsIndexDisplayed, 5);

    w_->tabMainWindow()->setCurrentIndex(1);
    w_->saisie->setText(QStringLiteral("Clavier 02"));
    w_->saisie->setFocus();
    QTest::keyClick(w_->saisie, Qt::Key_Return);
    QVERIFY(w_->bddEnCours);
    attendre();
    QCOMPARE(Globals::dFilms.size(), 6);  // 020 to 025
  }

  // Delete takes the card out of the view only; the focus goes to the card
  // that takes its place, or to the new last card.
  void deleteRemovesTheCardFromTheView() {
    chercher(QStringLiteral("Clavier 02"));
    QCOMPARE(Globals::dFilms.size(), 6);
    const FilmPtr troisieme = Globals::dFilms.at(3);
    const FilmPtr quatrieme = Globals::dFilms.at(4);
    touche(3, Qt::Key_Delete);
    QCOMPARE(Globals::dFilms.size(), 5);
    QVERIFY(!Globals::dFilms.contains(troisieme));
    QCOMPARE(carteFilm(3)->film(), quatrieme);
    QCOMPARE(carteFocalisee(), 3);
    touche(4, Qt::Key_Delete);
    QCOMPARE(Globals::dFilms.size(), 4);
    QCOMPARE(carteFocalisee(), 3);
    QVERIFY(!carteFilm(4));
  }

  // Tab: the toolbar's search, then the cards in order; the cards' buttons
  // are no stops, their keys do the same.
  void tabGoesFromTheSearchIntoTheGrid() {
    chercher(QStringLiteral("Clavier"));
    w_->saisie->setFocus();
    QTest::keyClick(w_->saisie, Qt::Key_Backtab);
    QCOMPARE(focusCourant(), static_cast<QWidget *>(w_->critere));
    QTest::keyClick(focusCourant(), Qt::Key_Tab);
    QCOMPARE(focusCourant(), static_cast<QWidget *>(w_->saisie));
    QTest::keyClick(focusCourant(), Qt::Key_Tab);
    QCOMPARE(focusCourant()->objectName(), QStringLiteral("boutonGo"));
    for (int i = 0; i < 3; ++i) {
      QTest::keyClick(focusCourant(), Qt::Key_Tab);
      QCOMPARE(carteFocalisee(), i);
    }
  }

  // Every control that a user can act on has a name, found through the
  // accessibility interface from the window down, with cards shown and the
  // detail tab open; the cards and every control that shows only a picture
  // also have a description.
  void everyControlHasAName() {
    chercher(QStringLiteral("Clavier"));
    touche(2, Qt::Key_Return);
    QCOMPARE(Globals::dFilmsIndexDisplayed, 2);
    QTRY_VERIFY(w_->findChild<QWidget *>(QStringLiteral("WDetailFilm")));

    const QSet<QAccessible::Role> interactifs{QAccessible::Button,       QAccessible::CheckBox,
                                              QAccessible::RadioButton,  QAccessible::ComboBox,
                                              QAccessible::EditableText, QAccessible::Slider,
                                              QAccessible::PageTab};
    QStringList sansNom;
    int vus = 0;
    int cartes = 0;
    // Containers that take the focus (tab widget, scroll areas) are no
    // controls: the controls inside them are counted.
    std::function<void(QAccessibleInterface *)> parcourir = [&](QAccessibleInterface *a) {
      if (!a || !a->isValid() || a->state().invisible) return;
      const bool carte = a->object() && a->object()->property("class") == "afficheCarte";
      if (interactifs.contains(a->role()) || carte) {
        ++vus;
        const QString nom = a->text(QAccessible::Name).trimmed();
        const QString objet = a->object() ? a->object()->objectName() : QString();
        if (nom.isEmpty()) sansNom << QStringLiteral("%1 (rôle %2)").arg(objet).arg(int(a->role()));
        static const QRegularExpression boutonDeCarte(
            QStringLiteral("^bouton(Corbeille|Play|Playlist)\\d+$"));
        const bool decrit =
            carte || boutonDeCarte.match(objet).hasMatch() || commandeSansTexte(a->object());
        if (carte) ++cartes;
        if (decrit && !decritPlusQueSonNom(a))
          sansNom << objet + QStringLiteral(" (sans description)");
      }
      for (int k = 0; k < a->childCount(); ++k) parcourir(a->child(k));
    };
    w_->tabMainWindow()->setCurrentIndex(1);
    parcourir(QAccessible::queryAccessibleInterface(w_.get()));
    QCOMPARE(cartes, 20);
    w_->tabMainWindow()->setCurrentWidget(w_->findChild<QWidget *>(QStringLiteral("WDetailFilm")));
    parcourir(QAccessible::queryAccessibleInterface(w_.get()));
    QVERIFY(vus > 60);
    QVERIFY2(sansNom.isEmpty(), qPrintable(sansNom.join(QStringLiteral(", "))));
  }
};

QTEST_MAIN(TestGrilleClavier)
#include "tst_grilleclavier.moc"
