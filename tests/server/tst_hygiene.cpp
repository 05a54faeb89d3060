// Connection hygiene of the HTTP layer, on the wire with raw sockets: what a
// slow or malformed peer gets, and that one address trickling bytes on many
// connections leaves the others served (127.0.0.2 is loopback too).

#include "server/HttpServer.h"
#include "support/TestCa.h"

#include <QElapsedTimer>
#include <QtTest>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A blocking TCP connection from `from` to 127.0.0.1:port; -1 on failure.
int connecter(const char *from, quint16 port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from, &local.sin_addr);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The server may answer and close before the whole request is sent: errors
// are left to the reading side.
void envoyer(int fd, const QByteArray &data) {
  qint64 done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
    if (n <= 0) return;
    done += n;
  }
}

// Whether the server closed the connection within `ms`.
bool fermeeDans(int fd, int ms) {
  QElapsedTimer t;
  t.start();
  char buffer[4096];
  while (t.elapsed() < ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(qMax<qint64>(1, ms - t.elapsed()))) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
  }
  return false;
}

struct Reponse {
  int status = 0;  // 0: no answer
  QByteArray brut;
};

// Whether `brut` holds a whole answer: headers and a body of Content-Length.
bool complete(const QByteArray &brut) {
  const int fin = brut.indexOf("\r\n\r\n");
  if (fin < 0) return false;
  qint64 longueur = 0;
  for (const QByteArray &ligne : brut.left(fin).split('\n'))
    if (ligne.toLower().startsWith("content-length:"))
      longueur = ligne.mid(15).trimmed().toLongLong();
  return brut.size() >= fin + 4 + longueur;
}

int statusDe(const QByteArray &brut) {
  return brut.startsWith("HTTP/1.") ? brut.mid(9, 3).toInt() : 0;
}

// Reads one answer: status line, headers and a body of Content-Length.
Reponse lireReponse(int fd, int ms = 5000) {
  Reponse r;
  QElapsedTimer t;
  t.start();
  char buffer[16384];
  while (t.elapsed() < ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(qMax<qint64>(1, ms - t.elapsed()))) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    r.brut.append(buffer, int(n));
    if (complete(r.brut)) break;
  }
  r.status = statusDe(r.brut);
  return r;
}

// One request over a new TLS connection from `from`, the server's
// certificate checked against `caFile`; 5 s at most for each step.
Reponse requeteTls(const char *from, quint16 port, const QString &caFile,
                   const QByteArray &requete) {
  Reponse r;
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()),
                                                        &SSL_CTX_free);
  if (!ctx ||
      SSL_CTX_load_verify_locations(ctx.get(), QFile::encodeName(caFile).constData(), nullptr) != 1)
    return r;
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  const int fd = connecter(from, port);
  if (fd < 0) return r;
  const timeval cinq{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &cinq, sizeof cinq);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &cinq, sizeof cinq);
  SSL *ssl = SSL_new(ctx.get());
  SSL_set_fd(ssl, fd);
  SSL_set1_host(ssl, "127.0.0.1");
  if (SSL_connect(ssl) == 1 && SSL_write(ssl, requete.constData(), requete.size()) > 0) {
    char buffer[16384];
    int n = 0;
    while (!complete(r.brut) && (n = SSL_read(ssl, buffer, sizeof buffer)) > 0)
      r.brut.append(buffer, n);
  }
  SSL_free(ssl);
  ::close(fd);
  r.status = statusDe(r.brut);
  return r;
}

class Serveur {
 public:
  explicit Serveur(Server::HttpOptions o) {
    o.address = QStringLiteral("127.0.0.1");
    o.threads = 2;
    o.bodyLimit = [](const QByteArray &, const QString &) { return qint64(1024 * 1024); };
    o.handler = [](const Server::Request &r) {
      return Server::Response::text(200, "ok " + QByteArray::number(r.body.size()));
    };
    http_ = std::make_unique<Server::HttpServer>(std::move(o));
  }
  bool start() {
    QString erreur;
    const bool ok = http_->start(&erreur);
    if (!ok) qWarning() << erreur;
    return ok;
  }
  quint16 port() const { return http_->port(); }

 private:
  std::unique_ptr<Server::HttpServer> http_;
};

Server::HttpOptions enClair() {
  Server::HttpOptions o;
  o.tls = false;
  return o;
}

// Connections that trickle one byte each in turn, from their own thread.
class GoutteAGoutte {
 public:
  GoutteAGoutte(std::vector<int> fds, std::chrono::milliseconds intervalle) : fds_(std::move(fds)) {
    thread_ = std::thread([this, intervalle] {
      while (!fin_) {
        for (int fd : fds_) ::send(fd, "a", 1, MSG_NOSIGNAL);
        std::this_thread::sleep_for(intervalle);
      }
    });
  }
  ~GoutteAGoutte() {
    fin_ = true;
    thread_.join();
  }

 private:
  std::vector<int> fds_;
  std::atomic<bool> fin_{false};
  std::thread thread_;
};

struct Sockets {
  std::vector<int> fds;
  ~Sockets() {
    for (int fd : fds) ::close(fd);
  }
};

// `n` connections from 127.0.0.1 that start a request and never end it.
Sockets assaillants(quint16 port, int n, const QByteArray &debut) {
  Sockets s;
  for (int i = 0; i < n; ++i) {
    const int fd = connecter("127.0.0.1", port);
    if (fd < 0) continue;
    envoyer(fd, debut);
    s.fds.push_back(fd);
  }
  return s;
}

int encoreOuvertes(const std::vector<int> &fds) {
  int n = 0;
  for (int fd : fds) {
    pollfd p{fd, POLLIN, 0};
    char c;
    if (::poll(&p, 1, 0) == 0 || ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0) ++n;
  }
  return n;
}

QByteArray requeteSonde() { return "GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

}  // namespace

class TestHygiene : public QObject {
  Q_OBJECT

 private slots:
  // What libmicrohttpd does not refuse by itself is refused by the layer; an
  // ambiguous body length also ends the connection.
  void malformedRequestsAreRefused_data() {
    QTest::addColumn<QByteArray>("requete");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("fermee");

    QByteArray arguments = "GET /probe?";
    for (int i = 0; i < 1600; ++i) arguments += "a" + QByteArray::number(i) + "=1&";
    QTest::newRow("1,600 query arguments") << arguments + " HTTP/1.1\r\nHost: x\r\n\r\n"
                                           << 431 << true;
    QTest::newRow("request line beyond the connection memory")
        << "GET /" + QByteArray(70000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n"
        << 414 << true;
    QTest::newRow("header line beyond the connection memory")
        << "GET /probe HTTP/1.1\r\nHost: x\r\nX-Long: " + QByteArray(70000, 'a') + "\r\n\r\n"
        << 431 << true;
    QByteArray entetes = "GET /probe HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 3000; ++i) entetes += "X-" + QByteArray::number(i) + ": 1\r\n";
    QTest::newRow("3,000 short header lines") << entetes + "\r\n" << 431 << true;
    QTest::newRow("two different Content-Length")
        << QByteArray(
               "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
               "Content-Length: 6\r\n\r\nabcdef")
        << 400 << true;
    QTest::newRow("a list of lengths")
        << QByteArray("POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 5, 6\r\n\r\nabcdef") << 400
        << true;
    QTest::newRow("Content-Length and chunked")
        << QByteArray(
               "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
               "Transfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n")
        << 400 << true;
    QTest::newRow("chunked and Content-Length")
        << QByteArray(
               "POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
               "Content-Length: 5\r\n\r\n5\r\nabcde\r\n0\r\n\r\n")
        << 400 << true;
    QTest::newRow("the same length twice")
        << QByteArray(
               "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
               "Content-Length: 5\r\n\r\nabcde")
        << 200 << false;
    QTest::newRow("chunked alone") << QByteArray(
                                          "POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
                                          "chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n")
                                   << 200 << false;
  }
  void malformedRequestsAreRefused() {
    QFETCH(QByteArray, requete);
    QFETCH(int, status);
    QFETCH(bool, fermee);
    Serveur serveur(enClair());
    QVERIFY(serveur.start());
    const int fd = connecter("127.0.0.1", serveur.port());
    QVERIFY(fd >= 0);
    envoyer(fd, requete);
    const Reponse r = lireReponse(fd);
    QVERIFY2(r.status == status, r.brut.left(200).constData());
    QCOMPARE(fermeeDans(fd, 2000), fermee);
    ::close(fd);
  }

  // Beyond its own limit an address is refused at once; another address
  // still gets its answers while the first trickles header bytes.
  void oneAddressCannotTakeEveryConnection() {
    Server::HttpOptions o = enClair();
    o.connectionLimit = 40;
    o.perAddressLimit = 8;
    Serveur serveur(o);
    QVERIFY(serveur.start());
    Sockets attaque =
        assaillants(serveur.port(), 60, "GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\nX-");
    GoutteAGoutte goutte(attaque.fds, 200ms);
    QTRY_COMPARE_WITH_TIMEOUT(encoreOuvertes(attaque.fds), 8, 5000);
    for (int i = 0; i < 5; ++i) {
      const int fd = connecter("127.0.0.2", serveur.port());
      QVERIFY(fd >= 0);
      envoyer(fd, requeteSonde());
      QCOMPARE(lireReponse(fd).status, 200);
      ::close(fd);
    }
    QCOMPARE(encoreOuvertes(attaque.fds), 8);
  }

  // A trickle of bytes is not silence: the idle timeout alone would keep
  // these connections forever.
  void unfinishedRequestsAreClosedAtTheirDeadline_data() {
    QTest::addColumn<QByteArray>("debut");
    QTest::addColumn<int>("auPlusTot");  // ms
    QTest::addColumn<int>("auPlusTard");

    QTest::newRow("headers trickled")
        << QByteArray("GET /probe HTTP/1.1\r\nHost: 127.0.0.1\r\nX-") << 500 << 4000;
    QTest::newRow("body trickled after quick headers")
        << QByteArray("POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n")
        << 1500 << 6000;
    // The next request of a kept-alive connection has the idle time, then
    // the header deadline.
    QTest::newRow("next request trickled")
        << requeteSonde() + "GET /probe HTTP/1.1\r\nX-" << 1500 << 5000;
  }
  void unfinishedRequestsAreClosedAtTheirDeadline() {
    QFETCH(QByteArray, debut);
    QFETCH(int, auPlusTot);
    QFETCH(int, auPlusTard);
    Server::HttpOptions o = enClair();
    o.timeoutSeconds = 1;  // a byte every 100 ms is never idle
    o.headerDeadline = 800ms;
    o.bodyDeadline = 2000ms;
    Serveur serveur(o);
    QVERIFY(serveur.start());
    QElapsedTimer t;
    t.start();
    Sockets s;
    s.fds.push_back(connecter("127.0.0.1", serveur.port()));
    QVERIFY(s.fds[0] >= 0);
    envoyer(s.fds[0], debut);
    GoutteAGoutte goutte(s.fds, 100ms);
    if (debut.startsWith(requeteSonde())) QCOMPARE(lireReponse(s.fds[0]).status, 200);
    QVERIFY(fermeeDans(s.fds[0], auPlusTard));
    QVERIFY2(t.elapsed() >= auPlusTot, QByteArray::number(t.elapsed()).constData());
  }

  // Silent TLS connections from one address neither hold the handshakes of
  // another nor live past the deadline.
  void silentTlsConnectionsDoNotBlockHandshakes() {
    TestCa ca;
    QVERIFY2(ca.ok(), qPrintable(ca.error()));
    Server::HttpOptions o;
    o.certPem = ca.serverCertPem();
    o.keyPem = ca.serverKeyPem();
    o.connectionLimit = 40;
    o.perAddressLimit = 8;
    o.headerDeadline = 1500ms;
    Serveur serveur(o);
    QVERIFY(serveur.start());
    Sockets silencieuses = assaillants(serveur.port(), 60, {});
    QTRY_COMPARE_WITH_TIMEOUT(encoreOuvertes(silencieuses.fds), 8, 1000);
    for (int i = 0; i < 3; ++i) {
      const Reponse r = requeteTls("127.0.0.2", serveur.port(), ca.caFile(), requeteSonde());
      QVERIFY2(r.status == 200, r.brut.constData());
    }

    QTRY_COMPARE_WITH_TIMEOUT(encoreOuvertes(silencieuses.fds), 0, 5000);
  }
};

QTEST_GUILESS_MAIN(TestHygiene)
#include "tst_hygiene.moc"
