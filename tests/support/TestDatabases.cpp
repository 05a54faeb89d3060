/*
 * Gives a store test a new, empty database behind one interface, held either in a SQLite file
 * inside a temporary folder or in a MariaDB database created under its own name. freshDatabase()
 * picks the backend from an engine name, and testEngines() lists the names that suit the current
 * environment. The MariaDB side reads its server profile from the file named by
 * TARVEL_TEST_MARIADB and ends the program through qFatal when that server is announced but cannot
 * be used.
 */
#include "support/TestDatabases.h"

#include <QtTest>

#include <atomic>

namespace {

class SqliteTestDatabase : public TestDatabase {
 public:
  SqliteTestDatabase() {
    engineName = QStringLiteral("sqlite");
    path_ = dir_.filePath(QStringLiteral("test.db"));
    connection = Db::openSqlite(path_);
  }
  std::unique_ptr<Db::Connection> openAnother() override { return Db::openSqlite(path_); }

 private:
  QTemporaryDir dir_;
  // Kept so that openAnother() opens this same file.
  QString path_;
};

// Reads "key=value" lines; the profile is written by scripts/mariadb-test.sh.
QHash<QString, QString> readProfileFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    qFatal("MariaDB test profile %s (TARVEL_TEST_MARIADB) cannot be read: %s", qPrintable(path),
           qPrintable(file.errorString()));
  QHash<QString, QString> keys;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    const int eq = line.indexOf(QLatin1Char('='));
    // eq is -1 without an equals sign and 0 with an empty key; both are skipped like section
    // headers and comments. The first equals sign splits the line, so "user=a=b" gives the value
    // "a=b". A repeated key keeps its last value.
    if (line.startsWith(QLatin1Char('[')) || line.startsWith(QLatin1Char('#')) || eq <= 0) continue;
    keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
  }
  return keys;
}

std::unique_ptr<Db::Connection> connectOrDie(const Db::MariaDbProfile &profile) {
  try {
    return Db::openMariaDb(profile);
  } catch (const Db::DbError &e) {
    // The variable says the server should run: not reaching it is a failure.
    qFatal("MariaDB test server unreachable: %s", e.what());
  }
  return nullptr;
}

class MariaDbTestDatabase : public TestDatabase {
 public:
  MariaDbTestDatabase() {
    static std::atomic<int> counter{0};
    engineName = QStringLiteral("mariadb");
    profile_ = mariaDbTestProfile();
    if (profile_.host.isEmpty() && profile_.unixSocket.isEmpty())
      qFatal("MariaDB test database asked for, but TARVEL_TEST_MARIADB is not set");
    // The process id separates test programs running side by side, and the counter separates
    // databases within one: the second database of process 4242 is tarvel_t_4242_2.
    const QString name =
        QStringLiteral("tarvel_t_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    admin_ = connectOrDie(profile_);
    try {
      // A killed run may have left a database of this name behind, if its process id has come
      // round again.
      admin_->execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
      admin_->execute(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(name));
    } catch (const Db::DbError &e) {
      qFatal("MariaDB test database %s cannot be made: %s", qPrintable(name), e.what());
    }
    name_ = name;
    // Set after the creation: admin_ had to connect without naming a database that did not exist
    // yet.
    profile_.database = name;
    connection = connectOrDie(profile_);
  }

  ~MariaDbTestDatabase() override {
    // Our own connection goes first, so that no lock holds the drop back.
    connection.reset();
    try {
      admin_->execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name_));
    } catch (const Db::DbError &e) {
      // An exception must not leave a destructor, so a failed drop is just a warning.
      qWarning("MariaDB test database %s not dropped: %s", qPrintable(name_), e.what());
    }
  }

  std::unique_ptr<Db::Connection> openAnother() override { return connectOrDie(profile_); }

 private:
  Db::MariaDbProfile profile_;
  QString name_;
  std::unique_ptr<Db::Connection> admin_;
};

}  // namespace

QStringList testEngines() {
  QStringList engines{QStringLiteral("sqlite")};
  if (!qEnvironmentVariableIsEmpty("TARVEL_TEST_MARIADB")) engines << QStringLiteral("mariadb");
  return engines;
}

std::unique_ptr<TestDatabase> freshDatabase(const QString &engine) {
  if (engine == QLatin1String("sqlite")) return std::make_unique<SqliteTestDatabase>();
  if (engine == QLatin1String("mariadb")) return std::make_unique<MariaDbTestDatabase>();
  qFatal("test engine %s is not available", qPrintable(engine));
  return nullptr;
}

Db::MariaDbProfile mariaDbTestProfile() {
  const QString path = qEnvironmentVariable("TARVEL_TEST_MARIADB");
  if (path.isEmpty()) return {};
  const QHash<QString, QString> keys = readProfileFile(path);
  Db::MariaDbProfile profile;
  profile.host = keys.value(QStringLiteral("host"));
  profile.port = keys.value(QStringLiteral("port")).toInt();
  profile.user = keys.value(QStringLiteral("user"));
  QFile passwordFile(keys.value(QStringLiteral("passwordFile")));
  // A missing or non-numeric port reads as 0 and is refused here.
  if (profile.host.isEmpty() || profile.port <= 0 || profile.user.isEmpty() ||
      !passwordFile.open(QIODevice::ReadOnly))
    qFatal("MariaDB test profile %s is incomplete (host, port, user, passwordFile)",
           qPrintable(path));
  // Trimming removes the newline that usually ends a password file.
  profile.password = QString::fromUtf8(passwordFile.readAll()).trimmed();
  return profile;
}
