#include "server/WebServer.h"

#include "remote/sql/Generation.h"
#include "remote/sql/ServerForms.h"
#include "server/AnswerCache.h"
#include "server/Endpoints.h"
#include "server/NotificationMail.h"
#include "server/Secrets.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace Server {

namespace {

const QString kAffiches = QStringLiteral("/affiches/");
const QString kImages = QStringLiteral("/images/");
const QString kReleases = QStringLiteral("/releases/");

QByteArray typeDeFichier(const QString &name) {
  const QString ext = QFileInfo(name).suffix().toLower();
  if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return "image/jpeg";
  if (ext == QLatin1String("png")) return "image/png";
  if (ext == QLatin1String("gif")) return "image/gif";
  if (ext == QLatin1String("ico")) return "image/x-icon";
  if (ext == QLatin1String("svg")) return "image/svg+xml";
  if (ext == QLatin1String("webp")) return "image/webp";
  return "application/octet-stream";
}

Response refus(int status, const QString &note) {
  static const QHash<int, QByteArray> textes = {{400, "requête invalide"},
                                                {401, "identification requise"},
                                                {403, "interdit"},
                                                {404, "introuvable"},
                                                {405, "méthode refusée"},
                                                {413, "trop volumineux"},
                                                {415, "type de contenu refusé"},
                                                {500, "erreur du serveur"},
                                                {503, "base indisponible"}};
  Response r = Response::text(status, textes.value(status, "erreur"), note);
  if (status == 401) r.addHeader("WWW-Authenticate", "Basic realm=\"tarvel\"");
  return r;
}

Response methodeRefusee(const QByteArray &permises) {
  Response r = refus(405, {});
  r.addHeader("Allow", permises);
  return r;
}

// A file of one folder, named by the last part of the path; never a listing.
Response fichier(const QString &dossier, const QString &nom) {
  if (nom.isEmpty() || dossier.isEmpty()) return refus(404, {});
  if (!nomDeFichierSimple(nom)) return refus(400, QStringLiteral("nom refusé"));
  const QByteArray chemin = QFile::encodeName(dossier + QLatin1Char('/') + nom);
  const int fd = ::open(chemin.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return refus(404, {});
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refus(404, {});
  }
  Response r;
  r.fileFd = fd;
  r.fileSize = st.st_size;
  r.contentType = typeDeFichier(nom);
  // A picture opened in a browser must not run anything on the server's origin.
  r.addHeader("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; sandbox");
  r.addHeader("Cache-Control", "public, max-age=3600");
  return r;
}

// A replica's connections, and when it may be tried again after a failure.
struct Replique {
  std::unique_ptr<ConnectionPool> pool;
  std::atomic<qint64> reposJusqua{0};  // steady clock, ms
};

qint64 maintenantMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct WebServer::Impl {
  ServeOptions options;
  Site site;
  std::unique_ptr<ConnectionPool> pool;  // the primary
  std::vector<std::unique_ptr<Replique>> repliques;
  std::atomic<unsigned> tour{0};
  std::atomic<quint64> luesReplique{0}, luesPrimaire{0}, repliqueEnRetard{0},
      repliqueHorsService{0};
  std::atomic<qint64> generationLocale{0};  // generationEnMemoire only
  std::unique_ptr<HttpServer> http;
  std::unique_ptr<AnswerCache> cache;
  std::unique_ptr<NotificationMail> notifications;
  std::unique_ptr<LinkChecker> verification;
  std::atomic<quint16> port{0};

  // The mail account as it stands when a notification goes out.
  Smtp::Compte compteSmtp() {
    ConnectionPool::Lease lease = pool->acquire();
    try {
      const SqlForms::CompteSmtp c = SqlForms::lireCompteSmtp(lease.db());
      return {c.smtpServer, c.port, c.email, c.password};
    } catch (const Db::DbError &) {
      lease.markSuspect();
      throw;
    }
  }

  QString publicUrl() const {
    if (!options.publicUrl.isEmpty()) return options.publicUrl;
    QString host = options.http.address;
    if (host == QLatin1String("0.0.0.0") || host == QLatin1String("::"))
      host = QStringLiteral("127.0.0.1");
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("%1://%2:%3")
        .arg(options.http.tls ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(port.load());
  }

  qint64 bodyLimit(const QByteArray &method, const QString &path) const {
    if (method != "POST" || !path.startsWith(site.basePath)) return 0;
    return path.midRef(site.basePath.size()) == QLatin1String("addAffiche.php") ? kMaxCorpsAffiche
                                                                                : kMaxCorps;
  }

  Response handle(const Request &r) {
    if (r.path.startsWith(site.basePath)) {
      const QString nom = r.path.mid(site.basePath.size());
      const auto it = endpoints().constFind(nom);
      if (it == endpoints().constEnd()) return refus(404, {});
      if (r.method != "POST") return methodeRefusee("POST");
      if (!reponseEnCache(nom)) {
        std::optional<ConnectionPool::Lease> lease;
        if (Response refusee = prendre(*pool, lease); !lease) return refusee;
        Response out = executer(*it, r, *lease);
        // Whatever its outcome, a catalogue write may have changed what a page
        // shows; but a caller refused by the rights wrote nothing, and must not
        // be able to empty every instance's cache at will.
        if (changeLeCatalogue(nom) && out.status != 401 && out.status != 403)
          catalogueChange(*lease);
        return out;
      }
      // A kept answer is given only to a caller whose credential is right:
      // checked once here, so the read below goes without it.
      Request lecture = r;
      if (!site.droitsOuverts && r.basicUser) {
        const Response verifie =
            appeler(Service{[](Call &) { return Response::text(200, {}); }, Droit::Libre}, r);
        if (verifie.status != 200) return verifie;
        lecture.basicUser.reset();
        lecture.basicPassword.clear();
      }
      // The same body may be sent to each cached endpoint.
      const QByteArray cle = nom.toUtf8() + '\n' + r.contentType + '\n' + r.body;
      // Read before the catalogue is: a write committed after it moves it on.
      std::optional<ConnectionPool::Lease> primaire;
      qint64 generation = generationLocale.load();
      if (!options.generationEnMemoire && (cache->actif() || !repliques.empty())) {
        if (Response refusee = prendre(*pool, primaire); !primaire) return refusee;
        try {
          generation = SqlForms::lireGeneration(primaire->db());
        } catch (const Db::DbError &e) {
          primaire->markSuspect();
          return refus(503, e.text());
        }
      }
      if (std::optional<Response> connue = cache->chercher(cle, generation))
        return std::move(*connue);
      Response out;
      bool servie = false;
      if (std::optional<LectureReplique> copie = replique(generation)) {
        primaire.reset();
        out = executer(*it, lecture, copie->lease);
        if (out.status == 500 && copie->lease.suspect()) {
          // The replica went away in the middle of the read: a read may be
          // run again, on the primary.
          reposer(*copie->source, QString::fromUtf8(out.body));
          ++repliqueHorsService;
        } else {
          servie = true;
          ++luesReplique;
        }
      }
      if (!servie) {
        if (!primaire)
          if (Response refusee = prendre(*pool, primaire); !primaire) return refusee;
        out = executer(*it, lecture, *primaire);
        ++luesPrimaire;
      }
      if (options.apresLectureCatalogue) options.apresLectureCatalogue();
      cache->ranger(cle, out, generation);
      return out;
    }
    const bool lecture = r.method == "GET" || r.method == "HEAD";
    if (r.path.startsWith(kAffiches))
      return lecture ? fichier(site.posterDir, r.path.mid(kAffiches.size()))
                     : methodeRefusee("GET, HEAD");
    if (r.path.startsWith(kImages))
      return lecture ? fichier(site.imageDir, r.path.mid(kImages.size()))
                     : methodeRefusee("GET, HEAD");
    if (r.path.startsWith(kReleases)) {
      const QString nom = r.path.mid(kReleases.size());
      // A refused name answers as a missing file does: it tells nothing of the folder.
      if (options.releaseDir.isEmpty() || !nomDeFichierSimple(nom)) return refus(404, {});
      if (!lecture) return methodeRefusee("GET, HEAD");
      return release(nom);
    }
    if (r.path == QLatin1String("/ip")) {
      if (!lecture) return methodeRefusee("GET, HEAD");
      Response out = Response::text(200, "<html><body><p>Votre adresse <font>IP : " +
                                             r.clientAddress.toHtmlEscaped().toUtf8() +
                                             "</font></p></body></html>");
      out.contentType = "text/html; charset=utf-8";
      return out;
    }
    if (r.path == QLatin1String("/probe")) return lecture ? sonder() : methodeRefusee("GET, HEAD");
    return refus(404, {});
  }

  // Bytes for the updater, which checks them itself; styles.qss for the client.
  Response release(const QString &nom) const {
    Response out = fichier(options.releaseDir, nom);
    if (out.fileFd < 0) return out;
    out.contentType = nom.endsWith(QLatin1String(".qss")) ? "text/css" : "application/octet-stream";
    // A new version replaces styles.qss, and may replace a release and its
    // signature under the same names: a cache must ask again.
    for (auto &h : out.headers)
      if (h.first == "Cache-Control") h.second = "no-cache";
    return out;
  }

  // A balancer sends requests only to an instance that can reach its primary:
  // one short statement, within about 2 s.
  Response sonder() {
    try {
      ConnectionPool::Lease lease = pool->acquire(std::chrono::seconds(2));
      try {
        lease.db().execute(QStringLiteral("SELECT 1"));
      } catch (const Db::DbError &) {
        lease.markSuspect();
        throw;
      }
    } catch (const Db::DbError &e) {
      return refus(503, e.text());
    }
    return Response::text(200, "ok");
  }

  // After a write, on its connection: every instance's kept answers go stale.
  void catalogueChange(ConnectionPool::Lease &lease) {
    ++generationLocale;
    if (options.generationEnMemoire) return;
    try {
      SqlForms::avancerGeneration(lease.db());
    } catch (const Db::DbError &e) {
      lease.markSuspect();
      // The answers kept elsewhere then show the change once their lifetime ends.
      if (options.http.log)
        options.http.log(QStringLiteral("génération du catalogue non avancée : ") + e.text());
    }
  }

  // A connection to a replica that has applied every write counted up to
  // `generation`; none when no replica has (the read then goes to the
  // primary). The replicas are tried in turn; one that cannot be reached
  // rests for a while, so that reads do not each wait for its time-out.
  struct LectureReplique {
    ConnectionPool::Lease lease;
    Replique *source;
  };
  std::optional<LectureReplique> replique(qint64 generation) {
    if (repliques.empty() || options.generationEnMemoire) return std::nullopt;
    const size_t n = repliques.size();
    const size_t debut = tour++ % n;
    bool enRetard = false;
    for (size_t k = 0; k < n; ++k) {
      Replique &copie = *repliques[(debut + k) % n];
      if (maintenantMs() < copie.reposJusqua.load()) continue;
      try {
        ConnectionPool::Lease lease = copie.pool->acquire();
        try {
          if (SqlForms::lireGeneration(lease.db()) >= generation)
            return LectureReplique{std::move(lease), &copie};
          enRetard = true;
          continue;
        } catch (const Db::DbError &) {
          lease.markSuspect();
          throw;
        }
      } catch (const Db::DbError &e) {
        reposer(copie, e.text());
      }
    }
    ++(enRetard ? repliqueEnRetard : repliqueHorsService);
    return std::nullopt;
  }

  // A replica that failed rests for a while; said once per rest.
  void reposer(Replique &copie, const QString &cause) {
    const qint64 maintenant = maintenantMs();
    const bool premiere =
        maintenant >= copie.reposJusqua.exchange(maintenant + options.repliqueRepos.count());
    if (premiere && options.http.log)
      options.http.log(QStringLiteral("réplique injoignable, lectures sur le primaire : ") + cause);
  }

  // A connection of `source` into `lease`, or the 503 to answer.
  static Response prendre(ConnectionPool &source, std::optional<ConnectionPool::Lease> &lease) {
    try {
      lease.emplace(source.acquire());
    } catch (const Db::DbError &e) {
      return refus(503, e.text());
    }
    return {};
  }

  Response appeler(const Service &service, const Request &r) {
    std::optional<ConnectionPool::Lease> lease;
    if (Response refusee = prendre(*pool, lease); !lease) return refusee;
    return executer(service, r, *lease);
  }

  Response executer(const Service &service, const Request &r, ConnectionPool::Lease &lease) {
    Suivi suivi(lease.db());
    Call call{r, site, suivi};
    try {
      return servir(service, call);
    } catch (const Refus &x) {
      return refus(x.status, x.note);
    } catch (const StoreError &e) {
      if (suivi.echec()) {
        lease.markSuspect();
        return refus(500, e.text());
      }
      // A form that found nothing, or refused its input.
      return refus(404, e.text());
    }
  }
};

WebServer::WebServer(ServeOptions options) : d(std::make_unique<Impl>()) {
  d->options = std::move(options);
  QString base = d->options.basePath;
  if (!base.startsWith(QLatin1Char('/'))) base.prepend(QLatin1Char('/'));
  if (!base.endsWith(QLatin1Char('/'))) base.append(QLatin1Char('/'));
  while (d->options.publicUrl.endsWith(QLatin1Char('/'))) d->options.publicUrl.chop(1);
  d->site.basePath = base;
  d->site.posterDir = d->options.posterDir;
  d->site.imageDir = d->options.imageDir;
  d->site.droitsOuverts = d->options.droitsOuverts;
  d->site.cleSecrets = d->options.cleSecrets.isEmpty() ? nouvelleCle() : d->options.cleSecrets;
  Impl *impl = d.get();
  d->site.publicUrl = [impl] { return impl->publicUrl(); };
}

WebServer::~WebServer() { stop(); }

bool WebServer::start(QString *erreur) {
  Impl *impl = d.get();
  HttpOptions http = d->options.http;
  http.handler = [impl](const Request &r) { return impl->handle(r); };
  http.bodyLimit = [impl](const QByteArray &m, const QString &p) { return impl->bodyLimit(m, p); };
  // One connection per worker thread, and one for a request that outlives a
  // swap (or for the notification sender's short read).
  // The link checker takes one more, for its short reads and writes.
  const bool verifier = d->options.verificationLiens.actif;
  d->pool = std::make_unique<ConnectionPool>(d->options.database,
                                             int(http.threads) + 1 + (verifier ? 1 : 0));
  // A replica serves at most one read per worker thread.
  d->repliques.clear();
  for (const ConnectionFactory &fabrique : d->options.replicas) {
    auto copie = std::make_unique<Replique>();
    copie->pool = std::make_unique<ConnectionPool>(fabrique, int(http.threads) + 1);
    d->repliques.push_back(std::move(copie));
  }
  d->notifications = std::make_unique<NotificationMail>([impl] { return impl->compteSmtp(); },
                                                        d->options.mailCaFile, http.log);
  NotificationMail *notifications = d->notifications.get();
  d->site.notifierAdmin = [notifications](const QString &a) { notifications->signaler(a); };
  d->cache = std::make_unique<AnswerCache>(d->options.cacheLifetime, d->options.cacheBytes);
  if (d->options.cacheHorloge) d->cache->setHorloge(d->options.cacheHorloge);
  d->http = std::make_unique<HttpServer>(std::move(http));
  if (!d->http->start(erreur)) {
    d->http.reset();
    d->site.notifierAdmin = nullptr;
    d->notifications.reset();
    return false;
  }
  d->port = d->http->port();
  if (verifier) {
    d->verification = std::make_unique<LinkChecker>(
        *d->pool, d->options.verificationLiens,
        [impl](ConnectionPool::Lease &lease) { impl->catalogueChange(lease); },
        d->options.http.log);
    LinkChecker *verification = d->verification.get();
    d->site.reveillerVerification = [verification] { verification->reveiller(); };
    d->verification->start();
  }
  return true;
}

LinkChecker *WebServer::verificationLiens() const { return d->verification.get(); }

void WebServer::stop() {
  if (d->http) d->http->stop();
  d->http.reset();
  d->site.reveillerVerification = nullptr;
  d->verification.reset();
  // The requests are over: what they queued goes out before the pool closes.
  d->site.notifierAdmin = nullptr;
  d->notifications.reset();
  d->repliques.clear();
  d->pool.reset();
}

WebServer::Lectures WebServer::lectures() const {
  return {d->luesReplique.load(), d->luesPrimaire.load(), d->repliqueEnRetard.load(),
          d->repliqueHorsService.load()};
}

quint16 WebServer::port() const { return d->port; }
QString WebServer::publicUrl() const { return d->publicUrl(); }
QString WebServer::baseUrl() const { return d->publicUrl() + d->site.basePath; }

}  // namespace Server
