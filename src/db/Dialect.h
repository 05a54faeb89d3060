#pragma once
// What differs between the two engines, and only that.

#include "db/Database.h"

namespace Db::Dialect {

// "INSERT OR IGNORE" / "INSERT IGNORE": an insert that skips a row whose
// unique key is already present.
QString insertIgnore(Engine engine);

// Column definition of an integer primary key that grows by itself.
QString autoIncrementKey(Engine engine);

// A condition "`column` contains the search text", blind to case and
// accents (db/Pliage.h) on both engines, and the LIKE pattern to bind to its
// one "?". A "%" or "_" in the search text stays a wildcard.
struct Contient {
  QString condition;
  QString motif;
};
Contient contientSansAccents(Engine engine, const QString &column, const QString &saisie);

// An expression giving a sortable "yyyymmdd" text for a "dd/mm/yyyy" column,
// or NULL when the text is not a date of that form.
QString dateSortKey(Engine engine, const QString &column);

}  // namespace Db::Dialect
