/*
 * Runs the SQL with which the server looks up and changes users, programmes, information texts,
 * versions and the mail account, and checks who a message is for and whether an image name is
 * taken. The interface functions work on the caller's Db::Executor and keep no state between
 * calls, so one can run inside another's transaction. Values are bound as parameters, and
 * single-row lookups give nullopt when nothing matches. Writes of several statements are grouped,
 * either by the local transaction() helper or by a Db::Transaction that is committed at the end.
 */
#include "server/AdminForms.h"

#include "remote/sql/ServerForms.h"

namespace Server::Admin {

namespace {

// Runs statements as one transaction: all or nothing.
template <typename F>
void transaction(Db::Executor &db, F &&body) {
  // Stands outside the try because a failed BEGIN leaves nothing to roll back. BEGIN does not
  // nest, so this helper is for callers with no transaction open.
  db.execute(QStringLiteral("BEGIN"));
  try {
    body();
    // Inside the try, so that a COMMIT that fails is followed by a ROLLBACK too.
    db.execute(QStringLiteral("COMMIT"));
  } catch (...) {
    // A DbError from the ROLLBACK is dropped so that the caller receives the first exception,
    // which the final throw passes on.
    try {
      db.execute(QStringLiteral("ROLLBACK"));
    } catch (const Db::DbError &) {
    }
    throw;
  }
}

}  // namespace

// A row that is found gives a value whatever its text, so oublierEmpreinte() and
// ajouterOuPromouvoir() also use this to ask whether the user exists.
std::optional<QString> typeUtilisateur(Db::Executor &db, const QString &idUtilisateur) {
  const Db::Result r = db.execute(
      QStringLiteral("SELECT `typeUtilisateur` FROM `utilisateurs` WHERE `idUtilisateur` = ?"),
      {idUtilisateur});
  if (r.empty()) return std::nullopt;
  return r.rows.first().text(0);
}

// The columns are read by position and fill EtatFiche in its field order, so the SELECT and the
// struct must change together.
std::optional<EtatFiche> etatFiche(Db::Executor &db, qint64 idFiche) {
  const Db::Result r =
      db.execute(QStringLiteral("SELECT `idUtilisateur`, `fichePubliee`, `fichierImage` "
                                "FROM `fichesMenu` WHERE `idFicheMenu` = ?"),
                 {idFiche});
  if (r.empty()) return std::nullopt;
  const Db::Row &row = r.rows.first();
  return EtatFiche{row.text(0), row.text(1), row.text(2)};
}

// The id settles equal time stamps: of programmes 41 and 42 with the same `dateHeure`, 42 is
// returned. Without it the database could pick either.
std::optional<qint64> derniereFiche(Db::Executor &db, const QString &idUtilisateur) {
  const Db::Result r =
      db.execute(QStringLiteral("SELECT `idFicheMenu` FROM `fichesMenu` WHERE `idUtilisateur` = ? "
                                "ORDER BY `dateHeure` DESC, `idFicheMenu` DESC LIMIT 1"),
                 {idUtilisateur});
  if (r.empty()) return std::nullopt;
  return r.rows.first().integer(0);
}

// An unknown id matches no row and passes without notice.
void nommerImageFiche(Db::Executor &db, qint64 idFiche, const QString &fichierImage) {
  db.execute(QStringLiteral("UPDATE `fichesMenu` SET `fichierImage` = ? WHERE `idFicheMenu` = ?"),
             {fichierImage, idFiche});
}

// Existence is asked first instead of being read from the number of affected rows, so publishing a
// programme that is already published still returns true.
bool publierFiche(Db::Executor &db, qint64 idFiche) {
  if (!etatFiche(db, idFiche)) return false;
  db.execute(QStringLiteral("UPDATE `fichesMenu` SET `fichePubliee` = ?, "
                            "`enAttenteDePublication` = ? WHERE `idFicheMenu` = ?"),
             {QStringLiteral("Oui"), QStringLiteral("Non"), idFiche});
  return true;
}

// Deleting first makes this work whether or not a text of that type exists, and leaves one row
// where there were several. The transaction brings the old text back if the INSERT fails.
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

// The nine columns, placeholders and values are matched by position only. Returns the id the
// database gave to the new row.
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
    // Without a WHERE this empties the table, so the row inserted next is the only account. The
    // INSERT takes the email before the port, unlike the parameters of this function.
    db.execute(QStringLiteral("DELETE FROM `smtp`"));
    db.execute(QStringLiteral("INSERT INTO `smtp` (`smtpServer`, `email`, `port`, `password`) "
                              "VALUES (?, ?, ?, ?)"),
               {serveur, email, port, motDePasse});
  });
}

// An unknown id changes nothing and is not reported, which is why ajouterOuPromouvoir() looks the
// user up first.
void definirTypeUtilisateur(Db::Executor &db, const QString &idUtilisateur, const QString &type) {
  db.execute(
      QStringLiteral("UPDATE `utilisateurs` SET `typeUtilisateur` = ? WHERE `idUtilisateur` = ?"),
      {type, idUtilisateur});
}

namespace {
// Shared by the single read and the list. utilisateur() reads these columns by position, so a
// change in their order has to be made there too.
const QString kColonnesUtilisateur = QStringLiteral(
    "`idUtilisateur`, `typeUtilisateur`, `typeDemande`, `empreinteSecret`, `cineMenuAuteur`");

// The author right is held only by the exact text "Oui"; any other content reads as false.
Utilisateur utilisateur(const Db::Row &row) {
  return Utilisateur{row.text(0), row.text(1), row.text(2), row.text(3),
                     row.text(4) == QLatin1String("Oui")};
}
}  // namespace

std::optional<Utilisateur> lireUtilisateur(Db::Executor &db, const QString &idUtilisateur) {
  const Db::Result r =
      db.execute(QStringLiteral("SELECT %1 FROM `utilisateurs` WHERE `idUtilisateur` = ?")
                     .arg(kColonnesUtilisateur),
                 {idUtilisateur});
  if (r.empty()) return std::nullopt;
  return utilisateur(r.rows.first());
}

QVector<Utilisateur> listerUtilisateurs(Db::Executor &db) {
  QVector<Utilisateur> out;
  const Db::Result r =
      db.execute(QStringLiteral("SELECT %1 FROM `utilisateurs` ORDER BY `idUtilisateur`")
                     .arg(kColonnesUtilisateur));
  for (const Db::Row &row : r.rows) out << utilisateur(row);
  return out;
}

// The condition is part of the UPDATE, with no SELECT before it, so testing and writing cannot be
// split by another call. The later of two callers matches no row and gets false, as does an
// unknown id.
bool fixerEmpreinte(Db::Executor &db, const QString &idUtilisateur, const QString &empreinte) {
  // Only over an empty one: two first calls racing do not replace each other's.
  return db.execute(QStringLiteral("UPDATE `utilisateurs` SET `empreinteSecret` = ? "
                                   "WHERE `idUtilisateur` = ? AND (`empreinteSecret` IS NULL "
                                   "OR `empreinteSecret` = '')"),
                    {empreinte, idUtilisateur})
             .affectedRows > 0;
}

// The lookup makes the answer depend on the user alone: true also for one who had no digest. NULL
// is one of the two states in which fixerEmpreinte() accepts a new one.
bool oublierEmpreinte(Db::Executor &db, const QString &idUtilisateur) {
  if (!typeUtilisateur(db, idUtilisateur)) return false;
  db.execute(QStringLiteral(
                 "UPDATE `utilisateurs` SET `empreinteSecret` = NULL WHERE `idUtilisateur` = ?"),
             {idUtilisateur});
  return true;
}

void inscrire(Db::Executor &db, const QString &idUtilisateur, const QString &typeDemande,
              const QString &plateforme, const QString &adresseIp, const QString &empreinte) {
  // The shared form adds the row and the UPDATE completes it. Both are committed together, so a
  // new user is not stored without the digest and request that came with it.
  Db::Transaction t(db);
  SqlForms::ajouterUtilisateur(db, idUtilisateur, false, false, plateforme, adresseIp);
  // An empty request or digest is passed as a null QVariant instead of an empty text.
  db.execute(QStringLiteral("UPDATE `utilisateurs` SET `typeDemande` = ?, `empreinteSecret` = ? "
                            "WHERE `idUtilisateur` = ?"),
             {typeDemande.isEmpty() ? QVariant() : QVariant(typeDemande),
              empreinte.isEmpty() ? QVariant() : QVariant(empreinte), idUtilisateur});
  t.commit();
}

bool ajouterOuPromouvoir(Db::Executor &db, const QString &idUtilisateur, const QString &type,
                         bool auteur, const QString &plateforme) {
  bool ajoute = false;
  Db::Transaction t(db);
  {
    // Decides between changing and adding. The lookup, the write and the steps after it belong to
    // one transaction.
    if (typeUtilisateur(db, idUtilisateur)) {
      definirTypeUtilisateur(db, idUtilisateur, type);
    } else {
      // The two flags stand for editor and administrator: "EDI" gives true and false, "ADM" false
      // and true, and any other type false for both.
      SqlForms::ajouterUtilisateur(db, idUtilisateur, type == QLatin1String("EDI"),
                                   type == QLatin1String("ADM"), plateforme, QString());
      ajoute = true;
    }
    // The administrator has decided: a pending request is answered.
    db.execute(
        QStringLiteral("UPDATE `utilisateurs` SET `typeDemande` = NULL WHERE `idUtilisateur` = ?"),
        {idUtilisateur});
    // This only grants: with `auteur` false, a right the user already has stays as it is.
    if (auteur) {
      // modifierDroits() takes both rights at once, so the first is read and handed back unchanged
      // while the second is set.
      const auto droits = SqlForms::lireDroits(db, idUtilisateur);
      SqlForms::modifierDroits(db, idUtilisateur, droits.first, true);
    }
  }
  t.commit();
  return ajoute;
}

std::optional<QString> destinataireMessage(Db::Executor &db, qint64 idMessage) {
  const Db::Result r = db.execute(
      QStringLiteral("SELECT `idDestinataire` FROM `messages` WHERE `idMessage` = ?"), {idMessage});
  if (r.empty()) return std::nullopt;
  return r.rows.first().text(0);
}

// Film posters are counted first, and a hit there settles the answer, since the exclusion concerns
// programmes only. For an image used by programme 7 alone, excluding 7 gives false and passing 0
// gives true. COUNT(*) yields one row even when nothing matches, so first() has a row to read.
bool imageOccupee(Db::Executor &db, const QString &nom, qint64 idFicheExclue) {
  const qint64 films =
      db.execute(QStringLiteral("SELECT COUNT(*) FROM `films` WHERE `fichierAffiche` = ?"), {nom})
          .first("affiches")
          .integer(0);
  if (films > 0) return true;
  return db.execute(QStringLiteral("SELECT COUNT(*) FROM `fichesMenu` WHERE `fichierImage` = ? "
                                   "AND `idFicheMenu` <> ?"),
                    {nom, idFicheExclue})
             .first("images de programmes")
             .integer(0) > 0;
}

// The user's own id is left out of the former administrators, so calling this again for the
// current one returns an empty list and just stores the address. The list is returned only after
// the COMMIT.
QStringList definirAdmin(Db::Executor &db, const QString &idUtilisateur, const QString &email) {
  QStringList anciens;
  transaction(db, [&] {
    // Has to run before the UPDATE below, after which the former administrators are "EDI" and can
    // no longer be told from other editors.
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
