#pragma once
// Answers of the catalogue reads (wbs.php, suggestions.php), kept under the
// catalogue generation read for the request (remote/sql/Generation.h). Every
// writer raises the generation in the database, whichever instance or
// process it is: a request that reads a newer one finds nothing kept and
// drops what was kept under the older one. The catalogue is read far more
// often than it changes, and a page is assembled from one statement per film
// and per list: a repeated page is answered from here, for the price of the
// generation's one-row read. The lifetime bounds how long an answer is kept
// at most.

#include "server/HttpTypes.h"

#include <QByteArray>
#include <QHash>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace Server {

class AnswerCache {
 public:
  using Clock = std::chrono::steady_clock;

  // lifetime 0 disables the cache.
  AnswerCache(std::chrono::milliseconds lifetime, qint64 maxBytes);

  bool actif() const { return lifetime_.count() > 0; }

  // The answer kept for `cle` under `generation`, the one read before the
  // catalogue would be.
  std::optional<Response> chercher(const QByteArray &cle, qint64 generation);
  // Keeps an answer read after `generationLue` was read. An answer read
  // under an older generation than the newest one seen is not kept: a write
  // came in while it was read.
  void ranger(const QByteArray &cle, const Response &answer, qint64 generationLue);

  // For the tests: the clock the lifetimes are measured with.
  void setHorloge(std::function<Clock::time_point()> horloge);

 private:
  struct Entree {
    Response answer;
    Clock::time_point expire;
  };
  // Under the lock: moves on to `generation` when it is newer, forgetting
  // what was kept; false when it is older than the newest seen.
  bool suivre(qint64 generation);

  const std::chrono::milliseconds lifetime_;
  const qint64 maxBytes_;
  mutable std::mutex mutex_;
  QHash<QByteArray, Entree> entrees_;  // all of generation_
  qint64 bytes_ = 0;
  qint64 generation_ = -1;
  std::function<Clock::time_point()> horloge_;
};

}  // namespace Server
