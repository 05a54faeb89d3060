// Load on the reference server: two client threads send wbs.php count and
// page calls for "Titre" over HTTPS on loopback against 30,000 generated
// films, on SQLite and, when TARVEL_TEST_MARIADB names the test server's
// profile, on MariaDB. Then the same threads fetch a static file as large as
// a page answer over the same kept-alive connections: the difference is the
// cost of the database work and the JSON. Run once with the answer cache off
// and once as served (cache on). Without the cache, the page of 20 and the
// static file then alternate over five repetitions, printed as min / median
// / max of the page's p50 and rate, the static p50 and their ratio, and the
// same for suggestions.php on mistyped titles and names (goal: p50 under
// 20 ms). Prints figures; judges nothing.
// Bounded: a fixed number of requests per thread, and at most 60 s a phase.

#include "LoadPieces.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "remote/sql/FilmWrites.h"
#include "server/CatalogueGenerator.h"
#include "server/WebServer.h"
#include "support/TestCa.h"
#include "support/TestDatabases.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int kFilms = 30000;
constexpr int kThreads = 2;
constexpr int kRequestsPerThread = 400;
constexpr qint64 kPhaseLimitMs = 60000;
constexpr int kPage = 20;
constexpr int kRepetitions = 5;
constexpr int kRequestsPerRepetition = 150;

const char *const kWords[] = {"nuit", "retour", "maison", "silence",
                              "mer",  "route",  "femme",  "temps"};

// Mistyped searches, and the films they aim at beside the generated ones.
const char *const kFautes[][2] = {{"Titre", "Nosferatou"},         {"Acteur", "Chaplinn"},
                                  {"Titre", "Le retuor de Paris"}, {"Directeur", "Fritz Lnag"},
                                  {"Titre", "metropolis"},         {"Titre", "nuiit"},
                                  {"Acteur", "Jean Duppont"},      {"Titre", "xqzwvkj"}};

void ajouterClassiques(Db::Executor &db) {
  const auto film = [](const char *titre, const char *date, const char *nom) {
    Film f;
    f.titre = QString::fromUtf8(titre);
    f.date = QString::fromUtf8(date);
    f.acteurs = QStringList{QString::fromUtf8(nom)};
    f.directeurs = f.acteurs;
    return f;
  };
  SqlForms::ajouterFilm(db, film("Nosferatu", "04/03/1922", "Friedrich Wilhelm Murnau"));
  SqlForms::ajouterFilm(db, film("Métropolis", "10/01/1927", "Fritz Lang"));
  SqlForms::ajouterFilm(db, film("Le Kid", "06/02/1921", "Charlie Chaplin"));
}

FormFields champs(const QString &saisie, bool count, int offset) {
  return Charge::wbs(QStringLiteral("Titre"), saisie, count, offset);
}

struct Phase {
  QString name;
  std::vector<double> latencesMs;
  double secondes = 0;
  int echecs = 0;
};

// Runs `request(thread, i)` `requetes` times on each thread; each thread
// keeps its own client connection alive across its requests.
Phase run(const QString &name, const std::function<bool(int, int)> &request,
          int requetes = kRequestsPerThread) {
  Phase p;
  p.name = name;
  std::vector<std::vector<double>> parThread(kThreads);
  std::atomic<int> echecs{0};
  QElapsedTimer total;
  total.start();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < requetes && total.elapsed() < kPhaseLimitMs; ++i) {
        QElapsedTimer one;
        one.start();
        if (!request(t, i)) ++echecs;
        parThread[t].push_back(double(one.nsecsElapsed()) / 1e6);
      }
    });
  for (auto &th : threads) th.join();
  p.secondes = double(total.nsecsElapsed()) / 1e9;
  for (const auto &v : parThread) p.latencesMs.insert(p.latencesMs.end(), v.begin(), v.end());
  std::sort(p.latencesMs.begin(), p.latencesMs.end());
  p.echecs = echecs;
  return p;
}

double centile(const std::vector<double> &sorted, double q) {
  if (sorted.empty()) return 0;
  const size_t i = std::min(sorted.size() - 1, size_t(q * double(sorted.size() - 1) + 0.5));
  return sorted[i];
}

void imprimer(const QString &engine, const Phase &p) {
  std::printf("%-8s %-26s %6zu req %8.1f req/s   p50 %7.2f ms   p99 %7.2f ms%s\n",
              qPrintable(engine), qPrintable(p.name), p.latencesMs.size(),
              double(p.latencesMs.size()) / p.secondes, centile(p.latencesMs, 0.5),
              centile(p.latencesMs, 0.99),
              p.echecs ? qPrintable(QStringLiteral("   %1 FAILED").arg(p.echecs)) : "");
  std::fflush(stdout);
}

double parSeconde(const Phase &p) { return double(p.latencesMs.size()) / p.secondes; }

// min / median / max of one figure over the repetitions.
QString etendue(std::vector<double> v, const char *format) {
  std::sort(v.begin(), v.end());
  const auto f = [format](double x) { return QString::asprintf(format, x); };
  return QStringLiteral("min %1  median %2  max %3")
      .arg(f(v.front()), f(v[v.size() / 2]), f(v.back()));
}

struct Libelles {
  const char *titre, *p50, *debit, *ratio;
};

// A call against the static answer, alternated over kRepetitions so that
// both see the same load.
void contreStatique(const QString &engine, const Libelles &l,
                    const std::function<bool(int, int)> &page,
                    const std::function<bool(int, int)> &statique) {
  std::vector<double> p50, debit, p50Statique, ratio;
  for (int r = 0; r < kRepetitions; ++r) {
    const Phase a = run(QStringLiteral("page"), page, kRequestsPerRepetition);
    const Phase b = run(QStringLiteral("static"), statique, kRequestsPerRepetition);
    if (a.echecs || b.echecs)
      std::printf("%-8s repetition %d: %d FAILED\n", qPrintable(engine), r, a.echecs + b.echecs);
    p50.push_back(centile(a.latencesMs, 0.5));
    debit.push_back(parSeconde(a));
    p50Statique.push_back(centile(b.latencesMs, 0.5));
    ratio.push_back(p50.back() / p50Statique.back());
  }
  std::printf(
      "%-8s %s against static, %d repetitions of %d requests "
      "per thread:\n",
      qPrintable(engine), l.titre, kRepetitions, kRequestsPerRepetition);
  const auto ligne = [&](const char *nom, const std::vector<double> &v, const char *format) {
    std::printf("%-8s   %-28s %s\n", qPrintable(engine), nom, qPrintable(etendue(v, format)));
  };
  ligne(l.p50, p50, "%.2f");
  ligne(l.debit, debit, "%.0f");
  ligne("static p50 (ms)", p50Statique, "%.2f");
  ligne(l.ratio, ratio, "%.1f");
  std::fflush(stdout);
}

void banc(const TestCa &ca, const QString &engine) {
  auto base = freshDatabase(engine);
  QElapsedTimer timer;
  timer.start();
  remplirCatalogue(base->db(), kFilms, 2024);
  ajouterClassiques(base->db());
  std::fprintf(stderr, "%s: %d films generated in %.1f s\n", qPrintable(engine), kFilms,
               timer.elapsed() / 1000.0);

  QTemporaryDir affiches;
  TestDatabase *t = base.get();
  const auto demarrer = [&](std::chrono::milliseconds cache) {
    Server::ServeOptions o;
    o.http.certPem = ca.serverCertPem();
    o.http.keyPem = ca.serverKeyPem();
    o.database = [t] { return t->openAnother(); };
    o.posterDir = affiches.path();
    o.imageDir = affiches.path();
    o.cacheLifetime = cache;
    auto serveur = std::make_unique<Server::WebServer>(o);
    QString erreur;
    if (!serveur->start(&erreur)) {
      std::fprintf(stderr, "server did not start: %s\n", qPrintable(erreur));
      serveur.reset();
    }
    return serveur;
  };

  // First without the answer cache: every call reaches the database.
  auto serveur = demarrer(std::chrono::milliseconds(0));
  if (!serveur) return;
  QString wbs = serveur->baseUrl() + QStringLiteral("wbs.php");

  // A static file as large as a typical page answer.
  const HttpResponse exemple = Http::postForm(wbs, champs(QStringLiteral("nuit"), false, 0));
  {
    QFile f(QDir(affiches.path()).filePath(QStringLiteral("page.json")));
    f.open(QIODevice::WriteOnly);
    f.write(exemple.body);
  }
  std::printf("%-8s page answer: %d bytes, %d films\n", qPrintable(engine),
              int(exemple.body.size()), kPage);

  // 8 search words and 10 pages each: 80 distinct calls per phase.
  const auto mot = [](int t, int i) {
    return QString::fromLatin1(kWords[(i + t * 3) % int(std::size(kWords))]);
  };
  // Page n of 10 for the word of the moment: one of 80 distinct calls.
  const auto page = [&](int t, int i) {
    const HttpResponse r = Http::postForm(wbs, champs(mot(t, i), false, (i / 8 % 10) * kPage));
    return r.status == 200 && r.body.startsWith('[');
  };
  const auto statique = [&](int, int) {
    return Http::get(serveur->publicUrl() + QStringLiteral("/affiches/page.json")).body.size() ==
           exemple.body.size();
  };
  const auto phases = [&](const QString &suffixe) {
    imprimer(engine, run(QStringLiteral("wbs.php count") + suffixe, [&](int t, int i) {
               return Http::postForm(wbs, champs(mot(t, i), true, 0)).status == 200;
             }));
    imprimer(engine, run(QStringLiteral("wbs.php page of 20") + suffixe, page));
    imprimer(engine, run(QStringLiteral("static, same size"), statique));
  };
  phases(QStringLiteral(", no cache"));
  contreStatique(engine,
                 {"uncached \"Titre\" page of 20", "page p50 (ms)", "pages/s (goal >= 600)",
                  "ratio page/static (goal <= 10)"},
                 page, statique);
  const QString suggestions = serveur->baseUrl() + QStringLiteral("suggestions.php");
  contreStatique(
      engine,
      {"uncached suggestions.php on mistyped texts", "suggestion p50 (ms) (goal < 20)",
       "suggestions/s", "ratio suggestion/static"},
      [&](int t, int i) {
        const auto &faute = kFautes[(i + t * 3) % int(std::size(kFautes))];
        const HttpResponse r = Http::postForm(
            suggestions, {{"critere", faute[0]}, {"saisie", QString::fromUtf8(faute[1])}});
        return r.status == 200 && r.body.startsWith('{');
      },
      statique);
  serveur.reset();

  // Then as served: answers kept until the next write (the 80 calls repeat).
  serveur = demarrer(std::chrono::milliseconds(10000));
  if (!serveur) return;
  wbs = serveur->baseUrl() + QStringLiteral("wbs.php");
  phases(QStringLiteral(", cached"));
  serveur.reset();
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
  std::printf("%d films, %d client threads, %d requests per thread and phase, HTTPS on loopback\n",
              kFilms, kThreads, kRequestsPerThread);
  for (const QString &engine : testEngines()) banc(ca, engine);
  return 0;
}
