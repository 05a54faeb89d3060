/*
 * Reads and writes the server's versions, information texts, users, activity, messages and menu
 * programmes, turning rows into records and records into rows. Every statement issued here goes
 * through one helper that binds the values and turns null texts into empty ones. Message and
 * programme ids arrive as text and must parse as integers before they serve as keys; yes/no values
 * are stored as texts, and time stamps come from the local clock. A programme spans two tables, so
 * its writes share a transaction that takes effect at the explicit commit. Reading one back
 * selects the programme rows first, then the films of each.
 */
#include "remote/sql/ServerForms.h"

#include "db/Dialect.h"
#include "remote/sql/FilmQueries.h"

#include <QDateTime>

#include <memory>

namespace SqlForms {

namespace {

// A null QString inside a QVariant counts as NULL in Qt 5; record texts are
// stored as texts, so an unset one goes in as "".
Db::Result executer(Db::Executor &db, const QString &sql, QVector<QVariant> values = {}) {
  // The list is a copy, so the caller's values stay as they were. Only texts are changed: a null
  // of another type still reaches the statement as NULL.
  for (QVariant &v : values)
    if (v.type() == QVariant::String && v.isNull()) v = QVariant(QStringLiteral(""));
  return db.execute(sql, values);
}

// These two texts are the stored form of a yes/no value. lireDroits compares with them exactly, so
// the writing and the reading side must share them.
const QString kOui = QStringLiteral("Oui");
const QString kNon = QStringLiteral("Non");

QString ouiNon(bool b) { return b ? kOui : kNon; }

// Used for both `versions`.`typeUser` and `utilisateurs`.`typeUtilisateur`. The administrator's
// "ADM" is not among its results: ajouterUtilisateur sets it apart.
QString typeUser(bool superUser) {
  return superUser ? QStringLiteral("EDI") : QStringLiteral("STD");
}

// Ids travel as decimal text; they reach the statement as integers, and a
// text that is not one is refused rather than matched against nothing.
qint64 idEntier(const QString &texte, const char *quoi) {
  bool ok = false;
  // toLongLong returns 0 for a text it can't parse, which would pass for an id without the test of
  // `ok`. So " 42 " gives 42, while "" and "12a" throw; `quoi` names the field in the error text.
  const qint64 id = texte.trimmed().toLongLong(&ok);
  if (!ok)
    throw Db::DbError(QStringLiteral("%1 non numérique : « %2 »").arg(QLatin1String(quoi), texte));
  return id;
}

// The order is a contract with messages(), which reads by position: a column inserted or moved
// here shifts the indexes there.
const QString kColonnesMessage = QStringLiteral(
    "`idMessage`, `idAuteur`, `idDestinataire`, `idConversation`, `dateHeure`, `messageLu`, "
    "`contenu`, `typeMessage`, `sujet`");

QVector<Message> messages(const Db::Result &r) {
  QVector<Message> out;
  out.reserve(r.size());
  for (const Db::Row &row : r.rows) {
    Message m;
    m.idMessage = QString::number(row.integer(0));
    m.idAuteur = row.text(1);
    m.idDestinataire = row.text(2);
    m.idConversation = row.text(3);
    m.dateHeure = row.text(4);
    m.messageLu = row.text(5);
    m.contenu = row.text(6);
    m.typeMessage = row.text(7);
    m.sujet = row.text(8);
    out.append(m);
  }
  return out;
}

// Only adds rows, in the list's order; it neither clears earlier ones nor opens a transaction. The
// caller must hold one and, for an existing programme, delete the old rows first.
void ajouterFilmsAuMenu(Db::Executor &db, qint64 idFiche, const FicheMenu &fiche) {
  const QString sql = QStringLiteral(
      "INSERT INTO `filmsAuMenu` (`idFicheMenu`, `idFilmAuMenu`, `descriptionFilm`) "
      "VALUES (?, ?, ?)");
  for (const FilmAuProgramme &f : fiche.filmsAuProgramme) {
    // The empty template entry, or a film never stored, has nothing to point at.
    if (!f.film || !f.film->dbRowId || f.film->dbRowId->isEmpty()) continue;
    // The film's row id is stored as text and goes through idEntier when lireFiches reads it, so
    // it has to be a decimal number.
    executer(db, sql, {idFiche, *f.film->dbRowId, f.descriptionFilm});
  }
}

}  // namespace

// Local time with zero-padded fields, largest unit first, so that stamps compare as texts: month
// 09 sorts before month 10.
QString maintenant() {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// ---- versions, roots, information texts ----------------------------------------------

QPair<QString, QString> lireRacines(Db::Executor &db, bool superUser, const QString &plateForme,
                                    const QString &version) {
  // Nothing in the table forbids two rows with the same user type, platform and number; the order
  // makes the one recorded first win.
  const Db::Result r = executer(
      db,
      QStringLiteral("SELECT `urlAffiche`, `urlImage` FROM `versions` WHERE `typeUser` = ? AND "
                     "`typePlateforme` = ? AND `numeroVersion` = ? ORDER BY `idVersion` LIMIT 1"),
      {typeUser(superUser), plateForme, version});
  const Db::Row &row = r.first("racines de la version");
  return {row.text(0), row.text(1)};
}

Version lireDerniereVersion(Db::Executor &db, bool superUser, const QString &plateForme) {
  // The latest version is the row inserted last, not the highest number: with "2.0" recorded and
  // then "1.9", the answer is "1.9". Version texts are never compared.
  const Db::Result r = executer(
      db,
      QStringLiteral("SELECT `numeroVersion`, `urlVersion`, `fichierConcerne`, `typeRelease` "
                     "FROM `versions` WHERE `typeUser` = ? AND `typePlateforme` = ? "
                     "ORDER BY `idVersion` DESC LIMIT 1"),
      {typeUser(superUser), plateForme});
  const Db::Row &row = r.first("dernière version");
  Version v;
  v.version = row.text(0);
  v.url = row.text(1);
  v.fichier = row.text(2);
  // The table has a single column for the file, so both fields receive the same text.
  v.appli = v.fichier;
  v.typeRelease = row.text(3);
  return v;
}

Info lireInfo(Db::Executor &db, const QString &typeInfo) {
  const Db::Result r = executer(
      db,
      QStringLiteral("SELECT `titreInfo`, `contenuInfo`, `titreOnglet` FROM `informations` "
                     "WHERE `typeInfo` = ? LIMIT 1"),
      {typeInfo});
  const Db::Row &row = r.first("texte d'information");
  return {row.text(0), row.text(1), row.text(2)};
}

// ---- users and activity ----------------------------------------------------------------

void ajouterUtilisateur(Db::Executor &db, const QString &id, bool superUser, bool adminUser,
                        const QString &plateforme, const QString &adresseIp) {
  // The administrator flag wins: with both flags set the type is "ADM", not "EDI".
  const QString type = adminUser ? QStringLiteral("ADM") : typeUser(superUser);
  // `idUtilisateur` is unique, so registering a known id again inserts nothing and leaves that
  // user's type, rights and registration date as they were. A new user starts with both rights at
  // "Non".
  executer(db,
           Db::Dialect::insertIgnore(db.engine()) +
               QStringLiteral(" INTO `utilisateurs` (`idUtilisateur`, `typeUtilisateur`, "
                              "`plateforme`, `dateHeureInscription`, `adresseIp`, "
                              "`charteAcceptee`, `cineMenuAuteur`) VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {id, type, plateforme, maintenant(), adresseIp, kNon, kNon});
}

QPair<bool, bool> lireDroits(Db::Executor &db, const QString &idUtilisateur) {
  const Db::Result r =
      executer(db,
               QStringLiteral("SELECT `charteAcceptee`, `cineMenuAuteur` FROM `utilisateurs` "
                              "WHERE `idUtilisateur` = ?"),
               {idUtilisateur});
  const Db::Row &row = r.first("droits de l'utilisateur");
  // The pair holds the accepted charter first, the programme author's right second. Only the exact
  // text "Oui" counts as true.
  return {row.text(0) == kOui, row.text(1) == kOui};
}

void modifierIp(Db::Executor &db, const QString &idUtilisateur, const QString &adresseIp) {
  executer(db,
           QStringLiteral("UPDATE `utilisateurs` SET `adresseIp` = ?, `dateheureIp` = ? "
                          "WHERE `idUtilisateur` = ?"),
           {adresseIp, maintenant(), idUtilisateur});
}

// Both rights are written on each call, so a caller changing one must pass the current value of
// the other. The call also renews `dateheureIp`, the same stamp that modifierIp sets.
void modifierDroits(Db::Executor &db, const QString &idUtilisateur, bool charteAcceptee,
                    bool cineMenuAuteur) {
  executer(db,
           QStringLiteral("UPDATE `utilisateurs` SET `charteAcceptee` = ?, "
                          "`cineMenuAuteur` = ?, `dateheureIp` = ? WHERE `idUtilisateur` = ?"),
           {ouiNon(charteAcceptee), ouiNon(cineMenuAuteur), maintenant(), idUtilisateur});
}

// The table has no unique key: each call adds a row, even for the same user and film.
void ajouterActivite(Db::Executor &db, const QString &idFilm, const QString &idUtilisateur) {
  executer(db,
           QStringLiteral("INSERT INTO `activiteDuStreaming` (`idUtilisateur`, `idFilm`, "
                          "`dateHeure`) VALUES (?, ?, ?)"),
           {idUtilisateur, idFilm, maintenant()});
}

// ---- messages -------------------------------------------------------------------------------

qint64 ajouterMessage(Db::Executor &db, const Message &message) {
  // The record's own number, date and read mark are ignored: the message is stamped now and starts
  // unread.
  const Db::Result r = executer(
      db,
      QStringLiteral("INSERT INTO `messages` (`idAuteur`, `idDestinataire`, `idConversation`, "
                     "`dateHeure`, `messageLu`, `contenu`, `typeMessage`, `sujet`) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
      {message.idAuteur, message.idDestinataire, message.idConversation, maintenant(), kNon,
       message.contenu, message.typeMessage, message.sujet});
  // Kept for the update below and for the caller. If the first message gets number 57, its
  // conversation becomes "57"; a reply arriving with "57" is stored as it is and needs no second
  // statement.
  const qint64 id = r.lastInsertId;
  // A new conversation is known by its first message's number, known only now.
  if (message.idConversation.isEmpty())
    executer(db, QStringLiteral("UPDATE `messages` SET `idConversation` = ? WHERE `idMessage` = ?"),
             {QString::number(id), id});
  return id;
}

void supprimerMessage(Db::Executor &db, const QString &idMessage) {
  executer(db, QStringLiteral("DELETE FROM `messages` WHERE `idMessage` = ?"),
           {idEntier(idMessage, "idMessage")});
}

// Listing messages leaves their mark alone; it passes from "Non" to "Oui" through this call. A
// number that matches no message changes nothing.
void marquerMessageLu(Db::Executor &db, const QString &idMessage) {
  executer(db, QStringLiteral("UPDATE `messages` SET `messageLu` = ? WHERE `idMessage` = ?"),
           {kOui, idEntier(idMessage, "idMessage")});
}

// Messages addressed to "ALL" count as received by everyone: with 3 and 8 sent to the user and 11
// to "ALL", the result is 11.
int maxIdMessageRecu(Db::Executor &db, const QString &idDestinataire) {
  const Db::Result r =
      executer(db,
               QStringLiteral("SELECT MAX(`idMessage`) FROM `messages` "
                              "WHERE `idDestinataire` = ? OR `idDestinataire` = ?"),
               {idDestinataire, QStringLiteral("ALL")});
  // MAX over no matching row still returns one row, holding NULL, so testing for an empty result
  // alone would not be enough. 0 then means that nothing was received.
  if (r.empty() || r.rows.first().isNull(0)) return 0;
  return int(r.rows.first().integer(0));
}

// The filter is the one of maxIdMessageRecu and must stay so: the number returned there is that of
// the first message here. Only the constant column list is put into the SQL text; the values stay
// bound.
QVector<Message> lireMessagesRecus(Db::Executor &db, const QString &idDestinataire) {
  return messages(executer(db,
                           QStringLiteral("SELECT %1 FROM `messages` WHERE `idDestinataire` = ? OR "
                                          "`idDestinataire` = ? ORDER BY `idMessage` DESC")
                               .arg(kColonnesMessage),
                           {idDestinataire, QStringLiteral("ALL")}));
}

QVector<Message> lireMessagesEnvoyes(Db::Executor &db, const QString &idAuteur) {
  return messages(executer(
      db,
      QStringLiteral("SELECT %1 FROM `messages` WHERE `idAuteur` = ? ORDER BY `idMessage` DESC")
          .arg(kColonnesMessage),
      {idAuteur}));
}

// The table has neither key nor order, so the choice is well defined only while it holds a single
// account.
CompteSmtp lireCompteSmtp(Db::Executor &db) {
  const Db::Result r = executer(
      db, QStringLiteral("SELECT `smtpServer`, `email`, `port`, `password` FROM `smtp` LIMIT 1"));
  const Db::Row &row = r.first("compte smtp");
  return {row.text(0), row.text(1), row.text(2), row.text(3)};
}

// Finds the user by the "ADM" type that ajouterUtilisateur writes. That function leaves
// `emailContact` unset, so registration alone gives no address here.
QPair<QString, QString> lireContactAdmin(Db::Executor &db) {
  const Db::Result r =
      executer(db,
               QStringLiteral("SELECT `idUtilisateur`, `emailContact` FROM `utilisateurs` "
                              "WHERE `typeUtilisateur` = ? LIMIT 1"),
               {QStringLiteral("ADM")});
  const Db::Row &row = r.first("contact de l'administrateur");
  return {row.text(0), row.text(1)};
}

// ---- programmes -----------------------------------------------------------------------------

qint64 ajouterFiche(Db::Executor &db, const FicheMenu &fiche) {
  Db::Transaction transaction(db);
  // A new programme is always waiting and unpublished, whatever the record's two flags say;
  // modifierFiche is what stores them.
  const Db::Result r = executer(
      db,
      QStringLiteral("INSERT INTO `fichesMenu` (`idUtilisateur`, `dateHeure`, `titreFiche`, "
                     "`descriptionFiche`, `enAttenteDePublication`, `fichePubliee`, "
                     "`fichierImage`) VALUES (?, ?, ?, ?, ?, ?, ?)"),
      {fiche.idUtilisateur, maintenant(), fiche.titreAuProgramme, fiche.descriptionAuProgramme,
       kOui, kNon, fiche.fichierImage.value_or(QStringLiteral(""))});
  const qint64 id = r.lastInsertId;
  ajouterFilmsAuMenu(db, id, fiche);
  transaction.commit();
  return id;
}

void modifierFiche(Db::Executor &db, const FicheMenu &fiche) {
  // Parsed before the transaction opens: a record without an id becomes "", which idEntier
  // refuses, and nothing is written.
  const qint64 id = idEntier(fiche.idFicheProgramme.value_or(QString()), "idFicheProgramme");
  Db::Transaction transaction(db);
  // The flags are taken from the record as they are, and the date becomes that of the change. The
  // owner is not updated. A record without an image stores "", which erases the earlier file name.
  executer(db,
           QStringLiteral("UPDATE `fichesMenu` SET `dateHeure` = ?, `titreFiche` = ?, "
                          "`descriptionFiche` = ?, `enAttenteDePublication` = ?, "
                          "`fichePubliee` = ?, `fichierImage` = ? WHERE `idFicheMenu` = ?"),
           {maintenant(), fiche.titreAuProgramme, fiche.descriptionAuProgramme,
            fiche.enAttenteDePublication, fiche.fichePubliee,
            fiche.fichierImage.value_or(QStringLiteral("")), id});
  // Replacing all the film rows covers removals, new descriptions and a new order at once. The
  // record must therefore carry the full list: with A, B, C stored and C, A given, B is gone.
  executer(db, QStringLiteral("DELETE FROM `filmsAuMenu` WHERE `idFicheMenu` = ?"), {id});
  ajouterFilmsAuMenu(db, id, fiche);
  transaction.commit();
}

// Adds to `out` without clearing it. `idUtilisateur` matters only for "mesFichesMenu" and
// `idFiche` only for "idFiche", where it must be a number; an unknown reading type returns with
// `out` unchanged.
void lireFiches(Db::Executor &db, const QString &idUtilisateur, const QString &idFiche,
                const QString &typeLecture, const QString &racineUrlAffiche,
                QVector<FicheMenu> &out) {
  const QString colonnes = QStringLiteral(
      "SELECT `idFicheMenu`, `idUtilisateur`, `dateHeure`, `titreFiche`, `descriptionFiche`, "
      "`enAttenteDePublication`, `fichePubliee`, `fichierImage` FROM `fichesMenu` ");
  Db::Result fiches;
  if (typeLecture == QLatin1String("mesFichesMenu"))
    fiches = executer(db,
                      colonnes + QStringLiteral("WHERE `idUtilisateur` = ? "
                                                "ORDER BY `idFicheMenu` DESC"),
                      {idUtilisateur});
  else if (typeLecture == QLatin1String("auProgramme"))
    fiches = executer(db,
                      colonnes + QStringLiteral("WHERE `fichePubliee` = ? "
                                                "ORDER BY `idFicheMenu` DESC LIMIT 1"),
                      {kOui});
  else if (typeLecture == QLatin1String("idFiche"))
    fiches = executer(db, colonnes + QStringLiteral("WHERE `idFicheMenu` = ?"),
                      {idEntier(idFiche, "idFiche")});
  else
    return;

  // The const view keeps the loop from detaching, and so copying, a shared Qt container.
  for (const Db::Row &row : std::as_const(fiches.rows)) {
    FicheMenu f;
    const qint64 id = row.integer(0);
    f.idFicheProgramme = QString::number(id);
    f.idUtilisateur = row.text(1);
    f.dateHeure = row.text(2);
    f.titreAuProgramme = row.text(3);
    f.descriptionAuProgramme = row.text(4);
    f.typeAffichage = QStringLiteral("display");
    f.enAttenteDePublication = row.text(5);
    f.fichePubliee = row.text(6);
    // NULL leaves the field unset, whereas the "" written by ajouterFiche for a programme without
    // image comes back as a set, empty text.
    if (!row.isNull(7)) f.fichierImage = row.text(7);
    // In the order the server gives them (the rows carry no position).
    const Db::Result films =
        executer(db,
                 QStringLiteral("SELECT `idFilmAuMenu`, `descriptionFilm` FROM `filmsAuMenu` "
                                "WHERE `idFicheMenu` = ?"),
                 {id});
    // With films 4, 9 and 12 stored and 9 deleted from the catalogue, the list holds 4 and 12;
    // saving that record through modifierFiche then drops the row of 9 for good. A stored id that
    // is not a number throws instead and ends the whole reading.
    for (const Db::Row &film : films.rows) {
      // A film deleted from the catalogue since leaves the programme; the
      // programme and its other films stay readable.
      std::optional<Film> lu =
          lireFilmSiPresent(db, idEntier(film.text(0), "idFilmAuMenu"), racineUrlAffiche);
      if (!lu) continue;
      FilmAuProgramme fp;
      fp.film = std::make_shared<Film>(std::move(*lu));
      fp.descriptionFilm = film.text(1);
      f.filmsAuProgramme.append(fp);
    }
    // Added even when none of its films remain.
    out.append(f);
  }
}

void supprimerFiche(Db::Executor &db, const QString &idFiche) {
  const qint64 id = idEntier(idFiche, "idFiche");
  Db::Transaction transaction(db);
  // The schema declares no foreign key between the two tables, so the film rows must be deleted
  // explicitly or they would outlive their programme. An unknown number deletes nothing.
  executer(db, QStringLiteral("DELETE FROM `fichesMenu` WHERE `idFicheMenu` = ?"), {id});
  executer(db, QStringLiteral("DELETE FROM `filmsAuMenu` WHERE `idFicheMenu` = ?"), {id});
  transaction.commit();
}

}  // namespace SqlForms
