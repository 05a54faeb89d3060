#pragma once
// The database a command works on, named by a URL:
//   sqlite:PATH                       a SQLite file (created when missing)
//   mysql://USER@HOST[:PORT]/DB       a MariaDB/MySQL database
//   mysql://USER@localhost/DB?socket=PATH   the same through a Unix socket
// A password never appears in the URL: it comes from the file named by
// --db-password-file, else from the environment variable TARVEL_DB_PASSWORD.

#include "db/Database.h"

#include <QString>

#include <memory>
#include <optional>

namespace Server {

struct DbUrl {
  Db::Engine engine = Db::Engine::Sqlite;
  QString sqlitePath;
  Db::MariaDbProfile profile;  // password filled by loadPassword
};

std::optional<DbUrl> parseDbUrl(const QString &url, QString *erreur);

// MariaDB only: fills the password from the file (when given) or the
// environment. An unreadable file fails; no password at all is allowed.
bool loadPassword(DbUrl &url, const QString &passwordFile, QString *erreur);

std::unique_ptr<Db::Connection> openDb(const DbUrl &url);

}  // namespace Server
