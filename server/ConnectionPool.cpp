#include "server/ConnectionPool.h"

#include <chrono>

namespace Server {

namespace {

// A connection left idle this long may have been closed by the server.
constexpr qint64 kIdleCheckMs = 60ll * 1000;

bool alive(Db::Connection &c) {
  try {
    c.execute(QStringLiteral("SELECT 1"));
    return true;
  } catch (const Db::DbError &) {
    return false;
  }
}

}  // namespace

void prepareConnection(Db::Connection &c) {
  if (c.engine() != Db::Engine::Sqlite) return;
  c.execute(QStringLiteral("PRAGMA journal_mode=WAL"));
  c.execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

ConnectionPool::ConnectionPool(ConnectionFactory factory, int maxConnections)
    : factory_(std::move(factory)), max_(qMax(1, maxConnections)) {}

ConnectionPool::~ConnectionPool() = default;

ConnectionPool::Lease::~Lease() {
  if (pool_ && c_) pool_->giveBack(std::move(c_), suspect_);
}

std::unique_ptr<Db::Connection> ConnectionPool::open() {
  std::unique_ptr<Db::Connection> c = factory_();
  if (!c) throw Db::DbError(QStringLiteral("connexion à la base impossible"));
  prepareConnection(*c);
  return c;
}

ConnectionPool::Lease ConnectionPool::acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!cv_.wait_for(lock, std::chrono::seconds(10),
                    [this] { return !idle_.empty() || open_ < max_; }))
    throw Db::DbError(QStringLiteral("aucune connexion à la base disponible"));
  if (!idle_.empty()) {
    Idle idle = std::move(idle_.back());
    idle_.pop_back();
    lock.unlock();
    if (idle.since.elapsed() < kIdleCheckMs || alive(*idle.c))
      return Lease(this, std::move(idle.c));
    idle.c.reset();  // dead: its slot goes to a fresh connection
  } else {
    ++open_;
    lock.unlock();
  }
  try {
    return Lease(this, open());
  } catch (...) {
    lock.lock();
    --open_;
    cv_.notify_one();
    throw;
  }
}

void ConnectionPool::giveBack(std::unique_ptr<Db::Connection> c, bool suspect) {
  if (suspect && !alive(*c)) c.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  if (c) {
    Idle idle{std::move(c), {}};
    idle.since.start();
    idle_.push_back(std::move(idle));
  } else {
    --open_;
  }
  cv_.notify_one();
}

}  // namespace Server
