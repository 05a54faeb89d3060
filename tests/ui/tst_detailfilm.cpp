// The film detail tab against the reference server: link rows by mode,
// opening a link (viewing record, address substitutions, refused schemes),
// the link commands and the playlist mark by mode and store, the mark after
// the list changed under the tab, arrow keys across pages, the refresh in
// place, the editing form, and a record far too large to show whole.

#include "WindowFixture.h"
#include "core/Criteres.h"
#include "core/LienRewrite.h"
#include "core/Settings.h"
#include "remote/WebService.h"
#include "remote/sql/FilmWrites.h"
#include "remote/sql/ServerForms.h"
#include "support/ReferenceServer.h"
#include "ui/DetailFilm.h"
#include "ui/FlowLayout.h"
#include "ui/GFilm.h"
#include "ui/Grille.h"
#include "ui/programmes/GProgramme.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

namespace {

// The tests read the state of a playlist mark from the button's image property, compared with
// these two paths: marked, then empty.
const QString kMarque = QStringLiteral("images/checkbox_marquee_blanc_pur_48x48.png");
const QString kVide = QStringLiteral("images/checkbox_vide_blanc_pur_48x48.png");

// mort is "Oui" for a dead link and "Non" for a live one, the same text the stores hold.
Lien lien(const QString &url, const QString &mort) {
  Lien l;
  l.urlLien = url;
  l.nomPlayer = QStringLiteral("Lecteur");
  l.dateAjout = QStringLiteral("2024-01-02 10:00:00");
  l.lienMort = mort;
  return l;
}

// Genres filled: the tab does not ask the server to complete the record.
FilmPtr film(const QString &titre, const QVector<Lien> &liens = {}) {
  auto f = std::make_shared<Film>();
  f->titre = titre;
  f->date = QStringLiteral("15/03/2001");
  f->duree = QStringLiteral("1h 30m");
  f->fichierAffiche = QStringLiteral("noThumbs.jpg");
  f->synopsis = QStringLiteral("Une histoire.");
  f->genres = QStringList{QStringLiteral("Drame")};
  f->acteurs = QStringList{QStringLiteral("Acteur Un"), QStringLiteral("Actrice Deux")};
  f->directeurs = QStringList{QStringLiteral("Réalisatrice")};
  f->liens = liens;
  return f;
}

}  // namespace

// Receives what the tab hands to the system browser.
Q_DECLARE_METATYPE(Lien)

class Navigateur : public QObject {
  Q_OBJECT
 public:
  // Addresses in the order they were handed over. init empties the list, so its size counts the
  // openings of the current test.
  QList<QUrl> ouvertes;
 public slots:
  void ouvrir(const QUrl &url) { ouvertes << url; }
};

// One reference server serves the whole run while the window is rebuilt for each test, and rebuilt
// again when a test changes mode. Rows written by one test are still there for the next, so tests
// use their own titles and addresses or compare with a count taken beforehand. Playlist work runs
// in the background and must be waited for before a store is read.
class TestDetailFilm : public QObject {
  Q_OBJECT
  TestCa ca_;
  std::unique_ptr<ReferenceServer> server_;
  std::unique_ptr<MainWindow> w_;
  Navigateur navigateur_;
  int numero_ = 0;  // makes link addresses unique

  // The window of a user of that mode, whose calls carry its credential.
  void fenetre(bool editeur) {
    // Assigning directly would build the new window while the old one still lives; the reset makes
    // sure only one exists at a time.
    w_.reset();
    w_ = creerFenetre(Mode{editeur});
    // The two names are the ones initTestCase registers on the server. The name goes both into the
    // global and into the credential, so that calls are made as that user.
    Globals::idUtilisateur =
        editeur ? QStringLiteral("EditeurDetail") : QStringLiteral("UtilisateurDetail");
    DB_MYSQL::Wbs::setIdentifiant(Globals::idUtilisateur, QString(64, QLatin1Char('d')));
  }
  // Returns the tab now shown. It may be the same object as before, when the record is refreshed
  // in place, or a new one after a change of kind, so take the returned pointer rather than an
  // older one.
  gFilmDetail *ouvrir(const FilmPtr &f, int index,
                      const QString &kind = QStringLiteral("display")) {
    displayTabDetailFilm(f, index, kind, true);
    return detailFilmAffiche();
  }
  // Looked up at each call because the tab, and this layout with it, may have been rebuilt since
  // the last one.
  QVBoxLayout *lignes() const {
    return w_->findChild<QVBoxLayout *>(QStringLiteral("blocLienDetail"));
  }
  // Reads the first column of the first row, so the query must return at least one row; a COUNT
  // does so even when nothing matches.
  qint64 compter(const QString &sql, const QVector<QVariant> &valeurs = {}) {
    return server_->db().execute(sql, valeurs).rows.first().integer(0);
  }
  qint64 vues() { return compter(QStringLiteral("SELECT COUNT(*) FROM activiteDuStreaming")); }
  qint64 liensServeur(const QString &url) {
    return compter(QStringLiteral("SELECT COUNT(*) FROM liens WHERE urlLien = ?"), {url});
  }
  // Expects a single link with that address, which is why the tests number theirs.
  QString lienMortServeur(const QString &url) {
    return server_->db()
        .execute(QStringLiteral("SELECT lienMort FROM liens WHERE urlLien = ?"), {url})
        .first("lien")
        .text(0);
  }
  qint64 filmsServeur(const QString &titre) {
    return compter(QStringLiteral("SELECT COUNT(*) FROM films WHERE titre = ?"), {titre});
  }
  // The titles are compared again here, so a film the search returns for a merely similar title
  // does not count.
  bool enPlaylistLocale(const QString &titre) {
    const auto r =
        DB_SQLITE::dbReadFilmsParTitre(titre, false, QStringLiteral("0"), QStringLiteral("20"));
    for (const FilmPtr &f : r.films)
      if (f->titre == titre) return true;
    return false;
  }
  // An empty string means the button does not exist, which matches neither icon path.
  QString image(const QString &bouton) const {
    auto *b = w_->findChild<QPushButton *>(bouton);
    return b ? b->property("image").toString() : QString();
  }
  QString statut() const { return w_->statusBar()->currentMessage(); }
  // The flag falls when the worker has finished. Reading a store or the button before that could
  // still show the old state.
  void attendrePlaylist() { QTRY_VERIFY_WITH_TIMEOUT(!Globals::playlistSessionEnCours, 20000); }
  // A film of the server catalogue, its links stored with it.
  FilmPtr filmServeur(const QString &titre, const QVector<Lien> &liens = {}) {
    FilmPtr f = film(titre, liens);
    // The row id comes back from the insert and is copied into each link, so that the record in
    // memory refers to the same film as the server's rows.
    f->dbRowId = QString::number(SqlForms::ajouterFilm(server_->db(), *f));
    for (Lien &l : f->liens) l.idFilm = f->dbRowId;
    return f;
  }
  // Gives -1 when the film itself is not in the local store and 0 when it is there without links,
  // so a test can tell a deleted link from a deleted film.
  int liensLocaux(const QString &titre) {
    const auto r =
        DB_SQLITE::dbReadFilmsParTitre(titre, false, QStringLiteral("0"), QStringLiteral("20"));
    return r.films.isEmpty() ? -1 : r.films.first()->liens.size();
  }
  // Works on a copy of the current settings and replaces the substitution table alone; the other
  // settings stay as they were.
  void regles(const LienRewrite::Regles &table) {
    Settings s = *Settings::current();
    s.linkRewrite = table;
    Settings::setCurrent(s);
  }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    server_ = ReferenceServer::demarrer(ca_, QStringLiteral("sqlite"));
    QVERIFY(server_);
    server_->installer(ca_);
    Db::Executor &db = server_->db();
    // Viewings are recorded only for users the server knows; the editor's
    // writes need the right the administrator grants.
    server_->ajouterUtilisateur(QStringLiteral("UtilisateurDetail"), QStringLiteral("STD"));
    server_->ajouterUtilisateur(QStringLiteral("EditeurDetail"), QStringLiteral("EDI"));
    // With pages of 20, these 25 titles fill one page and leave 5 on the second, which the arrow
    // key test relies on. Numbers are padded to three digits: 001 to 025.
    for (int i = 1; i <= 25; ++i) {
      Film f = *film(QStringLiteral("Traverse %1").arg(i, 3, 10, QLatin1Char('0')));
      SqlForms::ajouterFilm(db, f);
    }
    // The schemes that must be refused are caught too: if the tab let one through, it would show
    // up in navigateur_ and fail the test instead of starting a program.
    for (const char *scheme : {"http", "https", "file", "ftp", "javascript"})
      QDesktopServices::setUrlHandler(QLatin1String(scheme), &navigateur_, "ouvrir");
  }
  // These globals outlive the window, so each test sets them again. The substitution table is
  // emptied as well, and the window starts in standard mode; a test that needs the editor calls
  // fenetre(true).
  void init() {
    Globals::donneesUtilisateurOk = true;
    Globals::donneesVersionEtRacineUrlAfficheEtImageOk = true;
    Globals::customFontSizeDetailFilm.clear();
    Globals::displayDetailFilmEnSus.clear();
    Globals::dFilms.clear();
    navigateur_.ouvertes.clear();
    regles({});
    fenetre(false);
  }
  // The worker has to end before the window is destroyed, as it may still report to it.
  void cleanup() {
    attendrePlaylist();
    w_.reset();
  }

  // Standard mode shows live links only, so two dead and one live give one row; editor mode shows
  // the dead ones as well, so two dead give two rows.
  void linkRowsFollowTheMode_data() {
    QTest::addColumn<bool>("editeur");
    QTest::addColumn<QVector<Lien>>("liens");
    QTest::addColumn<int>("rangees");
    const QVector<Lien> morts{lien("https://a.example/1", "Oui"),
                              lien("https://a.example/2", "Oui")};
    QTest::newRow("no links") << false << QVector<Lien>{} << 0;
    QTest::newRow("no links, editor") << true << QVector<Lien>{} << 0;
    QTest::newRow("all dead") << false << morts << 0;
    QTest::newRow("all dead, editor") << true << morts << 2;
    QTest::newRow("mixed") << false << (morts + QVector<Lien>{lien("https://a.example/3", "Non")})
                           << 1;
  }
  void linkRowsFollowTheMode() {
    QFETCH(bool, editeur);
    QFETCH(QVector<Lien>, liens);
    QFETCH(int, rangees);
    fenetre(editeur);
    ouvrir(film(QStringLiteral("Rangées"), liens), 0);
    QCOMPARE(lignes()->count(), rangees);
    const auto toggles =
        w_->findChildren<QPushButton *>(QRegularExpression("^boutonOflineLienDetail"));
    // The toggles exist in editor mode alone, one for each row.
    QCOMPARE(toggles.size(), editeur ? rangees : 0);
    // The editor's cases contain dead links only, hence the offline icon throughout.
    for (QPushButton *t : toggles)
      QCOMPARE(t->property("image").toString(), QStringLiteral("images/nuage_ofline_pur.png"));
  }

  void openingRecordsOneViewingPerShowing() {
    const FilmPtr a = film(QStringLiteral("Vue A"), {lien("https://127.0.0.1:9/a", "Non")});
    a->dbRowId = QStringLiteral("1");
    const FilmPtr b = film(QStringLiteral("Vue B"));
    // Both films must be in the list, since the arrows move from one index to the next.
    Globals::dFilms = {a, b};
    const qint64 avant = vues();
    gFilmDetail *d = ouvrir(a, 0);
    d->play(QStringLiteral("https://127.0.0.1:9/a"));
    d->play(QStringLiteral("https://127.0.0.1:9/a"));
    // Opening the same link twice during one showing reaches the browser twice but counts as one
    // viewing.
    QCOMPARE(vues(), avant + 1);
    QCOMPARE(navigateur_.ouvertes.size(), 2);
    // Another film and back: a new showing.
    d->DisplayNextTabFilmdetail();
    d->DisplayPreviousTabFilmDetail();
    QCOMPARE(detailFilmAffiche()->film(), a);
    // The tab is asked for again after the two moves instead of reusing d.
    detailFilmAffiche()->play(QStringLiteral("https://127.0.0.1:9/a"));
    QCOMPARE(vues(), avant + 2);

    fenetre(true);
    ouvrir(a, 0)->play(QStringLiteral("https://127.0.0.1:9/a"));
    // An editor's opening is not recorded. The browser still gets it: two openings, one after
    // coming back and this one make four.
    QCOMPARE(vues(), avant + 2);
    QCOMPARE(navigateur_.ouvertes.size(), 4);
  }

  // The order of the rules decides the first case. Rule 1 gives mid-a.example/v/x1 and rule 3
  // now-a.example/v/x1. Were rule 2 run first, the text would become mid-a.example/embed/x1, rule
  // 1 would no longer match and the result would keep "embed".
  void substitutionsRunInOrder_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("longer rule first") << "https://old-a.example/embed/x1"
                                       << "https://now-a.example/v/x1";
    QTest::newRow("prefix rule then the next") << "https://old-a.example/watch/x2"
                                               << "https://now-a.example/watch/x2";
    // Both occurrences change, including the one inside the query.
    QTest::newRow("every occurrence") << "https://old-a.example/?r=https://old-a.example/"
                                      << "https://now-a.example/?r=https://now-a.example/";
    // The host name appears here without its scheme and final slash, so no search text matches and
    // the address passes unchanged.
    QTest::newRow("no rule applies") << "https://other.example/old-a.example"
                                     << "https://other.example/old-a.example";
  }
  void substitutionsRunInOrder() {
    QFETCH(QString, url);
    QFETCH(QString, attendu);
    // Rule 2's search text is a prefix of rule 1's; rule 3 works on their output.
    regles({{"https://old-a.example/embed/", "https://mid-a.example/v/"},
            {"https://old-a.example/", "https://mid-a.example/"},
            {"https://mid-a.example/", "https://now-a.example/"}});
    ouvrir(film(QStringLiteral("Réécriture")), 0)->play(url);
    QCOMPARE(navigateur_.ouvertes, QList<QUrl>{QUrl(attendu)});
  }

  void nonWebSchemesAreRefused_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("javascript") << "javascript:alert(1)";
    QTest::newRow("ftp") << "ftp://files.example/film.mkv";
    // This one starts as a web address and becomes a file address through the rule set in the
    // test, so the scheme has to be checked after the substitutions, not before.
    QTest::newRow("rewritten into file") << "https://to-file.example/x";
  }
  void nonWebSchemesAreRefused() {
    QFETCH(QString, url);
    regles({{"https://to-file.example/", "file:///tmp/"}});
    const FilmPtr f = film(QStringLiteral("Refus"));
    // The record has a row id as in the viewing test, so a count that stays the same comes from
    // the refusal and not from a missing id.
    f->dbRowId = QStringLiteral("1");
    const qint64 avant = vues();
    ouvrir(f, 0)->play(url);
    QVERIFY(navigateur_.ouvertes.isEmpty());
    QVERIFY(w_->statusBar()->currentMessage().contains(QStringLiteral("non ouvert")));
    // A refused address must not be counted as a viewing either.
    QCOMPARE(vues(), avant);
  }

  void deletingARowTouchesTheStoreOfPlaylistFilmsOnly() {
    const QString url = QStringLiteral("https://garde.example/1");
    Film stocke = *film(QStringLiteral("Lien Garde"), {lien(url, "Non")});
    // The same film and link go into both the server and the local store, so a deletion that
    // reaches the wrong one changes a count.
    stocke.dbRowId = QString::number(SqlForms::ajouterFilm(server_->db(), stocke));
    for (Lien &l : stocke.liens) l.idFilm = stocke.dbRowId;
    DB_SQLITE::dbAddFilm(stocke, QString());
    QCOMPARE(liensLocaux(stocke.titre), 1);
    QCOMPARE(liensServeur(url), 1);

    // A separate record: the deletion marks its link dead, while stocke keeps a live one for the
    // second half of the test.
    const FilmPtr horsPlaylist = std::make_shared<Film>(stocke);
    gFilmDetail *d = ouvrir(horsPlaylist, 0);
    QCOMPARE(lignes()->count(), 1);
    d->corbeilleLien(QStringLiteral("gLienDetail0"), 0);
    QCOMPARE(lignes()->count(), 0);
    QCOMPARE(*horsPlaylist->liens.at(0).lienMort, QStringLiteral("Oui"));
    QCOMPARE(w_->statusBar()->currentMessage(), QStringLiteral("-> lien supprimé"));
    // Outside the playlist the deletion stays in the record in memory; both stores still hold the
    // link.
    QCOMPARE(liensLocaux(stocke.titre), 1);
    QCOMPARE(liensServeur(url), 1);
    // Shown again, the record keeps the link hidden.
    ouvrir(film(QStringLiteral("Autre")), 0);
    ouvrir(horsPlaylist, 0);
    QCOMPARE(lignes()->count(), 0);

    // In the playlist, standard mode: the local store only.
    const FilmPtr enPlaylist = std::make_shared<Film>(stocke);
    enPlaylist->inPlaylist = true;
    ouvrir(enPlaylist, 0)->corbeilleLien(QStringLiteral("gLienDetail0"), 0);
    // Zero and not -1: the link is gone from the local store but its film is still there.
    QCOMPARE(liensLocaux(stocke.titre), 0);
    QCOMPARE(liensServeur(url), 1);
  }

  // Editor mode: the toggle flips the record, its icon and, for a film on
  // the server, the server's link.
  void editorDeadAliveToggle_data() {
    QTest::addColumn<QString>("avant");
    QTest::addColumn<bool>("surServeur");  // the record's inPlaylist
    QTest::addColumn<QString>("apres");
    QTest::addColumn<QString>("serveur");  // the server's lienMort afterwards
    QTest::addColumn<QString>("message");
    QTest::newRow("alive to dead") << "Non" << true << "Oui"
                                   << "Oui"
                                   << "-> lien Déconnecté";
    QTest::newRow("dead to alive") << "Oui" << true << "Non"
                                   << "Non"
                                   << "-> lien Connecté";
    // The record turns to "Oui" while the server still says "Non", and no message is shown.
    QTest::newRow("not on the server: the record only") << "Non" << false << "Oui"
                                                        << "Non"
                                                        << "";
  }
  void editorDeadAliveToggle() {
    QFETCH(QString, avant);
    QFETCH(bool, surServeur);
    QFETCH(QString, apres);
    QFETCH(QString, serveur);
    QFETCH(QString, message);
    fenetre(true);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString url = QStringLiteral("https://bascule.example/%1").arg(++numero_);
    // The row's tag makes the title unique and the counter the address, since the server keeps the
    // films of the earlier rows.
    const FilmPtr f = filmServeur(QStringLiteral("Bascule ") + tag, {lien(url, avant)});
    // The film is stored on the server in every case; the flag only tells the tab whether it is.
    // With false, a write made by mistake would therefore show in the server's row.
    f->inPlaylist = surServeur;
    ouvrir(f, 0);
    // Opening the tab may leave a message; it is cleared so that the empty text expected in the
    // third case means the click wrote nothing.
    w_->statusBar()->clearMessage();
    const QString bouton = QStringLiteral("boutonOflineLienDetail0");
    const QString decrit = w_->findChild<QPushButton *>(bouton)->accessibleDescription();
    // The real button is clicked, so its connection to the toggle is tested along with the effect.
    w_->findChild<QPushButton *>(bouton)->click();
    QCOMPARE(f->liens.at(0).lienMort, OptText(apres));
    // What a screen reader says follows what a click would now do.
    const QString decritApres = w_->findChild<QPushButton *>(bouton)->accessibleDescription();
    QVERIFY(!decritApres.isEmpty() && decritApres != decrit);
    QCOMPARE(image(bouton), apres == QLatin1String("Non")
                                ? QStringLiteral("images/nuage_online_pur.png")
                                : QStringLiteral("images/nuage_ofline_pur.png"));
    // Read from the server itself, which shows whether the write arrived and not just whether the
    // record changed.
    QCOMPARE(lienMortServeur(url), serveur);
    QCOMPARE(statut(), message);
  }

  // Editor mode: deleting a row deletes the server's link of a film on the
  // server, never the local one.
  void editorDeletionReachesTheServer_data() {
    QTest::addColumn<bool>("surServeur");
    QTest::newRow("on the server") << true;
    QTest::newRow("not on the server") << false;
  }
  void editorDeletionReachesTheServer() {
    QFETCH(bool, surServeur);
    fenetre(true);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString url = QStringLiteral("https://corbeille.example/%1").arg(++numero_);
    const FilmPtr f = filmServeur(QStringLiteral("Corbeille ") + tag, {lien(url, "Non")});
    // A local copy is stored as well, so that the last check can show the editor's deletion leaves
    // it alone.
    DB_SQLITE::dbAddFilm(*f, QString());
    f->inPlaylist = surServeur;
    ouvrir(f, 0);
    QCOMPARE(lignes()->count(), 1);
    w_->findChild<QPushButton *>(QStringLiteral("boutonCorbeilleLienDetail"))->click();
    QCOMPARE(lignes()->count(), 0);
    QCOMPARE(f->liens.at(0).lienMort, OptText("Oui"));
    QCOMPARE(statut(), QStringLiteral("-> lien supprimé"));
    // With the film marked as on the server its link goes; otherwise the row disappears from the
    // tab and the server keeps the link.
    QCOMPARE(liensServeur(url), surServeur ? 0 : 1);
    QCOMPARE(liensLocaux(f->titre), 1);
  }

  // The mark adds the film, then takes it out again: the local playlist in
  // standard mode, the server catalogue in editor mode.
  void playlistMarkAddsThenRemoves_data() {
    QTest::addColumn<bool>("editeur");
    QTest::newRow("standard: local playlist") << false;
    QTest::newRow("editor: server catalogue") << true;
  }
  void playlistMarkAddsThenRemoves() {
    QFETCH(bool, editeur);
    fenetre(editeur);
    const QString titre = editeur ? QStringLiteral("Marque éditeur") : QStringLiteral("Marque");
    // The standard user's film comes from the catalogue; the editor's is new.
    const FilmPtr f = editeur ? film(titre) : filmServeur(titre);
    // Taken before the first click: adding to or removing from the local playlist must leave the
    // catalogue count as it was.
    const qint64 catalogue = filmsServeur(titre);
    // In editor mode the count must be exactly one, so a film inserted twice would fail too.
    auto stocke = [&] { return editeur ? filmsServeur(titre) == 1 : enPlaylistLocale(titre); };
    Globals::dFilms = {f};
    ouvrir(f, 0);
    QCOMPARE(image(QStringLiteral("boutonPlaylistDetail")), kVide);
    // Finds the button again at each call, because the text has to be read both before and after
    // the click changes it.
    auto decrit = [this] {
      return w_->findChild<QPushButton *>(QStringLiteral("boutonPlaylistDetail"))
          ->accessibleDescription();
    };
    const QString pourAjouter = decrit();

    w_->findChild<QPushButton *>(QStringLiteral("boutonPlaylistDetail"))->click();
    attendrePlaylist();
    QVERIFY(f->inPlaylist);
    // The tab is checked apart from the film: both must agree, or the next click would repeat the
    // addition instead of undoing it.
    QVERIFY(detailFilmAffiche()->inPlaylist());
    QCOMPARE(image(QStringLiteral("boutonPlaylistDetail")), kMarque);
    QVERIFY(!decrit().isEmpty() && decrit() != pourAjouter);
    QVERIFY(stocke());
    // Adding must leave the record with a row id, including the editor's film, which had none.
    QVERIFY(f->dbRowId);
    if (!editeur) QCOMPARE(filmsServeur(titre), catalogue);

    w_->findChild<QPushButton *>(QStringLiteral("boutonPlaylistDetail"))->click();
    attendrePlaylist();
    QVERIFY(!f->inPlaylist);
    QCOMPARE(image(QStringLiteral("boutonPlaylistDetail")), kVide);
    QVERIFY(!stocke());
    if (!editeur) QCOMPARE(filmsServeur(titre), catalogue);
    // The film shown is the one already in the list, so adding and removing it must neither
    // duplicate nor drop its entry.
    QCOMPARE(Globals::dFilms, FilmList{f});
  }

  // The list changes under an open tab: a card before its film is removed,
  // or another page is shown. The mark then acts on the film shown, and on
  // it only; no other film's place in the list is taken.
  void playlistMarkAfterTheListChanged_data() {
    QTest::addColumn<bool>("autrePage");
    QTest::newRow("card removed before it") << false;
    QTest::newRow("another page shown") << true;
  }
  void playlistMarkAfterTheListChanged() {
    QFETCH(bool, autrePage);
    const QString prefixe = autrePage ? QStringLiteral("Page ") : QStringLiteral("Carte ");
    FilmList films;
    for (int i = 0; i < 4; ++i) films << filmServeur(prefixe + QString::number(i));
    // Cards are created for the four films; the detail tab is then opened from the third card, as
    // a user would.
    displayFilms(films, true);
    const FilmPtr montre = films.at(2);
    carteFilm(2)->detail();
    QCOMPARE(detailFilmAffiche()->film(), montre);
    if (autrePage) {
      FilmList suivante;
      for (int i = 0; i < 4; ++i)
        suivante << filmServeur(prefixe + QStringLiteral("suivante %1").arg(i));
      // The new page replaces the list, so the film shown no longer has a place in it, although
      // the tab stays open.
      displayFilms(suivante, false);
    } else {
      w_->findChild<QPushButton *>(QStringLiteral("boutonCorbeille0"))->click();
      // Removing card 0 moves the film shown from index 2 to index 1, and the tab must follow;
      // with the old index the mark would act on the next film.
      QCOMPARE(detailFilmAffiche()->dFilmsIndex(), 1);
    }
    // Taken after the change and before the click, as the reference for the check below.
    const FilmList liste = Globals::dFilms;

    w_->findChild<QPushButton *>(QStringLiteral("boutonPlaylistDetail"))->click();
    attendrePlaylist();
    QVERIFY(montre->inPlaylist);
    QVERIFY(enPlaylistLocale(montre->titre));
    QCOMPARE(image(QStringLiteral("boutonPlaylistDetail")), kMarque);
    // The entries present before the click must be the same films in the same order; only the part
    // up to the old size is compared.
    QCOMPARE(Globals::dFilms.mid(0, liste.size()), liste);
    for (int i = 0; i < liste.size(); ++i) {
      // True for one entry after a card was removed and for none on another page, where each
      // visible card must stay unmarked.
      const bool lui = liste.at(i) == montre;
      QCOMPARE(liste.at(i)->inPlaylist, lui);
      QCOMPARE(enPlaylistLocale(liste.at(i)->titre), lui);
      QCOMPARE(image(QStringLiteral("boutonPlaylist%1").arg(i)), lui ? kMarque : kVide);
    }
    // On another page these films are no longer in the list checked above, so the first set is
    // checked separately.
    for (const FilmPtr &f : std::as_const(films))
      if (f != montre) QVERIFY(!enPlaylistLocale(f->titre));
  }

  // The refresh in place writes the genres on one line.
  void refreshInPlaceRewritesTheTexts() {
    gFilmDetail *d = ouvrir(film(QStringLiteral("Premier")), 0);
    auto *genres = w_->findChild<QLabel *>(QStringLiteral("genresDetailLabel"));
    // A new tab puts the heading on a line of its own and a comma after each genre; the refresh
    // further down writes "Genres : Drame,Policier" instead.
    QCOMPARE(genres->text(), QStringLiteral("Genres :\nDrame,"));
    const FilmPtr autre = film(QStringLiteral("Second"));
    autre->genres = QStringList{QStringLiteral("Drame"), QStringLiteral("Policier")};
    // As the tab is reused, the label pointer taken earlier remains valid and can be read again.
    QCOMPARE(ouvrir(autre, 0), d);  // the same tab
    QCOMPARE(genres->text(), QStringLiteral("Genres : Drame,Policier"));
    QCOMPARE(w_->findChild<QLabel *>(QStringLiteral("titreDetailLabel"))->text(),
             QStringLiteral("Second"));
  }

  void arrowsCrossPageBoundaries() {
    w_->critere->setCurrentText(Critere::Titre);
    w_->saisie->setText(QStringLiteral("Traverse"));
    // The search runs in the background; bddEnCours falls once its page has been received.
    w_->requeteThread();
    QTRY_VERIFY_WITH_TIMEOUT(!w_->bddEnCours, 20000);
    QCOMPARE(Globals::dFilms.size(), 20);
    const QString dernierPage1 = Globals::dFilms.last()->titre;
    // Opened on index 19, the last of the 20 cards, so the next step has no neighbour in the list
    // and must ask for another page.
    gFilmDetail *d = ouvrir(Globals::dFilms.last(), 19);
    d->DisplayNextTabFilmdetail();
    QTRY_VERIFY_WITH_TIMEOUT(!w_->bddEnCours, 20000);
    // The offset counts pages, not films: 1 stands for the second page, which holds the 5
    // remaining titles.
    QCOMPARE(Globals::indexOffsetRows, 1);
    QCOMPARE(Globals::dFilms.size(), 5);
    // Showing the first film of the new page comes after the data has arrived, hence the second
    // wait.
    QTRY_VERIFY(detailFilmAffiche() && detailFilmAffiche()->dFilmsIndex() == 0);
    QCOMPARE(detailFilmAffiche()->film(), Globals::dFilms.first());
    // The string must be empty again after the crossing, as init left it.
    QCOMPARE(Globals::displayDetailFilmEnSus, QString());

    // The film page laid out with this short page: its bar has no range.
    QTabWidget *onglets = w_->tabMainWindow();
    QWidget *pageDetail = onglets->currentWidget();
    auto *bar = w_->findChild<QScrollBar *>(QStringLiteral("scrollBarGFilm"));
    onglets->setCurrentIndex(1);
    // Five cards fit in the window, so there is nothing to scroll. This gives the way back a bar
    // without range to start from, which the last check of the test depends on.
    QTRY_COMPARE(bar->maximum(), 0);
    onglets->setCurrentWidget(pageDetail);

    detailFilmAffiche()->DisplayPreviousTabFilmDetail();
    QTRY_VERIFY_WITH_TIMEOUT(!w_->bddEnCours, 20000);
    QCOMPARE(Globals::indexOffsetRows, 0);
    // Going back from index 0 of the second page must land on the last film of the first, index
    // 19, and not on its first.
    QTRY_VERIFY(detailFilmAffiche() && detailFilmAffiche()->dFilmsIndex() == 19);
    QCOMPARE(detailFilmAffiche()->film()->titre, dernierPage1);
    // Loading a page must not take the user away from the detail tab.
    QCOMPARE(w_->tabMainWindow()->currentWidget()->objectName(), QStringLiteral("WDetailFilm"));
    // Back on the film page, the last card is in view once the cards are laid out.
    onglets->setCurrentIndex(1);
    QTRY_VERIFY(bar->maximum() > 0);
    // The bar has no range until the 20 cards are laid out, so scrolling before that would have no
    // effect; the position has to be reached afterwards.
    QTRY_COMPARE(bar->value(), bar->maximum());
  }

  // A record of any size opens at once: each list shows its first 200 names
  // (each still searching on the whole name) then "…", the link list its
  // first 200 rows then "…", and the window answers again right after. The
  // record stays whole. Likewise on a refresh in place and in a programme.
  void hugeRecordShowsTheFirstNames_data() {
    QTest::addColumn<bool>("rafraichir");
    QTest::newRow("new tab") << false;
    QTest::newRow("refresh in place") << true;
  }
  void hugeRecordShowsTheFirstNames() {
    QFETCH(bool, rafraichir);
    const FilmPtr grand = film(QStringLiteral("Foule"));
    grand->acteurs.clear();
    grand->directeurs.clear();
    grand->genres.clear();
    for (int k = 0; k < 100000; ++k) grand->acteurs << QStringLiteral("Acteur %1").arg(k);
    // One name of a million characters tests the length of a single label, apart from the number
    // of labels.
    grand->acteurs[0] = QString(1000000, QLatin1Char('x'));
    for (int k = 0; k < 1000; ++k) {
      grand->directeurs << QStringLiteral("Réalisatrice %1").arg(k);
      grand->genres << QStringLiteral("Genre %1").arg(k);
      grand->liens << lien(QStringLiteral("https://foule.example/%1").arg(k), "Non");
    }
    // With a small film already open, the large one takes the refresh path instead of building a
    // tab.
    if (rafraichir) ouvrir(film(QStringLiteral("Petit")), 0);
    bool repond = false;
    // Queued before the opening, the timer can fire only once control is back in the event loop.
    // If the opening left too much work behind, the wait below would time out.
    QTimer::singleShot(0, this, [&repond] { repond = true; });
    ouvrir(grand, 0);
    QTRY_VERIFY(repond);

    for (const char *porteur : {"acteursDetail", "directeursDetail"}) {
      auto *ligne =
          qobject_cast<FlowLayout *>(w_->findChild<QWidget *>(QLatin1String(porteur))->layout());
      // Name labels carry the full name in the property "nom"; the heading, the commas and the
      // final mark do not, which is how they are told apart.
      QStringList cliquables;
      for (int k = 0; k < ligne->count(); ++k)
        if (QWidget *l = ligne->itemAt(k)->widget(); l && l->property("nom").isValid())
          cliquables << l->property("nom").toString();
      QCOMPARE(cliquables.size(), 200);
      QCOMPARE(ligne->count(), 1 + 200 + 199 + 1);  // heading, names, commas, "…"
      QCOMPARE(qobject_cast<QLabel *>(ligne->itemAt(ligne->count() - 1)->widget())->text(),
               QStringLiteral(", …"));
      const QStringList &noms = QLatin1String(porteur) == QLatin1String("acteursDetail")
                                    ? grand->acteurs
                                    : grand->directeurs;
      QCOMPARE(cliquables, noms.mid(0, 200));
    }
    // The long name is shortened on screen, whole in the search it runs.
    auto *long_ = qobject_cast<QLabel *>(
        qobject_cast<FlowLayout *>(
            w_->findChild<QWidget *>(QStringLiteral("acteursDetail"))->layout())
            ->itemAt(1)
            ->widget());
    // Item 0 is the heading, so item 1 is the first name: 100 characters and the mark on screen,
    // with the million characters left in the property.
    QCOMPARE(long_->text(), QString(100, QLatin1Char('x')) + QStringLiteral("…"));
    const QString genres = w_->findChild<QLabel *>(QStringLiteral("genresDetailLabel"))->text();
    QVERIFY(genres.endsWith(QStringLiteral("Genre 198,Genre 199,…")));
    // 200 link rows and one widget for the mark, which comes last at index 200.
    QCOMPARE(lignes()->count(), 201);
    QCOMPARE(lignes()->itemAt(200)->widget()->objectName(), QStringLiteral("suiteLiensDetail"));
    // The limits apply to the display; the lists in the record must not be cut, or a later save
    // would lose names and links.
    QCOMPARE(grand->acteurs.size(), 100000);
    QCOMPARE(grand->liens.size(), 1000);

    // The programme view does not depend on how the tab was opened, so it is checked in one of the
    // two cases.
    if (rafraichir) return;
    QWidget page;
    // The programme entry is itself a layout; setLayout hands it to the page, which deletes it.
    page.setLayout(new gFilmAuProgramme(FilmAuProgramme{grand, QString(), 0},
                                        QStringLiteral("display"), nullptr));
    const QString acteurs =
        page.findChild<QLabel *>(QStringLiteral("acteursFilmAuProgramme"))->text();
    // Each of the 200 names is followed by a comma and the mark comes after the last one. The long
    // first name has no comma in it, so the count is exact.
    QCOMPARE(acteurs.count(QLatin1Char(',')), 200);
    QVERIFY(acteurs.endsWith(QStringLiteral("Acteur 199,…")));
    QVERIFY(page.findChild<QLabel *>(QStringLiteral("directeursFilmAuProgramme"))
                ->text()
                .endsWith(QStringLiteral("Réalisatrice 199 …")));
  }

  // The label shows the last four characters of the date: 15/03/2001 gives 2001. A text of fewer
  // than four, such as 98 or an empty one, has to appear as it is.
  void shortDateShowsWhole_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("annee");
    QTest::newRow("full date") << "15/03/2001"
                               << "2001";
    QTest::newRow("short") << "98"
                           << "98";
    QTest::newRow("empty") << ""
                           << "";
  }
  void shortDateShowsWhole() {
    QFETCH(QString, date);
    QFETCH(QString, annee);
    const FilmPtr f = film(QStringLiteral("Dates"));
    f->date = date;
    ouvrir(f, 0);
    QCOMPARE(w_->findChild<QLabel *>(QStringLiteral("anneeDetailLabel"))->text(), annee);
  }

  void editKindBuildsTheFormAndAKindChangeRebuilds() {
    fenetre(true);
    const FilmPtr f = film(QStringLiteral("Formulaire"));
    f->numeroTmdb = QStringLiteral("603");
    ouvrir(f, 0);
    QVERIFY(w_->findChild<QPushButton *>(QStringLiteral("boutonEditer")));
    // The same film at the same index, but another kind: the tab has to be rebuilt, since the two
    // kinds use different widgets.
    gFilmDetail *d = ouvrir(f, 0, QStringLiteral("edit"));
    QCOMPARE(d->typeAffichage(), QStringLiteral("edit"));
    // No widget of the display may survive beside the form, where lookups by name could find it.
    QVERIFY(!w_->findChild<QLabel *>(QStringLiteral("titreDetailLabel")));
    QCOMPARE(w_->findChild<QLineEdit *>(QStringLiteral("titreDetailEdit"))->text(), f->titre);
    QCOMPARE(w_->findChild<QLineEdit *>(QStringLiteral("anneeDetailEdit"))->text(), f->date);
    // The label is part of the editable text, here and in the lists below, so whoever reads the
    // form back must take it off.
    QCOMPARE(w_->findChild<QLineEdit *>(QStringLiteral("dureeDetailEdit"))->text(),
             QStringLiteral("Durée : 1h 30m"));
    QCOMPARE(w_->findChild<QTextEdit *>(QStringLiteral("acteursDetailEdit"))->toPlainText(),
             QStringLiteral("Acteurs :\nActeur Un,Actrice Deux,"));
    QCOMPARE(w_->findChild<QTextEdit *>(QStringLiteral("genresDetailEdit"))->toPlainText(),
             QStringLiteral("Genres :\nDrame,"));
    QCOMPARE(w_->findChild<QLineEdit *>(QStringLiteral("numeroTmdb"))->text(),
             QStringLiteral("603"));
    QVERIFY(w_->findChild<QTextEdit *>(QStringLiteral("synopsisDetailEdit")));
    QVERIFY(w_->findChild<QTextEdit *>(QStringLiteral("directeursDetailEdit")));
    QVERIFY(w_->findChild<QLineEdit *>(QStringLiteral("urlTmdb")));
    // The playlist mark belongs to the display kind and is absent from the form.
    QVERIFY(!w_->findChild<QPushButton *>(QStringLiteral("boutonPlaylistDetail")));
    // Back to display: the form's editors are gone, one tab only.
    ouvrir(f, 0);
    QVERIFY(!w_->findChild<QLineEdit *>(QStringLiteral("titreDetailEdit")));
    QCOMPARE(w_->findChild<QLabel *>(QStringLiteral("titreDetailLabel"))->text(), f->titre);
    // Going from display to edit and back must replace the tab each time, not add another one.
    QCOMPARE(w_->findChildren<gFilmDetail *>().size(), 1);
  }
};

QTEST_MAIN(TestDetailFilm)
#include "tst_detailfilm.moc"
