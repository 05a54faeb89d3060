// The local user record: the one row that fixes the identity, platform and
// mode of this installation.

#include "core/StoreError.h"
#include "local/DbSqlite.h"
#include "local/Session.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace DB_SQLITE {

namespace Interne {

// Leaves idUtilisateur and dateHeureInstall NULL until dbUpdateIdUtilisateur fills them. It does
// not look for an existing row: a second call adds a second one, and dbReadUtilisateur keeps
// reading the lowest rowid.
void ajouterUtilisateur(Db::Connection &db, const QString &plateForme,
                        const QString &typeUtilisateur) {
  db.execute(QStringLiteral("INSERT INTO utilisateur (typeUtilisateur, plateForme) VALUES (?, ?)"),
             {texte(typeUtilisateur), texte(plateForme)});
}

bool utilisateurPresent(Db::Connection &db) {
  return !db.execute(QStringLiteral("SELECT 1 FROM utilisateur LIMIT 1")).empty();
}

QString nouveauSecret() {
  quint32 mots[8];
  // Eight words of 4 bytes make the 32 bytes, and two hex digits per byte the 64 characters.
  QRandomGenerator::system()->fillRange(mots);
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char *>(mots), int(sizeof mots)).toHex());
}

void creerTableSecret(Db::Connection &db) {
  db.execute(
      QStringLiteral("CREATE TABLE IF NOT EXISTS secretInstallation (secret TEXT NOT NULL)"));
}

void ecrireSecret(Db::Connection &db, const QString &secret) {
  // A file opened without its migrations (the initialiser's) lacks the table.
  creerTableSecret(db);
  // Delete then insert keeps the table at one row. A failure between the two would leave no
  // secret, which is why the caller's transaction is needed.
  db.execute(QStringLiteral("DELETE FROM secretInstallation"));
  db.execute(QStringLiteral("INSERT INTO secretInstallation (secret) VALUES (?)"), {secret});
}

namespace {

// Returns an empty string when the table is missing or has no row. Only database errors are
// absorbed; any other exception goes on to the caller.
QString lireSecret(Db::Connection &db) {
  try {
    const Db::Result r =
        db.execute(QStringLiteral("SELECT secret FROM secretInstallation LIMIT 1"));
    return r.empty() ? QString() : r.rows.first().text(0);
  } catch (const Db::DbError &) {
    // A file the migrations could not change (read-only) runs without one.
    return QString();
  }
}

}  // namespace

}  // namespace Interne

// Unlike the operations that return a bool, this one catches nothing: a file that cannot be opened
// or a failed query reaches the caller as an exception.
UtilisateurLocal dbReadUtilisateur() {
  Interne::Session s;
  const Db::Result r = s.db().execute(
      QStringLiteral("SELECT idUtilisateur, typeUtilisateur, plateForme FROM utilisateur "
                     "ORDER BY rowid LIMIT 1"));
  const Db::Row &row = r.first("utilisateur local");
  UtilisateurLocal u;
  u.idUtilisateur = Interne::optionnel(row, 0);
  // The type is one code, so at most one flag is set: EDI gives editeur, ADM gives adminUser, and
  // STD neither.
  u.editeur = row.text(1) == QLatin1String("EDI");
  u.adminUser = row.text(1) == QLatin1String("ADM");
  u.plateForme = row.text(2);
  u.secret = Interne::lireSecret(s.db());
  return u;
}

// Writes the id and a fresh secret together and returns the secret only once both are committed.
// Errors are thrown, so a returned secret is one the file holds.
QString dbUpdateIdUtilisateur(const QString &nouvelId) {
  Interne::Session s;
  const QString secret = Interne::nouveauSecret();
  const QString maintenant =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  Interne::transaction(s.db(), [&] {
    Interne::ecrireSecret(s.db(), secret);
    // No WHERE clause: every user row gets the id. The throw below makes the transaction roll
    // back, which also restores the previous secret.
    const Db::Result r = s.db().execute(
        QStringLiteral("UPDATE utilisateur SET idUtilisateur = ?, dateHeureInstall = ?"),
        {Interne::texte(nouvelId), maintenant});
    // Without a row the new id would be lost and registered all the same.
    if (r.affectedRows == 0) throw StoreError(QStringLiteral("aucun utilisateur local"));
  });
  return secret;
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
