// Count and page calls of the catalogue queries on a 30,000-film catalogue:
// SQLite on a file always, MariaDB too when TARVEL_TEST_MARIADB names the
// test server's profile (scripts/mariadb-test.sh start DIR writes it).

#include "remote/QueryCache.h"
#include "remote/sql/FilmQueries.h"
#include "server/CatalogueGenerator.h"
#include "support/TestDatabases.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

constexpr int kFilms = 30000;
constexpr int kPage = 20;

// Counts the statements that reach the connection.
class Compteur : public Db::Executor {
 public:
  explicit Compteur(Db::Executor &inner) : inner_(inner) {}
  Db::Result execute(const QString &sql, const QVector<QVariant> &values) override {
    ++nombre;
    return inner_.execute(sql, values);
  }
  Db::Engine engine() const override { return inner_.engine(); }
  bool inTransaction() override { return inner_.inTransaction(); }
  long long nombre = 0;

 private:
  Db::Executor &inner_;
};

// One catalogue per engine, made on first use so that a filter skips the others.
std::map<QString, std::unique_ptr<TestDatabase>> &catalogues() {
  static std::map<QString, std::unique_ptr<TestDatabase>> c;
  return c;
}

Db::Executor &catalogue(const QString &engine) {
  auto &slot = catalogues()[engine];
  if (!slot) {
    slot = freshDatabase(engine);
    QElapsedTimer timer;
    timer.start();
    remplirCatalogue(slot->db(), kFilms, 2024);
    std::fprintf(stderr, "%s: %d films generated in %.1f s\n", qPrintable(engine), kFilms,
                 timer.elapsed() / 1000.0);
  }
  return slot->db();
}

struct Cas {
  const char *nom;
  SqlForms::Recherche recherche;
  const char *saisie;
};
const Cas kCas[] = {
    {"Titre", SqlForms::Recherche::Titre, "nuit"},
    {"Acteur", SqlForms::Recherche::Acteur, "Martin"},
    {"DateDajout", SqlForms::Recherche::DateDajout, ""},
};

void compter(benchmark::State &state, QString engine, Cas cas) {
  Db::Executor &db = catalogue(engine);
  const QString saisie = QString::fromUtf8(cas.saisie);
  int n = 0;
  for (auto _ : state) {
    n = SqlForms::compterFilms(db, cas.recherche, saisie);
    benchmark::DoNotOptimize(n);
  }
  state.counters["films"] = n;
}

// Argument: the page's offset.
void page(benchmark::State &state, QString engine, Cas cas) {
  Compteur db(catalogue(engine));
  const QString saisie = QString::fromUtf8(cas.saisie);
  const QString racine = QStringLiteral("https://affiches.test/");
  for (auto _ : state) {
    FilmList films;
    SqlForms::lirePageFilms(db, cas.recherche, saisie, int(state.range(0)), kPage, racine, films);
    if (films.size() != kPage) state.SkipWithError("page incomplète");
    benchmark::DoNotOptimize(films);
  }
  state.counters["statements_per_page"] =
      benchmark::Counter(double(db.nombre), benchmark::Counter::kAvgIterations);
}

// The same page through a caching cursor, as on the permanent connections:
// after the first call every statement is answered from the cache.
void pageEnCache(benchmark::State &state, QString engine, Cas cas) {
  Compteur serveur(catalogue(engine));
  DB_MYSQL::QueryCache cache;
  // The counter sits under the cursor, so it counts what reaches the server.
  struct Connexion : Db::Connection {
    Compteur &c;
    explicit Connexion(Compteur &c) : c(c) {}
    Db::Result execute(const QString &sql, const QVector<QVariant> &v) override {
      return c.execute(sql, v);
    }
    Db::Engine engine() const override { return c.engine(); }
    bool inTransaction() override { return c.inTransaction(); }
    void reset() override {}
    void *nativeHandle() override { return nullptr; }
  } connexion(serveur);
  DB_MYSQL::CachingCursor cursor(connexion, cache);
  const QString saisie = QString::fromUtf8(cas.saisie);
  const QString racine = QStringLiteral("https://affiches.test/");
  for (auto _ : state) {
    FilmList films;
    SqlForms::lirePageFilms(cursor, cas.recherche, saisie, int(state.range(0)), kPage, racine,
                            films);
    if (films.size() != kPage) state.SkipWithError("page incomplète");
    benchmark::DoNotOptimize(films);
  }
  state.counters["statements_to_server"] = double(serveur.nombre);
}

// Registered per engine at start-up: the engines are known only then.
const bool kEnregistres = [] {
  for (const QString &engine : testEngines()) {
    for (const Cas &cas : kCas) {
      const std::string suffixe = engine.toStdString() + "/" + cas.nom;
      benchmark::RegisterBenchmark(("BM_Compter/" + suffixe).c_str(), compter, engine, cas)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_Page20/" + suffixe).c_str(), page, engine, cas)
          ->Arg(0)
          ->Arg(1000)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_Page20EnCache/" + suffixe).c_str(), pageEnCache, engine,
                                   cas)
          ->Arg(0)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace

// The catalogues go with the statics at exit; the MariaDB one is dropped then.
BENCHMARK_MAIN();
