// The local user record: the one row that fixes the identity, platform and
// mode of this installation.

#include "core/StoreError.h"
#include "local/DbSqlite.h"
#include "local/Session.h"

#include <QDateTime>

namespace DB_SQLITE {

namespace Interne {

void ajouterUtilisateur(Db::Connection &db, const QString &plateForme,
                        const QString &typeUtilisateur) {
  db.execute(QStringLiteral("INSERT INTO utilisateur (typeUtilisateur, plateForme) VALUES (?, ?)"),
             {texte(typeUtilisateur), texte(plateForme)});
}

bool utilisateurPresent(Db::Connection &db) {
  return !db.execute(QStringLiteral("SELECT 1 FROM utilisateur LIMIT 1")).empty();
}

}  // namespace Interne

UtilisateurLocal dbReadUtilisateur() {
  Interne::Session s;
  const Db::Result r = s.db().execute(
      QStringLiteral("SELECT idUtilisateur, typeUtilisateur, plateForme FROM utilisateur "
                     "ORDER BY rowid LIMIT 1"));
  const Db::Row &row = r.first("utilisateur local");
  UtilisateurLocal u;
  u.idUtilisateur = Interne::optionnel(row, 0);
  u.editeur = row.text(1) == QLatin1String("EDI");
  u.adminUser = row.text(1) == QLatin1String("ADM");
  u.plateForme = row.text(2);
  return u;
}

void dbUpdateIdUtilisateur(const QString &nouvelId) {
  Interne::Session s;
  const QString maintenant =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  const Db::Result r = s.db().execute(
      QStringLiteral("UPDATE utilisateur SET idUtilisateur = ?, dateHeureInstall = ?"),
      {Interne::texte(nouvelId), maintenant});
  // Without a row the new id would be lost and registered all the same.
  if (r.affectedRows == 0) throw StoreError(QStringLiteral("aucun utilisateur local"));
}

bool dbAddUtilisateur(const QString &plateForme, const QString &typeUtilisateur) {
  try {
    Interne::Session s;
    Interne::ajouterUtilisateur(s.db(), plateForme, typeUtilisateur);
    return true;
  } catch (const std::exception &e) {
    Interne::signaler(e, "dbAddUtilisateur");
  }
  return false;
}

}  // namespace DB_SQLITE
