/*
 * Runs a libmicrohttpd server on the loopback address, one thread per connection, with answers
 * that a test sets path by path. A request gets its state in rememberUri, is gathered over several
 * calls of answer, and is freed in completed. Ordinary bodies are handed over as a copied buffer;
 * those that stall, trickle, break off or hide their length are produced by readBody. The test
 * thread and the server threads share routes, recorded requests and the connection count under one
 * mutex, while a second mutex with a condition variable lets stop() wake waiting answers.
 */
#include "support/TestHttpsServer.h"

#include "support/TestCa.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstring>

QByteArray TestRequest::header(const QByteArray &name) const {
  for (const auto &h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return {};
}

struct TestHttpsServer::Impl {
  QByteArray certPem;
  QByteArray keyPem;
  bool tls = false;
  MHD_Daemon *daemon = nullptr;

  mutable std::mutex mutex;
  std::map<QByteArray, TestHandler> routes;
  QVector<TestRequest> requests;
  int connections = 0;

  // Stalling answers wait on this so that stop() is never held up by them.
  std::mutex waitMutex;
  std::condition_variable waitCv;
  bool stopping = false;

  // Returns true when the full time has passed and false when stop() cut it short. The predicate
  // also covers spurious wake-ups and a stop that came before the wait began.
  bool pause(int ms) {
    std::unique_lock<std::mutex> lock(waitMutex);
    return !waitCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
  }
};

namespace {

struct PendingRequest {
  TestRequest request;
  bool started = false;
};

// The access handler sees the path alone: the query is kept from the raw URI.
void *rememberUri(void *, const char *uri, MHD_Connection *) {
  // One is allocated per request; the library passes the pointer on to answer through its state
  // argument, and completed deletes it.
  auto *pending = new PendingRequest;
  if (const char *q = std::strchr(uri, '?')) pending->request.query = QByteArray(q + 1);
  return pending;
}

struct BodyReader {
  TestHttpsServer::Impl *impl;
  TestResponse response;
  int chunksSent = 0;
};

ssize_t readBody(void *cls, uint64_t pos, char *buf, size_t max) {
  auto *r = static_cast<BodyReader *>(cls);
  const QByteArray &body = r->response.body;
  // The stall happens once, before the first byte. If stop() interrupts it, the answer ends in an
  // error and the connection is closed instead of a body being sent late.
  if (pos == 0 && r->chunksSent == 0 && r->response.stallMs > 0 &&
      !r->impl->pause(r->response.stallMs))
    return MHD_CONTENT_READER_END_WITH_ERROR;
  // Tested before the cut, so a cut at or beyond the end of the body has no effect.
  if (pos >= uint64_t(body.size())) return MHD_CONTENT_READER_END_OF_STREAM;
  const int cut = r->response.cutAfterBytes;
  // With a body of 10 bytes and a cut at 4, the limit below lets at most 4 bytes out, and the call
  // at position 4 ends in an error.
  if (cut >= 0 && pos >= uint64_t(cut)) return MHD_CONTENT_READER_END_WITH_ERROR;

  size_t n = size_t(body.size()) - size_t(pos);
  if (cut >= 0) n = std::min(n, size_t(cut) - size_t(pos));
  if (r->response.trickleChunks > 0) {
    if (r->chunksSent > 0 && !r->impl->pause(r->response.trickleIntervalMs))
      return MHD_CONTENT_READER_END_WITH_ERROR;
    // Rounded up so that the remainder needs no extra piece: 10 bytes in 4 pieces gives (10 + 3) /
    // 4 = 3, sent as 3, 3, 3 and 1. A piece larger than the library's buffer is split further by
    // the max limit below, with a pause before each part.
    const size_t chunk =
        (size_t(body.size()) + r->response.trickleChunks - 1) / size_t(r->response.trickleChunks);
    n = std::min(n, std::max<size_t>(chunk, 1));
  }
  n = std::min(n, max);
  std::memcpy(buf, body.constData() + pos, n);
  ++r->chunksSent;
  return ssize_t(n);
}

void freeReader(void *cls) { delete static_cast<BodyReader *>(cls); }

MHD_Result collectHeader(void *cls, MHD_ValueKind, const char *key, const char *value) {
  // The library may report a header without a value as null. Repeated headers are kept in the
  // order they are reported.
  static_cast<HeaderList *>(cls)->append({QByteArray(key), QByteArray(value ? value : "")});
  return MHD_YES;
}

MHD_Result answer(void *cls, MHD_Connection *connection, const char *url, const char *method,
                  const char *, const char *uploadData, size_t *uploadSize, void **state) {
  auto *impl = static_cast<TestHttpsServer::Impl *>(cls);
  auto *pending = static_cast<PendingRequest *>(*state);
  // The library calls this first with the headers alone, then for each piece of the body, then
  // once more with a size of 0. The started flag marks the first call, because rememberUri has
  // already made the state non-null by then.
  if (!pending || !pending->started) {
    if (!pending) pending = new PendingRequest;
    pending->started = true;
    pending->request.method = method;
    pending->request.path = url;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, collectHeader,
                              &pending->request.headers);
    *state = pending;
    return MHD_YES;
  }
  if (*uploadSize > 0) {
    // Body pieces add up here; setting the size to 0 afterwards tells the library that the whole
    // piece was consumed.
    pending->request.body.append(uploadData, int(*uploadSize));
    *uploadSize = 0;
    return MHD_YES;
  }

  TestHandler handler;
  {
    // The handler is copied under the lock but called after its release. It may thus call
    // requests() or route() itself without deadlock, and a slow one does not hold up other
    // connections. Recording comes first, so requests for unknown paths are counted too.
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->requests.append(pending->request);
    auto it = impl->routes.find(pending->request.path);
    if (it != impl->routes.end()) handler = it->second;
  }
  TestResponse out;
  if (handler) {
    out = handler(pending->request);
  } else {
    out.status = 404;
    out.body = "not found";
  }

  MHD_Response *response;
  if (out.stallMs > 0 || out.trickleChunks > 0 || out.unknownLength || out.cutAfterBytes >= 0) {
    // The body is sent after this function has returned, so the reader holds its own copy of the
    // answer. The library calls freeReader when the response is destroyed.
    auto *reader = new BodyReader{impl, out, 0};
    const uint64_t size = out.unknownLength ? MHD_SIZE_UNKNOWN : uint64_t(out.body.size());
    response = MHD_create_response_from_callback(size, 4096, readBody, reader, freeReader);
  } else {
    response = MHD_create_response_from_buffer(
        size_t(out.body.size()), const_cast<char *>(out.body.constData()), MHD_RESPMEM_MUST_COPY);
  }
  if (!out.contentType.isEmpty())
    MHD_add_response_header(response, "Content-Type", out.contentType.constData());
  for (const auto &h : out.headers)
    MHD_add_response_header(response, h.first.constData(), h.second.constData());
  const MHD_Result ret = MHD_queue_response(connection, unsigned(out.status), response);
  // Gives up our own reference; a queued response stays alive in the library until it has been
  // sent.
  MHD_destroy_response(response);
  return ret;
}

void completed(void *, MHD_Connection *, void **state, MHD_RequestTerminationCode) {
  // Also runs for requests that broke off early, so the state is freed even when no answer was
  // queued.
  delete static_cast<PendingRequest *>(*state);
  *state = nullptr;
}

void connectionEvent(void *cls, MHD_Connection *, void **, MHD_ConnectionNotificationCode code) {
  // The library reports closed connections here as well; counting those would double the figure.
  if (code != MHD_CONNECTION_NOTIFY_STARTED) return;
  auto *impl = static_cast<TestHttpsServer::Impl *>(cls);
  std::lock_guard<std::mutex> lock(impl->mutex);
  ++impl->connections;
}

}  // namespace

TestHttpsServer::TestHttpsServer(const TestCa *ca) : d(std::make_unique<Impl>()) {
  if (ca) {
    d->tls = true;
    d->certPem = ca->serverCertPem();
    d->keyPem = ca->serverKeyPem();
  }
}

// The server threads hold a raw pointer to Impl, so they must have ended before it is destroyed.
TestHttpsServer::~TestHttpsServer() { stop(); }

bool TestHttpsServer::start(quint16 port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION;
  if (d->tls) {
    flags |= MHD_USE_TLS;
    d->daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, answer, d.get(), MHD_OPTION_SOCK_ADDR, &addr,
        MHD_OPTION_NOTIFY_COMPLETED, completed, nullptr, MHD_OPTION_URI_LOG_CALLBACK, rememberUri,
        nullptr, MHD_OPTION_NOTIFY_CONNECTION, connectionEvent, d.get(), MHD_OPTION_HTTPS_MEM_KEY,
        d->keyPem.constData(), MHD_OPTION_HTTPS_MEM_CERT, d->certPem.constData(), MHD_OPTION_END);
  } else {
    d->daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, answer, d.get(), MHD_OPTION_SOCK_ADDR, &addr,
        MHD_OPTION_NOTIFY_COMPLETED, completed, nullptr, MHD_OPTION_URI_LOG_CALLBACK, rememberUri,
        nullptr, MHD_OPTION_NOTIFY_CONNECTION, connectionEvent, d.get(), MHD_OPTION_END);
  }
  if (!d->daemon) return false;
  // With port 0 the system picks one, so the real number is read back from the daemon.
  const MHD_DaemonInfo *info = MHD_get_daemon_info(d->daemon, MHD_DAEMON_INFO_BIND_PORT);
  port_ = info ? info->port : 0;
  return port_ != 0;
}

void TestHttpsServer::stop() {
  if (!d->daemon) return;
  {
    // Setting the flag under the waiters' mutex means a pause that is about to sleep cannot miss
    // it. This must come before MHD_stop_daemon, which waits for the connection threads and would
    // otherwise sit through a whole stall.
    std::lock_guard<std::mutex> lock(d->waitMutex);
    d->stopping = true;
  }
  d->waitCv.notify_all();
  MHD_stop_daemon(d->daemon);
  d->daemon = nullptr;
}

QString TestHttpsServer::baseUrl() const {
  return QStringLiteral("%1://127.0.0.1:%2")
      .arg(d->tls ? QStringLiteral("https") : QStringLiteral("http"))
      .arg(port_);
}

void TestHttpsServer::route(const QByteArray &path, TestHandler handler) {
  std::lock_guard<std::mutex> lock(d->mutex);
  // A second route for the same path replaces the first, even while the server runs.
  d->routes[path] = std::move(handler);
}

void TestHttpsServer::route(const QByteArray &path, const TestResponse &fixed) {
  route(path, [fixed](const TestRequest &) { return fixed; });
}

QVector<TestRequest> TestHttpsServer::requests() const {
  std::lock_guard<std::mutex> lock(d->mutex);
  // Returns a copy, so the test can go through it while server threads append more.
  return d->requests;
}

int TestHttpsServer::requestCount(const QByteArray &path) const {
  std::lock_guard<std::mutex> lock(d->mutex);
  int n = 0;
  for (const TestRequest &r : d->requests) n += r.path == path ? 1 : 0;
  return n;
}

int TestHttpsServer::connectionCount() const {
  std::lock_guard<std::mutex> lock(d->mutex);
  return d->connections;
}

void TestHttpsServer::clearRequests() {
  std::lock_guard<std::mutex> lock(d->mutex);
  d->requests.clear();
}
