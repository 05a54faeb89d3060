#pragma once
// The reference server started inside a test, over HTTPS on loopback, on a
// fresh database of one engine, with its own poster folder, checking rights
// (`lancer` may set droitsOuverts) under a key drawn at start. `installer()`
// points the client's settings (web-service base URL, trusted authority,
// IP-echo and probe pages) at it.

#include "db/Database.h"
#include "server/WebServer.h"
#include "support/TestCa.h"
#include "support/TestDatabases.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <mutex>

class ReferenceServer {
 public:
  ~ReferenceServer();

  // nullptr (with a warning) when the server cannot start.
  static std::unique_ptr<ReferenceServer> demarrer(const TestCa &ca, const QString &engine);
  // Starts this (fresh) instance; `reglages` may change the options before the
  // server starts. False (with a warning) when it cannot start.
  bool lancer(const TestCa &ca, const QString &engine,
              const std::function<void(Server::ServeOptions &)> &reglages = {});

  Db::Executor &db() { return base->db(); }
  TestDatabase &database() { return *base; }
  QString baseUrl() const { return serveur->baseUrl(); }      // ".../tarvelcine/"
  QString publicUrl() const { return serveur->publicUrl(); }  // "https://127.0.0.1:PORT"
  QString posterDir() const { return affiches.path(); }
  QStringList lignesJournal();  // the server's request log so far

  // The add-user command: adds the user or sets its type ("STD", "EDI",
  // "ADM"), and grants the author right when asked.
  void ajouterUtilisateur(const QString &id, const QString &type, bool auteur = false);

  // Settings::setCurrent with this server's addresses and the CA file.
  void installer(const TestCa &ca) const;

  std::unique_ptr<TestDatabase> base;
  QTemporaryDir affiches;
  std::unique_ptr<Server::WebServer> serveur;

 private:
  std::mutex mutex_;
  QStringList journal_;
};
