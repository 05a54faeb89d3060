// A catalogue page of 20 complete film records: decoding it, and encoding
// it with the direct writer against QJsonDocument (the pair's ratio is
// printed after the table).

#include "core/FilmJson.h"

#include <QJsonDocument>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Times the decoding and encoding of one page of generated films with Google Benchmark. The same
// generator feeds every benchmark: its films become compact bytes for the decoder, or go as they
// are to the two encoders. Values depend only on the loop indexes, so repeated runs work on the
// same data. main then fetches the two encoders' times by benchmark name and prints their ratio.
FilmList filmsOf20() {
  FilmList films;
  for (int i = 0; i < 20; ++i) {
    auto f = std::make_shared<Film>();
    f->titre = QStringLiteral("Film numéro %1 : une histoire assez longue").arg(i);
    f->idJournal = QStringLiteral("J%1").arg(i);
    f->dbRowId = QString::number(1000 + i);
    // Two digits complete the year: i from 0 to 19 gives 1970 to 1989.
    f->date = QStringLiteral("12/03/19%1").arg(70 + i);
    // The modulo keeps one digit for the minutes, so film 13 lasts "1h 43m".
    f->duree = QStringLiteral("1h 4%1m").arg(i % 10);
    f->numeroTmdb = QString::number(5000 + i);
    f->urlTmdb = QStringLiteral("https://tmdb.test/movie/%1").arg(5000 + i);
    f->urlFondEcran = QStringLiteral("https://images.test/fond%1.jpg").arg(i);
    f->synopsis =
        QString(QStringLiteral("Un résumé d'environ six cents caractères. ")).repeated(14);
    f->fichierAffiche = QStringLiteral("%1.jpg").arg(5000 + i);
    f->urlAffiche = QStringLiteral("https://posters.test/%1.jpg").arg(5000 + i);
    f->inPlaylist = true;
    f->genres =
        QStringList{QStringLiteral("Drame"), QStringLiteral("Comédie"), QStringLiteral("Policier")};
    f->directeurs = QStringList{QStringLiteral("Réalisatrice %1").arg(i)};
    for (int a = 0; a < 12; ++a) f->acteurs << QStringLiteral("Actrice ou Acteur %1").arg(a);
    for (int l = 0; l < 6; ++l) {
      Lien lien;
      lien.idFilm = f->dbRowId;
      // With l below 6, i * 100 + l is unique on the page: film 3, link 2 gives 302.
      lien.urlLien = QStringLiteral("https://player%1.test/e/%2").arg(l).arg(i * 100 + l);
      lien.nomPlayer = QStringLiteral("player%1").arg(l);
      lien.dateAjout = QStringLiteral("2026-12-01 10:11:12");
      lien.lienMort = QStringLiteral("Non");
      f->liens.append(lien);
    }
    films.append(f);
  }
  return films;
}

QByteArray pageOf20() {
  return QJsonDocument(filmsToJson(filmsOf20())).toJson(QJsonDocument::Compact);
}

void BM_DecodePageOf20Films(benchmark::State &state) {
  // Built before the loop, so preparing the input is not timed.
  const QByteArray page = pageOf20();
  for (auto _ : state) {
    std::optional<FilmList> films = filmsFromJsonBytes(page);
    // SkipWithError does not leave the function: the rest of this iteration still runs, then the
    // loop ends and the run is reported as an error.
    if (!films || films->size() != 20) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(films);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
  state.counters["page_bytes"] = double(page.size());
}
BENCHMARK(BM_DecodePageOf20Films);

void BM_EncodePageOf20DirectWriter(benchmark::State &state) {
  const FilmList films = filmsOf20();
  for (auto _ : state) benchmark::DoNotOptimize(filmsToJsonBytes(films));
}
BENCHMARK(BM_EncodePageOf20DirectWriter);

void BM_EncodePageOf20QJsonDocument(benchmark::State &state) {
  // Only the films are built in advance. The loop times both the building of the JSON tree and its
  // serialisation.
  const FilmList films = filmsOf20();
  for (auto _ : state)
    benchmark::DoNotOptimize(QJsonDocument(filmsToJson(films)).toJson(QJsonDocument::Compact));
}
BENCHMARK(BM_EncodePageOf20QJsonDocument);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The names must match the registered functions exactly. The ratio is printed only if both times
  // are present.
  const std::optional<double> direct = reporter.nanos("BM_EncodePageOf20DirectWriter");
  const std::optional<double> document = reporter.nanos("BM_EncodePageOf20QJsonDocument");
  if (direct && document)
    std::printf(
        "page of 20 films, direct writer: %.1f us\n"
        "the same bytes through QJsonDocument: %.1f us\n"
        "ratio QJsonDocument/direct: %.1fx\n",
        *direct / 1e3, *document / 1e3, *document / *direct);
  benchmark::Shutdown();
  return 0;
}
