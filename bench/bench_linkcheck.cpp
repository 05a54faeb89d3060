// What the link checker costs the catalogue: two client threads send
// uncached wbs.php pages of 20 ("Titre") over HTTPS on loopback to the
// reference server on SQLite (5,000 generated films), alternately with the
// checker off and on, after a warm-up. When on, it runs flat out against slow link hosts on
// loopback (each answers after 150 ms; one refuses HEAD, one answers 404),
// with a per-host interval of 10 ms instead of the served 2 s, so that it
// always has two checks under way. Prints the page p50 of each side (median
// over the repetitions), their ratio (goal: under 1.10) and the checks made
// meanwhile. Prints figures; judges nothing. Bounded: a fixed number of
// requests per phase, each phase at most 20 s; about 45 s in all.

#include "core/Settings.h"
#include "net/HttpClient.h"
#include "remote/sql/FilmWrites.h"
#include "server/CatalogueGenerator.h"
#include "server/WebServer.h"
#include "support/TestCa.h"
#include "support/TestDatabases.h"
#include "support/TestHttpsServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kFilms = 5000;
constexpr int kLiens = 3000;
constexpr int kHotes = 4;
constexpr int kThreads = 2;
constexpr int kRequetes = 250;  // per thread and phase
constexpr int kRepetitions = 6;
constexpr qint64 kPhaseMaxMs = 20000;
constexpr int kPage = 20;

const char *const kMots[] = {"nuit", "retour", "maison", "silence", "mer", "route", "femme"};

// p50 in ms of one phase of page calls.
double phase(const QString &wbs, int *echecs) {
  std::vector<std::vector<double>> parThread(kThreads);
  std::atomic<int> ratees{0};
  QElapsedTimer total;
  total.start();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRequetes && total.elapsed() < kPhaseMaxMs; ++i) {
        const QString mot = QString::fromLatin1(kMots[(i + t * 3) % int(std::size(kMots))]);
        QElapsedTimer un;
        un.start();
        const HttpResponse r = Http::postForm(wbs, {{"critere", "Titre"},
                                                    {"saisie", mot},
                                                    {"count", "Non"},
                                                    {"offset", QString::number(i / 7 % 10 * kPage)},
                                                    {"nbRows", QString::number(kPage)},
                                                    {"typeDemande", "FIRST"},
                                                    {"tmdb", ""}});
        if (r.status != 200 || !r.body.startsWith('[')) ++ratees;
        parThread[t].push_back(double(un.nsecsElapsed()) / 1e6);
      }
    });
  for (auto &th : threads) th.join();
  std::vector<double> tout;
  for (const auto &v : parThread) tout.insert(tout.end(), v.begin(), v.end());
  std::sort(tout.begin(), tout.end());
  *echecs += ratees;
  return tout.empty() ? 0 : tout[tout.size() / 2];
}

double mediane(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QCoreApplication app(argc, argv);
  TestCa ca;
  if (!ca.ok()) {
    std::fprintf(stderr, "%s\n", qPrintable(ca.error()));
    return 1;
  }
  Settings s;
  s.extraCaFile = ca.caFile();
  Settings::setCurrent(s);

  // The link hosts.
  std::vector<std::unique_ptr<TestHttpsServer>> hotes;
  for (int h = 0; h < kHotes; ++h) {
    auto hote = std::make_unique<TestHttpsServer>(&ca);
    hote->route("/film", [h](const TestRequest &r) {
      std::this_thread::sleep_for(150ms);
      if (h == 1 && r.method == "HEAD") return TestResponse(405, {});
      return TestResponse(h == 2 ? 404 : 200, "x");
    });
    if (!hote->start()) {
      std::fprintf(stderr, "link host did not start\n");
      return 1;
    }
    hotes.push_back(std::move(hote));
  }

  auto base = freshDatabase(QStringLiteral("sqlite"));
  if (!base) return 1;
  QElapsedTimer chrono;
  chrono.start();
  remplirCatalogue(base->db(), kFilms, 2024);
  // The generated links name hosts outside: links to the local hosts instead.
  base->db().execute(QStringLiteral("DELETE FROM `liens`"));
  QVector<Lien> liens;
  for (int i = 0; i < kLiens; ++i) {
    Lien l;
    l.idFilm = QString::number(1 + i % kFilms);
    l.urlLien = hotes[size_t(i % kHotes)]->url(QStringLiteral("/film?n=%1").arg(i));
    l.lienMort = QStringLiteral("Non");
    liens << l;
  }
  SqlForms::ajouterLiens(base->db(), liens);
  std::fprintf(stderr, "%d films and %d links ready in %.1f s\n", kFilms, kLiens,
               chrono.elapsed() / 1000.0);

  QTemporaryDir affiches;
  TestDatabase *t = base.get();
  const auto demarrer = [&](bool verification) {
    Server::ServeOptions o;
    o.http.certPem = ca.serverCertPem();
    o.http.keyPem = ca.serverKeyPem();
    o.database = [t] { return t->openAnother(); };
    o.posterDir = affiches.path();
    o.imageDir = affiches.path();
    o.cacheLifetime = 0ms;  // every page reaches the database
    o.verificationLiens.actif = verification;
    o.verificationLiens.intervalleParHote = 10ms;
    o.verificationLiens.lot = 50;
    o.verificationLiens.adressesPrivees = true;  // the link hosts are on loopback
    auto serveur = std::make_unique<Server::WebServer>(o);
    QString erreur;
    if (!serveur->start(&erreur)) {
      std::fprintf(stderr, "server did not start: %s\n", qPrintable(erreur));
      serveur.reset();
    }
    return serveur;
  };
  const auto verifies = [&] {
    return base->db()
        .execute(QStringLiteral("SELECT COUNT(*) FROM `santeLiens`"))
        .first("vérifiés")
        .integer(0);
  };

  std::printf(
      "%d films, %d links on %d slow hosts, %d client threads, %d pages per thread "
      "and phase, HTTPS on loopback, SQLite\n",
      kFilms, kLiens, kHotes, kThreads, kRequetes);
  std::vector<double> sans, avec;
  int echecs = 0;
  qint64 pendant = 0;
  {
    // Warm-up, not counted: the file's pages and the TLS sessions.
    auto serveur = demarrer(false);
    if (!serveur) return 1;
    int ignore = 0;
    phase(serveur->baseUrl() + QStringLiteral("wbs.php"), &ignore);
  }
  for (int r = 0; r < kRepetitions; ++r) {
    // Off then on, then on then off: a drift of the machine weighs on both.
    for (const bool verification : {r % 2 == 1, r % 2 == 0}) {
      auto serveur = demarrer(verification);
      if (!serveur) return 1;
      const QString wbs = serveur->baseUrl() + QStringLiteral("wbs.php");
      // The checker is under way before the clients start.
      if (verification) std::this_thread::sleep_for(400ms);
      const qint64 avant = verifies();
      const double p50 = phase(wbs, &echecs);
      if (verification) pendant += verifies() - avant;
      (verification ? avec : sans).push_back(p50);
      std::printf("repetition %d, checker %-3s  page p50 %7.2f ms\n", r,
                  verification ? "on" : "off", p50);
      std::fflush(stdout);
    }
  }
  const double a = mediane(sans), b = mediane(avec);
  std::printf("page p50 without the checker (median) %7.2f ms\n", a);
  std::printf("page p50 with the checker (median)    %7.2f ms\n", b);
  std::printf("ratio with/without                    %7.3f (goal < 1.10)\n", b / a);
  std::printf("checks recorded during the measured phases: %lld%s\n", qlonglong(pendant),
              echecs ? qPrintable(QStringLiteral(", %1 page calls FAILED").arg(echecs)) : "");
  return 0;
}
