#include "db/Dialect.h"

namespace Db::Dialect {

QString insertIgnore(Engine engine) {
  return engine == Engine::Sqlite ? QStringLiteral("INSERT OR IGNORE")
                                  : QStringLiteral("INSERT IGNORE");
}

QString autoIncrementKey(Engine engine) {
  return engine == Engine::Sqlite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                  : QStringLiteral("INTEGER PRIMARY KEY AUTO_INCREMENT");
}

QString dateSortKey(Engine engine, const QString &column) {
  if (engine == Engine::Sqlite)
    return QStringLiteral(
               "(CASE WHEN %1 GLOB '[0-9][0-9]/[0-9][0-9]/[0-9][0-9][0-9][0-9]' "
               "THEN substr(%1, 7, 4) || substr(%1, 4, 2) || substr(%1, 1, 2) END)")
        .arg(column);
  return QStringLiteral(
             "(CASE WHEN %1 REGEXP '^[0-9]{2}/[0-9]{2}/[0-9]{4}$' "
             "THEN CONCAT(SUBSTRING(%1, 7, 4), SUBSTRING(%1, 4, 2), SUBSTRING(%1, 1, 2)) END)")
      .arg(column);
}

}  // namespace Db::Dialect
