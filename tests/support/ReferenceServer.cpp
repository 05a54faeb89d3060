/*
 * Runs the real web server inside a test: lancer() opens a fresh database, creates its schema,
 * fills the options and starts serving. The server takes its connections through a callback into
 * the database object, which must therefore outlive it. Its log callback and lignesJournal() share
 * one list under the mutex.
 */
#include "support/ReferenceServer.h"

#include "core/Settings.h"
#include "remote/sql/Schema.h"
#include "server/AdminForms.h"

ReferenceServer::~ReferenceServer() {
  serveur.reset();  // its connections go before the database
  base.reset();
}

std::unique_ptr<ReferenceServer> ReferenceServer::demarrer(const TestCa &ca,
                                                           const QString &engine) {
  auto b = std::make_unique<ReferenceServer>();
  if (!b->lancer(ca, engine)) return nullptr;
  return b;
}

bool ReferenceServer::lancer(const TestCa &ca, const QString &engine,
                             const std::function<void(Server::ServeOptions &)> &reglages) {
  base = freshDatabase(engine);
  if (!base) return false;
  SqlForms::creerSchema(db());
  Server::ServeOptions o;
  o.http.certPem = ca.serverCertPem();
  o.http.keyPem = ca.serverKeyPem();
  o.http.threads = 2;
  // The callback below keeps this bare pointer, valid as long as `base` holds the database.
  TestDatabase *t = base.get();
  o.database = [t] { return t->openAnother(); };
  o.posterDir = affiches.path();
  o.imageDir = QStringLiteral(TARVEL_BUILD_RESOURCES "/images");
  // A test mail server carries a certificate of the same authority.
  o.mailCaFile = ca.caFile();
  o.http.log = [this](const QString &line) {
    std::lock_guard<std::mutex> lock(mutex_);
    journal_ << line;
  };
  // Called after the defaults are set, so it can replace them, the log callback included.
  if (reglages) reglages(o);
  serveur = std::make_unique<Server::WebServer>(o);
  QString erreur;
  if (!serveur->start(&erreur)) {
    qWarning("reference server did not start: %s", qPrintable(erreur));
    serveur.reset();
    return false;
  }
  return true;
}

QStringList ReferenceServer::lignesJournal() {
  std::lock_guard<std::mutex> lock(mutex_);
  return journal_;
}

void ReferenceServer::ajouterUtilisateur(const QString &id, const QString &type, bool auteur) {
  Server::Admin::ajouterOuPromouvoir(db(), id, type, auteur, QString());
}

void ReferenceServer::installer(const TestCa &ca) const {
  // Starting from a copy keeps the settings not named here. The server must be running, since its
  // addresses are read.
  Settings s = *Settings::current();
  s.wbsBaseUrl = baseUrl();
  s.extraCaFile = ca.caFile();
  s.ipEchoUrl = publicUrl() + QStringLiteral("/ip");
  s.probeUrl = publicUrl() + QStringLiteral("/probe");
  Settings::setCurrent(s);
}
