// Close matches for a search that found nothing: the shared SQL form on each
// engine over a generated catalogue of 30,000 films, the index kept by the
// film writes and rebuilt for an older database, the server's
// suggestions.php, and the remote store's call in both modes, a peer without
// the endpoint included.

#include "core/Reporting.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "remote/DbMysql.h"
#include "remote/DirectMode.h"
#include "remote/WebService.h"
#include "remote/sql/FilmWrites.h"
#include "remote/sql/Schema.h"
#include "remote/sql/Suggestions.h"
#include "server/CatalogueGenerator.h"
#include "support/ReferenceServer.h"
#include "support/TestCa.h"
#include "support/TestDatabases.h"
#include "support/TestHttpsServer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

Q_DECLARE_METATYPE(TestResponse)

using SqlForms::Recherche;

namespace {

constexpr int kFilms = 30000;

Film film(const QString &titre, const QString &date, const QStringList &acteurs,
          const QStringList &directeurs) {
  Film f;
  f.titre = titre;
  f.date = date;
  f.duree = QStringLiteral("1h 30m");
  f.synopsis = QStringLiteral("Résumé");
  f.fichierAffiche = QStringLiteral("%1.jpg").arg(qHash(titre));
  f.acteurs = acteurs;
  f.directeurs = directeurs;
  f.genres = QStringList{QStringLiteral("Drame")};
  return f;
}

// Known films beside the generated ones: the texts the typing errors aim at.
void ajouterClassiques(Db::Executor &db) {
  const QString chaplin = QStringLiteral("Charlie Chaplin");
  SqlForms::ajouterFilm(db, film("Nosferatu", "04/03/1922", {"Max Schreck", "Greta Schröder"},
                                 {"Friedrich Wilhelm Murnau"}));
  SqlForms::ajouterFilm(db, film("Métropolis", "10/01/1927", {"Brigitte Helm"}, {"Fritz Lang"}));
  SqlForms::ajouterFilm(
      db, film("Les Temps modernes", "05/02/1936", {chaplin, "Paulette Goddard"}, {chaplin}));
  SqlForms::ajouterFilm(db, film("Le Kid", "06/02/1921", {chaplin, "Jackie Coogan"}, {chaplin}));
}

qint64 compter(Db::Executor &db, const char *table) {
  return db.execute(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(QLatin1String(table)))
      .first("compte")
      .integer(0);
}

// The console and status-bar output of one step.
struct Sorties {
  QSignalSpy console{&ReportHub::instance(), &ReportHub::consoleLine};
  QSignalSpy notices{&ReportHub::instance(), &ReportHub::statusNotice};
};

}  // namespace

class TestSuggestions : public QObject {
  Q_OBJECT

  TestCa ca_;
  // The generated catalogue of each engine, made once.
  std::map<QString, std::unique_ptr<TestDatabase>> catalogues_;

  static void moteurs() {
    QTest::addColumn<QString>("moteur");
    for (const QString &e : testEngines()) QTest::newRow(qPrintable(e)) << e;
  }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    for (const QString &e : testEngines()) {
      QElapsedTimer t;
      t.start();
      auto base = freshDatabase(e);
      QVERIFY(base);
      remplirCatalogue(base->db(), kFilms, 2024);
      ajouterClassiques(base->db());
      qInfo("%s: %d films and their index in %.1f s", qPrintable(e), kFilms, t.elapsed() / 1e3);
      catalogues_[e] = std::move(base);
    }
  }

  void cleanup() {
    DB_MYSQL::fermerConnexions();
    DB_MYSQL::setFabriqueConnexion(nullptr);
    DB_MYSQL::setWbsConnexion(true);
    Settings::setCurrent(Settings());
  }

  // ---- the SQL form over 30,000 films --------------------------------------------------

  void proches_data() {
    QTest::addColumn<QString>("moteur");
    QTest::addColumn<QString>("critere");
    QTest::addColumn<QString>("saisie");
    // The first suggestion expected; empty: none at all.
    QTest::addColumn<QString>("premiere");
    const struct {
      const char *nom, *critere, *saisie, *premiere;
    } cas[] = {
        {"faute de frappe", "Titre", "Nosferatou", "Nosferatu"},
        {"lettre en trop", "Acteur", "Chaplinn", "Charlie Chaplin"},
        {"directeur, prénom et nom", "Directeur", "Fritz Lnag", "Fritz Lang"},
        {"directeur, une partie du nom", "Directeur", "Murnau", "Friedrich Wilhelm Murnau"},
        {"sans accent ni majuscule", "Titre", "metropolis", "Métropolis"},
        {"capitales accentuées", "Titre", "MÉTROPOLYS", "Métropolis"},
        {"charabia", "Titre", "xqzwvkj", ""},
        {"charabia, acteur", "Acteur", "qwpzx vbnk", ""},
        {"une seule lettre", "Acteur", "q", ""},
        {"critère sans suggestion", "Genre", "Drame", ""},
    };
    for (const QString &e : testEngines())
      for (const auto &c : cas)
        QTest::newRow(qPrintable(e + QStringLiteral(", ") + QString::fromUtf8(c.nom)))
            << e << c.critere << QString::fromUtf8(c.saisie) << QString::fromUtf8(c.premiere);
  }
  void proches() {
    QFETCH(QString, moteur);
    QFETCH(QString, critere);
    QFETCH(QString, saisie);
    QFETCH(QString, premiere);
    Db::Executor &db = catalogues_.at(moteur)->db();
    const QStringList s =
        SqlForms::suggestions(db, *SqlForms::rechercheDepuisCritere(critere), saisie);
    if (premiere.isEmpty()) {
      QCOMPARE(s, QStringList());
      return;
    }
    QVERIFY2(!s.isEmpty(), qPrintable(saisie));
    QCOMPARE(s.first(), premiere);
    QVERIFY(s.size() <= SqlForms::kMaxSuggestions);
    QCOMPARE(QStringList(s).removeDuplicates(), 0);
  }

  // Common words match thousands of texts: five, each one a real text.
  void auPlusCinq_data() { moteurs(); }
  void auPlusCinq() {
    QFETCH(QString, moteur);
    Db::Executor &db = catalogues_.at(moteur)->db();
    for (const auto &[recherche, saisie] : {std::pair{Recherche::Titre, "La nuit"},
                                            {Recherche::Titre, "nuiit"},
                                            {Recherche::Acteur, "Martin"},
                                            {Recherche::Directeur, "Jean"}}) {
      const QStringList s = SqlForms::suggestions(db, recherche, QString::fromUtf8(saisie));
      QCOMPARE(s.size(), SqlForms::kMaxSuggestions);
      for (const QString &t : s)
        QVERIFY2(SqlForms::similarite(QString::fromUtf8(saisie), t) >= 0.3, qPrintable(t));
    }
  }

  // ---- the index follows the writes ------------------------------------------------------

  void ecritures_data() { moteurs(); }
  void ecritures() {
    QFETCH(QString, moteur);
    auto base = freshDatabase(moteur);
    QVERIFY(base);
    Db::Executor &db = base->db();
    SqlForms::creerSchema(db);
    const auto titres = [&](const char *s) {
      return SqlForms::suggestions(db, Recherche::Titre, QString::fromUtf8(s));
    };
    const auto acteurs = [&](const char *s) {
      return SqlForms::suggestions(db, Recherche::Acteur, QString::fromUtf8(s));
    };

    Film f = film("Nosferatu", "04/03/1922", {"Max Schreck"}, {"Murnau"});
    f.dbRowId = QString::number(SqlForms::ajouterFilm(db, f));
    const qint64 autre =
        SqlForms::ajouterFilm(db, film("Aguirre", "29/12/1972", {"Klaus Kinski"}, {"Herzog"}));
    QCOMPARE(titres("Nosferatou"), QStringList{"Nosferatu"});
    QCOMPARE(acteurs("Max Shreck"), QStringList{"Max Schreck"});

    // A new title and cast: the old texts leave, the new ones come.
    f.titre = QStringLiteral("Nosferatu, fantôme de la nuit");
    f.acteurs = QStringList{QStringLiteral("Klaus Kinski"), QStringLiteral("Isabelle Adjani")};
    QVERIFY(SqlForms::modifierFilm(db, f));
    QCOMPARE(titres("Nosferatou fantome"), QStringList{"Nosferatu, fantôme de la nuit"});
    QCOMPARE(acteurs("Max Shreck"), QStringList());
    QCOMPARE(acteurs("Isabele Adjani"), QStringList{"Isabelle Adjani"});

    // A name stays while a film still carries it.
    SqlForms::supprimerFilm(db, f.dbRowId->toLongLong());
    QCOMPARE(titres("Nosferatou"), QStringList());
    QCOMPARE(acteurs("Isabele Adjani"), QStringList());
    QCOMPARE(acteurs("Klaus Kinsky"), QStringList{"Klaus Kinski"});
    SqlForms::supprimerFilm(db, autre);
    QCOMPARE(acteurs("Klaus Kinsky"), QStringList());
    // Nothing left behind.
    QCOMPARE(compter(db, "suggestionTextes"), 0);
    QCOMPARE(compter(db, "suggestionTrigrammes"), 0);
  }

  // Writers adding films that share names, each listing them in its own
  // order: none waits for another in a circle, and every film is counted.
  void ecrituresConcurrentes_data() { moteurs(); }
  void ecrituresConcurrentes() {
    QFETCH(QString, moteur);
    auto base = freshDatabase(moteur);
    QVERIFY(base);
    SqlForms::creerSchema(base->db());
    const QStringList noms = {"Anna Karina", "Jean-Paul Belmondo", "Michel Piccoli"};
    std::atomic<int> echecs{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        auto c = base->openAnother();
        for (int i = 0; i < 10; ++i) {
          QStringList acteurs = noms;
          std::rotate(acteurs.begin(), acteurs.begin() + (t + i) % 3, acteurs.end());
          try {
            SqlForms::ajouterFilm(*c, film(QStringLiteral("Pierrot %1-%2").arg(t).arg(i),
                                           "05/11/1965", acteurs, {"Jean-Luc Godard"}));
          } catch (const Db::DbError &e) {
            qWarning("%s", qPrintable(e.text()));
            ++echecs;
          }
        }
      });
    for (auto &th : threads) th.join();
    QCOMPARE(echecs.load(), 0);
    for (const QString &nom : noms + QStringList{"Jean-Luc Godard"})
      QCOMPARE(base->db()
                   .execute(QStringLiteral("SELECT `nbFilms` FROM `suggestionTextes` "
                                           "WHERE `texte` = ?"),
                            {nom})
                   .first("nombre de films")
                   .integer(0),
               40);
  }

  // A database without the index (an older version, or a server laid out as
  // documented): the writes go on without it and nothing is suggested; the
  // schema's update builds it from the films already stored.
  void baseSansIndex_data() { moteurs(); }
  void baseSansIndex() {
    QFETCH(QString, moteur);
    auto base = freshDatabase(moteur);
    QVERIFY(base);
    Db::Executor &db = base->db();
    SqlForms::creerSchema(db);
    db.execute(QStringLiteral("DROP TABLE `suggestionTrigrammes`"));
    db.execute(QStringLiteral("DROP TABLE `suggestionTextes`"));

    ajouterClassiques(db);
    Film f = film("Le Dictateur", "15/10/1940", {"Charlie Chaplin"}, {"Charlie Chaplin"});
    f.dbRowId = QString::number(SqlForms::ajouterFilm(db, f));
    f.acteurs << QStringLiteral("Paulette Goddard");
    QVERIFY(SqlForms::modifierFilm(db, f));
    QCOMPARE(SqlForms::suggestions(db, Recherche::Titre, QStringLiteral("Nosferatou")),
             QStringList());

    SqlForms::creerSchema(db);
    QCOMPARE(SqlForms::suggestions(db, Recherche::Titre, QStringLiteral("Nosferatou")),
             QStringList{"Nosferatu"});
    QCOMPARE(SqlForms::suggestions(db, Recherche::Titre, QStringLiteral("Le Dictatteur")).first(),
             QStringLiteral("Le Dictateur"));
    // One text per name, however many films and roles carry it.
    QCOMPARE(SqlForms::suggestions(db, Recherche::Acteur, QStringLiteral("Chaplinn")),
             QStringList{"Charlie Chaplin"});
    SqlForms::supprimerFilm(db, f.dbRowId->toLongLong());
    QCOMPARE(SqlForms::suggestions(db, Recherche::Acteur, QStringLiteral("Chaplinn")),
             QStringList{"Charlie Chaplin"});
  }

  // ---- suggestions.php and the remote store ------------------------------------------------

  void serveur() {
    auto serveur = std::unique_ptr<ReferenceServer>(new ReferenceServer);
    QVERIFY(serveur->lancer(ca_, QStringLiteral("sqlite"), [](Server::ServeOptions &o) {
      o.cacheLifetime = std::chrono::milliseconds(60000);
    }));
    serveur->installer(ca_);
    ajouterClassiques(serveur->db());
    const QString base = serveur->baseUrl();
    const auto appel = [&](const char *endpoint, const FormFields &champs) {
      return Http::postForm(base + QLatin1String(endpoint), champs);
    };

    // Anyone, without a credential; the answer is an object holding the list.
    HttpResponse r = appel("suggestions.php", {{"critere", "Titre"}, {"saisie", "Nosferatou"}});
    QCOMPARE(r.status, 200);
    QCOMPARE(QJsonDocument::fromJson(r.body).object(),
             (QJsonObject{{"suggestions", QJsonArray{"Nosferatu"}}}));
    r = appel("suggestions.php", {{"critere", "Titre"}, {"saisie", "xqzwvkj"}});
    QCOMPARE(r.body, QByteArray(R"({"suggestions":[]})"));
    for (const FormFields &refuse :
         {FormFields{{"critere", "Genre"}, {"saisie", "Drame"}}, FormFields{{"critere", "Titre"}},
          FormFields{{"critere", "Titre"}, {"saisie", QString(1001, QLatin1Char('a'))}}})
      QCOMPARE(appel("suggestions.php", refuse).status, 400);

    // One body sent to both cached reads gets each its own answer.
    const FormFields memes = {{"critere", "Titre"}, {"saisie", "Nosferatu"}, {"count", "Oui"},
                              {"offset", ""},       {"nbRows", ""},          {"typeDemande", ""},
                              {"tmdb", ""}};
    QVERIFY(appel("suggestions.php", memes).body.startsWith('{'));
    QCOMPARE(appel("wbs.php", memes).body, QByteArray("1"));

    // The remote store through the web services.
    QCOMPARE(DB_MYSQL::dbSuggestions(QStringLiteral("Acteur"), QStringLiteral("Chaplinn")),
             QStringList{"Charlie Chaplin"});
    QCOMPARE(DB_MYSQL::dbSuggestions(QStringLiteral("Genre"), QStringLiteral("Drame")),
             QStringList());
  }

  // Direct mode runs the same form on a pooled connection.
  void direct_data() { moteurs(); }
  void direct() {
    QFETCH(QString, moteur);
    TestDatabase *d = catalogues_.at(moteur).get();
    DB_MYSQL::setWbsConnexion(false);
    DB_MYSQL::setFabriqueConnexion([d] { return d->openAnother(); });
    Sorties sorties;
    QCOMPARE(DB_MYSQL::dbSuggestions(QStringLiteral("Titre"), QStringLiteral("Nosferatou")),
             QStringList{"Nosferatu"});
    QCOMPARE(DB_MYSQL::dbSuggestions(QStringLiteral("Directeur"), QStringLiteral("Chaplinn")),
             QStringList{"Charlie Chaplin"});
    QCOMPARE(sorties.console.count(), 0);
  }

  void pairs_data() {
    QTest::addColumn<TestResponse>("reponse");
    QTest::addColumn<int>("lignes");
    QTest::newRow("sans le service (404)") << TestResponse(404, "Not Found") << 0;
    QTest::newRow("statut 500") << TestResponse(500, "erreur") << 0;
    QTest::newRow("pas du JSON") << TestResponse(200, "<html></html>") << 1;
    QTest::newRow("liste manquante") << TestResponse(200, R"({"autre": []})") << 1;
    QTest::newRow("suggestion non texte") << TestResponse(200, R"({"suggestions": [1]})") << 1;
  }
  // A peer without the endpoint: no suggestion, and not a word. A peer that
  // answers what cannot be read: the store error line, no status text.
  void pairs() {
    QFETCH(TestResponse, reponse);
    QFETCH(int, lignes);
    TestHttpsServer pair(&ca_);
    QVERIFY(pair.start());
    pair.route("/api/suggestions.php", reponse);
    Settings s;
    s.extraCaFile = ca_.caFile();
    s.wbsBaseUrl = pair.url(QStringLiteral("/api/"));
    Settings::setCurrent(s);

    Sorties sorties;
    QCOMPARE(DB_MYSQL::dbSuggestions(QStringLiteral("Titre"), QStringLiteral("Nosferatou")),
             QStringList());
    QCOMPARE(sorties.notices.count(), 0);
    QCOMPARE(sorties.console.count(), lignes);
    if (lignes)
      QVERIFY(sorties.console.first().at(0).toString().endsWith(
          QStringLiteral(" ligne No : dbSuggestions")));
  }
};

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QCoreApplication app(argc, argv);
  TestSuggestions test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_suggestions.moc"
