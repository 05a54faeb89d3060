#pragma once
// Shared state of the scraping component: the stop flag of the running
// scrape (written by the main thread, polled by workers).

namespace Movie_Search {
void setStopScraping(bool stop);
bool stopScrapingSignal();
}  // namespace Movie_Search
