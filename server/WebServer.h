#pragma once
// The reference server: the web services under the base path, the poster,
// image and release roots, the IP-echo page and the probe page, on a pool of
// database connections.

#include "server/ConnectionPool.h"
#include "server/HttpServer.h"
#include "server/LinkChecker.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace Server {

struct ServeOptions {
  HttpOptions http;            // address, port, TLS; handler, body limit are filled in here
  ConnectionFactory database;  // the primary: every write, and the fallback of reads
  // Copies of the database that MariaDB's replication keeps. A catalogue
  // read (wbs.php, suggestions.php) goes to one whose generation has reached
  // the primary's; otherwise, or when none can be reached, to the primary.
  std::vector<ConnectionFactory> replicas;
  // A replica that could not be reached is not tried again for this long.
  std::chrono::milliseconds repliqueRepos{5000};
  QString posterDir;
  QString imageDir;
  QString releaseDir;  // served under /releases/; empty: none
  QString basePath = QStringLiteral("/wp-content/plugins/tarvelcine/");
  QString publicUrl;  // empty: the scheme, listening address and port
  // Open: every caller may do everything, as on a private network. Checked:
  // each call is authenticated and held to its endpoint's rights.
  bool droitsOuverts = false;
  // Key of the HMAC that stores the users' secrets; empty: a random one
  // drawn at start (the stored digests then no longer match at the next).
  QByteArray cleSecrets;
  // Catalogue answers kept while the catalogue generation stays, and this
  // long at most; 0 keeps none.
  std::chrono::milliseconds cacheLifetime{0};
  // Benchmarks only: a generation kept in this process and raised by its own
  // writes, instead of the database's one read per request. Blind to every
  // other writer (instances, administration commands, the direct mode).
  bool generationEnMemoire = false;
  qint64 cacheBytes = 64ll * 1024 * 1024;
  // A PEM file trusted besides the system authorities for the certificate
  // of the mail server that the notification mails go through; may be empty.
  QString mailCaFile;
  // The background check of the catalogue's links; off unless `actif`.
  LinkCheckOptions verificationLiens;
  std::function<std::chrono::steady_clock::time_point()>
      cacheHorloge;  // tests; empty: the real one
  // Tests only: runs between the read of a catalogue answer and its keeping,
  // so that a test can land a write there.
  std::function<void()> apresLectureCatalogue;
};

class WebServer {
 public:
  explicit WebServer(ServeOptions options);
  ~WebServer();
  WebServer(const WebServer &) = delete;
  WebServer &operator=(const WebServer &) = delete;

  bool start(QString *erreur);
  void stop();
  quint16 port() const;
  QString publicUrl() const;  // no trailing slash
  QString baseUrl() const;    // publicUrl + base path: where the endpoints are
  // The link checker; null when off or not started.
  LinkChecker *verificationLiens() const;

  // Where the catalogue reads that were not answered from the cache went,
  // and why a replica was passed over.
  struct Lectures {
    quint64 replique = 0;
    quint64 primaire = 0;
    quint64 repliqueEnRetard = 0;     // behind the primary's generation
    quint64 repliqueHorsService = 0;  // not reachable, or resting after that
  };
  Lectures lectures() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> d;
};

}  // namespace Server
