#pragma once
// A small HTTP(S) server on 127.0.0.1 for tests and benchmarks: it plays an
// outside site or a faulty peer. Each path answers through a handler; every
// request is recorded as received (raw headers and body). Answers can stall
// after their headers or trickle their body to exercise the client's timers.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class TestCa;

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct TestRequest {
  QByteArray method;
  QByteArray path;  // without the query
  QByteArray query;  // raw, after the '?'; empty when none
  HeaderList headers;
  QByteArray body;

  QByteArray header(const QByteArray &name) const;  // case-insensitive, first match
};

struct TestResponse {
  TestResponse() = default;
  TestResponse(int s, QByteArray b) : status(s), body(std::move(b)) {}

  int status = 200;
  QByteArray body;
  QByteArray contentType = "text/plain; charset=utf-8";
  HeaderList headers;
  int stallMs = 0;             // silence after the headers, before the body
  int trickleChunks = 0;       // > 0: body sent in this many pieces...
  int trickleIntervalMs = 0;   // ...with this pause before each piece after the first
  bool unknownLength = false;  // no Content-Length: the body ends with the stream
  int cutAfterBytes = -1;      // >= 0: the connection closes after this many body bytes
};

using TestHandler = std::function<TestResponse(const TestRequest &)>;

class TestHttpsServer {
 public:
  // With a CA the server speaks TLS with its server certificate; without, plain HTTP.
  explicit TestHttpsServer(const TestCa *ca = nullptr);
  ~TestHttpsServer();
  TestHttpsServer(const TestHttpsServer &) = delete;
  TestHttpsServer &operator=(const TestHttpsServer &) = delete;

  bool start(quint16 port = 0);  // listens on 127.0.0.1, on a free port by default
  void stop();
  quint16 port() const { return port_; }
  QString baseUrl() const;  // "https://127.0.0.1:PORT" (or http)
  QString url(const QString &path) const { return baseUrl() + path; }

  // Unknown paths answer 404.
  void route(const QByteArray &path, TestHandler handler);
  void route(const QByteArray &path, const TestResponse &fixed);

  QVector<TestRequest> requests() const;
  int requestCount(const QByteArray &path) const;
  void clearRequests();
  // TCP connections accepted since start (clearRequests() leaves it alone):
  // shows whether a client reused a kept-alive connection.
  int connectionCount() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> d;
  quint16 port_ = 0;
};
