#include "remote/sql/Schema.h"

#include "db/Dialect.h"
#include "remote/sql/Suggestions.h"

#include <QStringList>

namespace SqlForms {

namespace {

// Table bodies with "%K" for the engine's auto-increment key. Casting tables
// and links carry their own key so that lists come back in insertion order
// on MariaDB, which has no implicit row order.
struct Table {
  const char *name;
  const char *body;
};

const Table kTables[] = {
    {"films",
     "`rowid` %K, `titre` VARCHAR(255) UNIQUE, `idJournal` TEXT, `date` TEXT, `duree` TEXT, "
     "`numeroTmbd` TEXT, `synopsis` TEXT, `fichierAffiche` TEXT, `urlTmdb` TEXT, "
     "`urlFondEcran` TEXT"},
    {"liens",
     "`id` %K, `idJournal` TEXT, `idFilm` TEXT, `urlLien` VARCHAR(255) UNIQUE, "
     "`urlLienSansPub` TEXT, `nomPlayer` TEXT, `dateAjout` TEXT, `lienMort` TEXT"},
    {"castingActeurs", "`id` %K, `idFilm` TEXT, `acteur` TEXT"},
    {"castingDirecteurs", "`id` %K, `idFilm` TEXT, `directeur` TEXT"},
    {"castingGenres", "`id` %K, `idFilm` TEXT, `genre` TEXT"},
    {"acteurs",
     "`nomActeur` VARCHAR(255) UNIQUE, `dateLieuNaissance` TEXT, `biographie` TEXT, "
     "`fichierPhoto` TEXT"},
    {"directeurs",
     "`nomDirecteur` VARCHAR(255) UNIQUE, `dateLieuNaissance` TEXT, `biographie` TEXT, "
     "`fichierPhoto` TEXT"},
    {"genres", "`nomGenre` VARCHAR(255) UNIQUE"},
    {"journal",
     "`idJournal` %K, `urlDebut` TEXT, `nomSite` TEXT, `typeSearch` TEXT, `search` TEXT, "
     "`dateDebut` TEXT, `dateFin` TEXT, `dureeSession` TEXT, `codeErreur` TEXT"},
    {"scrappedSites", "`idSite` %K, `nomSite` TEXT, `pourContenu` TEXT, `pourLien` TEXT"},
    {"versions",
     "`idVersion` %K, `numeroVersion` TEXT, `dateVersion` TEXT, `urlVersion` TEXT, "
     "`fichierConcerne` TEXT, `typeRelease` TEXT, `typePlateforme` TEXT, `typeUser` TEXT, "
     "`urlAffiche` TEXT, `urlImage` TEXT"},
    {"informations",
     "`typeInfo` VARCHAR(64) UNIQUE, `titreInfo` TEXT, `contenuInfo` TEXT, `titreOnglet` TEXT, "
     "`dateHeureModif` TEXT"},
    {"messages",
     "`idMessage` %K, `idAuteur` TEXT, `idDestinataire` TEXT, `idConversation` TEXT, "
     "`dateHeure` TEXT, `messageLu` TEXT, `contenu` TEXT, `typeMessage` TEXT, `sujet` TEXT"},
    {"smtp", "`smtpServer` TEXT, `email` TEXT, `port` TEXT, `password` TEXT"},
    {"utilisateurs",
     "`idUtilisateur` VARCHAR(64) UNIQUE, `typeUtilisateur` TEXT, `plateforme` TEXT, "
     "`dateHeureInscription` TEXT, `adresseIp` TEXT, `dateheureIp` TEXT, "
     "`charteAcceptee` TEXT, `cineMenuAuteur` TEXT, `emailContact` TEXT, "
     // HMAC of the user's secret (never the secret), and an editor right
     // asked for at registration and not yet granted.
     "`empreinteSecret` TEXT, `typeDemande` TEXT"},
    {"fichesMenu",
     "`idFicheMenu` %K, `idUtilisateur` TEXT, `dateHeure` TEXT, `titreFiche` TEXT, "
     "`descriptionFiche` TEXT, `enAttenteDePublication` TEXT, `fichePubliee` TEXT, "
     "`fichierImage` TEXT"},
    // `id` keeps the films of a programme in the order they were added.
    {"filmsAuMenu", "`id` %K, `idFicheMenu` INTEGER, `idFilmAuMenu` TEXT, `descriptionFilm` TEXT"},
    {"activiteDuStreaming", "`idUtilisateur` TEXT, `idFilm` TEXT, `dateHeure` TEXT"},
    {"schemaVersion", "`version` INTEGER"},
    // The server's checks of the links: the last outcome, the failures in a
    // row, whether the link's "Oui" is the checker's own, and the newest
    // report that a check has answered.
    {"santeLiens",
     "`urlLien` VARCHAR(255) UNIQUE, `dateDerniereVerification` VARCHAR(19), "
     "`resultatVerification` TEXT, `echecsConsecutifs` INTEGER, `mortParVerification` TEXT, "
     "`dernierSignalementVu` INTEGER"},
    // One report per user and link.
    {"signalementsLiens",
     "`id` %K, `urlLien` VARCHAR(255), `idUtilisateur` VARCHAR(64), "
     "`dateSignalement` VARCHAR(19), UNIQUE (`urlLien`, `idUtilisateur`)"},
    // One row (id 1): the catalogue's generation (remote/sql/Generation.h).
    {"generationCatalogue", "`id` INTEGER PRIMARY KEY, `generation` BIGINT NOT NULL"},
};

// Columns added to tables of an older schema: (table, column, type).
const char *const kColonnesAjoutees[][3] = {{"utilisateurs", "empreinteSecret", "TEXT"},
                                            {"utilisateurs", "typeDemande", "TEXT"}};

}  // namespace

bool colonneExiste(Db::Executor &db, const QString &table, const QString &colonne) {
  if (db.engine() == Db::Engine::Sqlite) {
    const Db::Result r =
        db.execute(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?"),
                   {table, colonne});
    return r.first("colonnes").integer(0) > 0;
  }
  const Db::Result r = db.execute(
      QStringLiteral("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                     "DATABASE() AND TABLE_NAME = ? AND COLUMN_NAME = ?"),
      {table, colonne});
  return r.first("colonnes").integer(0) > 0;
}

namespace {

// Every per-film read and delete looks rows up by idFilm.
const char *const kIndexedByFilm[] = {"castingActeurs", "castingDirecteurs", "castingGenres",
                                      "liens"};

}  // namespace

void creerSchema(Db::Executor &db) {
  const Db::Engine engine = db.engine();
  const bool maria = engine == Db::Engine::MariaDb;
  const QString key = Db::Dialect::autoIncrementKey(engine);
  // The charset's default collation is also the connection's (SET NAMES
  // utf8mb4): a column compared with a computed text then needs no COLLATE.
  const QString options =
      maria ? QStringLiteral(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4") : QString();
  for (const Table &t : kTables) {
    QString body = QString::fromLatin1(t.body);
    body.replace(QLatin1String("%K"), key);
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS `%1` (%2)%3")
                   .arg(QLatin1String(t.name), body, options));
  }
  for (const auto &c : kColonnesAjoutees)
    if (!colonneExiste(db, QLatin1String(c[0]), QLatin1String(c[1])))
      db.execute(QStringLiteral("ALTER TABLE `%1` ADD COLUMN `%2` %3")
                     .arg(QLatin1String(c[0]), QLatin1String(c[1]), QLatin1String(c[2])));
  // MariaDB indexes a TEXT column only on a prefix; ids are short.
  const QString column = maria ? QStringLiteral("`idFilm`(32)") : QStringLiteral("`idFilm`");
  for (const char *table : kIndexedByFilm)
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS `%1_idFilm` ON `%1` (%2)")
                   .arg(QLatin1String(table), column));

  // The links due for their daily check, oldest first.
  db.execute(
      QStringLiteral("CREATE INDEX IF NOT EXISTS `santeLiens_date` ON `santeLiens` "
                     "(`dateDerniereVerification`)"));

  // The catalogue's order by release date walks an index of the date's sort
  // key instead of computing the key for every matching film. The engine
  // keeps the key itself, so writes and a server laid out without it need
  // nothing: SQLite indexes the very expression the pages sort on, MariaDB a
  // virtual column of it (which pages on this layout name, see FilmQueries).
  // The id and the title follow the key: the entries come in the pages'
  // order, ties included, and a title search reads them without the rows.
  const QString cle = Db::Dialect::dateSortKey(engine, QStringLiteral("`date`"));
  if (!maria)
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS `films_cleDate` ON `films` "
                              "(%1, `rowid`, `titre`)")
                   .arg(cle));
  else if (!colonneExiste(db, QStringLiteral("films"), QLatin1String(kColonneCleDate)))
    db.execute(QStringLiteral("ALTER TABLE `films` ADD COLUMN `%1` VARCHAR(8) AS (%2) VIRTUAL, "
                              "ADD INDEX `films_cleDate` (`%1`, `rowid`, `titre`)")
                   .arg(QLatin1String(kColonneCleDate), cle));

  creerIndexSuggestions(db);

  // Ignored when present: a second server starting must not move it back.
  db.execute(QStringLiteral("%1 INTO `generationCatalogue` (`id`, `generation`) VALUES (1, 0)")
                 .arg(Db::Dialect::insertIgnore(engine)));

  // A version already recorded stays: raising it is the migration's job.
  if (db.execute(QStringLiteral("SELECT COUNT(*) FROM `schemaVersion`"))
          .first("version du schéma")
          .integer(0) == 0)
    db.execute(QStringLiteral("INSERT INTO `schemaVersion` (`version`) VALUES (?)"),
               {kSchemaVersion});
}

bool tableExiste(Db::Executor &db, const QString &table) {
  const QString existe =
      db.engine() == Db::Engine::Sqlite
          ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?")
          : QStringLiteral(
                "SELECT COUNT(*) FROM information_schema.TABLES "
                "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?");
  return db.execute(existe, {table}).first("liste des tables").integer(0) > 0;
}

int versionSchema(Db::Executor &db) {
  if (!tableExiste(db, QStringLiteral("schemaVersion"))) return 0;
  const Db::Result r = db.execute(QStringLiteral("SELECT MAX(`version`) FROM `schemaVersion`"));
  if (r.empty() || r.rows.first().isNull(0)) return 0;
  return int(r.rows.first().integer(0));
}

}  // namespace SqlForms
