#pragma once
// The HTTP(S) layer over libmicrohttpd: a pool of worker threads on epoll,
// TLS through GnuTLS, bounded connections, request bodies read whole within a
// per-request limit (413 beyond it), one log line per request.
// A slow peer cannot hold a connection: each address has its own connection
// limit, and a watchdog closes the connections that have not finished their
// TLS handshake and headers, or their body, within a deadline (the idle
// timeout of libmicrohttpd alone lets a trickle of bytes live forever).

#include "server/HttpTypes.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace Server {

struct HttpOptions {
  QString address = QStringLiteral("127.0.0.1");  // IPv4 or IPv6 literal, or "localhost"
  quint16 port = 0;                               // 0: any free port
  bool tls = true;
  QByteArray certPem;  // the key is a secret: kept in memory, never shown
  QByteArray keyPem;
  unsigned threads = 4;
  unsigned connectionLimit = 256;       // every address together
  unsigned perAddressLimit = 32;        // one client address; 0: none
  size_t connectionMemory = 64 * 1024;  // request line and headers of one connection
  unsigned timeoutSeconds = 30;         // idle connections are closed after this
  // From the connection to the end of the headers, TLS handshake included;
  // after an answer, the idle timeout plus this for the next request.
  std::chrono::milliseconds headerDeadline{10000};
  // From the end of the headers to the end of the body.
  std::chrono::milliseconds bodyDeadline{60000};
  // Largest body accepted for a request; called once its headers are read.
  std::function<qint64(const QByteArray &method, const QString &path)> bodyLimit;
  // Runs on a worker thread once the body is read.
  std::function<Response(const Request &)> handler;
  // One line per request: method, path, status, duration; never a body.
  std::function<void(const QString &)> log;
};

// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopback(const QString &address);

class HttpServer {
 public:
  explicit HttpServer(HttpOptions options);
  ~HttpServer();
  HttpServer(const HttpServer &) = delete;
  HttpServer &operator=(const HttpServer &) = delete;

  bool start(QString *erreur);
  // Takes no new connection, waits until the requests begun are answered
  // whole (their deadlines bound a slow one), then closes every connection.
  void stop();
  quint16 port() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> d;
};

}  // namespace Server
