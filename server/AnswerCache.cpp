/*
 * Keeps whole answers in memory by key, all from one generation, within a byte budget and a
 * lifetime. Lookup and insertion both call suivre first, under the mutex, so a newer generation
 * empties the table before anything is read or added. bytes_ is the sum of body and key sizes of
 * the entries and must follow each change, since it decides when the table is emptied.
 */
#include "server/AnswerCache.h"

namespace Server {

AnswerCache::AnswerCache(std::chrono::milliseconds lifetime, qint64 maxBytes)
    : lifetime_(lifetime), maxBytes_(maxBytes), horloge_([] { return Clock::now(); }) {}

bool AnswerCache::suivre(qint64 generation) {
  if (generation < generation_) return false;
  if (generation > generation_) {
    generation_ = generation;
    entrees_.clear();
    bytes_ = 0;
  }
  return true;
}

std::optional<Response> AnswerCache::chercher(const QByteArray &cle, qint64 generation) {
  if (!actif()) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!suivre(generation)) return std::nullopt;
  const auto it = entrees_.find(cle);
  if (it == entrees_.end()) return std::nullopt;
  if (horloge_() >= it->expire) {
    bytes_ -= it->answer.body.size() + cle.size();
    entrees_.erase(it);
    return std::nullopt;
  }
  return it->answer;
}

void AnswerCache::ranger(const QByteArray &cle, const Response &answer, qint64 generationLue) {
  if (!actif() || answer.status != 200 || answer.fileFd >= 0) return;
  const qint64 taille = answer.body.size() + cle.size();
  if (taille > maxBytes_ / 8) return;  // one huge page must not push out all the others
  std::lock_guard<std::mutex> lock(mutex_);
  if (!suivre(generationLue)) return;
  if (bytes_ + taille > maxBytes_) {
    // Simple and bounded: the working set of a catalogue is small pages.
    entrees_.clear();
    bytes_ = 0;
  }
  // insert replaces an entry of the same key, so the old size leaves the total first; otherwise a
  // key kept twice would be counted twice.
  const auto old = entrees_.constFind(cle);
  if (old != entrees_.constEnd()) bytes_ -= old->answer.body.size() + cle.size();
  entrees_.insert(cle, Entree{answer, horloge_() + lifetime_});
  bytes_ += taille;
}

void AnswerCache::setHorloge(std::function<Clock::time_point()> horloge) {
  std::lock_guard<std::mutex> lock(mutex_);
  horloge_ = std::move(horloge);
}

}  // namespace Server
