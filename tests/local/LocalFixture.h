#pragma once
// Local store tests: a fresh database file in a temporary folder, a second
// raw connection to look at the file as it is, and the console lines.

#include "core/Reporting.h"
#include "db/Database.h"
#include "local/DbSqlite.h"

#include <QTemporaryDir>
#include <QtTest>

#include <mutex>

// Console lines written while it lives (any thread).
class Console {
 public:
  Console() {
    connexion_ = QObject::connect(&ReportHub::instance(), &ReportHub::consoleLine,
                                  [this](const QString &ligne) {
                                    std::lock_guard<std::mutex> g(mutex_);
                                    lignes_ << ligne;
                                  });
  }
  ~Console() { QObject::disconnect(connexion_); }
  QStringList lignes() const {
    std::lock_guard<std::mutex> g(mutex_);
    return lignes_;
  }
  QStringList erreurs() const {
    return lignes().filter(QRegularExpression(QStringLiteral("^Erreur  : ")));
  }
  void vider() {
    std::lock_guard<std::mutex> g(mutex_);
    lignes_.clear();
  }

 private:
  mutable std::mutex mutex_;
  QStringList lignes_;
  QMetaObject::Connection connexion_;
};

// The file the store uses, in a folder of its own.
struct FichierLocal {
  QTemporaryDir dossier;
  QString chemin = dossier.filePath(DB_SQLITE::fichierDb);

  // The file as another program sees it.
  std::unique_ptr<Db::Connection> brut() const { return Db::openSqlite(chemin); }
  int compter(const QString &table) const {
    return int(brut()
                   ->execute(QStringLiteral("SELECT COUNT(*) FROM ") + table)
                   .first("compter")
                   .integer(0));
  }
  // Everything the file defines, to compare two states of its schema.
  QString schema() const {
    QStringList sql;
    for (const Db::Row &r :
         brut()->execute(QStringLiteral("SELECT sql FROM sqlite_master ORDER BY name")).rows)
      sql << r.text(0);
    return sql.join(QLatin1Char('\n'));
  }
};
