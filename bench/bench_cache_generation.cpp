// What the shared cache rule costs a kept answer: a wbs.php page answered
// from the answer cache after the catalogue generation is read from the
// database (what serve does, so that a write through any instance is seen at
// once), beside the same page answered after a look at a generation kept in
// the process (the reference: one instance alone, blind to other writers).
// Plain HTTP on loopback, as behind a balancer that ends TLS; one client
// thread on a kept-alive connection; SQLite, and MariaDB when
// TARVEL_TEST_MARIADB names the test server's profile. Prints each p50 and
// their ratio; judges nothing.

#include "RatioReporter.h"
#include "net/HttpClient.h"
#include "remote/sql/Schema.h"
#include "server/CatalogueGenerator.h"
#include "server/WebServer.h"
#include "support/TestDatabases.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFilms = 2000;

struct Banc {
  QString engine;
  std::unique_ptr<TestDatabase> base;
  QTemporaryDir dossier;
  std::unique_ptr<Server::WebServer> enBase;     // generation read from the database
  std::unique_ptr<Server::WebServer> enMemoire;  // generation kept in the process
};

std::unique_ptr<Server::WebServer> lancer(Banc &b, bool enMemoire) {
  Server::ServeOptions o;
  o.http.tls = false;
  o.http.threads = 2;
  TestDatabase *t = b.base.get();
  o.database = [t] { return t->openAnother(); };
  o.posterDir = b.dossier.path();
  o.imageDir = b.dossier.path();
  o.droitsOuverts = true;
  o.cacheLifetime = std::chrono::hours(1);
  o.generationEnMemoire = enMemoire;
  auto s = std::make_unique<Server::WebServer>(std::move(o));
  QString erreur;
  if (!s->start(&erreur)) qFatal("server did not start: %s", qPrintable(erreur));
  return s;
}

std::map<std::string, std::vector<double>> gLatencesUs;

void pageEnCache(benchmark::State &state, Server::WebServer *serveur, const std::string &nom) {
  HttpRequest req;
  req.url = serveur->baseUrl() + QStringLiteral("wbs.php");
  req.method = HttpRequest::Method::Post;
  req.encoding = HttpRequest::Encoding::Form;
  req.fields = {{"critere", "Titre"}, {"saisie", "nuit"},       {"count", "Non"}, {"offset", "0"},
                {"nbRows", "20"},     {"typeDemande", "FIRST"}, {"tmdb", ""}};
  if (Http::send(req).status != 200) state.SkipWithError("request failed");  // now kept
  std::vector<double> &latences = gLatencesUs[nom];
  for (auto _ : state) {
    const auto debut = std::chrono::steady_clock::now();
    const HttpResponse r = Http::send(req);
    latences.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - debut)
            .count());
    if (r.status != 200) state.SkipWithError("request failed");
  }
}

double p50(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  std::vector<std::unique_ptr<Banc>> bancs;
  for (const QString &engine : testEngines()) {
    auto b = std::make_unique<Banc>();
    b->engine = engine;
    b->base = freshDatabase(engine);
    SqlForms::creerSchema(b->base->db());
    remplirCatalogue(b->base->db(), kFilms, 2024);
    b->enBase = lancer(*b, false);
    b->enMemoire = lancer(*b, true);
    const std::string e = engine.toStdString();
    // Alternated, so that both see the same load of a shared machine.
    for (int r = 0; r < 3; ++r)
      for (const auto &[suffixe, serveur] :
           {std::pair<const char *, Server::WebServer *>{"/db-generation", b->enBase.get()},
            std::pair<const char *, Server::WebServer *>{"/in-memory", b->enMemoire.get()}}) {
        const std::string nom = "BM_CachedPage/" + e + suffixe;
        benchmark::RegisterBenchmark((nom + "/" + std::to_string(r)).c_str(), pageEnCache, serveur,
                                     nom)
            ->UseRealTime();
      }
    bancs.push_back(std::move(b));
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto &b : bancs) {
    const std::string e = b->engine.toStdString();
    const auto &base = gLatencesUs["BM_CachedPage/" + e + "/db-generation"];
    const auto &memoire = gLatencesUs["BM_CachedPage/" + e + "/in-memory"];
    if (base.empty() || memoire.empty()) continue;
    const double a = p50(base), m = p50(memoire);
    std::printf(
        "%-8s cached wbs.php page, p50: database generation %.1f us, in-process generation "
        "%.1f us, ratio %.2fx (+%.1f us a request; %zu and %zu requests)\n",
        e.c_str(), a, m, a / m, a - m, base.size(), memoire.size());
    // Mean time, median of the three alternated runs, from the reporter.
    std::vector<double> moyennesBase, moyennesMemoire;
    for (int r = 0; r < 3; ++r) {
      const std::string suffixe = "/" + std::to_string(r);
      if (auto n = reporter.nanos("BM_CachedPage/" + e + "/db-generation" + suffixe))
        moyennesBase.push_back(*n);
      if (auto n = reporter.nanos("BM_CachedPage/" + e + "/in-memory" + suffixe))
        moyennesMemoire.push_back(*n);
    }
    if (moyennesBase.size() == 3 && moyennesMemoire.size() == 3)
      std::printf("%-8s mean, median of 3 runs: %.1f us against %.1f us, ratio %.2fx\n", e.c_str(),
                  p50(moyennesBase) / 1e3, p50(moyennesMemoire) / 1e3,
                  p50(moyennesBase) / p50(moyennesMemoire));
  }
  std::fflush(stdout);
  bancs.clear();
  benchmark::Shutdown();
  return 0;
}
