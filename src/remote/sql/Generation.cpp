/*
 * Reads and raises the counter in the row whose `id` is 1; the addition happens inside the UPDATE,
 * so two writers raising it at once are both counted.
 */
#include "remote/sql/Generation.h"

#include "remote/sql/Schema.h"

namespace SqlForms {

qint64 lireGeneration(Db::Executor &db) {
  return db.execute(QStringLiteral("SELECT `generation` FROM `generationCatalogue` WHERE `id` = 1"))
      .first("génération du catalogue")
      .integer(0);
}

void avancerGeneration(Db::Executor &db) {
  db.execute(QStringLiteral(
      "UPDATE `generationCatalogue` SET `generation` = `generation` + 1 WHERE `id` = 1"));
}

bool generationPresente(Db::Executor &db) {
  return tableExiste(db, QStringLiteral("generationCatalogue"));
}

}  // namespace SqlForms
