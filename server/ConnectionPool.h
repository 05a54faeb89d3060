#pragma once
// Database connections for the worker threads: each request borrows one for
// its duration. Connections open on first need, up to a maximum; one that
// failed at the database level is checked before it serves again, and one
// that the database closed (a restart) is replaced by a fresh one when next
// taken, so that the server outlives a restart of its database.

#include "db/Database.h"

#include <QElapsedTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Server {

using ConnectionFactory = std::function<std::unique_ptr<Db::Connection>()>;

// SQLite: write-ahead journal so that readers never wait for a writer,
// commits without a sync each (the journal keeps the file consistent), and
// the file read through a memory map.
void prepareConnection(Db::Connection &c);

class ConnectionPool {
 public:
  ConnectionPool(ConnectionFactory factory, int maxConnections);
  ~ConnectionPool();

  class Lease {
   public:
    Lease(ConnectionPool *pool, std::unique_ptr<Db::Connection> c)
        : pool_(pool), c_(std::move(c)) {}
    Lease(Lease &&) = default;
    ~Lease();
    Db::Connection &db() { return *c_; }
    // After a failed statement: the connection is checked before it is reused.
    void markSuspect() { suspect_ = true; }
    bool suspect() const { return suspect_; }

   private:
    ConnectionPool *pool_;
    std::unique_ptr<Db::Connection> c_;
    bool suspect_ = false;
  };

  // Waits up to `attente` for a connection; throws Db::DbError when none comes.
  Lease acquire(std::chrono::milliseconds attente = std::chrono::seconds(10));

 private:
  void giveBack(std::unique_ptr<Db::Connection> c, bool suspect);
  // Forgets the idle connections whose socket the database has closed.
  void dropClosed();
  std::unique_ptr<Db::Connection> open();

  struct Idle {
    std::unique_ptr<Db::Connection> c;
    QElapsedTimer since;
  };
  ConnectionFactory factory_;
  int max_;
  int open_ = 0;
  std::vector<Idle> idle_;
  std::mutex mutex_;
  std::condition_variable cv_;
};

}  // namespace Server
