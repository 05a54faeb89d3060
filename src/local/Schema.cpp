// The tables of the local file and the initialiser of an edition's file.
// Columns are created in the order the film and link readers expect; the
// columns of later releases come from the migrations.

#include "core/StoreError.h"
#include "local/DbSqlite.h"
#include "local/Session.h"

namespace DB_SQLITE {

namespace {

// One entry per table: both strings are pasted unescaped into the SQL below, so they must stay
// literals of this code. The same list drives creating, dropping and the check for missing tables,
// so a table added to it is covered by all three.
struct Table {
  const char *nom;
  const char *colonnes;
};

// As release 0.27 left them: the migrations add urlTmdb, urlFondEcran and
// sizePolicyDetailFilm.
const Table kTables[] = {
    {"films",
     "titre TEXT, idJournal TEXT, date TEXT, duree TEXT, numeroTmbd TEXT, synopsis TEXT, "
     "fichierAffiche TEXT, idFilmMySql TEXT"},
    {"liens",
     "idJournal TEXT, idFilm TEXT, urlLien TEXT PRIMARY KEY, urlLienSansPub TEXT, "
     "nomPlayer TEXT, dateAjout TEXT, lienMort TEXT"},
    {"castingActeurs", "idFilm TEXT, acteur TEXT"},
    {"castingDirecteurs", "idFilm TEXT, directeur TEXT"},
    {"castingGenres", "idFilm TEXT, genre TEXT"},
    {"acteurs",
     "nomActeur TEXT PRIMARY KEY, dateLieuNaissance TEXT, biographie TEXT, fichierPhoto TEXT"},
    {"directeurs",
     "nomDirecteur TEXT PRIMARY KEY, dateLieuNaissance TEXT, biographie TEXT, fichierPhoto TEXT"},
    {"genres", "nomGenre TEXT PRIMARY KEY"},
    {"journal",
     "urlDebut TEXT, nomSite TEXT, typeSearch TEXT, search TEXT, dateDebut TEXT, dateFin TEXT, "
     "dureeSession TEXT, codeErreur TEXT"},
    {"scrappedSites",
     "idSite INTEGER PRIMARY KEY AUTOINCREMENT, nomSite TEXT, ref_pour_contenu TEXT, "
     "ref_pour_lien TEXT"},
    {"utilisateur",
     "idUtilisateur TEXT, typeUtilisateur TEXT, plateForme TEXT, dateHeureInstall TEXT, "
     "afficherAuprogrammeAuLancement TEXT"},
    {"messagesRecus", "idMessageRecu INTEGER PRIMARY KEY, messageLu TEXT, messageSupprime TEXT"},
};

}  // namespace

namespace Interne {

// The underscore is a LIKE wildcard, hence the escape: it leaves out SQLite's own tables, such as
// the sqlite_sequence that AUTOINCREMENT in scrappedSites brings, but would keep a table named
// sqliteX.
QStringList tablesPresentes(Db::Connection &db) {
  const Db::Result r =
      db.execute(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
  QStringList noms;
  for (const Db::Row &row : r.rows) noms << row.text(0);
  return noms;
}

// Compared without case because SQLite treats table names so. secretInstallation is not in
// kTables, so its absence is not reported here.
QStringList tablesManquantes(Db::Connection &db) {
  const QStringList presentes = tablesPresentes(db);
  QStringList manquantes;
  for (const Table &t : kTables)
    if (!presentes.contains(QLatin1String(t.nom), Qt::CaseInsensitive))
      manquantes << QLatin1String(t.nom);
  return manquantes;
}

// IF EXISTS lets this run on a brand new file. It opens no transaction: unless the caller holds
// one, each DROP is final by itself.
void effacerTables(Db::Connection &db) {
  for (const Table &t : kTables)
    db.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(t.nom)));
  // A migration's table: a fresh file must not keep the old installation's secret.
  db.execute(QStringLiteral("DROP TABLE IF EXISTS secretInstallation"));
}

// A table that exists keeps its rows and its columns, so a column added to kTables does not reach
// older files this way; that takes a migration.
void creerTables(Db::Connection &db) {
  for (const Table &t : kTables)
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                   .arg(QLatin1String(t.nom), QLatin1String(t.colonnes)));
}

}  // namespace Interne

bool ERASE_TABLES_DB() {
  try {
    Interne::Session s;
    Interne::effacerTables(s.db());
    return true;
  } catch (const std::exception &e) {
    Interne::signaler(e, "ERASE_TABLES_DB");
  }
  return false;
}

bool CREATE_TABLES_DB() {
  try {
    Interne::Session s;
    Interne::creerTables(s.db());
    return true;
  } catch (const std::exception &e) {
    Interne::signaler(e, "CREATE_TABLES_DB");
  }
  return false;
}

// The old tables go first: otherwise CREATE would keep them and the new user row would join the
// old one. One Session covers the three steps, so no other operation sees the file between them.
// The Interne functions are called, not ERASE_TABLES_DB and CREATE_TABLES_DB, because these open
// their own Session and the store mutex is not recursive.
bool initBaseLocale(const QString &plateForme, const QString &typeUtilisateur) {
  try {
    Interne::Session s;
    Interne::effacerTables(s.db());
    Interne::creerTables(s.db());
    Interne::ajouterUtilisateur(s.db(), plateForme, typeUtilisateur);
  } catch (const std::exception &e) {
    // The Session ended with the try block, so the lock is already released when the error is
    // reported.
    Interne::signaler(e, "initBaseLocale");
    return false;
  }
  printConsole(QStringLiteral("base de donnée locale initialisée"));
  return true;
}

}  // namespace DB_SQLITE
