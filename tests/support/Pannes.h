#pragma once
// A statement made to fail from inside the database, on either engine: a
// trigger refuses the rows that match a condition. It shows what a write cut
// short between two of its statements leaves behind.

#include "db/Database.h"

#include <QStringList>

// Refuses the INSERT or DELETE (`quand`) on `table` of the rows for which
// `condition` holds; the condition names the row NEW or OLD.
inline void installerPanne(Db::Executor &db, const QString &nom, const QString &quand,
                           const QString &table, const QString &condition) {
  const QString sql =
      db.engine() == Db::Engine::Sqlite
          ? QStringLiteral(
                "CREATE TRIGGER %1 BEFORE %2 ON `%3` WHEN %4 "
                "BEGIN SELECT RAISE(ABORT, 'panne simulée'); END")
          : QStringLiteral(
                "CREATE TRIGGER %1 BEFORE %2 ON `%3` FOR EACH ROW IF %4 THEN "
                "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'panne simulée'; END IF");
  db.execute(sql.arg(nom, quand, table, condition));
}

// Every row of the tables, as sorted text: the same before and after a write
// that must leave the data as it was.
inline QStringList instantane(Db::Executor &db, const QStringList &tables) {
  QStringList out;
  for (const QString &table : tables) {
    QStringList lignes;
    for (const Db::Row &row : db.execute(QStringLiteral("SELECT * FROM `%1`").arg(table)).rows) {
      QStringList valeurs;
      for (int i = 0; i < row.values.size(); ++i)
        valeurs << (row.isNull(i) ? QStringLiteral("NULL") : row.text(i));
      lignes << table + QStringLiteral(": ") + valeurs.join(QStringLiteral(" | "));
    }
    lignes.sort();
    out << lignes;
  }
  return out;
}
