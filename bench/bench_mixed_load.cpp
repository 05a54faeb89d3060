// Mixed load on the real server program: 16 client threads for a bounded
// time (60 s, or the seconds given as an argument) send catalogue
// reads (title count, page of 20, film detail) and writes (addFilm,
// updateFilm, addLinks) over HTTPS on loopback to `tarvel-server serve` on a
// generated SQLite catalogue. Prints the requests, the errors (any answer
// but the expected one), p50 / p99 per kind and the server's resident memory
// (VmRSS, VmHWM from /proc) after the run; then the same run again and its
// memory, which should stay flat. The reference, measured in the same run:
// the same reads from the same 16 threads with no writer, as served (answer
// cache on) and on a program that keeps no answer, and the ratio of the mixed
// reads' p50 and p99 to each. Prints figures; judges nothing.

#include "LoadPieces.h"
#include "core/FilmJson.h"
#include "core/Settings.h"
#include "db/Database.h"
#include "net/HttpClient.h"
#include "server/CatalogueGenerator.h"
#include "support/TestCa.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kFilms = 20000;
constexpr int kThreads = 16;
enum Sorte { Compte, Page, Detail, Ajout, Modification, Liens, kSortes };
const char *const kNoms[kSortes] = {"count",   "page of 20", "detail",
                                    "addFilm", "updateFilm", "addLinks"};

using Charge::centile;
using Charge::filmDeCharge;
using Charge::json;
using Charge::kMots;
using Charge::kPage;
using Charge::wbs;

struct Bilan {
  std::array<std::vector<double>, kSortes> latences;
  int erreurs = 0;
  QString premiereErreur;
  double secondes = 0;
};

// One phase: every thread loops until the time is up. With writers, one
// call in five is a write.
Bilan phase(const QString &base, int run, qint64 dureeMs, bool ecrivains) {
  std::vector<Bilan> parThread(kThreads);
  QElapsedTimer horloge;
  horloge.start();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      Bilan &b = parThread[size_t(t)];
      QRandomGenerator alea(quint32(run * 100 + t));
      std::vector<std::pair<int, qint64>> mesFilms;  // number, id
      int n = 0;
      while (horloge.elapsed() < dureeMs) {
        const int tirage = int(alea.bounded(100));
        Sorte sorte = tirage < 30 ? Compte : tirage < 60 ? Page : Detail;
        if (ecrivains && tirage >= 80)
          sorte = tirage < 88 || mesFilms.empty() ? Ajout : tirage < 95 ? Modification : Liens;
        const QString mot = QString::fromLatin1(kMots[alea.bounded(int(std::size(kMots)))]);
        QElapsedTimer une;
        une.start();
        HttpResponse r;
        bool bon = false;
        switch (sorte) {
          case Compte:
            r = Http::postForm(base + "wbs.php", wbs("Titre", mot, true));
            bon = r.status == 200 && !r.body.isEmpty();
            break;
          case Page:
            r = Http::postForm(base + "wbs.php",
                               wbs("Titre", mot, false, int(alea.bounded(10)) * kPage));
            bon = r.status == 200 && r.body.startsWith('[');
            break;
          case Detail:
            r = Http::postForm(base + "wbs.php",
                               wbs("LAST", QString::number(1 + alea.bounded(kFilms)), false));
            bon = r.status == 200 && r.body.startsWith('{');
            break;
          case Ajout:
            r = Http::postJson(base + "addFilm.php", json(filmDeCharge(run, t, ++n, 1)));
            bon = r.status == 200 && r.body.toLongLong() > 0;
            if (bon) mesFilms.emplace_back(n, r.body.toLongLong());
            break;
          case Modification: {
            const auto [numero, id] = mesFilms[size_t(alea.bounded(int(mesFilms.size())))];
            // The film's own title and date: only its contents change.
            Film f = filmDeCharge(run, t, numero, 2 + int(alea.bounded(1000)));
            f.dbRowId = QString::number(id);
            r = Http::postJson(base + "updateFilm.php", json(f));
            bon = r.status == 200 && r.body == "OK";
            break;
          }
          case Liens: {
            QVector<Lien> liens;
            const qint64 id = mesFilms[size_t(alea.bounded(int(mesFilms.size())))].second;
            for (int k = 0; k < 3; ++k) {
              Lien l;
              l.idFilm = QString::number(id);
              l.urlLien = QStringLiteral("https://127.0.0.1:9/%1/%2/%3/%4")
                              .arg(run)
                              .arg(t)
                              .arg(b.latences[Liens].size())
                              .arg(k);
              l.lienMort = QStringLiteral("Non");
              liens << l;
            }
            r = Http::postJson(base + "addLinks.php",
                               QJsonDocument(liensToJson(liens)).toJson(QJsonDocument::Compact));
            bon = r.status == 200;
            break;
          }
          case kSortes:
            break;
        }
        b.latences[sorte].push_back(double(une.nsecsElapsed()) / 1e6);
        if (!bon) {
          if (!b.erreurs++)
            b.premiereErreur = QStringLiteral("%1: %2 %3 %4")
                                   .arg(QLatin1String(kNoms[sorte]))
                                   .arg(r.status)
                                   .arg(r.failure, QString::fromUtf8(r.body.left(120)));
        }
      }
    });
  for (auto &th : threads) th.join();
  Bilan total;
  total.secondes = double(horloge.nsecsElapsed()) / 1e9;
  for (const Bilan &b : parThread) {
    for (int s = 0; s < kSortes; ++s)
      total.latences[s].insert(total.latences[s].end(), b.latences[s].begin(), b.latences[s].end());
    total.erreurs += b.erreurs;
    if (total.premiereErreur.isEmpty()) total.premiereErreur = b.premiereErreur;
  }
  for (auto &v : total.latences) std::sort(v.begin(), v.end());
  return total;
}

std::vector<double> lectures(const Bilan &b) {
  std::vector<double> v;
  for (int s : {Compte, Page, Detail})
    v.insert(v.end(), b.latences[s].begin(), b.latences[s].end());
  std::sort(v.begin(), v.end());
  return v;
}

void imprimer(const char *titre, const Bilan &b) {
  size_t total = 0;
  for (const auto &v : b.latences) total += v.size();
  std::printf("%s: %zu requests in %.1f s (%.0f/s), %d errors%s%s\n", titre, total, b.secondes,
              double(total) / b.secondes, b.erreurs, b.erreurs ? " - first: " : "",
              qPrintable(b.premiereErreur));
  for (int s = 0; s < kSortes; ++s)
    if (!b.latences[s].empty())
      std::printf("  %-11s %7zu   p50 %8.2f ms   p99 %8.2f ms\n", kNoms[s], b.latences[s].size(),
                  centile(b.latences[s], 0.5), centile(b.latences[s], 0.99));
  std::fflush(stdout);
}

// VmRSS and VmHWM of a process, in MiB.
QString memoire(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("unreadable");
  QStringList parts;
  for (const QByteArray &ligne : f.readAll().split('\n'))
    if (ligne.startsWith("VmRSS:") || ligne.startsWith("VmHWM:")) {
      const QList<QByteArray> mots = ligne.simplified().split(' ');
      parts << QStringLiteral("%1 %2 MiB")
                   .arg(QString::fromLatin1(mots.value(0)))
                   .arg(mots.value(1).toDouble() / 1024.0, 0, 'f', 1);
    }
  return parts.join(QStringLiteral(", "));
}

}  // namespace

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QCoreApplication app(argc, argv);
  // A number of seconds per run; other arguments (scripts/bench.sh passes a
  // Google Benchmark filter) are ignored.
  int secondes = 60;
  for (int i = 1; i < argc; ++i) {
    bool ok = false;
    const int n = QByteArray(argv[i]).toInt(&ok);
    if (ok && n > 0) secondes = n;
  }
  const qint64 dureeMs = qint64(secondes) * 1000;

  TestCa ca;
  if (!ca.ok()) {
    std::fprintf(stderr, "%s\n", qPrintable(ca.error()));
    return 1;
  }
  Settings s;
  s.extraCaFile = ca.caFile();
  Settings::setCurrent(s);

  QTemporaryDir dossier;
  const QString fichier = dossier.filePath(QStringLiteral("catalogue.db"));
  {
    QElapsedTimer t;
    t.start();
    auto db = Db::openSqlite(fichier);
    remplirCatalogue(*db, kFilms, 2024);
    std::fprintf(stderr, "%d films generated in %.1f s\n", kFilms, double(t.elapsed()) / 1000);
  }

  // The program as served (answer cache on); `cacheSecondes` 0 keeps no answer.
  QProcess serveur;
  serveur.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  const auto demarrer = [&](int cacheSecondes) -> QString {
    serveur.start(QStringLiteral(TARVEL_SERVER_EXE),
                  {"serve", "--db", "sqlite:" + fichier, "--listen", "127.0.0.1:0", "--tls-cert",
                   ca.serverCertFile(), "--tls-key", ca.serverKeyFile(), "--rights", "open",
                   "--posters", dossier.path(), "--images", dossier.path(), "--cache-seconds",
                   QString::number(cacheSecondes), "--quiet"});
    QByteArray ligne;
    for (int i = 0; i < 300 && !ligne.contains('\n'); ++i) {
      serveur.waitForReadyRead(100);
      ligne += serveur.readAllStandardOutput();
    }
    if (!ligne.startsWith("listening on https://")) {
      std::fprintf(stderr, "server did not start: %s\n", ligne.constData());
      return {};
    }
    return QString::fromUtf8(ligne.mid(13).trimmed());
  };
  QString base = demarrer(10);
  if (base.isEmpty()) return 1;
  qint64 pid = serveur.processId();
  std::printf(
      "%d films (SQLite), %d client threads, %d s per run, HTTPS on loopback, real server "
      "program (pid %lld); one call in five a write\n",
      kFilms, kThreads, secondes, pid);
  std::printf("server memory at start: %s\n", qPrintable(memoire(pid)));

  const Bilan premier = phase(base, 1, dureeMs, true);
  imprimer("run 1 (mixed)", premier);
  std::printf("server memory after run 1: %s\n", qPrintable(memoire(pid)));
  const Bilan second = phase(base, 2, dureeMs, true);
  imprimer("run 2 (mixed)", second);
  std::printf("server memory after run 2: %s\n", qPrintable(memoire(pid)));
  const Bilan reference = phase(base, 3, dureeMs, false);
  imprimer("reference 1 (same reads, no writer, answers cached)", reference);
  std::printf("server memory after reference 1: %s\n", qPrintable(memoire(pid)));
  serveur.terminate();
  serveur.waitForFinished(20000);

  // The same reads again on a program that keeps no answer: every read
  // reaches the database, as under writes, which empty the cache.
  base = demarrer(0);
  if (base.isEmpty()) return 1;
  pid = serveur.processId();
  const Bilan sansCache = phase(base, 4, dureeMs, false);
  imprimer("reference 2 (same reads, no writer, no answer cache)", sansCache);
  std::printf("server memory after reference 2: %s\n", qPrintable(memoire(pid)));
  serveur.terminate();
  serveur.waitForFinished(20000);

  const std::vector<double> mixtes = lectures(second);
  for (const auto &[nom, bilan] :
       {std::pair<const char *, const Bilan *>{"reference 1", &reference},
        std::pair<const char *, const Bilan *>{"reference 2", &sansCache}}) {
    const std::vector<double> seules = lectures(*bilan);
    std::printf(
        "reads under writes (run 2) against %s: p50 %.2f / %.2f ms = %.1f, "
        "p99 %.2f / %.2f ms = %.1f\n",
        nom, centile(mixtes, 0.5), centile(seules, 0.5),
        centile(mixtes, 0.5) / std::max(1e-9, centile(seules, 0.5)), centile(mixtes, 0.99),
        centile(seules, 0.99), centile(mixtes, 0.99) / std::max(1e-9, centile(seules, 0.99)));
  }
  return 0;
}
