#pragma once
// The server database: catalogue tables, users, messages, programmes,
// information texts and versions, with a schema-version table so that the
// server can migrate its own database. Only the server creates it.

#include "db/Database.h"

namespace SqlForms {

inline constexpr int kSchemaVersion = 1;

// Creates every missing table (and records the schema version); idempotent.
void creerSchema(Db::Executor &db);

// Whether the database has the table `table`.
bool tableExiste(Db::Executor &db, const QString &table);

// Whether `table` has the column `colonne`.
bool colonneExiste(Db::Executor &db, const QString &table, const QString &colonne);

// MariaDB only: the virtual, indexed column of the films' release-date sort
// key (Db::Dialect::dateSortKey). A server laid out as documented lacks it.
inline constexpr char kColonneCleDate[] = "cleDate";

// The version recorded in the database, 0 when none.
int versionSchema(Db::Executor &db);

}  // namespace SqlForms
