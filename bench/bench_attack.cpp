// A slow-connection attack on the reference server over HTTPS: 300
// connections from 127.0.0.1, half of them trickling a TLS record one byte
// a second, half silent, each opened again a second after the server closes
// it. Meanwhile a well-behaved client on 127.0.0.2 opens a new TLS
// connection for each GET /probe. Prints that client's p50/p99 without the
// attack (the reference, same run) and during it, and their ratio; the goal
// is a p99 under 100 ms during the attack. Server limits as served by
// default (32 connections per address, 10 s for handshake and headers).
// Bounded: 8 s of reference, 25 s of attack.

#include "server/WebServer.h"
#include "support/TestCa.h"
#include "support/TestDatabases.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kAttackers = 300;
constexpr auto kReference = 8s;
constexpr auto kAttack = 25s;
constexpr auto kPause = 10ms;  // between two requests of the client

int connectFrom(const char *from, quint16 port, bool blocking) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from, &local.sin_addr);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
      (::connect(fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) != 0 &&
       errno != EINPROGRESS)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool complete(const QByteArray &raw) {
  const int end = raw.indexOf("\r\n\r\n");
  if (end < 0) return false;
  qint64 length = 0;
  for (const QByteArray &line : raw.left(end).split('\n'))
    if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
  return raw.size() >= end + 4 + length;
}

// GET /probe over a new TLS connection from 127.0.0.2; false on any failure.
bool probe(SSL_CTX *ctx, quint16 port) {
  const int fd = connectFrom("127.0.0.2", port, true);
  if (fd < 0) return false;
  const timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  // The request follows the handshake's last message: no wait for its ACK.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  SSL *ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  SSL_set1_host(ssl, "127.0.0.1");
  QByteArray raw;
  static const QByteArray request = "GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  if (SSL_connect(ssl) == 1 && SSL_write(ssl, request.constData(), request.size()) > 0) {
    char buffer[4096];
    int n = 0;
    while (!complete(raw) && (n = SSL_read(ssl, buffer, sizeof buffer)) > 0) raw.append(buffer, n);
  }
  SSL_free(ssl);
  ::close(fd);
  return raw.startsWith("HTTP/1.1 200");
}

struct Figures {
  std::vector<double> ms;
  int failures = 0;
  double percentile(double p) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))];
  }
};

Figures measure(SSL_CTX *ctx, quint16 port, Clock::duration length) {
  Figures f;
  const auto end = Clock::now() + length;
  while (Clock::now() < end) {
    QElapsedTimer t;
    t.start();
    if (probe(ctx, port))
      f.ms.push_back(double(t.nsecsElapsed()) / 1e6);
    else
      ++f.failures;
    std::this_thread::sleep_for(kPause);
  }
  return f;
}

// The attacking address: each slot holds a connection, trickles (odd places)
// or keeps silent (even ones), and opens a new one a second after the
// server closed it.
struct Attack {
  quint16 port = 0;
  std::atomic<bool> stop{false};
  std::atomic<int> open{0};
  std::atomic<long> connections{0};
  std::atomic<long> closedByServer{0};
  std::vector<int> openSamples;

  void run() {
    struct Slot {
      int fd = -1;
      Clock::time_point next;  // reconnection, or the next byte
      int sent = 0;
    };
    std::vector<Slot> places(kAttackers);
    // A TLS handshake record announcing 16 KiB, whose bytes come one by one.
    static const char header[] = {0x16, 0x03, 0x01, 0x40, 0x00};
    auto lastSample = Clock::now();
    while (!stop) {
      const auto now = Clock::now();
      int count = 0;
      for (size_t i = 0; i < places.size(); ++i) {
        Slot &s = places[i];
        if (s.fd >= 0) {
          char c;
          const ssize_t n = ::recv(s.fd, &c, 1, MSG_DONTWAIT);
          if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN &&
                         errno != EINPROGRESS)) {
            ::close(s.fd);
            s.fd = -1;
            s.next = now + 1s;
            ++closedByServer;
            continue;
          }
          ++count;
          if (i % 2 == 1 && now >= s.next) {
            const char byte = s.sent < int(sizeof header) ? header[s.sent] : 0;
            if (::send(s.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) ++s.sent;
            s.next = now + 1s;
          }
        } else if (now >= s.next) {
          s.fd = connectFrom("127.0.0.1", port, false);
          s.sent = 0;
          s.next = now + 1s;
          if (s.fd >= 0) ++connections;
        }
      }
      open = count;
      if (now - lastSample >= 1s) {
        openSamples.push_back(count);
        lastSample = now;
      }
      std::this_thread::sleep_for(20ms);
    }
    for (Slot &s : places)
      if (s.fd >= 0) ::close(s.fd);
  }
};

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  TestCa ca;
  if (!ca.ok()) {
    std::fprintf(stderr, "%s\n", qPrintable(ca.error()));
    return 1;
  }
  auto base = freshDatabase(QStringLiteral("sqlite"));
  TestDatabase *t = base.get();
  QTemporaryDir dir;
  Server::ServeOptions o;
  o.http.certPem = ca.serverCertPem();
  o.http.keyPem = ca.serverKeyPem();
  o.database = [t] { return t->openAnother(); };
  o.posterDir = dir.path();
  o.imageDir = dir.path();
  Server::WebServer server(o);
  QString error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "server did not start: %s\n", qPrintable(error));
    return 1;
  }

  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()),
                                                        &SSL_CTX_free);
  SSL_CTX_load_verify_locations(ctx.get(), QFile::encodeName(ca.caFile()).constData(), nullptr);
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);

  Figures reference = measure(ctx.get(), server.port(), kReference);

  Attack attack;
  attack.port = server.port();
  std::thread attacker([&] { attack.run(); });
  std::this_thread::sleep_for(1s);  // the attack in place first
  Figures during = measure(ctx.get(), server.port(), kAttack);
  attack.stop = true;
  attacker.join();
  server.stop();

  std::vector<int> samples = attack.openSamples;
  std::sort(samples.begin(), samples.end());
  const int held = samples.empty() ? 0 : samples[samples.size() / 2];

  std::printf(
      "slow-connection attack from 127.0.0.1: %d slots (half trickling a TLS record "
      "one byte/s, half silent), %ld connections opened, %ld closed by the server, "
      "median held open %d\n",
      kAttackers, attack.connections.load(), attack.closedByServer.load(), held);
  std::printf("%-50s %8s %8s %8s %8s\n", "client 127.0.0.2, new TLS connection + GET /probe", "n",
              "fail", "p50 ms", "p99 ms");
  std::printf("%-50s %8zu %8d %8.2f %8.2f\n", "reference (no attack)", reference.ms.size(),
              reference.failures, reference.percentile(0.5), reference.percentile(0.99));
  std::printf("%-50s %8zu %8d %8.2f %8.2f\n", "during the attack", during.ms.size(),
              during.failures, during.percentile(0.5), during.percentile(0.99));
  const double refP99 = reference.percentile(0.99);
  std::printf(
      "ratio attack/reference: p50 %.2f, p99 %.2f; p99 during the attack (goal < 100 ms): "
      "%.2f ms\n",
      reference.percentile(0.5) > 0 ? during.percentile(0.5) / reference.percentile(0.5) : 0,
      refP99 > 0 ? during.percentile(0.99) / refP99 : 0, during.percentile(0.99));
  return 0;
}
