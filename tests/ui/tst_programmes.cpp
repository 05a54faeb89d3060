// Programmes of "Le Vaza Vuro" against the reference server with checked
// rights: an empty save, add then update with fresh picture names, a save
// without picture, publication and what a standard user then reads, the
// add-to-programme command by mode, the typed title kept across an add, the
// table of own programmes with its frozen published rows, the film blocks,
// and a removal in "Ma Fiche" that leaves "Au Programme" alone.

#include "Accessibilite.h"
#include "WindowFixture.h"
#include "core/Resources.h"
#include "remote/WebService.h"
#include "remote/sql/FilmWrites.h"
#include "remote/sql/ServerForms.h"
#include "scraping/Affiches.h"
#include "server/AdminForms.h"
#include "support/ReferenceServer.h"
#include "ui/DetailFilm.h"
#include "ui/Grille.h"
#include "ui/programmes/FicheMenu.h"
#include "ui/programmes/GProgramme.h"
#include "ui/programmes/GTables.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The three names begin with different letters, and fenetre() builds each user's identifier from
// the first one.
const QString kAuteur = QStringLiteral("AuteurProgrammes");
const QString kLecteur = QStringLiteral("LecteurProgrammes");
const QString kEditeur = QStringLiteral("EditeurProgrammes");

// A film with no row id and no playlist mark, so not yet on the server. filmServeur() adds both;
// tests that need a film only in the view use this one as it is.
FilmPtr film(const QString &titre) {
  auto f = std::make_shared<Film>();
  f->titre = titre;
  f->date = QStringLiteral("15/03/2001");
  f->duree = QStringLiteral("1h 30m");
  f->fichierAffiche = QStringLiteral("noThumbs.jpg");
  f->synopsis = QStringLiteral("Une histoire.");
  f->genres = QStringList{QStringLiteral("Drame")};
  return f;
}

// Any picture that is not null will do: a null picProgramme is what stands for a programme without
// picture.
QImage illustration() {
  QImage pic(40, 30, QImage::Format_ARGB32);
  pic.fill(Qt::darkCyan);
  return pic;
}

}  // namespace

// One server serves all the tests, and its programmes, films and call journal add up from one test
// to the next. Checks therefore compare counts before and after an action, or look rows up by id.
// The window and the programme being written are renewed by fenetre().
class TestProgrammes : public QObject {
  Q_OBJECT
  TestCa ca_;
  std::unique_ptr<ReferenceServer> server_;
  std::unique_ptr<MainWindow> w_;
  QTemporaryDir dossier_;  // the resource folder: the picture is written there

  void fenetre(const QString &id, bool editeur, bool auteur) {
    // The old window is destroyed before the next is built. Assigning directly would build the new
    // one first, and two main windows would share the same globals for a moment.
    w_.reset();
    w_ = creerFenetre(Mode{editeur, auteur});
    Resources::setDossier(dossier_.path());
    Globals::idUtilisateur = id;
    // The first letter of the name repeated 64 times, so the author gets a row of A. The name must
    // not be empty.
    DB_MYSQL::Wbs::setIdentifiant(id, QString(64, QLatin1Char(id.at(0).toLatin1())));
    // Starts a blank programme for this user. Whatever was being written is lost, so a test that
    // changes user and comes back has to read its programme again.
    Globals::ficheMenu = FicheMenu::modele(id);
  }
  // Reads the first column of the first row without checking that there is one. Pass a query that
  // returns at least one row, as SELECT COUNT(*) does.
  qint64 compter(const QString &sql, const QVector<QVariant> &valeurs = {}) {
    return server_->db().execute(sql, valeurs).rows.first().integer(0);
  }
  // Counts the journal lines that contain the text, so "FicheMenu.php" also covers
  // addFicheMenu.php and updateFicheMenu.php. The journal runs from the start of the server.
  int appels(const QString &endpoint) { return server_->lignesJournal().filter(endpoint).size(); }
  QString statut() const { return w_->statusBar()->currentMessage(); }
  // Inserts the film straight into the server's database and gives the local copy the new row id,
  // as if it had been read from there.
  FilmPtr filmServeur(const QString &titre) {
    FilmPtr f = film(titre);
    f->dbRowId = QString::number(SqlForms::ajouterFilm(server_->db(), *f));
    f->inPlaylist = true;
    return f;
  }
  // Null when the tab is not open, which some tests use to show that a command opened nothing.
  QWidget *page(const char *nom) const { return Tabs::pagePresente(QLatin1String(nom)); }
  // "Nouvelle Fiche", then a title typed in its editing page.
  void nouvelleFiche(const QString &titre) {
    Programmes::ajouterUneFiche();
    QVERIFY(page("maFiche"));
    auto *t = page("maFiche")->findChild<QLineEdit *>(QStringLiteral("titreProgramme"));
    QVERIFY(t);
    // The texts go into the widgets only. Tests then check that a later command carries them into
    // Globals::ficheMenu before the page is rebuilt.
    t->setText(titre);
    page("maFiche")
        ->findChild<QTextEdit *>(QStringLiteral("descriptionProgramme"))
        ->setPlainText(QStringLiteral("texte saisi"));
  }
  // Each film shown on a programme page has one such container, so this is the number of films
  // displayed.
  int blocs(QWidget *p) const {
    return p->findChildren<QWidget *>(QStringLiteral("blocQwidgetContainerFilmAuProgramme")).size();
  }
  // A programme stored straight on the server, published or not.
  QString ficheServeur(const QString &titre, bool publiee, const QVector<FilmPtr> &films) {
    // Goes through the server's own functions and not the client, so Globals::ficheMenu stays
    // untouched and no call is added to the journal. Returns the new id as text, the form in which
    // the client holds it.
    FicheMenu f = FicheMenu::modele(kAuteur);
    f.titreAuProgramme = titre;
    f.dateHeure = QStringLiteral("2026-01-02 10:00:00");
    for (const FilmPtr &film : films) f.filmsAuProgramme.append({film, QStringLiteral("d"), -1});
    const qint64 id = SqlForms::ajouterFiche(server_->db(), f);
    if (publiee) Server::Admin::publierFiche(server_->db(), id);
    return QString::number(id);
  }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    QVERIFY(dossier_.isValid());
    // The temporary folder starts empty, so the poster folder is made here for the programme
    // picture to be written in.
    QVERIFY(QDir(dossier_.path()).mkpath(QStringLiteral("AfficheDuFilm")));
    // A link gives the window its interface pictures while everything written stays in the
    // temporary folder.
    QVERIFY(QFile::link(QStringLiteral(TARVEL_BUILD_RESOURCES "/images"),
                        dossier_.filePath(QStringLiteral("images"))));
    server_ = ReferenceServer::demarrer(ca_, QStringLiteral("sqlite"));
    QVERIFY(server_);
    server_->installer(ca_);
    // The author and the editor are registered with a third argument of true, the reader without
    // it. The tests make the same split with the auteur argument of fenetre().
    server_->ajouterUtilisateur(kAuteur, QStringLiteral("STD"), true);
    server_->ajouterUtilisateur(kLecteur, QStringLiteral("STD"));
    server_->ajouterUtilisateur(kEditeur, QStringLiteral("EDI"), true);
  }
  void init() {
    Globals::donneesUtilisateurOk = true;
    // The roots are known: the programme picture is read from the poster root.
    Globals::donneesVersionEtRacineUrlAfficheEtImageOk = true;
    Movie_Search::setRacineUrlAffiche(server_->publicUrl() + QStringLiteral("/affiches/"));
    Globals::charteAcceptee = true;
    Globals::dFilms.clear();
    // Comes last, once the globals are set. Tests start as the author in standard mode and call
    // fenetre() again to be someone else.
    fenetre(kAuteur, false, true);
  }
  void cleanup() {
    w_.reset();
    // The window it pointed to has just been destroyed.
    Globals::myMain = nullptr;
  }

  void emptySaveSendsNothing() {
    // A title and a description are typed but no film is added: the programme still counts as
    // empty.
    nouvelleFiche(QStringLiteral("Titre changé"));
    bool boite = false;
    // The message box blocks inside the save call, so the answer has to be planned before it. The
    // timer fires in the box's own event loop, notes what the box says and closes it. If there is
    // no box, boite stays false and the test fails.
    QTimer::singleShot(0, this, [&] {
      auto *b = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (!b) return;
      boite = b->text() == QLatin1String("La nouvelle fiche est vide ") &&
              b->windowTitle() == QLatin1String("Enregistrer et Soumettre") &&
              b->buttons().size() == 1 && b->defaultButton()->text() == QLatin1String("Ok");
      b->defaultButton()->click();
    });
    const int avant = appels(QStringLiteral("FicheMenu.php"));
    Programmes::enregistrerFicheEtSoumettre();
    QVERIFY(boite);
    QCOMPARE(appels(QStringLiteral("FicheMenu.php")), avant);
    QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM fichesMenu WHERE idUtilisateur = ?"),
                     {kAuteur}),
             0);
  }

  // Saved twice: one add then one update, each under a new picture name that
  // the server files the upload under; published, the programme is what a
  // standard user reads, picture included, and saving it again is refused.
  void saveAddsThenUpdatesThenPublishedIsFrozen() {
    Programmes::addFilmALaFiche(filmServeur(QStringLiteral("Programmé Un")), 0);
    Programmes::addFilmALaFiche(filmServeur(QStringLiteral("Programmé Deux")), 1);
    Globals::ficheMenu.picProgramme = illustration();
    // Two capital letters, then a number: fichierImageProgramme-QK4821.png matches and captures
    // 4821, which lies within the range 1 to 10000 checked below.
    const QRegularExpression forme(
        QStringLiteral("^fichierImageProgramme-[A-Z]{2}([0-9]+)\\.png$"));

    Programmes::enregistrerFicheEtSoumettre();
    QCOMPARE(statut(), QStringLiteral("Fiche Ajoutée"));
    QVERIFY(Globals::ficheMenu.idFicheProgramme);
    const QString id = *Globals::ficheMenu.idFicheProgramme;
    const QString premier = Globals::ficheMenu.fichierImage.value_or(QString());
    const QRegularExpressionMatch m = forme.match(premier);
    QVERIFY2(m.hasMatch(), qPrintable(premier));
    QVERIFY(m.captured(1).toInt() >= 1 && m.captured(1).toInt() <= 10000);
    QVERIFY(QFile::exists(server_->posterDir() + QLatin1Char('/') + premier));
    // The local copy has a fixed name, whatever name was drawn for the server.
    QVERIFY(
        QFile::exists(Movie_Search::cheminAffiche(QStringLiteral("fichierImageProgramme.png"))));

    Globals::ficheMenu.titreAuProgramme = QStringLiteral("Trois films");
    Programmes::addFilmALaFiche(filmServeur(QStringLiteral("Programmé Trois")), 2);
    // The programme now carries an id, and this turns the second save into an update of the same
    // row.
    Programmes::enregistrerFicheEtSoumettre();
    QCOMPARE(statut(), QStringLiteral("Fiche Modifiée"));
    QCOMPARE(*Globals::ficheMenu.idFicheProgramme, id);
    const QString second = Globals::ficheMenu.fichierImage.value_or(QString());
    QVERIFY(forme.match(second).hasMatch());
    // Drawn from 26 * 26 * 10000 names: equal only by a fault.
    QVERIFY(second != premier);
    QVERIFY(QFile::exists(server_->posterDir() + QLatin1Char('/') + second));
    // An exact count over the whole journal: it holds because no test before this one saves a
    // programme through the client. A new test that does so belongs after this one. The row count
    // below has the same condition.
    QCOMPARE(appels(QStringLiteral("addFicheMenu.php")), 1);
    QCOMPARE(appels(QStringLiteral("updateFicheMenu.php")), 1);
    QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM fichesMenu WHERE idUtilisateur = ?"),
                     {kAuteur}),
             1);

    // Published on the server's side, without the client being told. The reader can then open it,
    // while the author's copy must be read again to learn of it.
    QVERIFY(Server::Admin::publierFiche(server_->db(), id.toLongLong()));
    fenetre(kLecteur, false, false);
    Programmes::lireProgramme();
    QWidget *ap = page("auProgramme");
    QVERIFY2(ap, qPrintable(Globals::console->toPlainText()));
    QCOMPARE(w_->tabMainWindow()->currentWidget(), ap);
    QCOMPARE(blocs(ap), 3);
    auto *image = ap->findChild<QLabel *>(QStringLiteral("imageProgramme"));
    QVERIFY(image && !image->pixmap(Qt::ReturnByValue).isNull());
    // The display kind has no field for the title, so the reader cannot edit it.
    QVERIFY(!ap->findChild<QLineEdit *>(QStringLiteral("titreProgramme")));

    // The author's own copy learns of the publication when read again.
    fenetre(kAuteur, false, true);
    // fenetre() has replaced the programme with a blank one, so it is read back by id. If nothing
    // came back, value(0) would give a default programme and the next check would fail without a
    // crash.
    Globals::ficheMenu =
        DB_MYSQL::dbReadFicheMenu(QString(), id, QStringLiteral("idFiche")).value(0);
    QCOMPARE(Globals::ficheMenu.fichePubliee, QStringLiteral("Oui"));
    const int updates = appels(QStringLiteral("updateFicheMenu.php"));
    Programmes::enregistrerFicheEtSoumettre();
    QCOMPARE(statut(), QStringLiteral("Fiche déjà publiée, modification impossible"));
    // The client refuses by itself from the "Oui" it has read: no update leaves for the server.
    QCOMPARE(appels(QStringLiteral("updateFicheMenu.php")), updates);
  }

  // Published on the server since this copy was read: the refused update is
  // not reported as saved and its picture does not go up.
  void refusedUpdateIsNoSuccess() {
    // The local copy is not read again after the publication, so the client takes it for a pending
    // one. The refusal must come from the server, unlike in the test above.
    Programmes::addFilmALaFiche(filmServeur(QStringLiteral("Publiée Entre-temps")), 0);
    Globals::ficheMenu.picProgramme = illustration();
    Programmes::enregistrerFicheEtSoumettre();
    QCOMPARE(statut(), QStringLiteral("Fiche Ajoutée"));
    QVERIFY(Server::Admin::publierFiche(server_->db(),
                                        Globals::ficheMenu.idFicheProgramme->toLongLong()));
    const int envois = appels(QStringLiteral("addAffiche.php"));
    Programmes::enregistrerFicheEtSoumettre();
    // Only the success message is ruled out; the wording of the refusal is left open.
    QVERIFY2(statut() != QStringLiteral("Fiche Modifiée"), qPrintable(statut()));
    // An upload at this point would leave a picture for a change that was not stored.
    QCOMPARE(appels(QStringLiteral("addAffiche.php")), envois);
  }

  void saveWithoutPictureUploadsNothing() {
    const QString local = Movie_Search::cheminAffiche(QStringLiteral("fichierImageProgramme.png"));
    // The folder is shared by all the tests and an earlier save may have left its picture there.
    // Without this the last check on the file would prove nothing.
    QFile::remove(local);
    Programmes::addFilmALaFiche(filmServeur(QStringLiteral("Sans Image")), 0);
    const int envois = appels(QStringLiteral("addAffiche.php"));
    Programmes::enregistrerFicheEtSoumettre();
    QCOMPARE(statut(), QStringLiteral("Fiche Ajoutée"));
    // A picture name is given even without a picture. It leads to no file, so reading it back
    // below must give a null image and not an error.
    QVERIFY(Globals::ficheMenu.fichierImage && !Globals::ficheMenu.fichierImage->isEmpty());
    QCOMPARE(appels(QStringLiteral("addAffiche.php")), envois);
    QVERIFY(!QFile::exists(local));
    const FicheMenu lue = DB_MYSQL::dbReadFicheMenu(QString(), *Globals::ficheMenu.idFicheProgramme,
                                                    QStringLiteral("idFiche"))
                              .value(0);
    QVERIFY(Movie_Search::getPicDeProgramme(lue.fichierImage.value_or(QString())).isNull());
  }

  void addFollowsTheMode_data() {
    QTest::addColumn<bool>("editeur");
    QTest::addColumn<bool>("surServeur");
    QTest::addColumn<bool>("ajoute");
    // The columns are the mode, the playlist mark and the expected result. Only the editor needs
    // the film on the server; a standard user can add a film that is merely shown.
    QTest::newRow("editor, film on the server") << true << true << true;
    QTest::newRow("editor, film not on the server") << true << false << false;
    QTest::newRow("standard, film shown") << false << false << true;
  }
  void addFollowsTheMode() {
    QFETCH(bool, editeur);
    QFETCH(bool, surServeur);
    QFETCH(bool, ajoute);
    fenetre(editeur ? kEditeur : kAuteur, editeur, true);
    FilmPtr f = film(QStringLiteral("Ajout"));
    // In editor mode this mark alone stands for "on the server": the film has no row id in any of
    // the rows.
    f->inPlaylist = surServeur;
    Globals::dFilms = {f};
    displayTabDetailFilm(f, 0, QStringLiteral("display"), true);
    auto *bouton = w_->findChild<QPushButton *>(QStringLiteral("boutonAddAuProgramme"));
    QVERIFY(bouton);
    bouton->click();
    QCOMPARE(Globals::ficheMenu.filmsAuProgramme.size(), ajoute ? 1 : 0);
    if (ajoute) {
      const FilmAuProgramme &e = Globals::ficheMenu.filmsAuProgramme.first();
      // Compares the pointers: the programme holds the very film of the view and not a copy.
      QCOMPARE(e.film, f);
      QCOMPARE(e.descriptionFilm, QStringLiteral("descriptionFilm"));
      QCOMPARE(e.dFilmsIndex, 0);
    } else {
      QCOMPARE(statut(),
               QStringLiteral("Opération impossible :  le Film doit être sur le Serveur"));
    }
  }

  void noAddButtonWithoutTheRight() {
    fenetre(kLecteur, false, false);
    FilmPtr f = film(QStringLiteral("Sans Droit"));
    Globals::dFilms = {f};
    displayTabDetailFilm(f, 0, QStringLiteral("display"), true);
    // Without the right the button is not created at all, so a disabled or hidden one would fail
    // here.
    QVERIFY(!w_->findChild<QPushButton *>(QStringLiteral("boutonAddAuProgramme")));
  }

  // The film is added from the detail tab, which stays current; the rebuilt
  // "Ma Fiche" page shows the typed title.
  void typedTitleKeptAcrossAnAdd() {
    nouvelleFiche(QStringLiteral("Mon thème"));
    FilmPtr f = film(QStringLiteral("Gardé"));
    Globals::dFilms = {f};
    displayTabDetailFilm(f, 0, QStringLiteral("display"), true);
    // Kept as a pointer, to check below that the add did not bring the "Ma Fiche" tab to the
    // front.
    QWidget *detail = w_->tabMainWindow()->currentWidget();
    w_->findChild<QPushButton *>(QStringLiteral("boutonAddAuProgramme"))->click();
    QCOMPARE(Globals::ficheMenu.titreAuProgramme, QStringLiteral("Mon thème"));
    QCOMPARE(Globals::ficheMenu.descriptionAuProgramme, QStringLiteral("texte saisi"));
    QCOMPARE(Globals::ficheMenu.filmsAuProgramme.size(), 1);
    QCOMPARE(w_->tabMainWindow()->currentWidget(), detail);
    // The page is looked up again because the add rebuilt it; widgets found before the click must
    // not be used after it.
    QCOMPARE(page("maFiche")->findChild<QLineEdit *>(QStringLiteral("titreProgramme"))->text(),
             QStringLiteral("Mon thème"));
    QCOMPARE(blocs(page("maFiche")), 1);
  }

  // Published rows read "Oui" and refuse edit and delete; a pending one is
  // deleted on the server and leaves the table, or becomes the programme
  // being written.
  void mesFichesFreezesPublishedRows() {
    // Three programmes, one for each outcome: published and frozen, pending and deleted, pending
    // and then edited. Each has its own film on the server.
    const QString publiee =
        ficheServeur(QStringLiteral("Publiée"), true, {filmServeur(QStringLiteral("Table Un"))});
    const QString attente1 =
        ficheServeur(QStringLiteral("Attente"), false, {filmServeur(QStringLiteral("Table Deux"))});
    const QString attente2 = ficheServeur(QStringLiteral("Attente bis"), false,
                                          {filmServeur(QStringLiteral("Table Trois"))});
    Programmes::lireMesFiches();
    QWidget *mf = page("mesFiches");
    QVERIFY2(mf, qPrintable(Globals::console->toPlainText()));
    // The table is reached through the page's layout, which is itself the gTables object.
    auto *g = qobject_cast<gTables *>(mf->layout());
    QVERIFY(g);
    const QStringList incompletes = commandesIncompletes(mf);
    QVERIFY2(incompletes.isEmpty(), qPrintable(incompletes.join(QStringLiteral(", "))));
    // Indexed by id because the author's table also lists the programmes saved by earlier tests.
    // The rows are copies, so they stay usable after the table has lost a line.
    QHash<QString, Programmes::LigneFiche> lignes;
    for (const Programmes::LigneFiche &l : g->datas()) lignes.insert(l.idFicheProgramme, l);
    QCOMPARE(lignes.value(publiee).statut, QStringLiteral("Oui"));
    QCOMPARE(lignes.value(attente1).statut, QStringLiteral("En attente"));
    const int rangees = g->table()->rowCount();
    QCOMPARE(rangees, g->datas().size());
    QCOMPARE(g->table()->horizontalHeaderItem(4)->text(), QStringLiteral("PUBLIÉE"));

    // A copy of the programme being written, to show that the refused edit and the later viewing
    // leave it alone.
    const FicheMenu ecrite = Globals::ficheMenu;
    g->editer(lignes.value(publiee));
    QCOMPARE(statut(), QStringLiteral("Modification impossible pour une fiche publiée"));
    QCOMPARE(Globals::ficheMenu.titreAuProgramme, ecrite.titreAuProgramme);
    // A refused edit does not even open the editing page.
    QVERIFY(!page("maFiche"));
    g->corbeille(lignes.value(publiee));
    QCOMPARE(statut(), QStringLiteral("Suppression impossible pour une fiche publiée"));
    QCOMPARE(g->table()->rowCount(), rangees);

    g->corbeille(lignes.value(attente1));
    QCOMPARE(statut(), QStringLiteral("Fiche supprimée"));
    QCOMPARE(g->table()->rowCount(), rangees - 1);
    QCOMPARE(compter(QStringLiteral("SELECT COUNT(*) FROM fichesMenu WHERE idFicheMenu = ?"),
                     {attente1.toLongLong()}),
             0);

    // Viewing shows the programme read-only and leaves the one being written.
    g->voir(publiee);
    QVERIFY(page("maFiche"));
    QVERIFY(!page("maFiche")->findChild<QLineEdit *>(QStringLiteral("titreProgramme")));
    QCOMPARE(blocs(page("maFiche")), 1);
    QCOMPARE(Globals::ficheMenu.titreAuProgramme, ecrite.titreAuProgramme);
    QCOMPARE(Globals::ficheMenu.idFicheProgramme, ecrite.idFicheProgramme);

    // The counterpart of voir(): editing replaces the programme being written, id included, and
    // shows it with an editable title.
    g->editer(lignes.value(attente2));
    QCOMPARE(Globals::ficheMenu.idFicheProgramme.value_or(QString()), attente2);
    QCOMPARE(page("maFiche")->findChild<QLineEdit *>(QStringLiteral("titreProgramme"))->text(),
             QStringLiteral("Attente bis"));
  }

  // Absent lists make no labels; present ones read as the page writes them.
  void filmBlockLabels_data() {
    QTest::addColumn<bool>("listes");
    QTest::newRow("no directors, cast or genres") << false;
    QTest::newRow("all lists") << true;
  }
  void filmBlockLabels() {
    QFETCH(bool, listes);
    FilmPtr f = film(QStringLiteral("Bloc"));
    // film() gives a genre, so it has to be cleared for the row where no list is present.
    f->genres.clear();
    if (listes) {
      f->directeurs = QStringList{QStringLiteral("Réal Une"), QStringLiteral("Réal Deux")};
      f->acteurs = QStringList{QStringLiteral("A"), QStringLiteral("B")};
      f->genres = QStringList{QStringLiteral("Drame")};
    }
    FicheMenu fiche = FicheMenu::modele(kAuteur);
    fiche.filmsAuProgramme.append({f, QStringLiteral("descriptionFilm"), 0});
    displayAuProgramme(fiche, QStringLiteral("display"), true);
    QWidget *ap = page("auProgramme");
    QVERIFY(ap);
    // Without picture, no illustration line in the display kind.
    QVERIFY(!ap->findChild<QLabel *>(QStringLiteral("imageProgramme")));
    for (const char *nom :
         {"directeursFilmAuProgramme", "acteursFilmAuProgramme", "genresFilmAuProgramme"}) {
      auto *l = ap->findChild<QLabel *>(QLatin1String(nom));
      // Each label must exist exactly when its list is filled; an empty label would fail the first
      // row.
      QCOMPARE(l != nullptr, listes);
    }
    if (listes) {
      // The texts are compared to the last character. Each name is followed by its separator, the
      // last one too: "A" and "B" give "A,B," and the directors end with a space.
      QCOMPARE(ap->findChild<QLabel *>(QStringLiteral("directeursFilmAuProgramme"))->text(),
               QStringLiteral("Réal Une Réal Deux "));
      QCOMPARE(ap->findChild<QLabel *>(QStringLiteral("acteursFilmAuProgramme"))->text(),
               QStringLiteral("\nAvec : A,B,"));
      QCOMPARE(ap->findChild<QLabel *>(QStringLiteral("genresFilmAuProgramme"))->text(),
               QStringLiteral("\n Drame,"));
    }
  }

  // A cancelled picture dialog still rebuilds the page, with the typed texts.
  void cancelledPictureKeepsTypedTexts() {
    nouvelleFiche(QStringLiteral("Titre en cours"));
    // The pointer turns null when the page is destroyed, which is how the test sees that the page
    // was really rebuilt.
    QPointer<QWidget> avant = page("maFiche");
    bool vu = false;
    // A repeating timer, since the dialog may not be open yet at the first tick. It looks every 20
    // ms for a modal dialog, notes its title and cancels it, even while the click below is still
    // blocked by that dialog.
    QTimer attente;
    connect(&attente, &QTimer::timeout, this, [&] {
      if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
        vu = d->windowTitle() == QLatin1String("Image illustrative");
        d->reject();
      }
    });
    attente.start(20);
    QTest::mouseClick(page("maFiche")->findChild<QLabel *>(QStringLiteral("imageProgramme")),
                      Qt::LeftButton);
    QTRY_VERIFY(avant.isNull());
    QVERIFY(vu);
    QCOMPARE(Globals::ficheMenu.titreAuProgramme, QStringLiteral("Titre en cours"));
    QCOMPARE(page("maFiche")->findChild<QLineEdit *>(QStringLiteral("titreProgramme"))->text(),
             QStringLiteral("Titre en cours"));
    // Cancelling leaves the programme without a picture.
    QVERIFY(Globals::ficheMenu.picProgramme.isNull());
  }

  // A poster click opens the film in the detail tab, in the programme kind.
  void posterOpensTheDetailTab() {
    FilmPtr f = film(QStringLiteral("Affiche Cliquée"));
    FicheMenu fiche = FicheMenu::modele(kAuteur);
    fiche.filmsAuProgramme.append({f, QStringLiteral("descriptionFilm"), 0});
    displayAuProgramme(fiche, QStringLiteral("display"), true);
    QTest::mouseClick(
        page("auProgramme")->findChild<QLabel *>(QStringLiteral("imageFilmAuProgramme")),
        Qt::LeftButton);
    // The tab may open only after the click has returned, so the test lets events run until it is
    // there.
    QTRY_VERIFY(detailFilmAffiche());
    QCOMPARE(detailFilmAffiche()->film(), f);
    QCOMPARE(detailFilmAffiche()->typeAffichage(), QStringLiteral("auProgramme"));
    QCOMPARE(statut(), QStringLiteral("Touches <- et -> pour naviguer dans les films"));
  }

  void removingFromMaFicheLeavesAuProgramme() {
    FilmPtr a = film(QStringLiteral("Commun"));
    FilmPtr b = film(QStringLiteral("Autre"));
    FicheMenu publiee = FicheMenu::modele(kAuteur);
    publiee.fichePubliee = QStringLiteral("Oui");
    // Both programmes hold the same two film objects but each has its own list. Removing an entry
    // from one list must not shorten the other.
    publiee.filmsAuProgramme = {{a, QStringLiteral("descriptionFilm"), 0},
                                {b, QStringLiteral("descriptionFilm"), 1}};
    displayAuProgramme(publiee, QStringLiteral("display"), true);
    Globals::ficheMenu.filmsAuProgramme = publiee.filmsAuProgramme;
    displayMaFiche(Globals::ficheMenu, QStringLiteral("edit"), true);
    // The edit kind shows the placeholder of a missing picture.
    QCOMPARE(page("maFiche")->findChild<QLabel *>(QStringLiteral("imageProgramme"))->text(),
             QStringLiteral(" ..image éventuelle.. "));
    QVERIFY(!page("auProgramme")->findChild<QPushButton *>(QStringLiteral("corbeilleFilm")));
    // The posters and buttons of both kinds say what they do.
    for (const char *nom : {"auProgramme", "maFiche"}) {
      const QStringList incompletes = commandesIncompletes(page(nom));
      QVERIFY2(incompletes.isEmpty(), qPrintable(incompletes.join(QStringLiteral(", "))));
    }
    // Finds the first delete button of the page, the one of film a, so b must be the film that
    // remains.
    page("maFiche")->findChild<QPushButton *>(QStringLiteral("corbeilleFilm"))->click();
    // Waited for, as the removal and the rebuilding of the page may happen after the click has
    // returned.
    QTRY_COMPARE(Globals::ficheMenu.filmsAuProgramme.size(), 1);
    QCOMPARE(Globals::ficheMenu.filmsAuProgramme.first().film, b);
    QTRY_COMPARE(blocs(page("maFiche")), 1);
    QCOMPARE(blocs(page("auProgramme")), 2);
    auto *ap = qobject_cast<gProgramme *>(page("auProgramme")->layout());
    QVERIFY(ap);
    // The page keeps its own copy of the programme, so its data as well as its blocks still count
    // two films.
    QCOMPARE(ap->auProgramme().filmsAuProgramme.size(), 2);
  }
};

QTEST_MAIN(TestProgrammes)
#include "tst_programmes.moc"
