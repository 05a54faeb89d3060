#include "server/ConnectionPool.h"

#include <mysql.h>

#include <sys/socket.h>

#include <cerrno>
#include <chrono>

namespace Server {

namespace {

// A connection left idle this long may have been dropped silently (by a
// firewall, say): it is checked with a statement before it serves again.
constexpr qint64 kIdleCheckMs = 60ll * 1000;

bool alive(Db::Connection &c) {
  try {
    c.execute(QStringLiteral("SELECT 1"));
    return true;
  } catch (const Db::DbError &) {
    return false;
  }
}

enum class Socket { Open, Closed, Unsure };

// What the socket of an idle MariaDB connection says, without a round trip:
// a server that restarted or dropped the connection has closed it, and an
// idle connection has nothing to read.
Socket socketState(Db::Connection &c) {
  if (c.engine() != Db::Engine::MariaDb) return Socket::Open;
  const int fd = mysql_get_socket(static_cast<MYSQL *>(c.nativeHandle()));
  if (fd < 0) return Socket::Closed;
  char octet = 0;
  const ssize_t n = ::recv(fd, &octet, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n == 0) return Socket::Closed;
  if (n < 0)
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Socket::Open
                                                                     : Socket::Closed;
  return Socket::Unsure;  // bytes nobody asked for: a farewell packet, or TLS records
}

bool usable(Db::Connection &c, const QElapsedTimer &idleSince) {
  switch (socketState(c)) {
    case Socket::Closed:
      return false;
    case Socket::Unsure:
      return alive(c);
    case Socket::Open:
      break;
  }
  return idleSince.elapsed() < kIdleCheckMs || alive(c);
}

}  // namespace

void prepareConnection(Db::Connection &c) {
  if (c.engine() != Db::Engine::Sqlite) return;
  c.execute(QStringLiteral("PRAGMA journal_mode=WAL"));
  c.execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
  // Pages read through a mapping of the file, not copied by a read call
  // each: a search scans the films table on every uncached call.
  c.execute(QStringLiteral("PRAGMA mmap_size=1073741824"));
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

ConnectionPool::Lease ConnectionPool::acquire(std::chrono::milliseconds attente) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!cv_.wait_for(lock, attente, [this] { return !idle_.empty() || open_ < max_; }))
    throw Db::DbError(QStringLiteral("aucune connexion à la base disponible"));
  if (!idle_.empty()) {
    Idle idle = std::move(idle_.back());
    idle_.pop_back();
    lock.unlock();
    if (usable(*idle.c, idle.since)) return Lease(this, std::move(idle.c));
    // Dead (the database restarted, most often): its slot goes to a fresh
    // connection, and the other idle ones closed by the server go too, so
    // that none of them fails a request later.
    idle.c.reset();
    dropClosed();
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

void ConnectionPool::dropClosed() {
  std::vector<std::unique_ptr<Db::Connection>> closed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = idle_.begin(); it != idle_.end();) {
      if (socketState(*it->c) == Socket::Closed) {
        closed.push_back(std::move(it->c));
        it = idle_.erase(it);
        --open_;
      } else {
        ++it;
      }
    }
    if (!closed.empty()) cv_.notify_all();
  }
  // Closed outside the lock: closing says goodbye on the socket.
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
