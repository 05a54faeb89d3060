// "Vouliez-vous dire : …" above the film grid, against the reference server:
// a mistyped title or name that finds nothing offers the right text, a click
// runs that search; no strip for a search that finds films, for a text that
// is close to nothing, or with a peer that has no suggestions.

#include "WindowFixture.h"
#include "core/Criteres.h"
#include "core/Settings.h"
#include "remote/WebService.h"
#include "remote/sql/FilmWrites.h"
#include "support/ReferenceServer.h"
#include "support/TestHttpsServer.h"
#include "ui/HorsFil.h"
#include "ui/Suggestions.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

const QString kUtilisateur = QStringLiteral("UtilisateurSuggestions");

// Only the title, actor and director differ between the films, so a search on one of these
// criteria can single out one film. The other fields are the same filler for each.
Film film(const QString &titre, const QString &acteur, const QString &directeur) {
  Film f;
  f.titre = titre;
  f.date = QStringLiteral("04/03/1922");
  f.duree = QStringLiteral("1h 34m");
  f.fichierAffiche = QStringLiteral("noThumbs.jpg");
  f.synopsis = QStringLiteral("…");
  f.genres = QStringList{QStringLiteral("Horreur")};
  f.acteurs = QStringList{acteur};
  f.directeurs = QStringList{directeur};
  return f;
}

}  // namespace

// The reference server and its three films are shared by all the tests, while each test or data
// row gets a new window from init().
class TestSuggestionsRecherche : public QObject {
  Q_OBJECT
  TestCa ca_;
  std::unique_ptr<ReferenceServer> server_;
  std::unique_ptr<MainWindow> w_;

  // Runs a search as a user would, through the window's own fields. bddEnCours has to be true as
  // soon as requeteThread() returns; otherwise attendre() would find it false and return before
  // the search had begun.
  void chercher(const QString &critere, const QString &texte) {
    w_->critere->setCurrentText(critere);
    w_->saisie->setText(texte);
    w_->requeteThread();
    QVERIFY(w_->bddEnCours);
    attendre();
  }
  // The order matters: suggestions are looked up after the query has reported its count, as
  // background work of their own. Waiting for the query alone could let a test look at the strip
  // before the answer arrived.
  void attendre() {
    QTRY_VERIFY_WITH_TIMEOUT(!w_->bddEnCours, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(HorsFil::enCours().isEmpty(), 20000);
  }
  // isVisibleTo() tells whether the strip would show if the window were shown. isVisible() would
  // be false for a window that is not on screen, whatever the state of the strip.
  bool strip() const {
    gSuggestions *b = Suggestions::bandeau(w_.get());
    return b && b->isVisibleTo(w_.get());
  }
  // Returns an empty list when the window has no strip, so callers need no check of their own.
  QStringList textes() const {
    QStringList out;
    if (gSuggestions *b = Suggestions::bandeau(w_.get()))
      for (QPushButton *p : b->findChildren<QPushButton *>(QStringLiteral("boutonSuggestion")))
        out << p->text();
    return out;
  }
  QStringList titres() const {
    QStringList out;
    // as_const keeps the loop from detaching, and so copying, the shared list.
    for (const FilmPtr &f : std::as_const(Globals::dFilms)) out << f->titre;
    return out;
  }
  QString console() const { return w_->consoleWidget()->toPlainText(); }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    server_ = ReferenceServer::demarrer(ca_, QStringLiteral("sqlite"));
    QVERIFY(server_);
    server_->ajouterUtilisateur(kUtilisateur, QStringLiteral("STD"));
    Db::Executor &db = server_->db();
    SqlForms::ajouterFilm(db, film(QStringLiteral("Nosferatu"), QStringLiteral("Max Schreck"),
                                   QStringLiteral("F. W. Murnau")));
    SqlForms::ajouterFilm(db, film(QStringLiteral("Le Kid"), QStringLiteral("Jackie Coogan"),
                                   QStringLiteral("Charlie Chaplin")));
    SqlForms::ajouterFilm(db, film(QStringLiteral("Metropolis"), QStringLiteral("Brigitte Helm"),
                                   QStringLiteral("Fritz Lang")));
  }
  // The settings are installed again for each test because peerWithoutTheService points them at
  // another server. The three flags stand for a start-up that has already succeeded, since
  // Startup::run is not called here, and navigationItem is emptied so that no earlier search
  // carries over.
  void init() {
    server_->installer(ca_);
    Globals::donneesUtilisateurOk = true;
    Globals::donneesVersionEtRacineUrlAfficheEtImageOk = true;
    Globals::charteAcceptee = true;
    w_ = creerFenetre(Mode{});
    Globals::idUtilisateur = kUtilisateur;
    DB_MYSQL::Wbs::setIdentifiant(kUtilisateur, QString(64, QLatin1Char('g')));
    Globals::navigationItem.reset();
  }
  void cleanup() { w_.reset(); }

  void typoOffersTheTextAndAClickRunsIt_data() {
    QTest::addColumn<QString>("critere");
    QTest::addColumn<QString>("saisie");
    QTest::addColumn<QString>("suggestion");
    QTest::addColumn<QString>("titre");
    QTest::newRow("titre") << Critere::Titre << "Nosferatou"
                           << "Nosferatu"
                           << "Nosferatu";
    // The mistyped surname alone is enough to be offered the full name "Charlie Chaplin", and that
    // full name is what the click then searches for.
    QTest::newRow("directeur") << Critere::Directeur << "Chaplinn"
                               << "Charlie Chaplin"
                               << "Le Kid";
    QTest::newRow("acteur, sans accent ni casse") << Critere::Acteur << "brigite helm"
                                                  << "Brigitte Helm"
                                                  << "Metropolis";
  }
  void typoOffersTheTextAndAClickRunsIt() {
    QFETCH(QString, critere);
    QFETCH(QString, saisie);
    QFETCH(QString, suggestion);
    QFETCH(QString, titre);
    chercher(critere, saisie);
    // The suggestions depend on this count: the typo must find nothing, or no strip is due.
    QCOMPARE(Globals::nbTotalResultatsBdd, 0);
    QVERIFY(strip());
    QVERIFY(textes().contains(suggestion));
    QVERIFY(textes().size() <= 5);

    QPushButton *choix = nullptr;
    // The strip may offer up to five texts, so the button is picked by its exact text and not by
    // its position.
    for (QPushButton *p : Suggestions::bandeau(w_.get())->findChildren<QPushButton *>())
      if (p->text() == suggestion) choix = p;
    QVERIFY(choix);
    QCOMPARE(choix->accessibleName(), suggestion);
    choix->click();
    // The click itself must start the search, so the flag is checked before waiting. The criterion
    // stays as it was, the input takes the suggestion, and the strip goes because this search
    // finds a film.
    QVERIFY(w_->bddEnCours);
    attendre();
    QCOMPARE(w_->critere->currentText(), critere);
    QCOMPARE(w_->saisie->text(), suggestion);
    QCOMPARE(titres(), QStringList{titre});
    QVERIFY(!strip());
  }

  void noStrip_data() {
    QTest::addColumn<QString>("critere");
    QTest::addColumn<QString>("saisie");
    QTest::newRow("des films trouvés") << Critere::Titre << "Nosferatu";
    QTest::newRow("rien de proche") << Critere::Titre << "Qwxzvbnk";
  }
  void noStrip() {
    QFETCH(QString, critere);
    QFETCH(QString, saisie);
    // A strip is first brought up on purpose. Without it, the last check would also pass if the
    // strip were never shown at all.
    chercher(Critere::Titre, QStringLiteral("Nosferatou"));
    QVERIFY(strip());
    // The next search takes the strip away, and brings none back.
    chercher(critere, saisie);
    QVERIFY(!strip());
  }

  // A peer without suggestions.php (404) or failing: no strip, not a word.
  void peerWithoutTheService_data() {
    QTest::addColumn<int>("statut");
    QTest::newRow("404") << 404;
    QTest::newRow("500") << 500;
  }
  void peerWithoutTheService() {
    QFETCH(int, statut);
    TestHttpsServer pair(&ca_);
    QVERIFY(pair.start());
    pair.route("/api/suggestions.php", TestResponse(statut, "Not Found"));
    // A copy of the installed settings with only the base address changed, so the rest of the
    // client's configuration stays as init() left it.
    Settings s = *Settings::current();
    s.wbsBaseUrl = pair.url(QStringLiteral("/api/"));
    Settings::setCurrent(s);
    const QString avant = console();
    // The count that the query worker reports for a search that found nothing.
    Suggestions::suivreRecherche(w_.get(),
                                 NavigationItem{Critere::Titre, QStringLiteral("Nosferatou")},
                                 QStringLiteral(" 0 Film(s) Trouvé(s)"));
    // The request must be seen to arrive before the absence of a strip means anything. The second
    // wait then lets the client deal with the error answer, so that a late strip or console line
    // would be caught.
    QTRY_COMPARE_WITH_TIMEOUT(pair.requestCount("/api/suggestions.php"), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(HorsFil::enCours().isEmpty(), 20000);
    QVERIFY(!strip());
    QCOMPARE(console(), avant);
  }
};

QTEST_MAIN(TestSuggestionsRecherche)
#include "tst_suggestionsrecherche.moc"
