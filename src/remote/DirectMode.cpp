/*
 * Hands out database connections for direct mode and renews them on a timer. Callers ask
 * getConnexion for a Bail, which holds either a locked permanent connection or one taken from the
 * idle list, and its destruction releases whichever it holds. One process-wide Etat carries the
 * pool, the deadline, the clock and the connection factory under its own mutex, while the
 * permanent connections have a mutex apiece. Where both locks are taken together, the state mutex
 * comes first. Renewal runs inside an ordinary request, not on a thread of its own, so the request
 * that finds the deadline passed waits for the new connections.
 */
#include "remote/DirectMode.h"

#include "core/Settings.h"
#include "remote/DbMysql.h"
#include "remote/QueryCache.h"

#include <QFile>

#include <vector>

namespace DB_MYSQL {

namespace {

constexpr int kTaillePool = 3;  // tarvelConnexionPool
constexpr int kHeuresRenouvellement = 4;

// The mutex is recursive, so a thread already holding this connection can ask for it again without
// blocking itself. cursor points into cacheCursor or connexion and must be reset whenever they
// are.
struct Permanente {
  std::recursive_mutex mutex;
  std::unique_ptr<Db::Connection> connexion;
  std::unique_ptr<CachingCursor> cacheCursor;
  Db::Executor *cursor = nullptr;
};

struct Etat {
  std::mutex mutex;
  FabriqueConnexion fabrique;
  std::function<QDateTime()> horloge = [] { return QDateTime::currentDateTime(); };
  bool cacheActif = true;
  bool poolCree = false;
  std::vector<std::unique_ptr<Db::Connection>> libres;
  QDateTime echeance;
  Permanente menu;
  Permanente scraping;
};

Etat &etat() {
  static Etat e;
  return e;
}

QDateTime maintenant(Etat &e) { return e.horloge(); }

// Runs with the state locked, so a replacement factory must not call functions here that lock it
// again. If the second of three openings throws, the vector closes the first on the way out.
std::vector<std::unique_ptr<Db::Connection>> ouvrir(Etat &e, int n) {
  std::vector<std::unique_ptr<Db::Connection>> out;
  for (int i = 0; i < n; ++i) out.push_back(e.fabrique ? e.fabrique() : ouvrirProfilActif());
  return out;
}

void installer(Etat &e, Permanente &p, std::unique_ptr<Db::Connection> connexion,
               QueryCache &cache) {
  std::lock_guard<std::recursive_mutex> lock(p.mutex);  // waits for the current holder
  // The caching cursor refers to the old connection, so it goes before that connection is
  // replaced.
  p.cacheCursor.reset();
  p.connexion = std::move(connexion);
  if (e.cacheActif) {
    p.cacheCursor = std::make_unique<CachingCursor>(*p.connexion, cache);
    p.cursor = p.cacheCursor.get();
  } else {
    p.cursor = p.connexion.get();
  }
}

// Called with the state locked.
void renouveler(Etat &e) {
  // 4 × 3600 gives 14400 seconds from now. The deadline moves before anything is opened, so a
  // failed renewal is not tried again on the very next request; a failed first creation is,
  // because poolCree stays false.
  e.echeance = maintenant(e).addSecs(qint64(kHeuresRenouvellement) * 3600);
  bool nouveau = false;
  if (!e.poolCree) {
    e.libres = ouvrir(e, kTaillePool);  // a failure here reaches the caller
    e.poolCree = true;
    nouveau = true;
  }
  cacheMenu().clear();
  cacheScraping().clear();
  if (!nouveau) {
    std::vector<std::unique_ptr<Db::Connection>> fraiches;
    try {
      fraiches = ouvrir(e, kTaillePool);
    } catch (const Db::DbError &) {
      return;  // the permanent connections keep serving until a later renewal
    }
    e.libres = std::move(fraiches);
  }
  // Of the three connections, two are moved out here and one stays idle for the other kinds. The
  // two pops rely on kTaillePool being at least 2.
  std::unique_ptr<Db::Connection> pourMenu = std::move(e.libres.back());
  e.libres.pop_back();
  std::unique_ptr<Db::Connection> pourScraping = std::move(e.libres.back());
  e.libres.pop_back();
  installer(e, e.menu, std::move(pourMenu), cacheMenu());
  installer(e, e.scraping, std::move(pourScraping), cacheScraping());
}

void renouvelerSiBesoin(Etat &e) {
  if (!e.poolCree || maintenant(e) > e.echeance) renouveler(e);
}

}  // namespace

void setFabriqueConnexion(FabriqueConnexion fabrique) {
  std::lock_guard<std::mutex> lock(etat().mutex);
  etat().fabrique = std::move(fabrique);
}

std::unique_ptr<Db::Connection> ouvrirProfilActif() {
  const DbProfile p = Settings::current()->mySqlConfigWww;
  Db::MariaDbProfile profile;
  profile.host = p.host;
  profile.port = p.port;
  profile.database = p.database;
  profile.user = p.user;
  if (!p.passwordFile.isEmpty()) {
    QFile f(p.passwordFile);
    if (!f.open(QIODevice::ReadOnly))
      throw Db::DbError(QStringLiteral("fichier de mot de passe illisible : ") + p.passwordFile);
    // Only the first line counts, without its line ending: "abc\r\n" gives "abc", while spaces are
    // kept.
    profile.password =
        QString::fromUtf8(f.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
  }
  return Db::openMariaDb(profile);
}

void setHorloge(std::function<QDateTime()> horloge) {
  std::lock_guard<std::mutex> lock(etat().mutex);
  etat().horloge = horloge ? std::move(horloge) : [] { return QDateTime::currentDateTime(); };
}

void setCacheActif(bool actif) {
  std::lock_guard<std::mutex> lock(etat().mutex);
  etat().cacheActif = actif;
}

bool cacheActif() {
  std::lock_guard<std::mutex> lock(etat().mutex);
  return etat().cacheActif;
}

QDateTime dateResetConnexionPermanente() {
  std::lock_guard<std::mutex> lock(etat().mutex);
  return etat().echeance;
}

int connexionsLibres() {
  std::lock_guard<std::mutex> lock(etat().mutex);
  return int(etat().libres.size());
}

// The moved-from Bail keeps no pooled connection, so its destructor gives nothing back and the
// connection returns to the pool once.
Bail::Bail(Bail &&o) noexcept
    : cursor_(o.cursor_), permanent_(std::move(o.permanent_)), pooled_(std::move(o.pooled_)) {
  o.cursor_ = nullptr;
}

Bail::~Bail() {
  // A permanent connection needs no work here: the unique_lock member releases it.
  if (!pooled_) return;
  try {
    pooled_->reset();  // the next caller finds a clean session
  } catch (const Db::DbError &) {
    return;  // a broken connection is dropped; the next renewal replaces it
  }
  std::lock_guard<std::mutex> lock(etat().mutex);
  etat().libres.push_back(std::move(pooled_));
}

Bail getConnexion(const QString &typeConnexion) {
  Etat &e = etat();
  Permanente *permanente = typeConnexion == QLatin1String("bddMenu")       ? &e.menu
                           : typeConnexion == QLatin1String("bddScraping") ? &e.scraping
                                                                           : nullptr;
  Bail bail;
  {
    // The state lock ends with this block, before the wait for a permanent connection, so a long
    // query on one does not hold up callers of the others.
    std::lock_guard<std::mutex> lock(e.mutex);
    renouvelerSiBesoin(e);
    if (!permanente) {
      if (e.libres.empty())
        throw Db::DbError(QStringLiteral("aucune connexion libre dans tarvelConnexionPool"));
      bail.pooled_ = std::move(e.libres.back());
      e.libres.pop_back();
      bail.cursor_ = bail.pooled_.get();
      return bail;
    }
  }
  bail.permanent_ = std::unique_lock<std::recursive_mutex>(permanente->mutex);
  // The cursor is null when fermerConnexions ran between the two locks.
  if (!permanente->cursor)
    throw Db::DbError(QStringLiteral("connexion %1 indisponible").arg(typeConnexion));
  bail.cursor_ = permanente->cursor;
  return bail;
}

// Renews at once, whatever the deadline says.
void resetPool() {
  std::lock_guard<std::mutex> lock(etat().mutex);
  renouveler(etat());
}

void closeDb() {
  std::lock_guard<std::mutex> lock(etat().mutex);
  etat().libres.clear();
}

void fermerConnexions() {
  Etat &e = etat();
  std::lock_guard<std::mutex> lock(e.mutex);
  for (Permanente *p : {&e.menu, &e.scraping}) {
    std::lock_guard<std::recursive_mutex> held(p->mutex);
    // The cursor is cleared first, then the caching cursor, then the connection it refers to.
    p->cursor = nullptr;
    p->cacheCursor.reset();
    p->connexion.reset();
  }
  e.libres.clear();
  e.poolCree = false;
}

bool connexionBddOn() {
  if (wbsConnexion()) return true;
  try {
    Bail bail = getConnexion(QStringLiteral("bddMenu"));
    bail.cursor().execute(QStringLiteral("SELECT 1"));
    return true;
  } catch (const Db::DbError &e) {
    printConsole(QStringLiteral("Erreur  : ") + e.text() +
                 QStringLiteral(" ligne No : connexionBddOn"));
    return false;
  }
}

}  // namespace DB_MYSQL
