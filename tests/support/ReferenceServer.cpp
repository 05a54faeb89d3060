#include "support/ReferenceServer.h"

#include "core/Settings.h"
#include "remote/sql/Schema.h"

ReferenceServer::~ReferenceServer() {
  serveur.reset();  // its connections go before the database
  base.reset();
}

std::unique_ptr<ReferenceServer> ReferenceServer::demarrer(const TestCa &ca,
                                                           const QString &engine) {
  auto b = std::make_unique<ReferenceServer>();
  b->base = freshDatabase(engine);
  if (!b->base) return nullptr;
  SqlForms::creerSchema(b->db());
  Server::ServeOptions o;
  o.http.certPem = ca.serverCertPem();
  o.http.keyPem = ca.serverKeyPem();
  o.http.threads = 2;
  TestDatabase *t = b->base.get();
  o.database = [t] { return t->openAnother(); };
  o.posterDir = b->affiches.path();
  o.imageDir = QStringLiteral(TARVEL_BUILD_RESOURCES "/images");
  ReferenceServer *raw = b.get();
  o.http.log = [raw](const QString &line) {
    std::lock_guard<std::mutex> lock(raw->mutex_);
    raw->journal_ << line;
  };
  b->serveur = std::make_unique<Server::WebServer>(o);
  QString erreur;
  if (!b->serveur->start(&erreur)) {
    qWarning("reference server did not start: %s", qPrintable(erreur));
    return nullptr;
  }
  return b;
}

QStringList ReferenceServer::lignesJournal() {
  std::lock_guard<std::mutex> lock(mutex_);
  return journal_;
}

void ReferenceServer::installer(const TestCa &ca) const {
  Settings s = *Settings::current();
  s.wbsBaseUrl = baseUrl();
  s.extraCaFile = ca.caFile();
  s.ipEchoUrl = publicUrl() + QStringLiteral("/ip");
  s.probeUrl = publicUrl() + QStringLiteral("/probe");
  Settings::setCurrent(s);
}
