/*
 * Runs the program's commands. runCommand picks a handler by the first argument; the handler reads
 * the others through Options, opens the database when it needs one, calls the SQL or
 * administration functions and writes its result to `out`. Errors travel as exceptions: runCommand
 * turns Usage into exit status 2, and Failure and StoreError into 1. Commands that change films
 * open the database through BaseCatalogue, whose destructor raises the catalogue generation after
 * the work. The serve command instead blocks until a stop signal comes.
 */
#include "server/Cli.h"

#include "TarvelVersion.h"
#include "core/Criteres.h"
#include "core/FilmJson.h"
#include "remote/sql/FilmQueries.h"
#include "remote/sql/FilmWrites.h"
#include "remote/sql/Generation.h"
#include "remote/sql/Schema.h"
#include "remote/sql/ServerForms.h"
#include "server/AdminForms.h"
#include "server/CatalogueGenerator.h"
#include "server/ConfigFile.h"
#include "server/DbUrl.h"
#include "server/Releases.h"
#include "server/WebServer.h"

#include "server/DemoCatalogue.h"
#include "server/Secrets.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>

#include <csignal>
#include <cstdio>
#include <mutex>

namespace Server {

namespace {

// Ends with a slash, whereas the default public address below does not: the code that uses that
// address appends paths which begin with one.
const QString kDefaultBase = QStringLiteral("/wp-content/plugins/tarvelcine/");
const QString kDefaultPublicUrl = QStringLiteral("https://127.0.0.1:8443");

// The command line was wrong: exit status 2.
struct Usage {
  QString text;
};
// The task failed: exit status 1.
struct Failure {
  QString text;
};

// Every option of every command: what a configuration file may name, so
// that commands sharing one file each ignore the others' options.
QSet<QString> ensemble(const QString &noms) {
  const QStringList liste = noms.split(QLatin1Char(' '));
  return QSet<QString>(liste.begin(), liste.end());
}
// Adjacent literals are joined before the split, so each one but the last must end with a space,
// or two names would merge into one. A new option has to be added here or to the flags as well as
// to its command. "config" is left out, so it is not among the names handed to the file's reader.
const QSet<QString> kNomsAValeur = ensemble(QStringLiteral(
    "db db-password-file db-replica posters public-url listen tls-cert tls-key images base-path "
    "threads cache-seconds rights secret-key-file mail-ca-file releases connections "
    "connections-per-address header-seconds body-seconds id type title content-file tab version "
    "release date platform user poster-root image-root url file private-key public-key key styles "
    "app server port email password-file out in films seed link-check link-check-host-ms "
    "link-check-batch link-check-start link-check-private"));
const QSet<QString> kNomsDrapeaux = ensemble(QStringLiteral("demo http quiet author"));
// Options that may be given several times: their values are joined by commas.
const QSet<QString> kNomsRepetables = ensemble(QStringLiteral("db-replica"));

// "--name value", "--name=value" and "--flag"; nothing else, nothing twice.
// "--config FILE" adds the file's values of the options the command line
// left unset.
class Options {
 public:
  // Reads the arguments from left to right, then the configuration file. `valued` and `flags` are
  // what this one command accepts; anything else on the command line throws Usage, while a name
  // the file holds for another command is passed over.
  Options(const QStringList &args, const QStringList &valued, const QStringList &flags) {
    // Checks the command's own lists before any argument is looked at. An option added to a
    // command but not to the common names thus fails on every run of that command, not just when a
    // file names it.
    for (const QString &n : valued + flags)
      if (!kNomsAValeur.contains(n) && !kNomsDrapeaux.contains(n))
        throw Failure{QStringLiteral("--%1 is missing from the configuration names").arg(n)};
    for (int i = 0; i < args.size(); ++i) {
      QString a = args.at(i);
      if (!a.startsWith(QLatin1String("--")))
        throw Usage{QStringLiteral("unexpected argument '%1'").arg(a)};
      a = a.mid(2);
      QString value;
      bool inlineValue = false;
      const int eq = a.indexOf(QLatin1Char('='));
      if (eq >= 0) {
        value = a.mid(eq + 1);
        a = a.left(eq);
        inlineValue = true;
      }
      if ((values_.contains(a) && !kNomsRepetables.contains(a)) || flags_.contains(a))
        throw Usage{QStringLiteral("--%1 given twice").arg(a)};
      if (flags.contains(a)) {
        if (inlineValue) throw Usage{QStringLiteral("--%1 takes no value").arg(a)};
        flags_.insert(a);
      } else if (valued.contains(a) || a == QLatin1String("config")) {
        if (!inlineValue) {
          if (i + 1 >= args.size()) throw Usage{QStringLiteral("--%1 needs a value").arg(a)};
          // Takes the next argument as it is, even one that begins with two dashes, and moves the
          // index past it so that the loop does not read it as an option.
          value = args.at(++i);
        }
        // Only a repeatable option gets here with a value already stored, the check above having
        // refused the others. Giving A and then B stores "A,B", which cmdServe splits again.
        if (values_.contains(a)) value = values_.value(a) + QLatin1Char(',') + value;
        values_.insert(a, value);
      } else {
        throw Usage{QStringLiteral("unknown option --%1").arg(a)};
      }
    }
    // The file comes after the whole command line, wherever --config stood in it, so that what was
    // typed is already stored and can win.
    if (has(QStringLiteral("config"))) lireFichier(value(QStringLiteral("config")), valued, flags);
  }

  bool flag(const QString &name) const { return flags_.contains(name); }
  bool has(const QString &name) const { return values_.contains(name); }
  QString value(const QString &name, const QString &fallback = {}) const {
    return values_.value(name, fallback);
  }
  // An empty value counts as none: "--id=" is refused just like no --id at all.
  QString required(const QString &name) const {
    QString v = values_.value(name);
    if (v.isEmpty()) throw Usage{QStringLiteral("--%1 is required").arg(name)};
    return v;
  }
  // Both bounds are allowed. The fallback serves only when the option was not given; an option
  // given with an empty or unreadable value is an error, never the default. Without a fallback the
  // option is compulsory. A number too large for an int fails the conversion and gets the same
  // message as one out of range.
  int integer(const QString &name, int min, int max, std::optional<int> fallback = {}) const {
    if (!has(name) && fallback) return *fallback;
    bool ok = false;
    const int n = required(name).toInt(&ok);
    if (!ok || n < min || n > max)
      throw Usage{
          QStringLiteral("--%1 must be a number from %2 to %3").arg(name).arg(min).arg(max)};
    return n;
  }
  // The comparison is exact, case included. An option not given is refused too, so callers for
  // which it is optional ask has() first.
  QString oneOf(const QString &name, const QStringList &allowed) const {
    QString v = required(name);
    if (!allowed.contains(v))
      throw Usage{
          QStringLiteral("--%1 must be one of %2").arg(name, allowed.join(QLatin1Char('|')))};
    return v;
  }

 private:
  void lireFichier(const QString &path, const QStringList &valued, const QStringList &flags) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
      throw Failure{QStringLiteral("cannot read the configuration file %1").arg(path)};
    ConfigError erreur;
    const auto entries = lireConfig(f.readAll(), kNomsAValeur, kNomsDrapeaux, &erreur);
    // An unreadable file is a Failure, but a wrong line in it counts as a wrong command line, and
    // the message names the file and the line.
    if (!entries)
      throw Usage{QStringLiteral("%1:%2: %3").arg(path).arg(erreur.line).arg(erreur.text)};
    for (const ConfigEntry &e : *entries) {
      // A value is taken only if this command knows the option and nothing has set it yet. For
      // --db-replica this means that one replica on the command line replaces the file's list
      // instead of adding to it. A flag is only ever switched on here: "no" leaves it as the
      // command line had it.
      if (valued.contains(e.name) && !values_.contains(e.name))
        values_.insert(e.name, e.value);
      else if (flags.contains(e.name) && e.value == QLatin1String("yes"))
        flags_.insert(e.name);
    }
  }

  QHash<QString, QString> values_;
  QSet<QString> flags_;
};

const QStringList kDbOptions{QStringLiteral("db"), QStringLiteral("db-password-file")};

// A malformed address is an error of the command line, status 2; a password that cannot be loaded
// is a failure of the task, status 1. The address is checked first.
DbUrl dbUrl(const Options &o) {
  QString erreur;
  std::optional<DbUrl> url = parseDbUrl(o.required(QStringLiteral("db")), &erreur);
  if (!url) throw Usage{erreur};
  if (!loadPassword(*url, o.value(QStringLiteral("db-password-file")), &erreur))
    throw Failure{erreur};
  return *url;
}

std::unique_ptr<Db::Connection> openDatabase(const Options &o) { return openDb(dbUrl(o)); }

// The database of a command that changes the films or their links: once the
// command is done with it, whatever the outcome, the catalogue generation is
// raised, so that every running server stops giving the answers it kept.
class BaseCatalogue {
 public:
  explicit BaseCatalogue(const Options &o) : db_(openDatabase(o)) {}
  ~BaseCatalogue() {
    // Runs while db_ is still open, as members are destroyed after this body. The error is caught
    // here because the destructor may be running while another exception unwinds, and a second one
    // leaving it would end the program. The command keeps its own outcome: the failure only adds a
    // warning.
    try {
      // A database without a schema yet has nothing kept anywhere.
      if (SqlForms::generationPresente(*db_)) SqlForms::avancerGeneration(*db_);
    } catch (const StoreError &e) {
      std::fprintf(stderr,
                   "tarvel-server: the running servers keep their answers up to "
                   "--cache-seconds: %s\n",
                   qPrintable(e.text()));
    }
  }
  BaseCatalogue(const BaseCatalogue &) = delete;
  BaseCatalogue &operator=(const BaseCatalogue &) = delete;
  Db::Connection &operator*() { return *db_; }
  Db::Connection *operator->() { return db_.get(); }

 private:
  std::unique_ptr<Db::Connection> db_;
};

// Returns the bytes unchanged, final line break included; a caller for which it matters removes
// it. `what` only names the file's role in the message.
QByteArray readFile(const QString &path, const char *what) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw Failure{QStringLiteral("cannot read the %1 file %2").arg(QLatin1String(what), path)};
  return f.readAll();
}

QString publicUrl(const Options &o) {
  // All trailing slashes go, so that appending "/affiches/" gives a single one whether the option
  // was written with or without.
  QString url = o.value(QStringLiteral("public-url"), kDefaultPublicUrl);
  while (url.endsWith(QLatin1Char('/'))) url.chop(1);
  return url;
}

void requireSchema(Db::Executor &db) {
  // Version 0 is how a database without tables shows itself. Commands call this where creating the
  // tables silently would hide a wrong address.
  if (SqlForms::versionSchema(db) == 0)
    throw Failure{QStringLiteral("the database has no schema: run 'tarvel-server init' first")};
}

// ---- init
// ------------------------------------------------------------------------------------------

int cmdInit(const QStringList &args, QTextStream &out) {
  const Options o(args, kDbOptions + QStringList{"posters", "public-url"}, {"demo"});
  BaseCatalogue db(o);
  SqlForms::creerSchema(*db);
  out << "schema ready (version " << SqlForms::versionSchema(*db) << ")\n";
  // What follows is for the demo only: --posters is compulsory from here on, and a plain init does
  // not ask for it.
  if (!o.flag(QStringLiteral("demo"))) return 0;
  DemoOptions demo;
  demo.posterDir = o.required(QStringLiteral("posters"));
  demo.posterRootUrl = publicUrl(o) + QStringLiteral("/affiches/");
  demo.imageRootUrl = publicUrl(o) + QStringLiteral("/images/");
  // One transaction: a load is some thousand statements, each of which
  // would otherwise wait for its own sync to disk.
  Db::Transaction transaction(*db);
  // The transaction was declared after `db`, so it is destroyed before it: the generation is
  // raised once the load is committed or given up, not in the middle of it.
  const DemoBilan bilan = chargerDemo(*db, demo);
  transaction.commit();
  out << "demo catalogue loaded: " << bilan.films << " new films, " << bilan.affiches
      << " posters drawn in " << demo.posterDir << '\n';
  return 0;
}

// ---- serve
// ------------------------------------------------------------------------------------------

// "127.0.0.1:8443", "[::1]:8443", "localhost:8443".
std::pair<QString, quint16> listenAddress(const QString &text) {
  QString host;
  QString port;
  if (text.startsWith(QLatin1Char('['))) {
    // An IPv6 address has colons of its own, so brackets mark its end. In "[::1]:8443" the "]:" is
    // at 4: the host is the 3 characters from 1, "::1", and the port starts at 6.
    const int close = text.indexOf(QLatin1String("]:"));
    if (close < 0) throw Usage{QStringLiteral("--listen: [ADDRESS]:PORT expected")};
    host = text.mid(1, close - 1);
    port = text.mid(close + 2);
  } else {
    // The last colon separates the port. A result of -1 means there is no colon and 0 means there
    // is no host before it; both are refused.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) throw Usage{QStringLiteral("--listen: ADDRESS:PORT expected")};
    host = text.left(colon);
    port = text.mid(colon + 1);
  }
  bool ok = false;
  const int p = port.toInt(&ok);
  // 0 is accepted on purpose: the system then chooses a free port, and cmdServe prints the address
  // really in use.
  if (!ok || p < 0 || p > 65535) throw Usage{QStringLiteral("--listen: bad port '%1'").arg(port)};
  return {host, quint16(p)};
}

void logLine(const QString &line) {
  static std::mutex mutex;
  // The line is built before the lock is taken, so threads wait for each other only during the
  // write. One write per line under the mutex keeps lines of different threads from mixing.
  const QByteArray text =
      (QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + line + '\n')
          .toUtf8();
  std::lock_guard<std::mutex> lock(mutex);
  std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

// Reads and checks all the settings first, then opens the database once to check it, prepares the
// key, blocks the stop signals and starts the server. The order matters: a mistake in the options
// is reported before the database or the key file has been touched.
int cmdServe(const QStringList &args, QTextStream &out) {
  const QStringList verification{"link-check", "link-check-host-ms", "link-check-batch",
                                 "link-check-start", "link-check-private"};
  const Options o(
      args,
      kDbOptions + verification +
          QStringList{"db-replica", "listen", "tls-cert", "tls-key", "posters", "images",
                      "base-path", "public-url", "threads", "cache-seconds", "rights",
                      "secret-key-file", "mail-ca-file", "releases", "connections",
                      "connections-per-address", "header-seconds", "body-seconds"},
      {"http", "quiet"});
  ServeOptions s;
  const auto [host, port] = listenAddress(o.required(QStringLiteral("listen")));
  s.http.address = host;
  s.http.port = port;
  s.http.threads = unsigned(o.integer(QStringLiteral("threads"), 1, 64, 4));
  s.http.connectionLimit = unsigned(o.integer(QStringLiteral("connections"), 8, 10000, 256));
  // 0 passes the range check here only so that the next test can refuse it with a message that
  // gives the reason.
  s.http.perAddressLimit =
      unsigned(o.integer(QStringLiteral("connections-per-address"), 0, 10000, 32));
  // The default of 32 is held to the rule too. With --connections 256 up to 128 are allowed per
  // address, but with --connections 40 the most is 20, so --connections-per-address must then be
  // given as well.
  if (s.http.perAddressLimit == 0 || s.http.perAddressLimit > s.http.connectionLimit / 2)
    throw Usage{QStringLiteral(
        "--connections-per-address must be from 1 to half of --connections, so that one "
        "address cannot take every connection")};
  s.http.headerDeadline =
      std::chrono::seconds(o.integer(QStringLiteral("header-seconds"), 1, 600, 10));
  s.http.bodyDeadline =
      std::chrono::seconds(o.integer(QStringLiteral("body-seconds"), 1, 3600, 60));
  s.cacheLifetime = std::chrono::seconds(o.integer(QStringLiteral("cache-seconds"), 0, 3600, 10));
  // Plain HTTP has to be asked for by name; without --http both TLS files are compulsory and are
  // read now, so a wrong path stops the command before anything starts. Giving both is refused
  // rather than letting one win.
  if (o.flag(QStringLiteral("http"))) {
    if (o.has(QStringLiteral("tls-cert")) || o.has(QStringLiteral("tls-key")))
      throw Usage{QStringLiteral("--http and --tls-cert/--tls-key exclude each other")};
    if (!isLoopback(host))
      throw Usage{QStringLiteral("plain HTTP only on a loopback address (127.0.0.1, ::1)")};
    s.http.tls = false;
  } else {
    s.http.certPem = readFile(o.required(QStringLiteral("tls-cert")), "certificate");
    s.http.keyPem = readFile(o.required(QStringLiteral("tls-key")), "key");
  }
  s.posterDir = o.required(QStringLiteral("posters"));
  s.imageDir = o.required(QStringLiteral("images"));
  s.releaseDir = o.value(QStringLiteral("releases"));
  // Posters and images are compulsory, so only the releases folder can be empty here, which means
  // that no releases are served. A relative path is looked up from the current folder.
  for (const QString &dir : {s.posterDir, s.imageDir, s.releaseDir})
    if (!dir.isEmpty() && !QFileInfo(dir).isDir())
      throw Failure{QStringLiteral("no folder %1").arg(dir)};
  s.basePath = o.value(QStringLiteral("base-path"), kDefaultBase);
  // Read without the default of publicUrl(): when the option is absent the server gets an empty
  // address, for which the help text announces the listening one.
  s.publicUrl = o.value(QStringLiteral("public-url"));
  s.mailCaFile = o.value(QStringLiteral("mail-ca-file"));
  if (!s.mailCaFile.isEmpty() && !QFileInfo(s.mailCaFile).isFile())
    throw Failure{QStringLiteral("no file %1").arg(s.mailCaFile)};

  // Only the word "open" lifts the checks; no option, or "checked", keeps them. has() comes first
  // because oneOf would refuse an option that was not given.
  s.droitsOuverts = o.has(QStringLiteral("rights")) &&
                    o.oneOf(QStringLiteral("rights"), {"open", "checked"}) == QLatin1String("open");

  // Links are checked unless told otherwise, slowly: a request per host
  // every 2 s at most, and the first routine pass 10 min after the start.
  s.verificationLiens.actif =
      !o.has(QStringLiteral("link-check")) ||
      o.oneOf(QStringLiteral("link-check"), {"yes", "no"}) == QLatin1String("yes");
  s.verificationLiens.intervalleParHote =
      std::chrono::milliseconds(o.integer(QStringLiteral("link-check-host-ms"), 10, 3600000, 2000));
  s.verificationLiens.lot = o.integer(QStringLiteral("link-check-batch"), 1, 1000, 20);
  s.verificationLiens.depart =
      std::chrono::seconds(o.integer(QStringLiteral("link-check-start"), 0, 86400, 600));
  s.verificationLiens.adressesPrivees =
      o.has(QStringLiteral("link-check-private")) &&
      o.oneOf(QStringLiteral("link-check-private"), {"yes", "no"}) == QLatin1String("yes");

  const DbUrl url = dbUrl(o);
  // Catalogue reads only; same password as the primary's.
  std::vector<DbUrl> repliques;
  // An absent option gives an empty text, hence no pass through the loop, and a stray comma is
  // skipped. Each address is trimmed, so "A, B" works as well as "A,B".
  for (const QString &texte :
       o.value(QStringLiteral("db-replica")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    QString erreur;
    std::optional<DbUrl> copie = parseDbUrl(texte.trimmed(), &erreur);
    if (!copie) throw Usage{QStringLiteral("--db-replica: ") + erreur};
    // Both ends must be MariaDB: one SQLite address on either side is refused, even if the other
    // is right.
    if (copie->engine != Db::Engine::MariaDb || url.engine != Db::Engine::MariaDb)
      throw Usage{QStringLiteral("--db-replica: a mysql:// replica of a mysql:// --db")};
    if (!loadPassword(*copie, o.value(QStringLiteral("db-password-file")), &erreur))
      throw Failure{erreur};
    // A replica down is given up on quickly: its reads go to the primary.
    copie->profile.connectTimeoutSeconds = 1;
    repliques.push_back(*copie);
  }
  // The key of the stored secrets: losing it makes every user's secret unknown.
  QString keyFile = o.value(QStringLiteral("secret-key-file"));
  // Beside an SQLite file the key has a natural place: "films.db" gets "films.db.key". A MariaDB
  // address names no local folder, so the path must be given.
  if (keyFile.isEmpty()) {
    if (url.engine != Db::Engine::Sqlite)
      throw Usage{QStringLiteral("--secret-key-file is required with a mysql:// database")};
    keyFile = url.sqlitePath + QStringLiteral(".key");
  }
  // First in the log: which server wrote the lines that follow.
  std::fputs("tarvel-server " TARVEL_VERSION "\n", stderr);
  std::fflush(stderr);
  {
    // This connection serves for the checks only and is closed at the end of the block, before the
    // server starts. requireSchema must come first: creerSchema would fill an empty database with
    // tables, and a wrong address would then look like a catalogue without films.
    auto db = openDb(url);
    requireSchema(*db);          // also fails early on a wrong address or password
    SqlForms::creerSchema(*db);  // adds the columns of a newer version
  }
  QString keyError;
  // Comes after the database checks, so that a wrong database address does not leave a new key
  // file behind.
  if (!lireOuCreerCle(keyFile, &s.cleSecrets, &keyError)) throw Failure{keyError};
  // The probe answers within about 2 s, a primary out of reach included.
  DbUrl primaire = url;
  primaire.profile.connectTimeoutSeconds = 2;
  // The server receives functions that open connections, not connections. Each function holds its
  // own copy of the address, so it stays valid whatever becomes of the variables here.
  s.database = [primaire] { return openDb(primaire); };
  for (const DbUrl &copie : repliques) s.replicas.push_back([copie] { return openDb(copie); });
  if (!o.flag(QStringLiteral("quiet"))) s.http.log = logLine;

  // Blocked before the worker threads exist, so that they inherit the mask
  // and the signals wait for sigwait below.
  sigset_t stopSignals;
  // sigwait needs the signals it waits for to be blocked; otherwise their default action would end
  // the process at once, without stop() or the final counts.
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // `s` is moved into the server and must not be read after this line.
  WebServer server(std::move(s));
  QString erreur;
  if (!server.start(&erreur)) throw Failure{erreur};
  // Printed only once the server has started, since port 0 becomes a real number only then. The
  // flush matters because the thread blocks just below: a script reading the output through a pipe
  // would otherwise not see the address until the end.
  out << "listening on " << server.baseUrl() << '\n';
  out.flush();
  int signal = 0;
  // Either signal ends the wait and both lead to the same stop, so the number received is not
  // looked at.
  sigwait(&stopSignals, &signal);
  server.stop();
  // Read after stop(), so that the requests which were still being answered are in the counts.
  const WebServer::Lectures l = server.lectures();
  out << "catalogue reads: " << l.replique << " on a replica, " << l.primaire
      << " on the primary (replica behind: " << l.repliqueEnRetard
      << ", replica unreachable: " << l.repliqueHorsService << ")\n";
  out << "stopped\n";  // the last line, which scripts wait for
  return 0;
}

// ---- administration --------------------------------------------------------------------------

int cmdPublish(const QStringList &args, QTextStream &out) {
  const Options o(args, kDbOptions + QStringList{"id"}, {});
  const int id = o.integer(QStringLiteral("id"), 1, std::numeric_limits<int>::max());
  // Opened without BaseCatalogue: a programme is not a film, so the answers kept by running
  // servers need not be dropped. The other administration commands below that leave the films
  // alone do the same.
  auto db = openDatabase(o);
  if (!Admin::publierFiche(*db, id)) throw Failure{QStringLiteral("no programme %1").arg(id)};
  out << "programme " << id << " published\n";
  return 0;
}

int cmdSetInfo(const QStringList &args, QTextStream &out) {
  const Options o(args, kDbOptions + QStringList{"type", "title", "content-file", "tab"}, {});
  const QString type = o.oneOf(QStringLiteral("type"), {"CG", "droitsAuteur"});
  // The text is read before the database is opened, so an unreadable file changes nothing. It is
  // decoded as UTF-8, and bytes that are not valid UTF-8 become replacement characters.
  const QString content =
      QString::fromUtf8(readFile(o.required(QStringLiteral("content-file")), "content"));
  const QString title = o.required(QStringLiteral("title"));
  const QString tab = o.required(QStringLiteral("tab"));
  auto db = openDatabase(o);
  Admin::ecrireInfo(*db, type, title, content, tab);
  out << "information text " << type << " saved\n";
  return 0;
}

// Without the option, every allowed item is returned. Empty parts are dropped, so "WIN," gives WIN
// alone and "," is refused as empty. Items are not trimmed: in "WIN, MAC" the second one begins
// with a space and is not recognised.
QStringList listOf(const Options &o, const QString &name, const QStringList &allowed) {
  QStringList items =
      o.value(name, allowed.join(QLatin1Char(','))).split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (const QString &i : items)
    if (!allowed.contains(i))
      throw Usage{QStringLiteral("--%1: '%2' is not one of %3")
                      .arg(name, i, allowed.join(QLatin1Char(',')))};
  if (items.isEmpty()) throw Usage{QStringLiteral("--%1 is empty").arg(name)};
  return items;
}

// The version rows of add-version and publish-release, but for their folder
// address and file.
struct Versions {
  Admin::LigneVersion ligne;
  QStringList plateformes;
  QStringList utilisateurs;
};
const QStringList kVersionOptions{"version", "release",    "date",        "platform",
                                  "user",    "public-url", "poster-root", "image-root"};

// Leaves urlVersion and fichierConcerne empty: each calling command fills them in its own way
// before ajouterVersions.
Versions lireVersions(const Options &o) {
  Versions v;
  v.ligne.numeroVersion = o.required(QStringLiteral("version"));
  v.ligne.typeRelease = o.value(QStringLiteral("release"), QStringLiteral("mineure"));
  // The default is today in the local time of the machine that runs the command. A given date is
  // passed on without a check of its form.
  v.ligne.dateVersion =
      o.value(QStringLiteral("date"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
  // A root given by the option is used as written, with no slash added, whereas the default built
  // from the public address ends with one.
  v.ligne.urlAffiche =
      o.value(QStringLiteral("poster-root"), publicUrl(o) + QStringLiteral("/affiches/"));
  v.ligne.urlImage =
      o.value(QStringLiteral("image-root"), publicUrl(o) + QStringLiteral("/images/"));
  v.plateformes = listOf(o, QStringLiteral("platform"), {"WIN", "MAC"});
  v.utilisateurs = listOf(o, QStringLiteral("user"), {"STD", "EDI"});
  return v;
}

// Adds one row per pair: WIN,MAC with STD,EDI makes four. `v` is a copy, so the loop can overwrite
// its platform and user without touching the caller's. Each row is reported as soon as it is
// added; after an error the lines already printed tell which rows went in.
void ajouterVersions(Db::Executor &db, Versions v, QTextStream &out) {
  for (const QString &p : v.plateformes)
    for (const QString &u : v.utilisateurs) {
      v.ligne.typePlateforme = p;
      v.ligne.typeUser = u;
      const qint64 id = Admin::ajouterVersion(db, v.ligne);
      out << "version " << v.ligne.numeroVersion << " for " << u << '/' << p << " added (" << id
          << ")\n";
    }
}

int cmdAddVersion(const QStringList &args, QTextStream &out) {
  const Options o(args, kDbOptions + kVersionOptions + QStringList{"url", "file"}, {});
  Versions v = lireVersions(o);
  v.ligne.urlVersion = o.required(QStringLiteral("url"));
  v.ligne.fichierConcerne = o.required(QStringLiteral("file"));
  auto db = openDatabase(o);
  ajouterVersions(*db, v, out);
  return 0;
}

// ---- signed releases -------------------------------------------------------------------------

int cmdReleaseKey(const QStringList &args, QTextStream &out) {
  // Takes no database options: the keys are files only, and nothing is recorded elsewhere.
  const Options o(args, {"private-key", "public-key"}, {});
  const QString privee = o.required(QStringLiteral("private-key"));
  const QString publique = o.required(QStringLiteral("public-key"));
  QString erreur;
  if (!creerClesMiseAJour(privee, publique, &erreur)) throw Failure{erreur};
  out << "public key written to " << publique
      << " (the clients' cle-mises-a-jour.pem); keep the private key secret\n";
  return 0;
}

int cmdPublishRelease(const QStringList &args, QTextStream &out) {
  const Options o(
      args, kDbOptions + kVersionOptions + QStringList{"releases", "key", "file", "styles", "app"},
      {});
  Release r;
  r.dossier = o.required(QStringLiteral("releases"));
  r.clePrivee = o.required(QStringLiteral("key"));
  r.fichier = o.required(QStringLiteral("file"));
  // The name and the style sheet are optional and stay empty when not given. The name finally used
  // is the one deposerRelease returns.
  r.nom = o.value(QStringLiteral("app"));
  r.feuilleStyle = o.value(QStringLiteral("styles"));
  Versions v = lireVersions(o);
  // Reached before any file is written: a wrong address publishes nothing.
  auto db = openDatabase(o);
  // The rows are written last, so a database without tables must be noticed now, before the signed
  // files are put into the folder.
  requireSchema(*db);
  QString erreur;
  const QString nom = deposerRelease(r, &erreur);
  // An empty name is the sign of failure, with the reason in `erreur`. Leaving here adds no
  // version row, so no client is sent to a file that was not written.
  if (nom.isEmpty()) throw Failure{erreur};
  out << "release " << nom << " and " << nom << ".sig"
      << (r.feuilleStyle.isEmpty() ? "" : " and styles.qss") << " written to " << r.dossier << '\n';
  // The rows come last: a client learns of the release once its files are there.
  v.ligne.urlVersion = publicUrl(o) + QStringLiteral("/releases/");
  // The row carries the returned name and not the option's, so that it names the file as it stands
  // in the folder.
  v.ligne.fichierConcerne = nom;
  ajouterVersions(*db, v, out);
  return 0;
}

int cmdSetMail(const QStringList &args, QTextStream &out) {
  const Options o(args, kDbOptions + QStringList{"server", "port", "email", "password-file"}, {});
  const QString server = o.required(QStringLiteral("server"));
  const int port = o.integer(QStringLiteral("port"), 1, 65535);
  const QString email = o.required(QStringLiteral("email"));
  // Text editors usually end a file with a line break, which would otherwise become part of the
  // password. Only line breaks at the end are removed, in either style; spaces are kept, as they
  // may belong to it.
  QByteArray password = readFile(o.required(QStringLiteral("password-file")), "password");
  while (password.endsWith('\n') || password.endsWith('\r')) password.chop(1);
  auto db = openDatabase(o);
  Admin::ecrireCompteSmtp(*db, server, QString::number(port), email, QString::fromUtf8(password));
  out << "mail account " << email << " on " << server << ':' << port << " saved\n";
  return 0;
}

void checkUserId(const QString &id) {
  // Counts UTF-16 units, as QString does. The commands call it before they open the database, and
  // required() has already refused an empty id.
  if (id.size() > 64) throw Usage{QStringLiteral("--id: at most 64 characters")};
}

int cmdSetAdmin(const QStringList &args, QTextStream &out) {
  const Options o(args, kDbOptions + QStringList{"id", "email"}, {});
  const QString id = o.required(QStringLiteral("id"));
  checkUserId(id);
  const QString email = o.required(QStringLiteral("email"));
  auto db = openDatabase(o);
  // An unknown id is added first, so that definirAdmin has a user to promote. It returns the
  // administrators this replaces, and each one is named in the output so that the change of their
  // rights does not go unnoticed.
  if (!Admin::typeUtilisateur(*db, id))
    SqlForms::ajouterUtilisateur(*db, id, false, true, QString(), QString());
  for (const QString &former : Admin::definirAdmin(*db, id, email))
    out << "former administrator " << former << " is now an editor (EDI)\n";
  out << "administrator " << id << " receives the messages at " << email << '\n';
  return 0;
}

int cmdAddUser(const QStringList &args, QTextStream &out) {
  const Options o(args, kDbOptions + QStringList{"id", "type", "platform"}, {"author"});
  const QString id = o.required(QStringLiteral("id"));
  checkUserId(id);
  const QString type = o.oneOf(QStringLiteral("type"), {"STD", "EDI", "ADM"});
  // The platform is optional, but a given one must be known; an empty text stands for none.
  const QString platform = o.has(QStringLiteral("platform"))
                               ? o.oneOf(QStringLiteral("platform"), {"WIN", "MAC"})
                               : QString();
  const bool author = o.flag(QStringLiteral("author"));
  auto db = openDatabase(o);
  // True means that the user is new, false that an existing one had its type changed; only the
  // wording of the message depends on it.
  if (Admin::ajouterOuPromouvoir(*db, id, type, author, platform))
    out << "user " << id << " added as " << type << '\n';
  else
    out << "user " << id << " is now " << type << '\n';
  if (author) out << "user " << id << " may write programmes\n";
  return 0;
}

int cmdListUsers(const QStringList &args, QTextStream &out) {
  const Options o(args, kDbOptions, {});
  auto db = openDatabase(o);
  requireSchema(*db);
  // Listing can thus alter the database: columns added by a newer program must exist before the
  // users are read. requireSchema goes first so that an empty database is reported and not filled
  // with tables.
  SqlForms::creerSchema(*db);
  // Whether a secret is set, never its digest.
  out << "id\ttype\trequested\tauthor\tsecret\n";
  for (const Admin::Utilisateur &u : Admin::listerUtilisateurs(*db))
    out << u.idUtilisateur << '\t' << u.typeUtilisateur << '\t'
        << (u.typeDemande.isEmpty() ? QStringLiteral("-") : u.typeDemande) << '\t'
        << (u.auteur ? "yes" : "no") << '\t' << (u.empreinte.isEmpty() ? "no" : "yes") << '\n';
  return 0;
}

int cmdResetSecret(const QStringList &args, QTextStream &out) {
  const Options o(args, kDbOptions + QStringList{"id"}, {});
  const QString id = o.required(QStringLiteral("id"));
  checkUserId(id);
  auto db = openDatabase(o);
  requireSchema(*db);
  SqlForms::creerSchema(*db);
  // False means that no such user exists, which is reported as a failure so that a mistyped id is
  // not taken for a reset.
  if (!Admin::oublierEmpreinte(*db, id)) throw Failure{QStringLiteral("no user %1").arg(id)};
  out << "user " << id << " has no secret: its next call sets one\n";
  return 0;
}

int cmdExport(const QStringList &args, QTextStream &out) {
  const Options o(args, kDbOptions + QStringList{"out"}, {});
  const QString path = o.required(QStringLiteral("out"));
  auto db = openDatabase(o);
  requireSchema(*db);
  // The count and the pages must use the same search and the same empty text, or the offsets would
  // not cover the films counted.
  const int total = SqlForms::compterFilms(*db, SqlForms::Recherche::DateDajout, QString());
  FilmList films;
  films.reserve(total);
  // Reads in pages of 500 to bound each query: 1,200 films take the offsets 0, 500 and 1000.
  // Without films the loop does not run and an empty list is written.
  for (int offset = 0; offset < total; offset += 500)
    SqlForms::lirePageFilms(*db, SqlForms::Recherche::DateDajout, QString(), offset, 500, QString(),
                            films);
  // Oldest first, so that an import gives them ids in the same order.
  std::reverse(films.begin(), films.end());
  // QSaveFile writes beside the target and puts the result in place only on commit. If any of the
  // three steps fails, an earlier export under that name stays as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(QJsonDocument(filmsToJson(films)).toJson(QJsonDocument::Indented)) < 0 ||
      !file.commit())
    throw Failure{QStringLiteral("cannot write %1").arg(path)};
  out << films.size() << " films exported to " << path << '\n';
  return 0;
}

int cmdImport(const QStringList &args, QTextStream &out) {
  const Options o(args, kDbOptions + QStringList{"in"}, {});
  const QString path = o.required(QStringLiteral("in"));
  QString erreur;
  const std::optional<FilmList> films = filmsFromJsonBytes(readFile(path, "film"), &erreur);
  if (!films) throw Failure{QStringLiteral("%1: %2").arg(path, erreur)};
  // The whole file is parsed and every title checked before the database is opened, so a bad film
  // anywhere in it means that nothing is written. A title made only of spaces counts as none.
  for (const FilmPtr &f : *films)
    if (f->titre.trimmed().isEmpty())
      throw Failure{QStringLiteral("%1: a film has no title").arg(path)};
  BaseCatalogue db(o);
  requireSchema(*db);
  int nouveaux = 0;
  // All or nothing: an error at the last film gives up those before it too. Being declared after
  // `db`, the transaction ends before the generation is raised.
  Db::Transaction transaction(*db);
  for (const FilmPtr &f : *films) {
    // Must be asked before the film is added, as it would then find itself. Of 10 films with 3
    // already stored, the report says 10 read, 7 new and 3 stored. A film that occurs twice in the
    // file counts as new once.
    nouveaux += SqlForms::trouverDoublon(*db, f->titre, f->date) == 0 ? 1 : 0;
    SqlForms::ajouterFilm(*db, *f);
  }
  transaction.commit();
  out << films->size() << " films read, " << nouveaux << " new, " << films->size() - nouveaux
      << " already stored (their new links added)\n";
  return 0;
}

int cmdGenerate(const QStringList &args, QTextStream &out) {
  const Options o(args, kDbOptions + QStringList{"films", "seed"}, {});
  const int n = o.integer(QStringLiteral("films"), 1, 10000000);
  // The default is a fixed number and not a random one, so two runs without --seed draw the same
  // films.
  const int seed = o.integer(QStringLiteral("seed"), 0, std::numeric_limits<int>::max(), 2024);
  BaseCatalogue db(o);
  // Creates the schema and manages its own transaction, which is why this command does neither.
  // The generation is raised afterwards, when `db` goes out of scope.
  remplirCatalogue(*db, n, unsigned(seed));
  out << n << " films generated\n";
  return 0;
}

}  // namespace

// The limits and defaults in this text are written by hand, not taken from the code: a change in
// cmdServe, such as its 256 connections or 10 seconds of cache, must be repeated here. The text is
// a raw string, so line breaks count as they stand, and a closing parenthesis directly followed by
// a double quote would end it early.
QString helpText() {
  return QStringLiteral(R"(usage: tarvel-server COMMAND [OPTIONS]

The reference server of Tarvel Vadi: the web services of the client over the
shared SQL forms, and the commands that administer its database.

Database (every command):
  --db URL                 sqlite:PATH, or mysql://USER@HOST[:PORT]/DB
                           (mysql://USER@localhost/DB?socket=PATH for a socket)
  --db-password-file F     MariaDB password file; else the environment variable
                           TARVEL_DB_PASSWORD. Never put a password in the URL.

Configuration file (every command):
  --config FILE            options read from FILE, UTF-8 lines "name = value"
                           (name: a long option without its dashes; a flag is
                           "name = yes" or "no"; lines starting with # are
                           comments). The command line wins over the file; a
                           name the command does not take is ignored, one that
                           no command takes is an error. The packaged service
                           reads /etc/tarvel-server/tarvel-server.conf.

Commands:
  init --db URL [--demo --posters DIR] [--public-url URL]
      Create the missing tables. --demo also loads the demo catalogue, its
      posters into DIR and version rows whose roots are under URL
      (default https://127.0.0.1:8443). A new sqlite:PATH file (and the
      journal files beside it) is made readable by its owner only (0600),
      and so is a new poster folder (0700).

  serve --db URL --listen ADDRESS:PORT (--tls-cert F --tls-key F | --http)
        [--db-replica URL]... --posters DIR --images DIR [--base-path P]
        [--public-url URL]
        [--threads N] [--cache-seconds S] [--quiet]
        [--rights checked|open] [--secret-key-file F] [--mail-ca-file F]
        [--releases DIR] [--connections C] [--connections-per-address A]
        [--header-seconds H] [--body-seconds B]
        [--link-check yes|no] [--link-check-host-ms MS] [--link-check-batch N]
        [--link-check-start S] [--link-check-private yes|no]
      Serve HTTPS with the PEM certificate and key (plain HTTP only with
      --http, and only on 127.0.0.1 or ::1). PORT 0 takes a free port; the
      address is printed. Endpoints are POST under P (default
      /wp-content/plugins/tarvelcine/); GET /affiches/FILE serves the posters
      of DIR, GET /images/FILE the icon set, GET /releases/FILE the signed
      releases of --releases DIR (none without it), GET /ip the caller's
      address, GET /probe "ok" when a statement runs on the database within
      about 2 s, else 503 "base indisponible" (the health check of a load
      balancer). URL (default https://ADDRESS:PORT) is what the catalogue
      answers put before poster names. N worker threads (default 4).
      Catalogue answers (wbs.php, suggestions.php) are kept while the
      catalogue generation stored in the database stays, and at most S
      seconds (default 10; 0 keeps none). Every writer raises it: any
      server's web-service writes and link checks, the commands below that
      change films, the client's direct mode. Each cached read first reads
      it (one short statement), so that several servers on one database
      never answer a catalogue older than a write made through another.
      Replicas: --db-replica names a MariaDB replica of the --db database
      (may be given several times, or as a comma-separated list; same
      password source). A catalogue read that is not in the cache goes to a
      replica whose generation has reached the one just read on the primary
      (then it holds every write the primary had counted), else to the
      primary; a replica that cannot be reached within 1 s is left alone for
      5 s. Every other call uses the primary. The counts of these reads are
      printed at stop.
      Several instances behind a load balancer share the database, the
      posters folder, the --secret-key-file and the --releases folder; run
      the link check on one of them only (--link-check no on the others).
      The first line on stderr is "tarvel-server VERSION", before the
      address is printed; then one log line per request unless --quiet.
      Stops on SIGINT or SIGTERM: no new connection is taken, the requests
      under way are answered whole, then the catalogue reads by source
      and "stopped" are printed.
      Connection limits: C connections in all (default 256) and A from one
      client address (default 32, at most C/2; beyond, a new connection is
      closed at once). A connection has H seconds (default 10) for its TLS
      handshake, request line and headers, then B seconds (default 60) for
      its body, however busy it keeps (a kept-alive connection has the 30 s
      idle time plus H for its next request); past them it is closed. An
      idle connection is closed after 30 s. Refused with 414 or 431: a
      request line or headers beyond 64 KiB, more than 64 query arguments;
      with 400 and the connection closed: two different Content-Length
      headers, or Content-Length with Transfer-Encoding.
      Input limits (400, nothing written, beyond them): a form of at most
      1,000 fields (16 multipart parts), each field at most 2,000
      characters, a search text at most 1,000; JSON nested at most 32
      levels; a film with at most 500 actors, 500 directors, 500 genres and
      500 links, its title, each name and each link address at most 255
      characters (the width of their columns), its synopsis 20,000 and any
      other text 2,000; an addLinks.php batch of at most 500 links, all for
      stored films.
      Rights (default checked): each call is authenticated by the user id and
      secret of its basic authentication and held to its endpoint's rights
      (docs/RIGHTS.md); open lets every caller do everything, for a private
      network only. The server keeps an HMAC of each secret under the key of
      F (created, mode 0600, when missing; default PATH.key next to a
      sqlite:PATH database, required for mysql://). Back F up with the
      database: without it no stored secret can be checked.
      A message to the administrator named by set-admin is followed by a
      mail to his address, sent by the server through the account of
      set-mail (STARTTLS, certificate verified against the system
      authorities and the PEM file of --mail-ca-file); the users never get
      the account's password. A mail that cannot go is one log line
      (none with --quiet).
      Link check (default yes): in the background, each stored link is asked
      once a day (HEAD, or a GET of its first KiB when HEAD is refused;
      3 s to connect, 5 s of silence, 20 s in all, up to 5 redirects to
      http/https only), at most one request per host name every MS
      milliseconds (default 2000), two checks at once, N links read per
      pass (default 20). The third failure in a row marks a living link dead
      (lienMort "Oui"); a success brings back a link that the check itself
      marked dead, never one an editor marked. A link reported by two users
      (signalerLien.php) is checked at once; the other links wait S seconds
      after the start (default 600) for their first pass. A change of
      lienMort is one log line. Links to loopback, private, link-local or
      reserved addresses fail without a request ("adresse non publique"),
      so that nobody can make the server probe its own network, unless
      --link-check-private yes (a catalogue on a private network).

  publish-programme --db URL --id N
      Publish programme N: it becomes the one shown to every user when it is
      the newest published.

  set-info --db URL --type CG|droitsAuteur --title T --content-file F --tab T
      Replace the terms of use (CG) or the authors' rights text; F is UTF-8.

  add-version --db URL --version V --url U --file F [--release mineure|...]
              [--date D] [--platform WIN,MAC] [--user STD,EDI]
              [--public-url URL | --poster-root R --image-root I]
      Add the version row for each platform and user type given (default
      all): download folder U, file F, release kind (default mineure), poster
      and image roots (default URL/affiches/ and URL/images/).

  release-key --private-key F --public-key P
      Make the key pair that signs the releases: the private key into the
      new file F (mode 0600, never over an existing file), the public one
      into P, to ship with the client as cle-mises-a-jour.pem.

  publish-release --db URL --releases DIR --key F --file PATH --version V
                  [--styles S] [--app NAME] [--release mineure|...] [--date D]
                  [--platform WIN,MAC] [--user STD,EDI]
                  [--public-url URL | --poster-root R --image-root I]
      Sign PATH with the private key F and put it into DIR as NAME (default
      the file name of PATH) with its signature NAME.sig, and S (when given)
      as DIR/styles.qss; each file appears whole. Then add the version rows
      as add-version does, with download folder URL/releases/ and file NAME,
      which is also the application the client starts after the update.

  set-mail --db URL --server H --port P --email E --password-file F
      Replace the notification mail account; the password is read from F.
      A running server uses the new account for its next mail.

  set-admin --db URL --id ID --email E
      Make ID (added when unknown) the administrator who receives the users'
      messages at E; any other administrator becomes an editor (EDI).

  add-user --db URL --id ID --type STD|EDI|ADM [--platform WIN|MAC] [--author]
      Add the user, or change the type of a known one (which answers its
      request for EDI); --author grants the right to write programmes (the
      web services never grant either).

  list-users --db URL
      Each user: id, type, requested type, author, whether a secret is set.

  reset-secret --db URL --id ID
      Forget the user's secret (a reinstalled client): the next
      authenticated call of that id sets a new one.

  export-films --db URL --out F.json
      Write every film with its lists and links, oldest first.

  import-films --db URL --in F.json
      Add the films of F in one transaction; a film already stored (same
      title and release date) only gets its new links.

  generate --db URL --films N [--seed S]
      Fill an empty catalogue with N synthetic films (the benchmarks' set).

  version, --version
      Print "tarvel-server VERSION".

  --help   this text.

Exit status: 0 done, 1 the task failed, 2 the command line is wrong.
)");
}

int runCommand(const QStringList &args, QTextStream &out, QTextStream &err) {
  using Command = int (*)(const QStringList &, QTextStream &);
  // Built once, at the first call. A new command needs an entry here, a handler of the same
  // signature and its paragraph in the help text.
  static const QHash<QString, Command> commands = {
      {QStringLiteral("init"), cmdInit},
      {QStringLiteral("serve"), cmdServe},
      {QStringLiteral("publish-programme"), cmdPublish},
      {QStringLiteral("set-info"), cmdSetInfo},
      {QStringLiteral("add-version"), cmdAddVersion},
      {QStringLiteral("release-key"), cmdReleaseKey},
      {QStringLiteral("publish-release"), cmdPublishRelease},
      {QStringLiteral("set-mail"), cmdSetMail},
      {QStringLiteral("set-admin"), cmdSetAdmin},
      {QStringLiteral("add-user"), cmdAddUser},
      {QStringLiteral("list-users"), cmdListUsers},
      {QStringLiteral("reset-secret"), cmdResetSecret},
      {QStringLiteral("export-films"), cmdExport},
      {QStringLiteral("import-films"), cmdImport},
      {QStringLiteral("generate"), cmdGenerate},
  };
  // Looked for before any option is parsed, so "serve --help" does not complain about the options
  // it lacks. "help" counts only as the first word, but --help counts anywhere, even where an
  // option's value would stand.
  if (!args.isEmpty() &&
      (args.first() == QLatin1String("help") || args.contains(QStringLiteral("--help")))) {
    out << helpText();
    return 0;
  }
  // First only: --version is also an option of add-version and publish-release.
  if (!args.isEmpty() &&
      (args.first() == QLatin1String("version") || args.first() == QLatin1String("--version"))) {
    out << "tarvel-server " TARVEL_VERSION "\n";
    return 0;
  }
  // A handler's local objects are destroyed before the matching catch runs, so a BaseCatalogue has
  // raised the generation, and printed its own warning if that failed, before the message below
  // appears. Exceptions of other types are not caught here and go on to the caller.
  try {
    if (args.isEmpty()) throw Usage{QStringLiteral("no command given")};
    const auto it = commands.constFind(args.first());
    if (it == commands.constEnd())
      throw Usage{QStringLiteral("unknown command '%1'").arg(args.first())};
    // The handler receives the arguments without the command's name, since Options refuses any
    // word that does not begin with two dashes.
    return (*it)(args.mid(1), out);
  } catch (const Usage &u) {
    // Only this kind of error points to the help, which would be of no use after a failed task.
    err << "tarvel-server: " << u.text << " (tarvel-server --help)\n";
    return 2;
  } catch (const Failure &f) {
    err << "tarvel-server: " << f.text << '\n';
    return 1;
  } catch (const StoreError &e) {
    // The word "database" separates these errors from the command's own failures, although both
    // end with status 1.
    err << "tarvel-server: database: " << e.text() << '\n';
    return 1;
  }
}

}  // namespace Server
