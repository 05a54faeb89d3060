#pragma once
// The background check of the catalogue's links: a few threads of `serve`
// that read the links due (SqlForms::liensAVerifier), ask each one's host
// with a HEAD (a GET of its first KiB when HEAD is refused), follow up to a
// few redirects to http/https only, and record the outcome. Polite: one
// request per host name at a time, the next one an interval after the end
// of the last, whatever the port; one check per link a day, except for
// links newly reported by several users, which are checked as soon as the
// report comes. It never holds a database connection during a request, and
// its transactions are one short write per check.

#include "remote/sql/SanteLiens.h"
#include "server/ConnectionPool.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace Server {

struct LinkCheckOptions {
  bool actif = false;
  std::chrono::milliseconds intervalleParHote{2000};  // between two requests to one host
  int lot = 20;                                       // links read per pass
  int simultanes = 2;                                 // checks at once
  std::chrono::milliseconds repos{60000};             // wait when nothing is due
  std::chrono::milliseconds depart{0};  // before the first routine pass (reports go at once)
  int echecsAvantMort = 3;
  int maxRedirections = 5;
  int connectTimeoutMs = 3000;
  int readTimeoutMs = 5000;    // silence
  int totalTimeoutMs = 20000;  // a whole request, so that a trickle cannot hold a thread
  // Links to loopback, private or link-local addresses are checked too. Off,
  // they fail unasked ("adresse non publique"): a user who adds a link must
  // not get the server to probe its own network.
  bool adressesPrivees = false;
  std::function<QDateTime()> horloge;  // tests; empty: the local time
};

// What one check found: alive or not, and the short text kept with it
// ("vivant", "404", "délai dépassé", "boucle de redirections", ...).
struct ResultatVerification {
  bool vivant = false;
  QString resultat;
  bool interrompu = false;  // the checker stopped meanwhile: nothing to record
};

class LinkChecker {
 public:
  // `lienMortChange` runs (on a checker thread) after a check changed a
  // link's `lienMort`, on the connection that wrote it, the change committed;
  // `log` gets one line per change or failure.
  LinkChecker(ConnectionPool &pool, LinkCheckOptions options,
              std::function<void(ConnectionPool::Lease &)> lienMortChange,
              std::function<void(const QString &)> log);
  ~LinkChecker();
  LinkChecker(const LinkChecker &) = delete;
  LinkChecker &operator=(const LinkChecker &) = delete;

  void start();
  // Returns once every thread has ended: a request under way is abandoned
  // within about a second, and its outcome is not recorded.
  void stop();
  // A link reached its reporters' threshold: a pass starts now.
  void reveiller();

  // One check of an address, under the per-host rate.
  ResultatVerification verifier(const QString &url);

  // Reads of the due links whose links have all been checked (tests).
  int tours() const { return tours_.load(); }

 private:
  void planifier();
  QVector<SqlForms::LienAVerifier> lireLot(bool *echec);
  void travailler();
  bool reserverHote(const QString &hote);
  void libererHote(const QString &hote);
  bool attendre(std::chrono::milliseconds duree);
  QDateTime maintenant() const;

  ConnectionPool &pool_;
  LinkCheckOptions options_;
  std::function<void(ConnectionPool::Lease &)> lienMortChange_;
  std::function<void(const QString &)> log_;

  std::atomic<bool> arret_{false};
  std::atomic<int> tours_{0};
  std::mutex mutex_;
  std::condition_variable cv_;
  bool reveil_ = false;
  std::vector<QString> file_;  // the pass's links, taken from the back
  QSet<QString> enVerification_;
  struct Hote {
    bool occupe = false;
    std::chrono::steady_clock::time_point prochain;
  };
  std::map<QString, Hote> hotes_;
  std::thread planificateur_;
  std::vector<std::thread> travailleurs_;
};

}  // namespace Server
