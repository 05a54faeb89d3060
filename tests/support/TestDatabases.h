#pragma once
// Fresh, empty databases for the store tests, on every engine available:
// SQLite on a temporary file always; MariaDB when the test server runs
// (CTest sets TARVEL_TEST_MARIADB to the profile file that
// scripts/mariadb-test.sh writes), on a database made for the test and
// dropped afterwards.

#include "db/Database.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class TestDatabase {
 public:
  virtual ~TestDatabase() = default;
  QString engineName;  // "sqlite" or "mariadb"
  // The connection the test uses.
  Db::Connection &db() { return *connection; }
  // Another connection to the same database (pool and concurrency tests).
  virtual std::unique_ptr<Db::Connection> openAnother() = 0;

 protected:
  std::unique_ptr<Db::Connection> connection;
};

// "sqlite", and "mariadb" when TARVEL_TEST_MARIADB is set.
QStringList testEngines();

// A fresh empty database of that engine; a QtTest failure when it cannot be made.
std::unique_ptr<TestDatabase> freshDatabase(const QString &engine);

// The MariaDB test server's profile (with its password), for tests that open
// their own connections; empty host when the server is not running.
Db::MariaDbProfile mariaDbTestProfile();
