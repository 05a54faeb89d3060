#pragma once
// The web services under the base path, each one a function of the request
// on a database connection. Input that is refused throws Refus; a shared
// form's failure reaches the dispatcher as a Db::DbError.

#include "db/Database.h"
#include "server/HttpTypes.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <functional>

namespace Server {

// What the endpoints know of the site they serve.
struct Site {
  QString basePath;                    // "/wp-content/plugins/tarvelcine/"
  QString posterDir;                   // posters and programme pictures
  QString imageDir;                    // the client's icon set
  std::function<QString()> publicUrl;  // scheme, host and port, no trailing slash
  bool droitsOuverts = false;          // every caller may do everything
  QByteArray cleSecrets;               // HMAC key of the stored secrets
  // Queues the administrator's notification mail to this address; returns
  // at once. Empty: no mail is sent.
  std::function<void(const QString &adresse)> notifierAdmin;
  // Tells the link checker that a link reached its reporters' threshold.
  // Empty: no checker.
  std::function<void()> reveillerVerification;
  // SqlForms::CleDate of the database, looked up on the first page call
  // (-1 until then): `serve` gives its database the stored key.
  mutable std::atomic<int> cleDate{-1};

  QString racineAffiches() const { return publicUrl() + QStringLiteral("/affiches/"); }
  QString racineImages() const { return publicUrl() + QStringLiteral("/images/"); }
};

// Tells a statement that failed (the database's fault) from a form that
// found nothing, both of which throw a Db::DbError.
class Suivi : public Db::Executor {
 public:
  explicit Suivi(Db::Executor &inner) : inner_(inner) {}
  Db::Result execute(const QString &sql, const QVector<QVariant> &values = {}) override {
    try {
      return inner_.execute(sql, values);
    } catch (const Db::DbError &) {
      echec_ = true;
      throw;
    }
  }
  Db::Engine engine() const override { return inner_.engine(); }
  bool inTransaction() override { return inner_.inTransaction(); }
  bool echec() const { return echec_; }

 private:
  Db::Executor &inner_;
  bool echec_ = false;
};

// The caller of a checked call, authenticated by its id and secret.
struct Appelant {
  QString idUtilisateur;
  QString type;  // "STD", "EDI", "ADM"; empty for an id not registered yet
  bool auteur = false;
  QString secret;  // as sent; only to register or set its digest, never logged
};

struct Call {
  const Request &request;
  const Site &site;
  Suivi &db;
  // Checked rights: the authenticated caller, or nothing for an anonymous
  // one. Open rights: always nothing.
  const Appelant *appelant = nullptr;
};

// A request refused before anything is written.
struct Refus {
  int status;
  QString note;  // for the request log: a fixed label, never a value from the request
};

using Endpoint = std::function<Response(Call &)>;

// Who may call an endpoint when rights are checked. Finer rules (one's own
// messages, programmes, rights) are checked by the endpoint itself.
enum class Droit {
  Libre,        // anyone, even without a credential; one sent must be right
  Inscription,  // anyone; a credential sent must be right
  Inscrit,      // an authenticated registered user
  Editeur,      // an authenticated editor (EDI) or administrator (ADM)
};

struct Service {
  Endpoint fonction;
  Droit droit;
};

// Endpoint file name ("wbs.php") to its function and rights.
const QHash<QString, Service> &endpoints();

// Authenticates the caller as the service's rights ask (throws Refus 401 or
// 403), runs it, and on success stores the digest of a first secret.
Response servir(const Service &service, Call &call);

// Endpoints that change nothing; any other one may write.
bool enLectureSeule(const QString &endpoint);
// Endpoints whose answers depend only on the request body and the catalogue.
bool reponseEnCache(const QString &endpoint);
// False for a write that changes nothing a catalogue answer shows (users,
// activity, messages, programmes, reports): it leaves every instance's kept
// answers as they are. An endpoint not listed is taken as changing it.
bool changeLeCatalogue(const QString &endpoint);

constexpr qint64 kMaxCorps = 1024 * 1024;        // form and JSON bodies
constexpr qint64 kMaxAffiche = 5 * 1024 * 1024;  // the "pic" part of addAffiche.php
constexpr qint64 kMaxCorpsAffiche = kMaxAffiche + 64 * 1024;

// Record sizes that addFilm, updateFilm and addLinks accept (beyond: 400,
// nothing written), and the longest form field and search text.
constexpr int kMaxNoms = 500;        // actors, directors, genres: each list
constexpr int kMaxLiens = 500;       // links of a film, or of one addLinks batch
constexpr int kMaxCle = 255;         // title, each name, a link's address: their columns' width
constexpr int kMaxSynopsis = 20000;  // characters
constexpr int kMaxTexte = 2000;      // any other text of a record, any form field
constexpr int kMaxRecherche = 1000;  // the search text of wbs.php

// A name that stays inside its folder: not empty, no "/" or "\", no control
// character, not starting with "." (so neither "." nor "..").
bool nomDeFichierSimple(const QString &name);

}  // namespace Server
