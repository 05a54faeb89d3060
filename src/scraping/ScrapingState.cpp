/*
 * Keeps one process-wide stop flag, atomic so threads can share it.
 */
#include "scraping/ScrapingState.h"

#include <atomic>

namespace {
std::atomic<bool> gStop{false};
}

namespace Movie_Search {
void setStopScraping(bool stop) { gStop = stop; }
bool stopScrapingSignal() { return gStop; }
}  // namespace Movie_Search
