#pragma once
// Answers of the catalogue reads (wbs.php), kept until the next write. The
// catalogue is read far more often than it changes, and a page is assembled
// from one statement per film and per list: a repeated page is answered from
// here. Every web-service write empties the cache; writes made by another
// process (the administration commands) are seen once an answer's lifetime
// has run out.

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

  // Taken before the database is read; an answer read under an older
  // generation than the current one is not kept.
  quint64 generation() const;

  std::optional<Response> chercher(const QByteArray &cle);
  void ranger(const QByteArray &cle, const Response &answer, quint64 generationLue);
  // After every write: no answer read before it is given again.
  void invalider();

  // For the tests: the clock the lifetimes are measured with.
  void setHorloge(std::function<Clock::time_point()> horloge);

 private:
  struct Entree {
    Response answer;
    Clock::time_point expire;
  };
  const std::chrono::milliseconds lifetime_;
  const qint64 maxBytes_;
  mutable std::mutex mutex_;
  QHash<QByteArray, Entree> entrees_;
  qint64 bytes_ = 0;
  quint64 generation_ = 0;
  std::function<Clock::time_point()> horloge_;
};

}  // namespace Server
