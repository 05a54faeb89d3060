// The one display preference kept in the user row: the text size of the
// film detail view.

#include "local/DbSqlite.h"
#include "local/Session.h"

namespace DB_SQLITE {

QString dbReadCustomFontSizeDetailFilm() {
  try {
    Interne::Session s;
    const Db::Result r = s.db().execute(
        QStringLiteral("SELECT sizePolicyDetailFilm FROM utilisateur ORDER BY rowid LIMIT 1"));
    if (!r.empty()) return r.rows.first().text(0);
  } catch (const std::exception &e) {
    Interne::signaler(e, "dbReadCustomFontSizeDetailFilm");
  }
  return QString();
}

void dbSetCustomFontSizeDetailFilm(const QString &fontSize) {
  try {
    Interne::Session s;
    s.db().execute(QStringLiteral("UPDATE utilisateur SET sizePolicyDetailFilm = ?"),
                   {Interne::texte(fontSize)});
  } catch (const std::exception &e) {
    Interne::signaler(e, "dbSetCustomFontSizeDetailFilm");
  }
}

}  // namespace DB_SQLITE
