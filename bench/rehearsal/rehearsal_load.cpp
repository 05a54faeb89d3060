// The load of scripts/scale-rehearsal.sh: client threads for a bounded time
// against the balancer (HTTPS, the rehearsal's own authority trusted).
//   --mode reads   catalogue reads only (count, page of 20, detail, suggestions)
//   --mode mixed   the same with one call in five a write (addFilm, updateFilm,
//                  addLinks) as an editor, plus a consistency checker: a write
//                  through one instance (straight to its port) is followed at
//                  once by reads through the other instances and through the
//                  balancer, which must show it; a read that does not is stale.
//                  At the end every acknowledged write is looked for on the
//                  primary database (--db): one missing or older is lost.
// The run is cut into --segments equal windows, each printed on its own, so
// that a failure the script causes at a window's start shows in that window.
// A request through the balancer that got no answer because its connection
// failed is sent again (at most twice) and counted as a retry; anything else but the expected
// answer is an error. Direct requests to an instance that has been stopped
// take it out of the checker's rotation and are not errors.
// The last line, "RESULT key=value ...", is what the script reads.

#include "LoadPieces.h"
#include "core/FilmJson.h"
#include "core/Settings.h"
#include "remote/sql/FilmQueries.h"
#include "server/DbUrl.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <array>
#include <atomic>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

namespace {

using Charge::centile;
using Charge::wbs;

// Indexes both Bilan::latences and kNoms, so a new kind goes before kSortes, which is the count,
// and needs its name at the same place in kNoms. The last two kinds belong to the checker's
// thread.
enum Sorte {
  Compte,
  Page,
  Detail,
  Suggestions,
  Ajout,
  Modification,
  Liens,
  TemoinEcriture,
  TemoinLecture,
  kSortes
};
// In the order of Sorte. A name left out would shift those after it and leave a null pointer at
// the end, which imprimer would hand to printf.
const char *const kNoms[kSortes] = {"count",       "page of 20",  "detail",
                                    "suggestions", "addFilm",     "updateFilm",
                                    "addLinks",    "check write", "check read"};

// Endpoint names are appended to url and to each entry of directes with nothing between, so these
// bases must end with a slash.
struct Options {
  QString mode = QStringLiteral("reads");
  QString url;                // the balancer's base (endpoint folder)
  QStringList directes;       // each instance's base, for the checker
  QString ca;                 // the authority the balancer's certificate comes from
  QString utilisateur;        // the editor
  QString fichierSecret;      // its secret, one line
  QString db;                 // the primary, for the lost-write check
  QString fichierMotDePasse;  // its password
  QString label = QStringLiteral("load");
  QString fichierDepart;  // written when the timed run starts
  int films = 20000;
  int secondes = 20;
  int threads = 8;
  int segments = 1;
  int run = 1;
};

// The tally of one thread in one window. Only that thread writes to it, and main merges the
// tallies after the join, so it needs no lock.
struct Bilan {
  std::array<std::vector<double>, kSortes> latences;
  long erreurs = 0;
  long reprises = 0;
  QString premiereErreur;
  QString premiereReprise;

  void erreur(const QString &texte) {
    // The count is tested before it goes up, so only the first error's text is kept.
    if (!erreurs++) premiereErreur = texte;
  }
  // The first texts kept are those of the first tally merged that has one, which need not be the
  // earliest in time.
  void ajouter(const Bilan &b) {
    for (int s = 0; s < kSortes; ++s)
      latences[s].insert(latences[s].end(), b.latences[s].begin(), b.latences[s].end());
    erreurs += b.erreurs;
    reprises += b.reprises;
    if (premiereErreur.isEmpty()) premiereErreur = b.premiereErreur;
    if (premiereReprise.isEmpty()) premiereReprise = b.premiereReprise;
  }
  // Counts measured calls, failed ones included. A call that was sent again is still one entry,
  // since its retries fall inside the same measure.
  size_t requetes() const {
    size_t n = 0;
    for (const auto &v : latences) n += v.size();
    return n;
  }
};

// What an acknowledged write left, to be found on the primary at the end.
struct Trace {
  QString titre;
  // The checks expect this number in the film's synopsis, as "Version 3." after the second
  // acknowledged update.
  int version = 1;
  QSet<QString> liens;     // added since the last acknowledged update
  bool incertain = false;  // a write to it failed: what it holds is unknown
};
using Registre = std::map<qint64, Trace>;

// For error messages. Only the first 120 bytes of the body are kept, so that an error page does
// not flood the output.
QString texteReponse(const HttpResponse &r) {
  if (!r.answered) return QStringLiteral("no answer (%1)").arg(r.failure);
  return QStringLiteral("%1 %2").arg(r.status).arg(QString::fromUtf8(r.body.left(120)));
}

class Client {
 public:
  // Keeps a reference to the options, which must outlive the client. All threads share one client:
  // its methods are const and build a new request for each call.
  Client(const Options &o, QByteArray secret) : o_(o), secret_(std::move(secret)) {}

  // Sent again when the connection failed and nothing was answered.
  HttpResponse envoyer(HttpRequest req, Bilan &b, bool ecriture) const {
    // Only writes carry the editor's credentials; the catalogue reads go without.
    if (ecriture) {
      req.basicAuth = true;
      req.user = o_.utilisateur;
      req.password = QString::fromLatin1(secret_);
    }
    // essai takes the values 0, 1 and 2, so a request is sent at most three times. An answer of
    // whatever status ends the loop, and so does a timeout.
    for (int essai = 0;; ++essai) {
      HttpResponse r = Http::send(req);
      // Only through the balancer: a direct call that finds its instance
      // stopped is the checker's business.
      if (r.answered || r.timedOut || essai == 2 || !req.url.startsWith(o_.url)) return r;
      // Reached only when another attempt follows, so this counts the extra sends: a request that
      // fails three times adds two retries and is then judged by the caller.
      if (!b.reprises++) b.premiereReprise = QStringLiteral("%1: %2").arg(req.url, r.failure);
    }
  }
  HttpResponse formulaire(const QString &base, const QString &endpoint, const FormFields &champs,
                          Bilan &b, bool ecriture = false) const {
    HttpRequest req;
    req.url = base + endpoint;
    req.method = HttpRequest::Method::Post;
    req.encoding = HttpRequest::Encoding::Form;
    req.fields = champs;
    return envoyer(req, b, ecriture);
  }
  // Always sent as a write, with the editor's credentials.
  HttpResponse json(const QString &base, const QString &endpoint, const QByteArray &corps,
                    Bilan &b) const {
    HttpRequest req;
    req.url = base + endpoint;
    req.method = HttpRequest::Method::Post;
    req.encoding = HttpRequest::Encoding::Json;
    req.json = corps;
    return envoyer(req, b, true);
  }

 private:
  const Options &o_;
  const QByteArray secret_;
};

// The body of addLinks.php: an array with one link per address, all attached to the same film.
QByteArray liensJson(qint64 id, const QStringList &urls) {
  QVector<Lien> liens;
  for (const QString &u : urls) {
    Lien l;
    l.idFilm = QString::number(id);
    l.urlLien = u;
    l.nomPlayer = QStringLiteral("lecteur");
    l.lienMort = QStringLiteral("Non");
    liens << l;
  }
  return QJsonDocument(liensToJson(liens)).toJson(QJsonDocument::Compact);
}

// Started once by main before the threads exist, then only read, so that all threads agree on the
// end and on the current window.
struct Horloge {
  QElapsedTimer t;
  qint64 dureeMs;
  int segments;
  bool fini() const { return t.elapsed() >= dureeMs; }
  int segment() const {
    // With 20 s in 4 segments, 12 s gives 12000 * 4 / 20000 = 2, the third window. The minimum
    // matters when the time runs out between fini() and this call: 20000 ms would give 4, one past
    // the last tally.
    return std::min(segments - 1, int(t.elapsed() * segments / std::max<qint64>(1, dureeMs)));
  }
};

// One client thread of the balanced load.
void charge(const Options &o, const Client &client, const Horloge &h, int t, bool ecrivain,
            std::vector<Bilan> &parSegment, Registre &registre) {
  // The seed depends on the run and the thread (run 2, thread 3: 2003), so threads draw different
  // sequences and a run repeated with the same number starts from the same ones.
  QRandomGenerator alea(quint32(o.run * 1000 + t));
  // The number rebuilds the film through filmDeCharge, the id addresses it on the server. Only
  // films this thread added are here, so no other load thread changes them and their versions can
  // be followed without a lock.
  std::vector<std::pair<int, qint64>> mesFilms;  // number, id
  int n = 0;
  int lot = 0;
  while (!h.fini()) {
    // Chosen before the call, so a call that straddles two windows counts in the one where it
    // began.
    Bilan &b = parSegment[size_t(h.segment())];
    // From 0 to 99, so the thresholds below read as percentages. For a thread that only reads they
    // give 25 counts, 25 pages, 35 details and 15 suggestions in 100.
    const int tirage = int(alea.bounded(100));
    Sorte sorte = tirage < 25 ? Compte : tirage < 50 ? Page : tirage < 85 ? Detail : Suggestions;
    // A writer's draws from 80 to 87 add a film, 88 to 94 update one and 95 to 99 add links. While
    // the thread has no film of its own all of them add one, because the other two pick from
    // mesFilms, which must not be empty.
    if (ecrivain && tirage >= 80)
      sorte = tirage < 88 || mesFilms.empty() ? Ajout : tirage < 95 ? Modification : Liens;
    const QString mot =
        QString::fromLatin1(Charge::kMots[alea.bounded(int(std::size(Charge::kMots)))]);
    // Covers the whole call, with its retries and the making of the film or links sent.
    QElapsedTimer une;
    une.start();
    HttpResponse r;
    bool bon = false;
    switch (sorte) {
      case Compte:
        r = client.formulaire(o.url, "wbs.php", wbs("Titre", mot, true), b);
        bon = r.status == 200 && !r.body.isEmpty();
        break;
      case Page:
        // The offset is a whole number of pages, from 0 to 9 times Charge::kPage.
        r = client.formulaire(o.url, "wbs.php",
                              wbs("Titre", mot, false, int(alea.bounded(10)) * Charge::kPage), b);
        // Only the first character is looked at: an array is accepted even when empty, while an
        // error page or an object is not.
        bon = r.status == 200 && r.body.startsWith('[');
        break;
      // Ids are drawn from 1 to --films, so that option has to match the catalogue being read.
      case Detail:
        r = client.formulaire(o.url, "wbs.php",
                              wbs("LAST", QString::number(1 + alea.bounded(o.films)), false), b);
        bon = r.status == 200 && r.body.startsWith('{');
        break;
      case Suggestions:
        // A misspelt word: the trigram suggestions answer it.
        r = client.formulaire(o.url, "suggestions.php",
                              {{"critere", "Titre"}, {"saisie", mot.left(mot.size() - 1) + "z"}},
                              b);
        bon = r.status == 200 && r.body.startsWith('{');
        break;
      case Ajout: {
        // The number goes up even when the add then fails, so this thread never sends the same one
        // twice.
        const Film f = Charge::filmDeCharge(o.run, t, ++n, 1);
        r = client.json(o.url, "addFilm.php", Charge::json(f), b);
        // The answer is the new film's id. Text that is not a number converts to 0, so an error
        // message sent with status 200 is refused too.
        bon = r.status == 200 && r.body.toLongLong() > 0;
        if (bon) {
          // mesFilms and the register are filled together, so each id picked later has its trace.
          mesFilms.emplace_back(n, r.body.toLongLong());
          registre[r.body.toLongLong()] = Trace{f.titre, 1, {}, false};
        }
        break;
      }
      case Modification: {
        const auto [numero, id] = mesFilms[size_t(alea.bounded(int(mesFilms.size())))];
        Trace &trace = registre[id];
        // Kept apart from the trace until the server says OK: after a refused update the trace
        // still holds the last acknowledged version.
        const int version = trace.version + 1;
        // Its own title and date: only its contents change.
        Film f = Charge::filmDeCharge(o.run, t, numero, version);
        f.dbRowId = QString::number(id);
        r = client.json(o.url, "updateFilm.php", Charge::json(f), b);
        bon = r.status == 200 && r.body == "OK";
        if (bon) {
          trace.version = version;
          // From here on the final check asks only for links added after this update.
          trace.liens.clear();
        } else {
          // Stays set for the rest of the run, even if a later update succeeds, and the final
          // check then leaves this film out.
          trace.incertain = true;
        }
        break;
      }
      case Liens: {
        const qint64 id = mesFilms[size_t(alea.bounded(int(mesFilms.size())))].second;
        QStringList urls;
        // Run, thread, batch and position make each address distinct within the run, so a missing
        // link can be told from the others.
        for (int k = 0; k < 3; ++k)
          urls << QStringLiteral("https://127.0.0.1:9/%1/%2/%3/%4").arg(o.run).arg(t).arg(lot).arg(k);
        ++lot;
        r = client.json(o.url, "addLinks.php", liensJson(id, urls), b);
        bon = r.status == 200;
        Trace &trace = registre[id];
        if (bon)
          for (const QString &u : urls) trace.liens.insert(u);
        else
          trace.incertain = true;
        break;
      }
      default:
        break;
    }
    // Recorded for failures as well, in milliseconds, so the percentiles include the calls that
    // went wrong.
    b.latences[sorte].push_back(double(une.nsecsElapsed()) / 1e6);
    if (!bon) b.erreur(QStringLiteral("%1: %2").arg(QLatin1String(kNoms[sorte]), texteReponse(r)));
  }
}

// The consistency checker: one thread, its own films under a word nobody else uses.
class Temoin {
 public:
  // vivantes_ is the checker's own list of instances, shortened as they stop; the options keep the
  // full one.
  Temoin(const Options &o, const Client &client) : o_(o), client_(client) {
    for (const QString &d : o.directes) vivantes_.push_back(d);
    // Seeded from the clock, unlike the load threads: the count expected for the word starts at
    // zero, so films left by an earlier run must not match it.
    QRandomGenerator alea(quint32(QDateTime::currentMSecsSinceEpoch()));
    mot_ = QStringLiteral("temoin");
    for (int i = 0; i < 8; ++i) mot_ += QLatin1Char(char('a' + alea.bounded(26)));
  }

  // The first film, through the balancer; its call also sets the editor's secret.
  bool preparer(Bilan &b) {
    // The register holds just this film, so begin() is the one whose detail is followed to the
    // end.
    if (!ajouter(o_.url, b)) return false;
    filmSuivi_ = registre_.begin()->first;
    return true;
  }

  // Each round picks one instance to write through, reads through the others and the balancer,
  // writes, then reads again. A single thread does all this, so the expected state cannot move
  // between a write and the reads that check it. The rounds end with the clock or when no instance
  // is left.
  void tourner(const Horloge &h, std::vector<Bilan> &parSegment) {
    for (int tour = 0; !h.fini(); ++tour) {
      Bilan &b = parSegment[size_t(h.segment())];
      if (vivantes_.empty()) break;
      // The instances take turns: with three, rounds 0 to 3 write through the first, second, third
      // and first again. This must be a copy, since arretee may erase the element during the
      // round.
      const QString ecrivain = vivantes_[size_t(tour) % vivantes_.size()];
      // A separate list, because lire can shorten vivantes_ through arretee while the loops below
      // are running.
      QStringList lecteurs;
      for (const QString &d : vivantes_)
        if (d != ecrivain) lecteurs << d;
      lecteurs << o_.url;
      // Reads before the write fill the caches that it must make stale.
      for (const QString &l : lecteurs) lire(l, b);
      QElapsedTimer une;
      une.start();
      bool fait = false;
      switch (tour % 3) {
        case 0:
          fait = modifier(ecrivain, b);
          break;
        case 1:
          fait = ajouter(ecrivain, b);
          break;
        default:
          fait = ajouterLien(ecrivain, b);
          break;
      }
      b.latences[TemoinEcriture].push_back(double(une.nsecsElapsed()) / 1e6);
      // Nothing was acknowledged, so there is nothing new for the readers to show.
      if (!fait) continue;
      ++ecritures_;
      for (const QString &l : lecteurs) lire(l, b);
    }
  }

  const Registre &registre() const { return registre_; }
  long lectures() const { return lectures_; }
  long ecritures() const { return ecritures_; }
  long perimees() const { return perimees_; }
  long versArretees() const { return versArretees_; }
  QString premierePerimee() const { return premierePerimee_; }

 private:
  // A direct request that got no answer: is the instance gone?
  bool arretee(const QString &base, const HttpResponse &r) {
    // The balancer is never taken out of the rotation, so its failures are left to the caller to
    // count as errors.
    if (r.answered || base == o_.url) return false;
    const QString racine = base.left(base.indexOf(QLatin1Char('/'), 8));
    // Any answer here means that the instance still runs, and the failed request then counts as an
    // ordinary error.
    if (Http::get(racine + QStringLiteral("/probe")).answered) return false;
    // base must not refer to an element of vivantes_, since std::remove moves the elements while
    // comparing them with it. The callers pass strings of their own.
    vivantes_.erase(std::remove(vivantes_.begin(), vivantes_.end(), base), vivantes_.end());
    ++versArretees_;
    std::printf("[%s] checker: %s no longer answers, out of its rotation\n", qPrintable(o_.label),
                qPrintable(racine));
    std::fflush(stdout);
    return true;
  }

  // Returns true only for an acknowledged film, which then enters both the register and the count
  // that lire expects.
  bool ajouter(const QString &base, Bilan &b) {
    // 999 stands where the load threads pass their own number, which keeps the checker's films
    // apart from theirs while --threads stays below 1000.
    Film f = Charge::filmDeCharge(o_.run, 999, ++numero_, 1);
    // The title carries the checker's word, which is what lets the title count in lire find these
    // films.
    f.titre = QStringLiteral("%1 %2").arg(mot_).arg(numero_);
    const HttpResponse r = client_.json(base, "addFilm.php", Charge::json(f), b);
    if (arretee(base, r)) return false;
    if (r.status != 200 || r.body.toLongLong() <= 0) {
      b.erreur(QStringLiteral("check addFilm: %1").arg(texteReponse(r)));
      return false;
    }
    registre_[r.body.toLongLong()] = Trace{f.titre, 1, {}, false};
    ++attendus_;
    return true;
  }

  bool modifier(const QString &base, Bilan &b) {
    Trace &trace = registre_[filmSuivi_];
    // Number 1 is the film that preparer added. Its generated title is replaced below by the one
    // recorded, or it would drop out of the count by word.
    Film f = Charge::filmDeCharge(o_.run, 999, 1, trace.version + 1);
    f.titre = trace.titre;
    f.dbRowId = QString::number(filmSuivi_);
    const HttpResponse r = client_.json(base, "updateFilm.php", Charge::json(f), b);
    if (arretee(base, r)) return false;
    if (r.status != 200 || r.body != "OK") {
      trace.incertain = true;
      b.erreur(QStringLiteral("check updateFilm: %1").arg(texteReponse(r)));
      return false;
    }
    ++trace.version;
    trace.liens.clear();
    return true;
  }

  bool ajouterLien(const QString &base, Bilan &b) {
    // The counter goes up on each attempt, so an address is not used twice.
    const QString url = QStringLiteral("https://127.0.0.1:9/%1/%2").arg(mot_).arg(++liens_);
    const HttpResponse r = client_.json(base, "addLinks.php", liensJson(filmSuivi_, {url}), b);
    if (arretee(base, r)) return false;
    if (r.status != 200) {
      registre_[filmSuivi_].incertain = true;
      b.erreur(QStringLiteral("check addLinks: %1").arg(texteReponse(r)));
      return false;
    }
    registre_[filmSuivi_].liens.insert(url);
    return true;
  }

  // The followed film's detail and the count of the checker's word, as the
  // acknowledged writes left them.
  void lire(const QString &base, Bilan &b) {
    QElapsedTimer une;
    une.start();
    const HttpResponse d =
        client_.formulaire(base, "wbs.php", wbs("LAST", QString::number(filmSuivi_), false), b);
    if (arretee(base, d)) return;
    const HttpResponse c = client_.formulaire(base, "wbs.php", wbs("Titre", mot_, true), b);
    if (arretee(base, c)) return;
    // Two requests were timed together, so their mean is recorded, as one entry.
    b.latences[TemoinLecture].push_back(double(une.nsecsElapsed()) / 1e6 / 2);
    if (d.status != 200 || c.status != 200) {
      b.erreur(QStringLiteral("check read: %1 / %2").arg(texteReponse(d), texteReponse(c)));
      return;
    }
    ++lectures_;
    // at() finds it because tourner runs only after preparer has recorded the followed film.
    const Trace &trace = registre_.at(filmSuivi_);
    const std::optional<Film> film = filmFromJsonBytes(d.body);
    QString ecart;
    if (!film) {
      ecart = QStringLiteral("unreadable detail");
    } else if (!trace.incertain) {
      // Any other version is a mismatch, and so is a missing link below; links beyond those
      // expected are accepted.
      if (film->synopsis != QStringLiteral("Version %1.").arg(trace.version))
        ecart = QStringLiteral("synopsis '%1', version %2 written")
                    .arg(film->synopsis)
                    .arg(trace.version);
      QSet<QString> vus;
      for (const Lien &l : film->liens) vus.insert(l.urlLien.value_or(QString()));
      for (const QString &u : trace.liens)
        if (!vus.contains(u)) ecart = QStringLiteral("link %1 missing").arg(u);
    }
    // Checked even when the followed film is uncertain, since the count depends on the adds alone.
    if (c.body.toLongLong() != attendus_)
      ecart = QStringLiteral("count %1, %2 written").arg(QString::fromUtf8(c.body)).arg(attendus_);
    // One read counts as stale at most once, however many differences it shows; the text kept is
    // that of the last one found.
    if (!ecart.isEmpty()) {
      if (!perimees_++) premierePerimee_ = QStringLiteral("%1: %2").arg(base, ecart);
    }
  }

  const Options &o_;
  const Client &client_;
  std::vector<QString> vivantes_;
  QString mot_;
  Registre registre_;
  qint64 filmSuivi_ = 0;
  int numero_ = 0;
  int liens_ = 0;
  // Films acknowledged under the checker's word, the first one included.
  long attendus_ = 0;
  long lectures_ = 0;
  long ecritures_ = 0;
  long perimees_ = 0;
  long versArretees_ = 0;
  QString premierePerimee_;
};

void imprimer(const QString &titre, const Bilan &b, double secondes) {
  const size_t total = b.requetes();
  // The floor on the seconds avoids a division by zero.
  std::printf("%s: %zu requests in %.1f s (%.0f/s), %ld errors, %ld retries%s%s%s%s\n",
              qPrintable(titre), total, secondes, double(total) / std::max(1e-9, secondes),
              b.erreurs, b.reprises, b.erreurs ? " - first error: " : "",
              qPrintable(b.premiereErreur), b.reprises ? " - first retry: " : "",
              qPrintable(b.premiereReprise));
  for (int s = 0; s < kSortes; ++s) {
    if (b.latences[s].empty()) continue;
    // A copy is sorted for the percentiles, because the tally is const and is merged or used again
    // by main.
    std::vector<double> v = b.latences[s];
    std::sort(v.begin(), v.end());
    std::printf("  %-12s %7zu   p50 %8.2f ms   p99 %8.2f ms\n", kNoms[s], v.size(), centile(v, 0.5),
                centile(v, 0.99));
  }
  std::fflush(stdout);
}

// Every acknowledged write, looked for on the primary: the film with its
// title, the synopsis of its last acknowledged update and the links added since.
long ecrituresPerdues(const Options &o, const Registre &registre, long *verifiees,
                      QString *premiere) {
  // A bad address or password file throws, and main then ends with 1 without a RESULT line, so
  // that an impossible check is not taken for zero losses.
  QString erreur;
  std::optional<Server::DbUrl> url = Server::parseDbUrl(o.db, &erreur);
  if (!url || !Server::loadPassword(*url, o.fichierMotDePasse, &erreur))
    throw std::runtime_error(erreur.toStdString());
  auto db = Server::openDb(*url);
  long perdues = 0;
  for (const auto &[id, trace] : registre) {
    // Skipped before the count, so verifiees covers only the films whose content is known.
    if (trace.incertain) continue;
    ++*verifiees;
    QString ecart;
    try {
      const Film f = SqlForms::lireFilmParRowid(*db, id, QString());
      QSet<QString> vus;
      for (const Lien &l : f.liens) vus.insert(l.urlLien.value_or(QString()));
      if (f.titre != trace.titre)
        ecart = QStringLiteral("title '%1'").arg(f.titre);
      else if (f.synopsis != QStringLiteral("Version %1.").arg(trace.version))
        ecart = QStringLiteral("synopsis '%1', version %2 acknowledged")
                    .arg(f.synopsis)
                    .arg(trace.version);
      for (const QString &u : trace.liens)
        if (!vus.contains(u)) ecart = QStringLiteral("link %1 missing").arg(u);
    } catch (const Db::DbError &e) {
      // A film that cannot be read counts as lost, with the database's message as the reason.
      ecart = e.text();
    }
    // Counts films, not single writes: one that lacks three links adds 1.
    if (!ecart.isEmpty() && !perdues++)
      *premiere = QStringLiteral("film %1 '%2': %3").arg(id).arg(trace.titre, ecart);
  }
  return perdues;
}

// Options come in pairs, a name and then its value. The numeric ones are raised to at least 1,
// which is also what text that is not a number gives, since toInt() returns 0 for it.
Options lireOptions(const QStringList &args) {
  Options o;
  for (int i = 0; i + 1 < args.size(); i += 2) {
    const QString nom = args[i];
    const QString v = args[i + 1];
    if (nom == "--mode")
      o.mode = v;
    else if (nom == "--url")
      o.url = v;
    else if (nom == "--direct")
      o.directes = v.split(',', Qt::SkipEmptyParts);
    else if (nom == "--ca")
      o.ca = v;
    else if (nom == "--user")
      o.utilisateur = v;
    else if (nom == "--secret-file")
      o.fichierSecret = v;
    else if (nom == "--db")
      o.db = v;
    else if (nom == "--db-password-file")
      o.fichierMotDePasse = v;
    else if (nom == "--label")
      o.label = v;
    else if (nom == "--started-file")
      o.fichierDepart = v;
    else if (nom == "--films")
      o.films = std::max(1, v.toInt());
    else if (nom == "--seconds")
      o.secondes = std::max(1, v.toInt());
    else if (nom == "--threads")
      o.threads = std::max(1, v.toInt());
    else if (nom == "--segments")
      o.segments = std::max(1, v.toInt());
    else if (nom == "--run")
      o.run = std::max(1, v.toInt());
    else
      throw std::runtime_error("unknown option " + nom.toStdString());
  }
  // The loop stops before a last name that has no value, so the odd count is caught here.
  if (args.size() % 2) throw std::runtime_error("an option without its value");
  if (o.url.isEmpty()) throw std::runtime_error("--url is required");
  if (o.mode != "reads" && o.mode != "mixed") throw std::runtime_error("--mode reads|mixed");
  // The list of instances is not required: without one the checker adds its first film and its
  // rounds end at once.
  if (o.mode == "mixed" && (o.utilisateur.isEmpty() || o.fichierSecret.isEmpty() || o.db.isEmpty()))
    throw std::runtime_error("--mode mixed needs --user, --secret-file and --db");
  return o;
}

}  // namespace

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QCoreApplication app(argc, argv);
  Options o;
  try {
    o = lireOptions(app.arguments().mid(1));
  } catch (const std::exception &e) {
    std::fprintf(stderr, "rehearsal_load: %s\n", e.what());
    // 2 is for wrong options, 1 for a run that could not be prepared or checked.
    return 2;
  }
  // Set before the checker's first film, which is the first request sent.
  Settings s;
  s.extraCaFile = o.ca;
  Settings::setCurrent(s);

  QByteArray secret;
  if (!o.fichierSecret.isEmpty()) {
    QFile f(o.fichierSecret);
    if (!f.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "rehearsal_load: cannot read %s\n", qPrintable(o.fichierSecret));
      return 1;
    }
    // Trimmed because the line break ending the file is not part of the secret.
    secret = f.readAll().trimmed();
  }
  const Client client(o, secret);
  const bool mixte = o.mode == QLatin1String("mixed");

  // Made in both modes, so that the RESULT line can read its counters, which stay at zero for
  // reads.
  Temoin temoin(o, client);
  if (mixte) {
    // A tally of its own, dropped afterwards: this call comes before the clock starts and is not
    // in the totals.
    Bilan b;
    if (!temoin.preparer(b)) {
      std::fprintf(stderr, "rehearsal_load: the checker's first film was refused: %s\n",
                   qPrintable(b.premiereErreur));
      return 1;
    }
  }

  Horloge h{{}, qint64(o.secondes) * 1000, o.segments};
  // One row per load thread and a last one for the checker, one column per window. Everything is
  // sized before the threads start, so each thread writes to its own row without a lock and no row
  // moves.
  std::vector<std::vector<Bilan>> parThread(size_t(o.threads) + 1,
                                            std::vector<Bilan>(size_t(o.segments)));
  std::vector<Registre> registres(size_t(o.threads));
  if (!o.fichierDepart.isEmpty()) {
    // Opening it for writing is enough to create it: the file stays empty and its presence is the
    // signal.
    QFile f(o.fichierDepart);
    f.open(QIODevice::WriteOnly);
  }
  h.t.start();
  std::vector<std::thread> threads;
  // t is captured by value because the loop goes on changing it; the rest is by reference and
  // lives until the join.
  for (int t = 0; t < o.threads; ++t)
    threads.emplace_back(
        [&, t] { charge(o, client, h, t, mixte, parThread[size_t(t)], registres[size_t(t)]); });
  if (mixte) threads.emplace_back([&] { temoin.tourner(h, parThread[size_t(o.threads)]); });
  for (auto &th : threads) th.join();
  // Measured after the join, so it includes the calls still under way when the time ran out and
  // can exceed --seconds.
  const double secondes = double(h.t.nsecsElapsed()) / 1e9;

  Bilan total;
  const double parSegment = secondes / o.segments;
  for (int seg = 0; seg < o.segments; ++seg) {
    Bilan b;
    for (const auto &p : parThread) b.ajouter(p[size_t(seg)]);
    // With a single window the line would repeat the whole run's.
    if (o.segments > 1)
      imprimer(QStringLiteral("[%1] window %2/%3").arg(o.label).arg(seg + 1).arg(o.segments), b,
               parSegment);
    total.ajouter(b);
  }
  imprimer(QStringLiteral("[%1] %2 threads, whole run").arg(o.label).arg(o.threads), total,
           secondes);

  long perdues = 0;
  long verifiees = 0;
  if (mixte) {
    std::printf(
        "[%s] checker: %ld writes through one instance, %ld reads after them through "
        "the others and the balancer, %ld stale%s%s; %ld direct calls found an "
        "instance stopped\n",
        qPrintable(o.label), temoin.ecritures(), temoin.lectures(), temoin.perimees(),
        temoin.perimees() ? " - first: " : "", qPrintable(temoin.premierePerimee()),
        temoin.versArretees());
    // The threads have ended, so no write is in flight while the registers are joined and compared
    // with the primary. Ids come from the database, so films of different threads do not collide.
    Registre tout = temoin.registre();
    for (const Registre &r : registres) tout.insert(r.begin(), r.end());
    QString premiere;
    try {
      perdues = ecrituresPerdues(o, tout, &verifiees, &premiere);
    } catch (const std::exception &e) {
      std::fprintf(stderr, "rehearsal_load: the primary cannot be read: %s\n", e.what());
      return 1;
    }
    std::printf("[%s] acknowledged films checked on the primary: %ld, lost writes %ld%s%s\n",
                qPrintable(o.label), verifiees, perdues, perdues ? " - first: " : "",
                qPrintable(premiere));
  }
  // All kinds together: these percentiles depend on the mix of calls as much as on the speed of
  // each.
  std::vector<double> toutes;
  for (const auto &v : total.latences) toutes.insert(toutes.end(), v.begin(), v.end());
  std::sort(toutes.begin(), toutes.end());
  std::printf(
      "RESULT requests=%zu seconds=%.1f throughput=%.0f p50=%.2f p99=%.2f errors=%ld "
      "retries=%ld stale=%ld checks=%ld lost=%ld checked=%ld\n",
      total.requetes(), secondes, double(total.requetes()) / std::max(1e-9, secondes),
      centile(toutes, 0.5), centile(toutes, 0.99), total.erreurs, total.reprises, temoin.perimees(),
      temoin.lectures(), perdues, verifiees);
  std::fflush(stdout);
  // Errors, stale reads and lost writes do not change the exit code; they are told by the RESULT
  // line.
  return 0;
}
