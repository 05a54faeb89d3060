// Bringing an older file up to date, at every opening. Each step looks
// before it changes anything, so running it again changes nothing.

#include "core/StoreError.h"
#include "local/DbSqlite.h"
#include "local/Session.h"

namespace DB_SQLITE {

namespace {

bool aColonne(Db::Connection &db, const char *table, const char *colonne) {
  const Db::Result r =
      db.execute(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)));
  for (const Db::Row &row : r.rows)
    if (row.text(1).compare(QLatin1String(colonne), Qt::CaseInsensitive) == 0) return true;
  return false;
}

void ajouterColonne(Db::Connection &db, const char *table, const char *definition) {
  db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                 .arg(QLatin1String(table), QLatin1String(definition)));
}

template <class Etape>
void migrer(Etape etape, const char *place) {
  try {
    Interne::Session s;
    etape(s.db());
  } catch (const std::exception &e) {
    Interne::signaler(e, place);
  }
}

}  // namespace

namespace Interne {

void migrerV0_28(Db::Connection &db) {
  if (!aColonne(db, "films", "urlTmdb")) ajouterColonne(db, "films", "urlTmdb TEXT");
  if (!aColonne(db, "films", "urlFondEcran")) ajouterColonne(db, "films", "urlFondEcran TEXT");
}

void migrerV0_29(Db::Connection &db) {
  db.execute(QStringLiteral("UPDATE films SET idFilmMySql = '' WHERE idFilmMySql IS NULL"));
}

void migrerV0_30(Db::Connection &db) {
  if (!aColonne(db, "utilisateur", "sizePolicyDetailFilm"))
    ajouterColonne(db, "utilisateur", "sizePolicyDetailFilm TEXT DEFAULT ''");
}

void migrerSecret(Db::Connection &db) {
  creerTableSecret(db);
  // An id registered by an older release has no secret yet: the server
  // takes this one from the id's next authenticated call.
  const bool aUnId =
      !db.execute(QStringLiteral("SELECT 1 FROM utilisateur WHERE idUtilisateur IS NOT NULL"))
           .empty();
  if (aUnId && db.execute(QStringLiteral("SELECT 1 FROM secretInstallation")).empty())
    transaction(db, [&] { ecrireSecret(db, nouveauSecret()); });
}

void mettreAJour(Db::Connection &db) {
  migrerV0_28(db);
  migrerV0_29(db);
  migrerV0_30(db);
  migrerSecret(db);
  // Reading a film looks up its cast and links by film, and removing one
  // looks films up by server id: without these every read scans whole tables.
  static const char *const kIndex[][2] = {
      {"castingActeurs", "idFilm"}, {"castingDirecteurs", "idFilm"}, {"castingGenres", "idFilm"},
      {"liens", "idFilm"},          {"films", "idFilmMySql"},
  };
  for (const auto &index : kIndex)
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS index_%1_%2 ON %1 (%2)")
                   .arg(QLatin1String(index[0]), QLatin1String(index[1])));
}

}  // namespace Interne

void modifTableFilmsV0_28() { migrer(Interne::migrerV0_28, "modifTableFilmsV0_28"); }
void modifDatasFilmsV0_29() { migrer(Interne::migrerV0_29, "modifDatasFilmsV0_29"); }
void modifDatasUtilisateurV0_30() { migrer(Interne::migrerV0_30, "modifDatasUtilisateurV0_30"); }
void ajouterSecretInstallation() { migrer(Interne::migrerSecret, "ajouterSecretInstallation"); }

}  // namespace DB_SQLITE
