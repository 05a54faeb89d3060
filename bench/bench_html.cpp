// Parsing and querying a listing page of the size the scrapers receive.

#include "net/HtmlDocument.h"

#include <benchmark/benchmark.h>

namespace {

// Template for one film card: listingPage() fills in @ID@ (five places), @YEAR@ and @NOTE@. The
// entity, accents and nested tags give the parser more than plain ASCII to handle.
const char kCard[] =
    "<div class=\"card\"><div class=\"blurring dimmable image\">"
    "<div class=\"ui dimmer\"><div class=\"content\"><div class=\"center\">"
    "<a class=\"ui inverted button\" href=\"/film/@ID@\">Voir</a></div></div></div>"
    "<img src=\"/affiches/@ID@.jpg\" alt=\"Affiche @ID@\"></div>"
    "<div class=\"content\"><a class=\"header\" href=\"/film/@ID@\">Le Titre du film "
    "n&deg;@ID@</a><div class=\"meta\"><span class=\"date\">@YEAR@</span></div>"
    "<div class=\"description\">Une histoire d’été, de cinéma et de <b>rencontres</b>, "
    "racontée en quelques lignes.</div></div><div class=\"extra content\">"
    "<a><i class=\"star icon\"></i>@NOTE@,5</a></div></div>";

// About 200 KB shaped like a search result page: a menu, card grids in
// "ui special cards", decoys with the same words in another order.
QByteArray listingPage() {
  // Built on the first call only; later calls return the same bytes, so each benchmark works on an
  // identical page.
  static const QByteArray page = [] {
    QByteArray html;
    html.reserve(220 * 1024);
    html +=
        "<!DOCTYPE html><html lang=\"fr\"><head><meta charset=\"utf-8\">"
        "<title>Recherche : films</title><link rel=\"stylesheet\" href=\"/s.css\">"
        "<script>window.cfg = {page: 1};</script></head><body>"
        "<div class=\"ui top fixed menu\"><a class=\"item\" href=\"/\">Accueil</a>"
        "<a class=\"item\" href=\"/films\">Films</a><div class=\"right menu\">"
        "<form class=\"ui form\"><input type=\"text\" name=\"q\"></form></div></div>"
        "<div class=\"ui container\">";
    int film = 0;
    // The size is tested only between sections, so the page ends up to one whole section past 200
    // KB; the larger reserve above leaves room for that.
    for (int section = 0; html.size() < 200 * 1024; ++section) {
      // Sections 3, 7, 11 and so on carry the same three classes in another order.
      const bool decoy = section % 4 == 3;
      html += decoy ? "<div class=\"ui cards special\">" : "<div class=\"ui special cards\">";
      // film runs on across sections, so ids stay unique: section 1 starts at film 12. Film 75
      // gets year 1955 and note 5.
      for (int card = 0; card < 12; ++card, ++film) {
        html += QByteArray(kCard)
                    .replace("@ID@", QByteArray::number(film))
                    .replace("@YEAR@", QByteArray::number(1950 + film % 70))
                    .replace("@NOTE@", QByteArray::number(film % 10));
      }
      html += "</div>";
    }
    html += "</div><div class=\"ui footer segment\">Pied de page</div></body></html>";
    return html;
  }();
  return page;
}

void BM_Parse(benchmark::State &state) {
  // Fetched before the timed loop, so building the page is not counted.
  const QByteArray page = listingPage();
  for (auto _ : state) {
    HtmlDocument doc(page);
    benchmark::DoNotOptimize(doc.root());
  }
  state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_ParseAndQuery(benchmark::State &state) {
  const QByteArray page = listingPage();
  int grids = 0;
  for (auto _ : state) {
    HtmlDocument doc(page);
    // Assigned, not added up, so the counter reports the grids of one page whatever the iteration
    // count.
    grids = doc.findAll("div", "ui special cards").size();
    const HtmlElement footer = doc.find("div", "footer");
    benchmark::DoNotOptimize(footer);
  }
  state.SetBytesProcessed(state.iterations() * page.size());
  state.counters["grids"] = grids;
}
BENCHMARK(BM_ParseAndQuery)->Unit(benchmark::kMillisecond);

// Queries alone on one parsed page, as a scraper does per card.
void BM_QueryCards(benchmark::State &state) {
  const QByteArray page = listingPage();
  // Parsed once outside the loop: only the queries are timed.
  const HtmlDocument doc(page);
  int64_t titles = 0;
  for (auto _ : state) {
    for (const HtmlElement &grid : doc.findAll("div", "ui special cards")) {
      for (const HtmlElement &card : grid.findAll("div", "card")) {
        // Summing the title lengths gives the lookups a used result, which keeps the compiler from
        // dropping them.
        titles += card.find("a", "header").text().size();
      }
    }
  }
  benchmark::DoNotOptimize(titles);
  // Nothing is parsed per iteration here, so this rate means page bytes covered per pass of
  // queries.
  state.SetBytesProcessed(state.iterations() * page.size());
  state.counters["page_kb"] = page.size() / 1024.0;
}
BENCHMARK(BM_QueryCards)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
