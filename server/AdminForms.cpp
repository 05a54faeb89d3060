#include "server/AdminForms.h"

#include "remote/sql/ServerForms.h"

namespace Server::Admin {

namespace {

// Runs statements as one transaction: all or nothing.
template <typename F>
void transaction(Db::Executor &db, F &&body) {
  db.execute(QStringLiteral("BEGIN"));
  try {
    body();
    db.execute(QStringLiteral("COMMIT"));
  } catch (...) {
    try {
      db.execute(QStringLiteral("ROLLBACK"));
    } catch (const Db::DbError &) {
    }
    throw;
  }
}

}  // namespace

std::optional<QString> typeUtilisateur(Db::Executor &db, const QString &idUtilisateur) {
  const Db::Result r = db.execute(
      QStringLiteral("SELECT `typeUtilisateur` FROM `utilisateurs` WHERE `idUtilisateur` = ?"),
      {idUtilisateur});
  if (r.empty()) return std::nullopt;
  return r.rows.first().text(0);
}

std::optional<EtatFiche> etatFiche(Db::Executor &db, qint64 idFiche) {
  const Db::Result r =
      db.execute(QStringLiteral("SELECT `idUtilisateur`, `fichePubliee`, `fichierImage` "
                                "FROM `fichesMenu` WHERE `idFicheMenu` = ?"),
                 {idFiche});
  if (r.empty()) return std::nullopt;
  const Db::Row &row = r.rows.first();
  return EtatFiche{row.text(0), row.text(1), row.text(2)};
}

std::optional<qint64> derniereFiche(Db::Executor &db, const QString &idUtilisateur) {
  const Db::Result r =
      db.execute(QStringLiteral("SELECT `idFicheMenu` FROM `fichesMenu` WHERE `idUtilisateur` = ? "
                                "ORDER BY `dateHeure` DESC, `idFicheMenu` DESC LIMIT 1"),
                 {idUtilisateur});
  if (r.empty()) return std::nullopt;
  return r.rows.first().integer(0);
}

void nommerImageFiche(Db::Executor &db, qint64 idFiche, const QString &fichierImage) {
  db.execute(QStringLiteral("UPDATE `fichesMenu` SET `fichierImage` = ? WHERE `idFicheMenu` = ?"),
             {fichierImage, idFiche});
}

bool publierFiche(Db::Executor &db, qint64 idFiche) {
  if (!etatFiche(db, idFiche)) return false;
  db.execute(QStringLiteral("UPDATE `fichesMenu` SET `fichePubliee` = ?, "
                            "`enAttenteDePublication` = ? WHERE `idFicheMenu` = ?"),
             {QStringLiteral("Oui"), QStringLiteral("Non"), idFiche});
  return true;
}

void ecrireInfo(Db::Executor &db, const QString &typeInfo, const QString &titre,
                const QString &contenu, const QString &onglet) {
  transaction(db, [&] {
    db.execute(QStringLiteral("DELETE FROM `informations` WHERE `typeInfo` = ?"), {typeInfo});
    db.execute(QStringLiteral("INSERT INTO `informations` (`typeInfo`, `titreInfo`, "
                              "`contenuInfo`, `titreOnglet`, `dateHeureModif`) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {typeInfo, titre, contenu, onglet, SqlForms::maintenant()});
  });
}

qint64 ajouterVersion(Db::Executor &db, const LigneVersion &v) {
  return db
      .execute(QStringLiteral("INSERT INTO `versions` (`numeroVersion`, `dateVersion`, "
                              "`urlVersion`, `fichierConcerne`, `typeRelease`, `typePlateforme`, "
                              "`typeUser`, `urlAffiche`, `urlImage`) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {v.numeroVersion, v.dateVersion, v.urlVersion, v.fichierConcerne, v.typeRelease,
                v.typePlateforme, v.typeUser, v.urlAffiche, v.urlImage})
      .lastInsertId;
}

void ecrireCompteSmtp(Db::Executor &db, const QString &serveur, const QString &port,
                      const QString &email, const QString &motDePasse) {
  transaction(db, [&] {
    db.execute(QStringLiteral("DELETE FROM `smtp`"));
    db.execute(QStringLiteral("INSERT INTO `smtp` (`smtpServer`, `email`, `port`, `password`) "
                              "VALUES (?, ?, ?, ?)"),
               {serveur, email, port, motDePasse});
  });
}

void definirTypeUtilisateur(Db::Executor &db, const QString &idUtilisateur, const QString &type) {
  db.execute(
      QStringLiteral("UPDATE `utilisateurs` SET `typeUtilisateur` = ? WHERE `idUtilisateur` = ?"),
      {type, idUtilisateur});
}

QStringList definirAdmin(Db::Executor &db, const QString &idUtilisateur, const QString &email) {
  QStringList anciens;
  transaction(db, [&] {
    const Db::Result r = db.execute(
        QStringLiteral("SELECT `idUtilisateur` FROM `utilisateurs` WHERE `typeUtilisateur` = ? "
                       "AND `idUtilisateur` <> ?"),
        {QStringLiteral("ADM"), idUtilisateur});
    for (const Db::Row &row : r.rows) anciens << row.text(0);
    // The contact read takes the first administrator it finds: keep only one.
    db.execute(QStringLiteral("UPDATE `utilisateurs` SET `typeUtilisateur` = ? "
                              "WHERE `typeUtilisateur` = ? AND `idUtilisateur` <> ?"),
               {QStringLiteral("EDI"), QStringLiteral("ADM"), idUtilisateur});
    db.execute(QStringLiteral("UPDATE `utilisateurs` SET `typeUtilisateur` = ?, "
                              "`emailContact` = ? WHERE `idUtilisateur` = ?"),
               {QStringLiteral("ADM"), email, idUtilisateur});
  });
  return anciens;
}

}  // namespace Server::Admin
