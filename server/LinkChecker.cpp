/*
 * Finds out which stored links still answer over the web and records the outcome. One planner
 * thread reads the due links into a shared queue; worker threads take them, query the hosts and
 * write the results, and the planner reads again only when the queue is empty and no check is
 * under way. One mutex guards the queue, the links under check, the host slots and the wake-up
 * flag, and it is released around database and network calls. All waits share one condition
 * variable, so notifications go to every thread and each one tests its own condition again.
 */
#include "server/LinkChecker.h"

#include "net/HttpClient.h"
#include "remote/sql/SanteLiens.h"

#include <QUrl>

#include <algorithm>

namespace Server {

namespace {

using Clock = std::chrono::steady_clock;

const char kFormatDate[] = "yyyy-MM-dd HH:mm:ss";

bool schemaWeb(const QUrl &u) {
  const QString s = u.scheme().toLower();
  return s == QLatin1String("http") || s == QLatin1String("https");
}

}  // namespace

LinkChecker::LinkChecker(ConnectionPool &pool, LinkCheckOptions options,
                         std::function<void(ConnectionPool::Lease &)> lienMortChange,
                         std::function<void(const QString &)> log)
    : pool_(pool),
      options_(std::move(options)),
      lienMortChange_(std::move(lienMortChange)),
      log_(std::move(log)) {
  options_.lot = std::max(1, options_.lot);
  // With no worker, nothing would empty the queue and planifier would wait for the end of its
  // first pass until the stop.
  options_.simultanes = std::max(1, options_.simultanes);
}

LinkChecker::~LinkChecker() { stop(); }

void LinkChecker::start() {
  // A second call while running does nothing. The thread members are not under the mutex, so start
  // and stop must not overlap.
  if (planificateur_.joinable()) return;
  arret_ = false;
  planificateur_ = std::thread([this] { planifier(); });
  for (int i = 0; i < options_.simultanes; ++i)
    travailleurs_.emplace_back([this] { travailler(); });
}

void LinkChecker::stop() {
  {
    // Set under the mutex although atomic: a thread that has just tested its condition but does
    // not sleep yet would otherwise miss the notification.
    std::lock_guard<std::mutex> lock(mutex_);
    arret_ = true;
  }
  cv_.notify_all();
  if (planificateur_.joinable()) planificateur_.join();
  for (std::thread &t : travailleurs_)
    if (t.joinable()) t.join();
  travailleurs_.clear();
}

void LinkChecker::reveiller() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reveil_ = true;
  }
  cv_.notify_all();
}

QDateTime LinkChecker::maintenant() const {
  return options_.horloge ? options_.horloge() : QDateTime::currentDateTime();
}

// Waits for the time given, a wake-up or the stop; false on the stop.
bool LinkChecker::attendre(std::chrono::milliseconds duree) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The wake-up flag stays set here; planifier clears it before its next read.
  cv_.wait_for(lock, duree, [this] { return arret_.load() || reveil_; });
  return !arret_;
}

void LinkChecker::planifier() {
  const Clock::time_point depart = Clock::now() + options_.depart;
  bool relire = false;  // the last read failed: try again without waiting for a report
  while (!arret_) {
    bool signalesSeulement = Clock::now() < depart;
    {
      // Before the first routine pass only a report has anything to check.
      std::unique_lock<std::mutex> lock(mutex_);
      if (signalesSeulement && !reveil_ && !relire) {
        cv_.wait_until(lock, depart, [this] { return arret_.load() || reveil_; });
        if (arret_) return;
        // The wait may have ended at the start time rather than on a report, so the kind of pass
        // is decided again.
        signalesSeulement = Clock::now() < depart;
      }
      // Cleared before the read, not after: a report that comes during the read sets it again and
      // is not lost.
      reveil_ = false;
    }
    bool echec = false;
    QVector<SqlForms::LienAVerifier> lot = lireLot(&echec);
    relire = echec;
    // Before the first routine pass only the reported links go.
    if (signalesSeulement)
      lot.erase(std::remove_if(lot.begin(), lot.end(),
                               [](const SqlForms::LienAVerifier &l) { return !l.signale; }),
                lot.end());
    if (lot.isEmpty()) {
      ++tours_;
      // No rest needed: the top of the loop sleeps until a report or the first routine pass.
      if (signalesSeulement && !echec) continue;
      // A database that failed (busy, restarting) is asked again soon.
      if (!attendre(echec ? std::min(options_.repos, std::chrono::milliseconds(5000))
                          : options_.repos))
        return;
      continue;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Workers take from the back, so the batch goes in reversed: A, B, C is stored as C, B, A and
    // A is checked first.
    for (auto it = lot.crbegin(); it != lot.crend(); ++it) file_.push_back(it->urlLien);
    cv_.notify_all();
    while (true) {
      cv_.wait(lock, [this] {
        return arret_.load() || reveil_ || (file_.empty() && enVerification_.isEmpty());
      });
      if (arret_) return;
      if (file_.empty() && enVerification_.isEmpty()) break;
      // A report during the pass: its link goes next, not after the batch.
      reveil_ = false;
      // The workers need the mutex to go on while the database is read.
      lock.unlock();
      bool ignore = false;
      const QVector<SqlForms::LienAVerifier> urgents = lireLot(&ignore);
      lock.lock();
      for (const SqlForms::LienAVerifier &l : urgents) {
        if (!l.signale || enVerification_.contains(l.urlLien)) continue;
        // The link may already be queued in this batch; moving it instead of adding it avoids a
        // second check.
        file_.erase(std::remove(file_.begin(), file_.end(), l.urlLien), file_.end());
        file_.push_back(l.urlLien);
      }
      cv_.notify_all();
    }
    ++tours_;
  }
}

// The due links, urgent ones first; none when the database fails.
QVector<SqlForms::LienAVerifier> LinkChecker::lireLot(bool *echec) {
  try {
    ConnectionPool::Lease lease = pool_.acquire();
    try {
      return SqlForms::liensAVerifier(
          lease.db(), maintenant().addDays(-1).toString(QLatin1String(kFormatDate)), options_.lot);
    } catch (const Db::DbError &) {
      // Caught here because the lease is still in scope; the outer catch runs after its
      // destruction.
      lease.markSuspect();
      throw;
    }
  } catch (const Db::DbError &e) {
    *echec = true;
    if (log_) log_(QStringLiteral("vérification des liens : ") + e.text());
  }
  return {};
}

void LinkChecker::travailler() {
  while (true) {
    QString url;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      cv_.wait(lock, [this] { return arret_.load() || !file_.empty(); });
      if (arret_) return;
      url = file_.back();
      file_.pop_back();
      // Done under the same lock as the removal from the queue, so the planner never sees both
      // empty while a link is in hand.
      enVerification_.insert(url);
    }
    const ResultatVerification r = verifier(url);
    if (!r.interrompu) {
      try {
        ConnectionPool::Lease lease = pool_.acquire();
        try {
          const bool change = SqlForms::enregistrerVerification(
              lease.db(), url, maintenant().toString(QLatin1String(kFormatDate)), r.vivant,
              r.resultat, options_.echecsAvantMort);
          if (change) {
            if (lienMortChange_) lienMortChange_(lease);
            if (log_)
              log_(QStringLiteral("lien %1 : %2 (%3)")
                       .arg(r.vivant ? QStringLiteral("vivant à nouveau")
                                     : QStringLiteral("marqué mort"),
                            url, r.resultat));
          }
        } catch (const Db::DbError &) {
          lease.markSuspect();
          throw;
        }
      } catch (const Db::DbError &e) {
        if (log_) log_(QStringLiteral("vérification des liens : ") + e.text());
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Only after the outcome is written: the planner's next read must not find this link still
      // waiting for its record.
      enVerification_.remove(url);
    }
    cv_.notify_all();
  }
}

// Takes the host's next slot: the host has no request of ours under way and
// the last one ended at least the interval ago. False on the stop.
bool LinkChecker::reserverHote(const QString &hote) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!arret_) {
    // An unknown host gets a free entry here. With a 2000 ms interval, a request that ended at 5.0
    // s makes a thread arriving at 6.2 s sleep 0.8 s.
    Hote &h = hotes_[hote];
    if (!h.occupe && Clock::now() >= h.prochain) {
      h.occupe = true;
      return true;
    }
    if (h.occupe)
      cv_.wait(lock);
    else
      cv_.wait_until(lock, h.prochain);
  }
  return false;
}

// Must follow every successful reserverHote, or the threads waiting for this host sleep until the
// stop.
void LinkChecker::libererHote(const QString &hote) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Hote &h = hotes_[hote];
    h.occupe = false;
    h.prochain = Clock::now() + options_.intervalleParHote;
  }
  cv_.notify_all();
}

ResultatVerification LinkChecker::verifier(const QString &url) {
  QString courant = url;
  for (int saut = 0;; ++saut) {
    const QUrl u(courant);
    if (!u.isValid() || !schemaWeb(u) || u.host().isEmpty())
      return {false, saut == 0 ? QStringLiteral("adresse invalide")
                               : QStringLiteral("redirection hors http")};
    // Lower case and without the port, so Example.org:8080 and example.org share one slot.
    const QString hote = u.host().toLower();

    HttpRequest req;
    req.url = courant;
    req.method = HttpRequest::Method::Head;
    // Each redirect comes back to this loop, where its scheme, address rule and host slot are
    // applied as for the first address.
    req.followRedirects = false;
    req.connectTimeoutMs = options_.connectTimeoutMs;
    req.readTimeoutMs = options_.readTimeoutMs;
    req.totalTimeoutMs = options_.totalTimeoutMs;
    req.freshConnection = true;  // nothing kept open to hosts seen once a day
    req.cancel = &arret_;
    req.publicAddressesOnly = !options_.adressesPrivees;
    if (!reserverHote(hote)) return {false, {}, true};
    HttpResponse rep = Http::send(req);
    libererHote(hote);
    if (rep.answered && (rep.status == 405 || rep.status == 501)) {
      // HEAD refused: the first KiB says as much.
      req.method = HttpRequest::Method::Get;
      req.range = "0-1023";
      req.keepBodyBytes = 1024;
      // The interval counts here too: the GET waits its turn after the HEAD just released.
      if (!reserverHote(hote)) return {false, {}, true};
      rep = Http::send(req);
      libererHote(hote);
    }
    // Tested before the answer is read: a request cancelled by the stop would otherwise count as
    // an unreachable link.
    if (arret_) return {false, {}, true};
    if (rep.refusedAddress) return {false, QStringLiteral("adresse non publique")};
    if (!rep.answered)
      return {false,
              rep.timedOut ? QStringLiteral("délai dépassé") : QStringLiteral("injoignable")};
    if (rep.status >= 300 && rep.status < 400) {
      if (rep.redirectUrl.isEmpty()) return {false, QStringLiteral("redirection invalide")};
      // With a limit of 5, the redirects met at saut 0 to 4 are followed and the one at 5 fails,
      // so at most six addresses are asked.
      if (saut >= options_.maxRedirections)
        return {false, QStringLiteral("boucle de redirections")};
      courant = rep.redirectUrl;
      continue;
    }
    // 416: the range lies beyond an empty file, which is there all the same.
    if ((rep.status >= 200 && rep.status < 300) || rep.status == 416)
      return {true, QStringLiteral("vivant")};
    return {false, QString::number(rep.status)};
  }
}

}  // namespace Server
