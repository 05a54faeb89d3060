// The link checker of the reference server against link hosts on loopback
// (alive, refused HEAD, 404, silent, slow, redirect loops, redirects out of
// http), its per-host rate and one-check-a-day rule, the users' reports and
// the editors' health view over HTTPS, on every engine.

#include "core/FilmJson.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "remote/sql/FilmWrites.h"
#include "remote/sql/SanteLiens.h"
#include "server/LinkChecker.h"
#include "support/FilmsDeTest.h"
#include "support/ReferenceServer.h"
#include "support/TestCa.h"
#include "support/TestDatabases.h"
#include "support/TestHttpsServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A link host: its paths answer as the rows below need, and it keeps the
// time of every request it receives.
struct Hote {
  QElapsedTimer horloge;
  mutable std::mutex mutex;
  QVector<qint64> instants;
  QByteArray dernierRange;
  std::atomic<int> statutVariable{404};
  TestHttpsServer serveur;  // last: it stops before what its handlers use goes

  explicit Hote(const TestCa *ca) : serveur(ca) { horloge.start(); }

  void route(const QByteArray &chemin, std::function<TestResponse(const TestRequest &)> f) {
    serveur.route(chemin, [this, f](const TestRequest &r) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        instants << horloge.elapsed();
        if (!r.header("Range").isEmpty()) dernierRange = r.header("Range");
      }
      return f(r);
    });
  }
  QVector<qint64> lesInstants() const {
    std::lock_guard<std::mutex> lock(mutex);
    return instants;
  }

  bool demarrer() {
    auto fixe = [](int statut) {
      return [statut](const TestRequest &) { return TestResponse(statut, "x"); };
    };
    auto redirige = [](const QByteArray &vers) {
      return [vers](const TestRequest &) {
        TestResponse r(302, {});
        r.headers << qMakePair(QByteArray("Location"), vers);
        return r;
      };
    };
    route("/vivant", fixe(200));
    route("/404", fixe(404));
    route("/500", fixe(500));
    // HEAD refused: the first KiB through a ranged GET.
    route("/sans-head", [](const TestRequest &r) {
      return r.method == "HEAD" ? TestResponse(405, {}) : TestResponse(206, QByteArray(1024, 'v'));
    });
    // HEAD not implemented, and the range ignored: a large body, of which
    // the check keeps one KiB.
    route("/sans-range", [](const TestRequest &r) {
      return r.method == "HEAD" ? TestResponse(501, {})
                                : TestResponse(200, QByteArray(4 * 1024 * 1024, 'g'));
    });
    // Silent past the 5 s limit, then slow but within it.
    route("/muet", [](const TestRequest &) {
      std::this_thread::sleep_for(6500ms);
      return TestResponse(200, "trop tard");
    });
    route("/lent", [](const TestRequest &) {
      std::this_thread::sleep_for(2500ms);
      return TestResponse(200, "enfin");
    });
    route("/boucle", redirige("/boucle"));
    route("/ping", redirige("/pong"));
    route("/pong", redirige("/ping"));
    route("/ailleurs", redirige("/vivant"));
    route("/ftp", redirige("ftp://127.0.0.1/film.mp4"));
    route("/variable",
          [this](const TestRequest &) { return TestResponse(statutVariable.load(), "v"); });
    return serveur.start();
  }
  QString url(const QString &chemin) const { return serveur.url(chemin); }
};

const QString kStd = QStringLiteral("std");
const QString kStd2 = QStringLiteral("std2");
const QString kEdi = QStringLiteral("edi");
const QString kSecret = QStringLiteral("0123456789abcdef0123456789abcdef");

Film filmAvecLiens(const QStringList &urls) {
  return film(QStringLiteral("Nosferatu"), QStringLiteral("04/03/1922"), urls);
}

// The server with a checker whose clock the test moves by whole days, and
// whose routine passes come only when the test wakes it.
struct Banc : ReferenceServer {
  std::atomic<int> jours{0};
  QString idFilm;

  bool lancerAvecVerification(const TestCa &ca, const QString &engine,
                              std::chrono::milliseconds depart = 0ms,
                              std::chrono::milliseconds intervalle = 20ms) {
    const bool ok = lancer(ca, engine, [this, depart, intervalle](Server::ServeOptions &o) {
      o.verificationLiens.actif = true;
      o.verificationLiens.adressesPrivees = true;  // the link hosts are on loopback
      o.verificationLiens.intervalleParHote = intervalle;
      o.verificationLiens.repos = 1h;
      o.verificationLiens.depart = depart;
      o.verificationLiens.horloge = [this] {
        return QDateTime(QDate(2026, 1, 10), QTime(12, 0)).addDays(jours.load());
      };
      o.cacheLifetime = 1h;  // a catalogue answer stays until a write
    });
    if (!ok) return false;
    ajouterUtilisateur(kStd, QStringLiteral("STD"));
    ajouterUtilisateur(kStd2, QStringLiteral("STD"));
    ajouterUtilisateur(kEdi, QStringLiteral("EDI"));
    return true;
  }
  Server::LinkChecker &verification() { return *serveur->verificationLiens(); }

  HttpResponse appeler(const QString &user, const QString &endpoint, const FormFields &champs) {
    HttpRequest r;
    r.url = baseUrl() + endpoint;
    r.method = HttpRequest::Method::Post;
    r.encoding = HttpRequest::Encoding::Form;
    r.fields = champs;
    r.basicAuth = !user.isEmpty();
    r.user = user;
    r.password = kSecret;
    return Http::send(r);
  }
  QJsonObject santePar(const QString &url) {
    const HttpResponse r = appeler(kEdi, QStringLiteral("santeLiens.php"), {{"idFilm", idFilm}});
    for (const QJsonValue &v : QJsonDocument::fromJson(r.body).object().value("liens").toArray())
      if (v.toObject().value("urlLien").toString() == url) return v.toObject();
    return {};
  }
  // lienMort of a link as the catalogue answer (kept in the cache) shows it.
  QString lienMortPublie(const QString &url) {
    const HttpResponse r = appeler({}, QStringLiteral("wbs.php"),
                                   {{"critere", "LAST"},
                                    {"saisie", idFilm},
                                    {"count", "Non"},
                                    {"offset", "0"},
                                    {"nbRows", "1"},
                                    {"typeDemande", ""},
                                    {"tmdb", ""}});
    const std::optional<Film> f = filmFromJsonBytes(r.body);
    if (f)
      for (const Lien &l : f->liens)
        if (l.urlLien == url) return l.lienMort.value_or(QString());
    return QStringLiteral("absent");
  }
};

// Wakes the checker and waits for the end of the pass that follows.
#define PASSE(b)                                                        \
  do {                                                                  \
    const int tour = (b).verification().tours();                        \
    (b).verification().reveiller();                                     \
    QTRY_VERIFY_WITH_TIMEOUT((b).verification().tours() > tour, 30000); \
  } while (0)

}  // namespace

class TestLinkCheck : public QObject {
  Q_OBJECT

  TestCa ca_;

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    Settings s;
    s.extraCaFile = ca_.caFile();
    Settings::setCurrent(s);
  }

  // What one check finds, for each kind of host; `requetes` is the number
  // of requests the host receives.
  void verifier_data() {
    QTest::addColumn<QString>("chemin");
    QTest::addColumn<bool>("vivant");
    QTest::addColumn<QString>("resultat");
    QTest::addColumn<int>("requetes");
    QTest::newRow("vivant") << "/vivant" << true << "vivant" << 1;
    QTest::newRow("HEAD refusé, GET partiel") << "/sans-head" << true << "vivant" << 2;
    QTest::newRow("HEAD non implanté, plage ignorée") << "/sans-range" << true << "vivant" << 2;
    QTest::newRow("redirection puis vivant") << "/ailleurs" << true << "vivant" << 2;
    QTest::newRow("lent dans les limites") << "/lent" << true << "vivant" << 1;
    QTest::newRow("404") << "/404" << false << "404" << 1;
    QTest::newRow("500") << "/500" << false << "500" << 1;
    QTest::newRow("muet") << "/muet" << false << "délai dépassé" << 1;
    QTest::newRow("boucle sur soi") << "/boucle" << false << "boucle de redirections" << 6;
    QTest::newRow("boucle à deux") << "/ping" << false << "boucle de redirections" << 6;
    QTest::newRow("redirection hors http") << "/ftp" << false << "redirection hors http" << 1;
  }
  void verifier() {
    QFETCH(QString, chemin);
    QFETCH(bool, vivant);
    QFETCH(QString, resultat);
    QFETCH(int, requetes);
    Hote hote(&ca_);
    QVERIFY(hote.demarrer());
    auto base = freshDatabase(QStringLiteral("sqlite"));
    QVERIFY(base);
    TestDatabase *t = base.get();
    Server::ConnectionPool pool([t] { return t->openAnother(); }, 1);
    Server::LinkCheckOptions o;
    o.intervalleParHote = 10ms;
    o.adressesPrivees = true;
    Server::LinkChecker checker(pool, o, {}, {});

    const Server::ResultatVerification r = checker.verifier(hote.url(chemin));
    QCOMPARE(r.resultat, resultat);
    QCOMPARE(r.vivant, vivant);
    QCOMPARE(hote.lesInstants().size(), requetes);
    if (chemin == QLatin1String("/sans-head"))
      QCOMPARE(hote.dernierRange, QByteArray("bytes=0-1023"));
  }

  void adressesSansHote() {
    auto base = freshDatabase(QStringLiteral("sqlite"));
    QVERIFY(base);
    TestDatabase *t = base.get();
    Server::ConnectionPool pool([t] { return t->openAnother(); }, 1);
    Server::LinkCheckOptions o;
    o.adressesPrivees = true;
    Server::LinkChecker checker(pool, o, {}, {});
    for (const QString &u : {QStringLiteral("ftp://127.0.0.1/x"), QStringLiteral("javascript:x"),
                             QStringLiteral("pas une adresse")})
      QCOMPARE(checker.verifier(u).resultat, QStringLiteral("adresse invalide"));
    // A port where nobody listens.
    TestHttpsServer ferme;
    QVERIFY(ferme.start());
    const QString url = ferme.url(QStringLiteral("/film"));
    ferme.stop();
    QCOMPARE(checker.verifier(url).resultat, QStringLiteral("injoignable"));
  }

  // As served, the server's own network is out of reach: a loopback host,
  // however named, gets no request.
  void adressesNonPubliques() {
    Hote hote(&ca_);
    QVERIFY(hote.demarrer());
    auto base = freshDatabase(QStringLiteral("sqlite"));
    QVERIFY(base);
    TestDatabase *t = base.get();
    Server::ConnectionPool pool([t] { return t->openAnother(); }, 1);
    Server::LinkChecker checker(pool, {}, {}, {});
    const QString port = QString::number(hote.serveur.port());
    for (const QString &u : {hote.url(QStringLiteral("/vivant")),
                             QStringLiteral("https://localhost:%1/vivant").arg(port)}) {
      const Server::ResultatVerification r = checker.verifier(u);
      QVERIFY2(r.resultat == QLatin1String("adresse non publique"),
               qPrintable(u + QStringLiteral(" : ") + r.resultat));
      QVERIFY(!r.vivant);
    }
    QCOMPARE(hote.lesInstants().size(), 0);
  }

  // SIGTERM stops `serve` through stop(): a request under way is dropped
  // within about a second, and nothing is recorded of it.
  void arretPendantUneVerification() {
    Hote hote(&ca_);
    QVERIFY(hote.demarrer());
    auto base = freshDatabase(QStringLiteral("sqlite"));
    QVERIFY(base);
    TestDatabase *t = base.get();
    Server::ConnectionPool pool([t] { return t->openAnother(); }, 1);
    Server::LinkCheckOptions o;
    o.adressesPrivees = true;
    Server::LinkChecker checker(pool, o, {}, {});
    Server::ResultatVerification r;
    std::thread fil([&] { r = checker.verifier(hote.url(QStringLiteral("/muet"))); });
    const bool demande = QTest::qWaitFor([&] { return hote.lesInstants().size() == 1; }, 5000);
    QElapsedTimer arret;
    arret.start();
    checker.stop();
    fil.join();
    QVERIFY(demande);
    QVERIFY2(arret.elapsed() < 2000, qPrintable(QString::number(arret.elapsed())));
    QVERIFY(r.interrompu);
  }

  // Several checks at once, all on one host: its requests come at least the
  // interval apart; then a second pass the same day asks nothing.
  void rythmeParHoteEtUneFoisParJour() {
    Hote hote(&ca_);
    QVERIFY(hote.demarrer());
    Banc b;
    QVERIFY(b.lancerAvecVerification(ca_, QStringLiteral("sqlite"), 0ms, 300ms));
    QTRY_VERIFY(b.verification().tours() >= 1);  // the first pass, on an empty catalogue
    QStringList urls;
    for (int i = 0; i < 6; ++i) urls << hote.url(QStringLiteral("/vivant?n=%1").arg(i));
    b.idFilm = QString::number(SqlForms::ajouterFilm(b.db(), filmAvecLiens(urls)));
    PASSE(b);

    QVector<qint64> instants = hote.lesInstants();
    QCOMPARE(instants.size(), 6);
    std::sort(instants.begin(), instants.end());
    for (int i = 1; i < instants.size(); ++i)
      QVERIFY2(
          instants[i] - instants[i - 1] >= 290,
          qPrintable(
              QStringLiteral("%1 ms between two requests").arg(instants[i] - instants[i - 1])));
    for (const QString &u : urls)
      QCOMPARE(b.santePar(u).value("resultatVerification").toString(), QStringLiteral("vivant"));

    PASSE(b);
    QCOMPARE(hote.lesInstants().size(), 6);
    b.jours = 1;
    PASSE(b);
    QCOMPARE(hote.lesInstants().size(), 12);
  }

  void mortPuisVivant_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testEngines()) QTest::newRow(qPrintable(e)) << e;
  }
  // Three failures on three days mark the link dead, the next success brings
  // it back; an editor's "Oui" outlives a success. The catalogue answers
  // kept in the cache show each change.
  void mortPuisVivant() {
    QFETCH(QString, engine);
    Hote hote(&ca_);
    QVERIFY(hote.demarrer());
    Banc b;
    QVERIFY(b.lancerAvecVerification(ca_, engine));
    QTRY_VERIFY(b.verification().tours() >= 1);
    const QString variable = hote.url(QStringLiteral("/variable"));
    const QString vivant = hote.url(QStringLiteral("/vivant"));
    b.idFilm = QString::number(SqlForms::ajouterFilm(b.db(), filmAvecLiens({variable, vivant})));
    QCOMPARE(b.lienMortPublie(variable), QStringLiteral("Non"));

    for (int jour = 0; jour < 3; ++jour) {
      b.jours = jour;
      PASSE(b);
      const QJsonObject s = b.santePar(variable);
      QCOMPARE(s.value("echecsConsecutifs").toInt(), jour + 1);
      QCOMPARE(s.value("resultatVerification").toString(), QStringLiteral("404"));
      QCOMPARE(s.value("dateDerniereVerification").toString(),
               QStringLiteral("2026-01-1%1 12:00:00").arg(jour));
      QCOMPARE(b.lienMortPublie(variable),
               jour < 2 ? QStringLiteral("Non") : QStringLiteral("Oui"));
    }

    hote.statutVariable = 200;
    b.jours = 3;
    PASSE(b);
    QCOMPARE(b.lienMortPublie(variable), QStringLiteral("Non"));
    QCOMPARE(b.santePar(variable).value("echecsConsecutifs").toInt(), 0);
    QCOMPARE(b.santePar(variable).value("resultatVerification").toString(),
             QStringLiteral("vivant"));

    // The editor knows better than a page that answers 200.
    QCOMPARE(b.appeler(kEdi, QStringLiteral("putLinkToDeath.php"), {{"urlLien", vivant}}).status,
             200);
    b.jours = 4;
    PASSE(b);
    QCOMPARE(b.santePar(vivant).value("dateDerniereVerification").toString(),
             QStringLiteral("2026-01-14 12:00:00"));
    QCOMPARE(b.lienMortPublie(vivant), QStringLiteral("Oui"));
  }

  void signalements_data() { mortPuisVivant_data(); }
  // One report per user; the second user's report has the link checked at
  // once, while links nobody reported wait for the first routine pass.
  void signalements() {
    QFETCH(QString, engine);
    Hote hote(&ca_);
    QVERIFY(hote.demarrer());
    Banc b;
    QVERIFY(b.lancerAvecVerification(ca_, engine, /*depart=*/1h));
    const QString signale = hote.url(QStringLiteral("/404"));
    const QString autre = hote.url(QStringLiteral("/vivant"));
    b.idFilm = QString::number(SqlForms::ajouterFilm(b.db(), filmAvecLiens({signale, autre})));
    auto signaler = [&b](const QString &user, const QString &url) {
      return b.appeler(user, QStringLiteral("signalerLien.php"), {{"urlLien", url}});
    };

    for (int fois = 0; fois < 2; ++fois) {
      const HttpResponse r = signaler(kStd, signale);
      QCOMPARE(r.status, 200);
      QCOMPARE(QJsonDocument::fromJson(r.body).object().value("signalements").toInt(), 1);
    }
    const int tour = b.verification().tours();
    const HttpResponse r = signaler(kStd2, signale);
    QCOMPARE(r.status, 200);
    QCOMPARE(QJsonDocument::fromJson(r.body).object().value("signalements").toInt(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(b.verification().tours() > tour, 30000);

    QCOMPARE(hote.serveur.requestCount("/404"), 1);
    QCOMPARE(hote.serveur.requestCount("/vivant"), 0);
    const QJsonObject s = b.santePar(signale);
    QCOMPARE(s.value("signalements").toInt(), 2);
    QCOMPARE(s.value("resultatVerification").toString(), QStringLiteral("404"));
    QCOMPARE(b.santePar(autre).value("dateDerniereVerification").toString(), QString());
    QCOMPARE(b.santePar(autre).value("signalements").toInt(), 0);

    // Answered once: the same reports wake nothing more.
    QCOMPARE(signaler(kStd2, signale).status, 200);
    PASSE(b);
    QCOMPARE(hote.serveur.requestCount("/404"), 1);

    QCOMPARE(signaler(kStd, hote.url(QStringLiteral("/inconnu"))).status, 404);
    QCOMPARE(signaler(kStd, QStringLiteral("https://127.0.0.1/") + QString(300, 'a')).status, 400);
    QCOMPARE(b.appeler(kEdi, QStringLiteral("santeLiens.php"), {{"idFilm", "999999"}}).status, 404);
  }

  // A report during a long pass does not wait for the end of the batch.
  void signalementPendantUnePasse() {
    Hote hote(&ca_);
    QVERIFY(hote.demarrer());
    Banc b;
    QVERIFY(b.lancerAvecVerification(ca_, QStringLiteral("sqlite"), 0ms, 400ms));
    QTRY_VERIFY(b.verification().tours() >= 1);
    QStringList urls;
    for (int i = 0; i < 8; ++i) urls << hote.url(QStringLiteral("/vivant?n=%1").arg(i));
    const QString signale = hote.url(QStringLiteral("/404"));  // the last of the batch
    b.idFilm = QString::number(SqlForms::ajouterFilm(b.db(), filmAvecLiens(urls << signale)));
    const int tour = b.verification().tours();
    b.verification().reveiller();
    QTRY_VERIFY(hote.lesInstants().size() >= 1);
    for (const QString &user : {kStd, kStd2})
      QCOMPARE(b.appeler(user, QStringLiteral("signalerLien.php"), {{"urlLien", signale}}).status,
               200);
    // Counted once the report is stored: on a loaded machine the reports
    // themselves take a while, and the checks already started finish first.
    const int dejaDemandes = hote.lesInstants().size();
    if (dejaDemandes >= 7) QSKIP("machine too slow to tell a queue jump from the batch order");
    QTRY_VERIFY_WITH_TIMEOUT(b.verification().tours() > tour, 30000);
    QStringList ordre;
    for (const TestRequest &r : hote.serveur.requests()) ordre << QString::fromLatin1(r.path);
    QCOMPARE(ordre.size(), 9);
    // Without the jump it would be the last (index 8). With it, it follows
    // the requests already made and the checks already taken; how soon
    // depends on the machine's load, so only its place before the end of the
    // batch is held to.
    QVERIFY2(ordre.indexOf(QStringLiteral("/404")) < ordre.size() - 1,
             qPrintable(ordre.join(' ') + QStringLiteral(" after %1").arg(dejaDemandes)));
  }
};

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QCoreApplication app(argc, argv);
  TestLinkCheck test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_linkcheck.moc"
