#pragma once
// The HTTP(S) layer over libmicrohttpd: a pool of worker threads on epoll,
// TLS through GnuTLS, bounded connections, request bodies read whole within a
// per-request limit (413 beyond it), one log line per request.

#include "server/HttpTypes.h"

#include <QString>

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
  unsigned connectionLimit = 256;
  size_t connectionMemory = 64 * 1024;  // request line and headers of one connection
  unsigned timeoutSeconds = 30;         // idle connections are closed after this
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
  // Waits for the requests in progress, then closes every connection.
  void stop();
  quint16 port() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> d;
};

}  // namespace Server
