// The local playlist: the "Playlist" button's page of 150 films ("Date
// d'ajout") on a 10,000-film playlist, first and last page, with the count
// that comes before it. The playlist is built once through dbAddFilm.

#include "local/DbSqlite.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Times three operations on one SQLite playlist: counting it, reading a page and adding a film.
// Each benchmark first calls preparer, which fills a database in a temporary directory on the
// first call only. They share that playlist, so each must leave it at kFilms films for the others'
// checks to hold. main closes the database before the static directory is destroyed at exit.
constexpr int kFilms = 10000;
constexpr int kPage = 150;

Film filmNumero(int i) {
  Film f;
  f.titre = QStringLiteral("Film numéro %1 de la playlist").arg(i);
  f.idJournal = QString::number(i % 97);
  f.dbRowId = QString::number(100000 + i);
  // Days stop at 28, so the date exists in every month. Film 30 gives "03/07/1950".
  f.date = QStringLiteral("%1/%2/%3")
               .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
               .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
               .arg(1920 + i % 100);
  f.duree = QStringLiteral("1h 45m");
  f.numeroTmdb = QString::number(i);
  f.synopsis =
      QStringLiteral("Un synopsis de quelques phrases pour le film %1. ").arg(i).repeated(4);
  f.fichierAffiche = QString::number(i) + QStringLiteral(".jpg");
  f.urlTmdb = QStringLiteral("https://tmdb.test/movie/%1").arg(i);
  // Consecutive films start 7 numbers apart and take 4, so neighbours share no actor: film 10 has
  // 70 to 73, film 11 has 77 to 80.
  for (int a = 0; a < 4; ++a) f.acteurs << QStringLiteral("Acteur %1").arg((i * 7 + a) % 3000);
  f.directeurs << QStringLiteral("Réalisateur %1").arg(i % 800);
  // The two genres can coincide: films 0 to 6 get the same name twice, while film 25 gets 5 and 4.
  f.genres << QStringLiteral("Genre %1").arg(i % 20) << QStringLiteral("Genre %1").arg(i % 7);
  for (int l = 0; l < 3; ++l) {
    Lien lien;
    lien.urlLien = QStringLiteral("https://liens.test/%1/%2").arg(i).arg(l);
    lien.nomPlayer = QStringLiteral("lecteur");
    lien.dateAjout = QStringLiteral("2024-01-01 00:00:00");
    lien.lienMort = QStringLiteral("Non");
    f.liens << lien;
  }
  return f;
}

QTemporaryDir &dossier() {
  static QTemporaryDir d;
  return d;
}

void preparer() {
  // The static initialiser runs once per process. Google Benchmark may call a benchmark function
  // several times while it settles the iteration count, and later calls must not add the films
  // again.
  static const bool fait = [] {
    DB_SQLITE::ouvrirDb(dossier().filePath(DB_SQLITE::fichierDb));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kFilms; ++i) DB_SQLITE::dbAddFilm(filmNumero(i), QString());
    std::fprintf(stderr, "%d films added through dbAddFilm in %.1f s (%.2f ms each)\n", kFilms,
                 timer.elapsed() / 1000.0, double(timer.elapsed()) / kFilms);
    return true;
  }();
  (void)fait;
}

void BM_PlaylistCompte(benchmark::State &state) {
  preparer();
  for (auto _ : state) {
    const auto r = DB_SQLITE::dbReadFilmsParDateDajout({}, true, {}, {});
    if (r.total != kFilms) state.SkipWithError("mauvais total");
  }
}
BENCHMARK(BM_PlaylistCompte)->Unit(benchmark::kMillisecond);

// range(0): the page's first film.
void BM_PlaylistPage150(benchmark::State &state) {
  preparer();
  const QString offset = QString::number(state.range(0));
  for (auto _ : state) {
    const auto r = DB_SQLITE::dbReadFilmsParDateDajout({}, false, offset, QString::number(kPage));
    if (r.films.size() != kPage) state.SkipWithError("page incomplète");
    benchmark::DoNotOptimize(r);
  }
  // kIsRate divides the total by the elapsed time: 10 iterations in one second show as 1500
  // films/s.
  state.counters["films/s"] =
      benchmark::Counter(double(state.iterations()) * kPage, benchmark::Counter::kIsRate);
}
// The second offset is 9850, the last that still gives a full page, which the size check requires.
BENCHMARK(BM_PlaylistPage150)->Arg(0)->Arg(kFilms - kPage)->Unit(benchmark::kMillisecond);

// One more film on the full playlist: the duplicate lookup scans every title.
void BM_PlaylistAjout(benchmark::State &state) {
  preparer();
  // Numbers from kFilms up are not in the playlist, whose films run from 0 to 9999.
  int i = kFilms;
  for (auto _ : state) {
    DB_SQLITE::dbAddFilm(filmNumero(i), QString());
    // The deletion is kept out of the measured time. It uses the row id that filmNumero gave,
    // 100000 + i, and brings the playlist back to its size before the next addition.
    state.PauseTiming();
    DB_SQLITE::dbDeleteFilmParRowId(QString::number(100000 + i));
    ++i;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PlaylistAjout)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  DB_SQLITE::closeDb();
  return 0;
}
