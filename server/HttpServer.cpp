#include "server/HttpServer.h"

#include <QElapsedTimer>

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

namespace Server {

namespace {

using Clock = std::chrono::steady_clock;

// One connection as the watchdog sees it: the socket, and when it must have
// reached the next step (the end of its headers or of its body).
struct Tracked {
  int fd = -1;
  QString address;
  Clock::time_point deadline = Clock::time_point::max();  // max(): being answered
  const char *stage = "";
};

// Closes the connections past their deadline. The socket is only shut down:
// libmicrohttpd sees the end of the stream and closes it in its own thread,
// and it tells us before it closes the descriptor, so the descriptor shut
// here is never one reused since.
class Watchdog {
 public:
  void start(std::chrono::milliseconds period, std::function<void(const QString &)> log) {
    period_ = period;
    log_ = std::move(log);
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
  }
  void stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void add(Tracked *t) {
    std::lock_guard<std::mutex> lock(mutex_);
    tracked_.insert(t);
  }
  void remove(Tracked *t) {
    std::lock_guard<std::mutex> lock(mutex_);
    tracked_.erase(t);
  }
  void setDeadline(Tracked *t, Clock::time_point deadline, const char *stage) {
    std::lock_guard<std::mutex> lock(mutex_);
    t->deadline = deadline;
    t->stage = stage;
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      wake_.wait_for(lock, period_);
      const Clock::time_point now = Clock::now();
      QStringList closed;
      for (Tracked *t : tracked_) {
        if (t->deadline > now) continue;
        ::shutdown(t->fd, SHUT_RDWR);
        t->deadline = Clock::time_point::max();
        if (log_)
          closed << QStringLiteral("%1 : délai des %2 dépassé, connexion fermée")
                        .arg(t->address, QString::fromUtf8(t->stage));
      }
      if (closed.isEmpty()) continue;
      lock.unlock();
      for (const QString &line : closed) log_(line);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::unordered_set<Tracked *> tracked_;
  std::chrono::milliseconds period_{100};
  std::function<void(const QString &)> log_;
  std::thread thread_;
};

}  // namespace

struct HttpServer::Impl {
  HttpOptions options;
  MHD_Daemon *daemon = nullptr;
  quint16 port = 0;
  Watchdog watchdog;
  // Requests begun (their request line read) and not yet answered whole.
  std::atomic<int> enCours{0};
  // Stopping: answers close their connection, so that the client's next
  // request goes to another instance.
  std::atomic<bool> fermeture{false};
};

namespace {

// Declared bodies beyond the limit are read and dropped up to this much more,
// so that the client reads the 413 instead of a reset; beyond, the
// connection is closed.
constexpr qint64 kDrainMax = 16ll * 1024 * 1024;

// More query arguments than this are refused with 431. No service reads
// the query.
constexpr int kMaxQueryArguments = 64;

struct Pending {
  explicit Pending(std::atomic<int> &enCours) : enCours_(enCours) { ++enCours_; }
  ~Pending() { --enCours_; }
  Pending(const Pending &) = delete;
  Pending &operator=(const Pending &) = delete;

  std::atomic<int> &enCours_;
  bool started = false;  // the headers are in and the request is known
  bool tooManyArguments = false;
  QElapsedTimer timer;
  Request request;
  qint64 limit = 0;
  qint64 received = 0;
  bool tooLarge = false;
};

QString clientAddress(MHD_Connection *connection) {
  const MHD_ConnectionInfo *info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return {};
  char text[INET6_ADDRSTRLEN] = {0};
  const sockaddr *sa = info->client_addr;
  if (sa->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(sa)->sin_addr, text, sizeof text);
  } else if (sa->sa_family == AF_INET6) {
    const auto *a6 = reinterpret_cast<const sockaddr_in6 *>(sa);
    if (IN6_IS_ADDR_V4MAPPED(&a6->sin6_addr))
      inet_ntop(AF_INET, &a6->sin6_addr.s6_addr[12], text, sizeof text);
    else
      inet_ntop(AF_INET6, &a6->sin6_addr, text, sizeof text);
  }
  return QString::fromLatin1(text);
}

// Control characters of a path would forge log lines.
QString loggable(const QString &text) {
  QString out = text.left(300);
  for (QChar &c : out)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char('?');
  return out;
}

MHD_Result send(HttpServer::Impl *impl, MHD_Connection *connection, Pending *pending,
                const Response &out) {
  MHD_Response *response = nullptr;
  if (out.fileFd >= 0) {
    response = MHD_create_response_from_fd64(uint64_t(out.fileSize), out.fileFd);
    if (!response) ::close(out.fileFd);
  } else {
    response = MHD_create_response_from_buffer(
        size_t(out.body.size()), const_cast<char *>(out.body.constData()), MHD_RESPMEM_MUST_COPY);
  }
  if (!response) return MHD_NO;
  if (!out.contentType.isEmpty())
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, out.contentType.constData());
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  for (const auto &h : out.headers)
    MHD_add_response_header(response, h.first.constData(), h.second.constData());
  if (impl->fermeture) MHD_add_response_header(response, "Connection", "close");
  const MHD_Result ret = MHD_queue_response(connection, unsigned(out.status), response);
  MHD_destroy_response(response);

  if (impl->options.log) {
    QString line =
        QStringLiteral("%1 %2 %3 %4 ms")
            .arg(QString::fromLatin1(pending->request.method), loggable(pending->request.path))
            .arg(out.status)
            .arg(double(pending->timer.nsecsElapsed()) / 1e6, 0, 'f', 1);
    if (!out.note.isEmpty()) line += QStringLiteral(" (") + loggable(out.note) + QLatin1Char(')');
    impl->options.log(line);
  }
  return ret;
}

Tracked *trackedOf(MHD_Connection *connection) {
  const MHD_ConnectionInfo *info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? static_cast<Tracked *>(info->socket_context) : nullptr;
}

// How the body is framed. Two different lengths, or a length beside a
// transfer coding, are read one way here and maybe another by a proxy in
// front: a request smuggled inside another.
struct Framing {
  int lengths = 0;
  QByteArray length;
  bool conflict = false;
  bool transferEncoding = false;
};

MHD_Result framingHeader(void *cls, MHD_ValueKind, const char *key, const char *value) {
  auto *f = static_cast<Framing *>(cls);
  if (strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) {
    const QByteArray v = QByteArray(value ? value : "").trimmed();
    if (f->lengths++ > 0 && v != f->length) f->conflict = true;
    f->length = v;
  } else if (strcasecmp(key, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0) {
    f->transferEncoding = true;
  }
  return MHD_YES;
}

MHD_Result onRequest(void *cls, MHD_Connection *connection, const char *url, const char *method,
                     const char *, const char *uploadData, size_t *uploadSize, void **state) {
  auto *impl = static_cast<HttpServer::Impl *>(cls);
  auto *pending = static_cast<Pending *>(*state);
  if (!pending) {  // no URI callback: none of the arguments was seen
    pending = new Pending(impl->enCours);
    *state = pending;
  }
  if (!pending->started) {
    pending->started = true;
    pending->timer.start();
    // The headers are in: the body has its own, slower deadline.
    Tracked *tracked = trackedOf(connection);
    if (tracked)
      impl->watchdog.setDeadline(tracked, Clock::now() + impl->options.bodyDeadline, "corps");
    Request &r = pending->request;
    r.method = method;
    r.path = QString::fromUtf8(url);
    r.contentType =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
    r.clientAddress = clientAddress(connection);
    char *password = nullptr;
    if (char *user = MHD_basic_auth_get_username_password(connection, &password)) {
      r.basicUser = QString::fromUtf8(user);
      MHD_free(user);
    }
    if (password) {
      r.basicPassword = QString::fromUtf8(password);
      MHD_free(password);
    }
    if (pending->tooManyArguments) {
      if (tracked) impl->watchdog.setDeadline(tracked, Clock::time_point::max(), "");
      Response out = Response::text(431, "trop d'arguments", QStringLiteral("arguments"));
      out.addHeader("Connection", "close");
      return send(impl, connection, pending, out);
    }
    Framing framing;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &framingHeader, &framing);
    if (framing.conflict || (framing.lengths > 0 && framing.transferEncoding)) {
      if (tracked) impl->watchdog.setDeadline(tracked, Clock::time_point::max(), "");
      Response out =
          Response::text(400, "longueur du corps ambiguë",
                         framing.conflict ? QStringLiteral("Content-Length multiples")
                                          : QStringLiteral("Content-Length et Transfer-Encoding"));
      out.addHeader("Connection", "close");
      return send(impl, connection, pending, out);
    }
    pending->limit = impl->options.bodyLimit ? impl->options.bodyLimit(r.method, r.path) : 0;

    const char *length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (length) {
      bool ok = false;
      const qint64 declared = QByteArray(length).trimmed().toLongLong(&ok);
      if (ok && declared > pending->limit) {
        pending->tooLarge = true;
        if (declared > pending->limit + kDrainMax) {
          if (tracked) impl->watchdog.setDeadline(tracked, Clock::time_point::max(), "");
          return send(impl, connection, pending,
                      Response::text(413, "trop volumineux", QStringLiteral("corps annoncé")));
        }
      }
    }
    return MHD_YES;
  }

  if (*uploadSize > 0) {
    const qint64 n = qint64(*uploadSize);
    pending->received += n;
    *uploadSize = 0;
    if (pending->received > pending->limit) {
      pending->tooLarge = true;
      pending->request.body.clear();
      if (pending->received > pending->limit + kDrainMax) {
        if (impl->options.log)
          impl->options.log(QStringLiteral("%1 %2 413 (corps sans fin : connexion fermée)")
                                .arg(QString::fromLatin1(pending->request.method),
                                     loggable(pending->request.path)));
        return MHD_NO;
      }
    } else {
      pending->request.body.append(uploadData, int(n));
    }
    return MHD_YES;
  }

  // The request is whole: no deadline while it is answered.
  if (Tracked *tracked = trackedOf(connection))
    impl->watchdog.setDeadline(tracked, Clock::time_point::max(), "");
  if (pending->tooLarge)
    return send(impl, connection, pending,
                Response::text(413, "trop volumineux", QStringLiteral("corps trop grand")));
  Response out;
  try {
    out = impl->options.handler ? impl->options.handler(pending->request)
                                : Response::text(404, "introuvable");
  } catch (const std::exception &) {
    out = Response::text(500, "erreur", QStringLiteral("exception"));
  }
  return send(impl, connection, pending, out);
}

// Called on the raw URI before libmicrohttpd parses its arguments. It keeps
// a record of each in the connection's memory: a long query fills it, and the
// 431 it then means to send finds no room left and never leaves. The query is
// read by nobody: it is cut off here, and counted for a 431 of our own.
void *onUri(void *cls, const char *uri, MHD_Connection *) {
  auto *pending = new Pending(static_cast<HttpServer::Impl *>(cls)->enCours);
  if (char *query = const_cast<char *>(std::strchr(uri, '?'))) {
    int arguments = query[1] ? 1 : 0;
    for (const char *c = query + 1; *c; ++c)
      if (*c == '&') ++arguments;
    pending->tooManyArguments = arguments > kMaxQueryArguments;
    query[1] = '\0';
  }
  return pending;
}

// A kept-alive connection has the idle time for its next request, then the
// header deadline.
void onCompleted(void *cls, MHD_Connection *connection, void **state, MHD_RequestTerminationCode) {
  delete static_cast<Pending *>(*state);
  *state = nullptr;
  auto *impl = static_cast<HttpServer::Impl *>(cls);
  if (Tracked *tracked = trackedOf(connection)) {
    const auto wait =
        impl->options.headerDeadline + std::chrono::seconds(impl->options.timeoutSeconds);
    impl->watchdog.setDeadline(tracked, Clock::now() + wait, "en-têtes");
  }
}

void onConnection(void *cls, MHD_Connection *connection, void **socketContext,
                  MHD_ConnectionNotificationCode code) {
  auto *impl = static_cast<HttpServer::Impl *>(cls);
  if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
    if (auto *tracked = static_cast<Tracked *>(*socketContext)) {
      impl->watchdog.remove(tracked);
      delete tracked;
      *socketContext = nullptr;
    }
    return;
  }
  const MHD_ConnectionInfo *info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (!info) return;
  // Small answers must not wait for Nagle's algorithm and the peer's delayed ACK.
  const int one = 1;
  setsockopt(info->connect_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // From here the TLS handshake, the request line and the headers have
  // their deadline.
  auto *tracked = new Tracked;
  tracked->fd = info->connect_fd;
  tracked->address = clientAddress(connection);
  tracked->deadline = Clock::now() + impl->options.headerDeadline;
  tracked->stage = "en-têtes";
  *socketContext = tracked;
  impl->watchdog.add(tracked);
}

void onMhdError(void *cls, const char *fmt, va_list ap) {
  auto *impl = static_cast<HttpServer::Impl *>(cls);
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  if (impl->options.log)
    impl->options.log(QStringLiteral("http : ") + QString::fromUtf8(text).trimmed());
}

// "127.0.0.1:8443", "[::1]:8443".
QString hostPort(const QString &host, quint16 port) {
  return (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host) +
         QLatin1Char(':') + QString::number(port);
}

// Our own listening socket, without SO_REUSEPORT: a second server on an
// address in use must fail, not share the port (and split the requests
// between two databases). SO_REUSEADDR only lets a restart take the port
// back from connections still in TIME_WAIT.
int listenOn(const QString &host, quint16 port, quint16 *boundPort, QString *erreur) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  const QByteArray text = host.toLatin1();
  auto *a4 = reinterpret_cast<sockaddr_in *>(&storage);
  auto *a6 = reinterpret_cast<sockaddr_in6 *>(&storage);
  if (inet_pton(AF_INET, text.constData(), &a4->sin_addr) == 1) {
    a4->sin_family = AF_INET;
    a4->sin_port = htons(port);
    length = sizeof *a4;
  } else if (inet_pton(AF_INET6, text.constData(), &a6->sin6_addr) == 1) {
    a6->sin6_family = AF_INET6;
    a6->sin6_port = htons(port);
    length = sizeof *a6;
  } else {
    *erreur = QStringLiteral("adresse d'écoute invalide : %1").arg(host);
    return -1;
  }
  const auto failure = [&](int fd, const QString &what) {
    const int code = errno;
    if (fd >= 0) ::close(fd);
    *erreur = code == EADDRINUSE
                  ? QStringLiteral("l'adresse %1 est déjà utilisée : un autre programme y écoute")
                        .arg(hostPort(host, port))
                  : QStringLiteral("%1 : %2 impossible (%3)")
                        .arg(hostPort(host, port), what, QString::fromLocal8Bit(strerror(code)));
    return -1;
  };
  const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return failure(fd, QStringLiteral("socket"));
  const int one = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
    return failure(fd, QStringLiteral("SO_REUSEADDR"));
  if (storage.ss_family == AF_INET6 &&
      ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one) != 0)
    return failure(fd, QStringLiteral("IPV6_V6ONLY"));
  if (::bind(fd, reinterpret_cast<const sockaddr *>(&storage), length) != 0)
    return failure(fd, QStringLiteral("bind"));
  if (::listen(fd, SOMAXCONN) != 0) return failure(fd, QStringLiteral("listen"));
  sockaddr_storage bound{};
  socklen_t boundLength = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &boundLength) != 0)
    return failure(fd, QStringLiteral("getsockname"));
  *boundPort =
      ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6 *>(&bound)->sin6_port
                                        : reinterpret_cast<const sockaddr_in *>(&bound)->sin_port);
  return fd;
}

// Whether `fd` is still open on the socket of `reference` (and not a number
// reused since by another thread).
bool sameSocket(int fd, int reference) {
  struct stat a {};
  struct stat b {};
  return ::fstat(fd, &a) == 0 && ::fstat(reference, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace

bool isLoopback(const QString &address) {
  if (address == QLatin1String("localhost") || address == QLatin1String("::1")) return true;
  in_addr a4{};
  if (inet_pton(AF_INET, address.toLatin1().constData(), &a4) == 1)
    return (ntohl(a4.s_addr) >> 24) == 127;
  return false;
}

HttpServer::HttpServer(HttpOptions options) : d(std::make_unique<Impl>()) {
  d->options = std::move(options);
}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(QString *erreur) {
  const auto fail = [&](const QString &text) {
    if (erreur) *erreur = text;
    return false;
  };
  const QString host = d->options.address == QLatin1String("localhost")
                           ? QStringLiteral("127.0.0.1")
                           : d->options.address;
  if (d->options.tls && (d->options.certPem.isEmpty() || d->options.keyPem.isEmpty()))
    return fail(QStringLiteral("certificat ou clé TLS manquant"));
  // ITC: the listening socket can be taken out of the threads at stop.
  unsigned flags =
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG | MHD_USE_ITC;
  QString bindError;
  const int listenFd = listenOn(host, d->options.port, &d->port, &bindError);
  if (listenFd < 0) return fail(bindError);
  if (host.contains(QLatin1Char(':'))) flags |= MHD_USE_IPv6;

  // The logger first, so that MHD reports the other options through it.
  std::vector<MHD_OptionItem> items = {
      {MHD_OPTION_EXTERNAL_LOGGER, intptr_t(&onMhdError), d.get()},
      {MHD_OPTION_THREAD_POOL_SIZE, intptr_t(qMax(1u, d->options.threads)), nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, intptr_t(d->options.connectionLimit), nullptr},
      {MHD_OPTION_PER_IP_CONNECTION_LIMIT, intptr_t(d->options.perAddressLimit), nullptr},
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, intptr_t(d->options.connectionMemory), nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, intptr_t(d->options.timeoutSeconds), nullptr},
      {MHD_OPTION_NOTIFY_COMPLETED, intptr_t(&onCompleted), d.get()},
      {MHD_OPTION_URI_LOG_CALLBACK, intptr_t(&onUri), d.get()},
      {MHD_OPTION_NOTIFY_CONNECTION, intptr_t(&onConnection), d.get()},
  };
  if (d->options.tls) {
    flags |= MHD_USE_TLS;
    items.push_back(
        {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char *>(d->options.certPem.constData())});
    items.push_back(
        {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char *>(d->options.keyPem.constData())});
    items.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0,
                     const_cast<char *>("NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2")});
  }
  // MHD closes the socket it is given when it stops, and when it fails to
  // start except on some early failures: it gets a duplicate, and ours is
  // closed here in every case.
  const int mhdFd = ::fcntl(listenFd, F_DUPFD_CLOEXEC, 0);
  if (mhdFd < 0) {
    const QString cause = QString::fromLocal8Bit(strerror(errno));
    ::close(listenFd);
    d->port = 0;
    return fail(QStringLiteral("socket d'écoute : %1").arg(cause));
  }
  items.push_back({MHD_OPTION_LISTEN_SOCKET, intptr_t(mhdFd), nullptr});
  items.push_back({MHD_OPTION_END, 0, nullptr});

  // Connections may come as soon as the daemon runs.
  const auto shortest = std::min(d->options.headerDeadline, d->options.bodyDeadline);
  d->watchdog.start(
      std::clamp<std::chrono::milliseconds>(shortest / 10, std::chrono::milliseconds(10),
                                            std::chrono::milliseconds(250)),
      d->options.log);
  d->daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &onRequest, d.get(), MHD_OPTION_ARRAY,
                               items.data(), MHD_OPTION_END);
  if (!d->daemon && sameSocket(mhdFd, listenFd)) ::close(mhdFd);
  ::close(listenFd);
  if (!d->daemon) {
    d->watchdog.stop();
    const quint16 port = d->port;
    d->port = 0;
    return fail(
        QStringLiteral("le serveur HTTP ne démarre pas sur %1 (certificat ou clé illisible ?)")
            .arg(hostPort(host, port)));
  }
  return true;
}

void HttpServer::stop() {
  if (!d->daemon) return;
  // No new connection (a balancer's next try is refused at once and goes
  // elsewhere); the requests already begun are answered whole before the
  // connections close. The watchdog still bounds a body that does not come.
  d->fermeture = true;
  const MHD_socket ecoute = MHD_quiesce_daemon(d->daemon);
  if (ecoute != MHD_INVALID_SOCKET) {
    // Still watched by no thread, but open until the daemon is gone.
    ::shutdown(ecoute, SHUT_RDWR);
    const auto limite = std::chrono::steady_clock::now() + d->options.bodyDeadline +
                        d->options.headerDeadline + std::chrono::seconds(10);
    while (d->enCours.load() > 0 && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  MHD_stop_daemon(d->daemon);
  d->daemon = nullptr;
  if (ecoute != MHD_INVALID_SOCKET) ::close(ecoute);
  d->watchdog.stop();
  d->fermeture = false;
}

quint16 HttpServer::port() const { return d->port; }

}  // namespace Server
