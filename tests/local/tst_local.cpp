// The local database file: opening whatever state it is in, the migrations,
// the initialiser and its program, the user record, the text size, and two
// threads sharing the one connection.

#include "LocalFixture.h"
#include "core/StoreError.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <atomic>
#include <thread>

#include <sys/stat.h>

namespace {

// A file as release 0.27 left it: no urlTmdb, urlFondEcran or
// sizePolicyDetailFilm, a film without server id.
void ecrireFichier027(const QString &chemin) {
  auto db = Db::openSqlite(chemin);
  // The order counts: tables first, then rows. The film is the first row of its table and takes
  // rowid 1, which is the idFilm '1' that the cast and link rows carry.
  for (const char *sql : {
           "CREATE TABLE films (titre TEXT, idJournal TEXT, date TEXT, duree TEXT, "
           "numeroTmbd TEXT, synopsis TEXT, fichierAffiche TEXT, idFilmMySql TEXT)",
           "CREATE TABLE liens (idJournal TEXT, idFilm TEXT, urlLien TEXT PRIMARY KEY, "
           "urlLienSansPub TEXT, nomPlayer TEXT, dateAjout TEXT, lienMort TEXT)",
           "CREATE TABLE castingActeurs (idFilm TEXT, acteur TEXT)",
           "CREATE TABLE castingDirecteurs (idFilm TEXT, directeur TEXT)",
           "CREATE TABLE castingGenres (idFilm TEXT, genre TEXT)",
           "CREATE TABLE acteurs (nomActeur TEXT PRIMARY KEY, dateLieuNaissance TEXT, "
           "biographie TEXT, fichierPhoto TEXT)",
           "CREATE TABLE directeurs (nomDirecteur TEXT PRIMARY KEY, dateLieuNaissance TEXT, "
           "biographie TEXT, fichierPhoto TEXT)",
           "CREATE TABLE genres (nomGenre TEXT PRIMARY KEY)",
           "CREATE TABLE journal (urlDebut TEXT, nomSite TEXT, typeSearch TEXT, search TEXT, "
           "dateDebut TEXT, dateFin TEXT, dureeSession TEXT, codeErreur TEXT)",
           "CREATE TABLE scrappedSites (idSite INTEGER PRIMARY KEY AUTOINCREMENT, nomSite TEXT, "
           "ref_pour_contenu TEXT, ref_pour_lien TEXT)",
           "CREATE TABLE utilisateur (idUtilisateur TEXT, typeUtilisateur TEXT, plateForme TEXT, "
           "dateHeureInstall TEXT, afficherAuprogrammeAuLancement TEXT)",
           "CREATE TABLE messagesRecus (idMessageRecu INT PRIMARY KEY, messageLu TEXT, "
           "messageSupprime TEXT)",
           "INSERT INTO utilisateur VALUES ('QX4521', 'STD', 'WIN', '2021-03-04 05:06:07', NULL)",
           "INSERT INTO films VALUES ('Metropolis', '12', '10/01/1927', '2h 33m', '19', 'Un "
           "synopsis', '19.jpg', NULL)",
           "INSERT INTO castingActeurs VALUES ('1', 'Brigitte Helm')",
           "INSERT INTO liens VALUES ('12', '1', 'https://a.test/1', '', 'lecteur', "
           "'2021-03-04', 'Non')",
       })
    db->execute(QLatin1String(sql));
}

QStringList colonnes(const FichierLocal &f, const QString &table) {
  QStringList noms;
  for (const Db::Row &r :
       f.brut()->execute(QStringLiteral("PRAGMA table_info(%1)").arg(table)).rows)
    noms << r.text(1);
  return noms;
}

// Anchored at both ends: 63 digits, 65 digits or an upper-case letter all fail. 64 hex digits
// spell 32 bytes.
const QRegularExpression kFormeSecret(QStringLiteral("^[0-9a-f]{64}$"));

const QStringList kTables = {
    "films",         "liens",         "castingActeurs", "castingDirecteurs",
    "castingGenres", "acteurs",       "directeurs",     "genres",
    "journal",       "scrappedSites", "utilisateur",    "messagesRecus"};

// A count is never below zero, so what matters is that each SELECT runs at all, hence that the
// table exists. The Qt macros return from this helper alone: after a failure the calling test
// carries on, already marked as failed.
void verifierToutesLesTables(const FichierLocal &f) {
  for (const QString &t : kTables) QVERIFY2(f.compter(t) >= 0, qPrintable(t));
  QCOMPARE(colonnes(f, "utilisateur").last(), QStringLiteral("sizePolicyDetailFilm"));
}

// WriteOnly truncates, so an empty array leaves a file of zero bytes. The QFile closes at the end
// of the function, and the bytes are on disk before the caller opens the store.
void ecrire(const QString &chemin, const QByteArray &octets) {
  QFile fichier(chemin);
  QVERIFY(fichier.open(QIODevice::WriteOnly));
  fichier.write(octets);
}

// A file that cannot be opened reads as empty, which then differs from the non-empty bytes the
// tests expect.
QByteArray lire(const QString &chemin) {
  QFile fichier(chemin);
  return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}

// Files kept beside the database.
QStringList misDeCote(const FichierLocal &f) {
  // The pattern wants a dot after the full database name: the database itself and its "-journal"
  // do not match, while ".illisible-" and ".copie-" files do.
  return QDir(f.dossier.path())
      .entryList({DB_SQLITE::fichierDb + QStringLiteral(".*")}, QDir::Files);
}

}  // namespace

// The tests go through DB_SQLITE, whose connection is shared by the whole process, and check the
// result through separate raw connections. A slot ending in _data supplies the rows that its
// namesake reads with QFETCH, one run per row.
class TestLocal : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs this after each test and each data row, even a failed one, so no connection to a
  // previous temporary file reaches the next test.
  void cleanup() { DB_SQLITE::closeDb(); }

  void fichier027GagneSesColonnesUneFois() {
    FichierLocal f;
    ecrireFichier027(f.chemin);
    // Created once the old file is written, so the lines it gathers come from the store's work on
    // that file.
    Console console;
    QVERIFY(DB_SQLITE::ouvrirDb(f.chemin));

    // The list comparison checks order as well as names: the eight old columns keep their places
    // and the two new ones follow.
    QCOMPARE(colonnes(f, "films"),
             QStringList({"titre", "idJournal", "date", "duree", "numeroTmbd", "synopsis",
                          "fichierAffiche", "idFilmMySql", "urlTmdb", "urlFondEcran"}));
    QCOMPARE(colonnes(f, "utilisateur").last(), QStringLiteral("sizePolicyDetailFilm"));
    const FilmPtr film = DB_SQLITE::dbReadFilmsParRowid(1);
    QVERIFY(film);
    // The row was inserted with a NULL server id. What is expected back is a text that is present
    // but empty, which OptText tells apart from no value.
    QCOMPARE(film->dbRowId, OptText(QStringLiteral("")));
    QCOMPARE(film->acteurs, QStringList{"Brigitte Helm"});
    QCOMPARE(film->liens.size(), 1);
    QCOMPARE(DB_SQLITE::dbReadUtilisateur().idUtilisateur, OptText(QStringLiteral("QX4521")));
    QCOMPARE(DB_SQLITE::dbReadCustomFontSizeDetailFilm(), QString(""));
    // The registered id had no secret: it has one now.
    const QString secret = DB_SQLITE::dbReadUtilisateur().secret;
    QVERIFY(kFormeSecret.match(secret).hasMatch());

    // The next starts, and the migrations run by hand, change nothing.
    const QString apres = f.schema();
    // Closing first makes ouvrirDb go through its whole start again on the migrated file. The
    // migrations are then called directly; SQLite refuses a second column of the same name, so
    // they must cope with columns already there.
    DB_SQLITE::closeDb();
    QVERIFY(DB_SQLITE::ouvrirDb(f.chemin));
    DB_SQLITE::modifTableFilmsV0_28();
    DB_SQLITE::modifDatasFilmsV0_29();
    DB_SQLITE::modifDatasUtilisateurV0_30();
    DB_SQLITE::ajouterSecretInstallation();
    // The schema text covers definitions and no rows, so the secret and the row counts are
    // compared separately below.
    QCOMPARE(f.schema(), apres);
    QCOMPARE(DB_SQLITE::dbReadUtilisateur().secret, secret);
    QCOMPARE(f.compter("secretInstallation"), 1);
    QCOMPARE(f.compter("films"), 1);
    QCOMPARE(f.compter("utilisateur"), 1);
    QVERIFY(misDeCote(f).isEmpty());
    QCOMPARE(console.lignes(), QStringList());
  }

  void fichierAbsentOuVideDevientStandard_data() {
    // The test branches on this value, not on the row's label: the third row is labelled "base
    // sans tables" but carries "sans tables". "absent" matches no branch and leaves the folder
    // empty.
    QTest::addColumn<QString>("etat");
    QTest::newRow("absent") << "absent";
    QTest::newRow("vide") << "vide";
    QTest::newRow("base sans tables") << "sans tables";
  }
  void fichierAbsentOuVideDevientStandard() {
    QFETCH(QString, etat);
    FichierLocal f;
    if (etat == "vide") ecrire(f.chemin, QByteArray());
    // Setting user_version makes SQLite write its header page, which gives a valid database that
    // has no table.
    if (etat == "sans tables") f.brut()->execute("PRAGMA user_version = 3");
    Console console;
    QVERIFY(DB_SQLITE::ouvrirDb(f.chemin));
    const DB_SQLITE::UtilisateurLocal u = DB_SQLITE::dbReadUtilisateur();
    QVERIFY(!u.idUtilisateur);
    QVERIFY(u.secret.isEmpty());  // drawn with the id
    QVERIFY(!u.editeur);
    QVERIFY(!u.adminUser);
    // The platform comes from the machine running the test, so either value is right here.
    QVERIFY(u.plateForme == "MAC" || u.plateForme == "WIN");
    verifierToutesLesTables(f);
    QCOMPARE(f.compter("utilisateur"), 1);
    QCOMPARE(console.lignes().size(), 1);
    QVERIFY(console.lignes().first().contains("nouvelle base créée (STD"));
    // None of the three states holds data worth keeping, so no copy is expected beside the new
    // file.
    QVERIFY(misDeCote(f).isEmpty());
  }

  void fichierIllisibleGardeDeCote() {
    FichierLocal f;
    // One repeat is 32 bytes in UTF-8, where the "é" takes two, so 40 repeats make 1280 bytes.
    // That is longer than SQLite's 100-byte header: the file is rejected for its content, not for
    // being too short.
    const QByteArray octets = QByteArray("pas une base de données SQLite ").repeated(40);
    ecrire(f.chemin, octets);
    Console console;
    QVERIFY(DB_SQLITE::ouvrirDb(f.chemin));

    const QStringList gardes = misDeCote(f);
    QCOMPARE(gardes.size(), 1);
    QVERIFY(gardes.first().startsWith(DB_SQLITE::fichierDb + ".illisible-"));
    // Equal bytes show that the unreadable file was set aside as it was, with nothing written into
    // it first.
    QCOMPARE(lire(f.dossier.filePath(gardes.first())), octets);
    QCOMPARE(console.lignes().size(), 1);
    QVERIFY(console.lignes().first().contains(gardes.first()));
    // The new file works.
    QVERIFY(!DB_SQLITE::dbReadUtilisateur().idUtilisateur);
    verifierToutesLesTables(f);
  }

  void fichierIncompletCopieAvantReparation_data() {
    // tableGardee names the table left in the file; the test drops the other one. The last two
    // columns are the user record expected after the repair.
    QTest::addColumn<QString>("tableGardee");
    QTest::addColumn<bool>("editeur");
    QTest::addColumn<QString>("idUtilisateur");
    // The user row survives; without one, a standard one is made.
    QTest::newRow("sans films") << "utilisateur" << true << "AB12";
    QTest::newRow("sans utilisateur") << "messagesRecus" << false << "";
  }
  void fichierIncompletCopieAvantReparation() {
    QFETCH(QString, tableGardee);
    QFETCH(bool, editeur);
    QFETCH(QString, idUtilisateur);
    FichierLocal f;
    {
      auto db = f.brut();
      db->execute(
          "CREATE TABLE utilisateur (idUtilisateur TEXT, typeUtilisateur TEXT, "
          "plateForme TEXT, dateHeureInstall TEXT, afficherAuprogrammeAuLancement TEXT)");
      // The two columns left out stay NULL. The type 'EDI' is what later tells this surviving row
      // from a newly made standard one.
      db->execute(
          "INSERT INTO utilisateur (idUtilisateur, typeUtilisateur, plateForme) "
          "VALUES ('AB12', 'EDI', 'WIN')");
      db->execute(
          "CREATE TABLE messagesRecus (idMessageRecu INT PRIMARY KEY, messageLu TEXT, "
          "messageSupprime TEXT)");
      db->execute("INSERT INTO messagesRecus VALUES (5, 'Oui', 'Non')");
      // Both tables are filled before one is dropped, so each data row starts from a file that
      // holds one of the expected tables and lacks the rest.
      db->execute(tableGardee == "utilisateur" ? "DROP TABLE messagesRecus"
                                               : "DROP TABLE utilisateur");
    }
    // Read after the block above has closed its connection, so these are the final bytes of the
    // damaged file.
    const QByteArray avant = lire(f.chemin);
    Console console;
    QVERIFY(DB_SQLITE::ouvrirDb(f.chemin));

    const QStringList gardes = misDeCote(f);
    QCOMPARE(gardes.size(), 1);
    QVERIFY(gardes.first().startsWith(DB_SQLITE::fichierDb + ".copie-"));
    // The copy equals the file as it was before opening, so it must be taken before the first
    // missing table is added.
    QCOMPARE(lire(f.dossier.filePath(gardes.first())), avant);
    QCOMPARE(console.lignes().size(), 1);
    QVERIFY(console.lignes().first().contains("tables manquantes"));
    QVERIFY(console.lignes().first().contains(gardes.first()));

    verifierToutesLesTables(f);
    QCOMPARE(f.compter("utilisateur"), 1);
    const DB_SQLITE::UtilisateurLocal u = DB_SQLITE::dbReadUtilisateur();
    // With the user table kept, the EDI row gives editeur true and id AB12. With it dropped, the
    // new row gives false and no id, which value_or turns into the empty text of the data row.
    QCOMPARE(u.editeur, editeur);
    QCOMPARE(u.idUtilisateur.value_or(QString()), idUtilisateur);
    // Message 5 was stored as read ('Oui'), so getting 5 back shows that the repair kept the rows
    // of the surviving table.
    if (tableGardee == "messagesRecus") QCOMPARE(DB_SQLITE::dbGetMaxIdMessageLu(), 5);

    // Repaired once: the next start finds nothing to do.
    console.vider();
    // The console was emptied just before, so any line seen now comes from this second start. A
    // second repair would also raise the number of copies above one.
    DB_SQLITE::closeDb();
    QVERIFY(DB_SQLITE::ouvrirDb(f.chemin));
    QCOMPARE(misDeCote(f).size(), 1);
    QCOMPARE(console.lignes(), QStringList());
  }

  // A file another program holds is busy, not damaged: it stays where it is.
  // The busy wait is shortened to 200 ms here.
  void fichierOccupeLaisseEnPlace() {
    const int avant = Db::setSqliteBusyTimeoutMs(200);
    // The setter returns the previous delay. The guard restores it even when a failed check leaves
    // the test early, since later tests use the same setting.
    const auto retour = qScopeGuard([avant] { Db::setSqliteBusyTimeoutMs(avant); });
    FichierLocal f;
    // This first opening creates the tables; without it the INSERT made under the lock below would
    // have no messagesRecus to write to.
    QVERIFY(DB_SQLITE::ouvrirDb(f.chemin));
    DB_SQLITE::closeDb();
    auto autre = f.brut();
    // EXCLUSIVE shuts out readers as well as writers, so the store cannot even inspect the tables
    // until the COMMIT.
    autre->execute("BEGIN EXCLUSIVE");
    autre->execute("INSERT INTO messagesRecus VALUES (1, 'Non', 'Non')");

    Console console;
    QVERIFY(!DB_SQLITE::ouvrirDb(f.chemin));
    QCOMPARE(console.erreurs().size(), 1);
    QVERIFY(misDeCote(f).isEmpty());

    autre->execute("COMMIT");
    // There is no new ouvrirDb after the failed one: the store has to reach the file by itself
    // once the lock is gone. Message 1 is marked 'Non', so the highest read id stays 0 although
    // the table has one row.
    QCOMPARE(DB_SQLITE::dbGetMaxIdMessageLu(), 0);
    QVERIFY(DB_SQLITE::dbIsMessageLu("1") == false);
    QCOMPARE(f.compter("messagesRecus"), 1);
  }

  void initialiseurRemetAZero() {
    FichierLocal f;
    QVERIFY(DB_SQLITE::ouvrirDb(f.chemin));
    // The store is filled first with an id, a film and a message, so that the zero counts below
    // prove a deletion rather than an empty start.
    DB_SQLITE::dbUpdateIdUtilisateur("QX1");
    Film film;
    film.titre = "Nosferatu";
    film.date = "04/03/1922";
    DB_SQLITE::dbAddFilm(film, QString());
    DB_SQLITE::dbAddMessageRecu("3");

    Console console;
    QVERIFY(DB_SQLITE::initBaseLocale("WIN", "EDI"));
    QCOMPARE(console.lignes(), QStringList{"base de donnée locale initialisée"});
    // The user table is the exception: it holds one new row, because the store fails without a
    // user record.
    for (const QString &t : kTables) QCOMPARE(f.compter(t), t == "utilisateur" ? 1 : 0);
    const DB_SQLITE::UtilisateurLocal u = DB_SQLITE::dbReadUtilisateur();
    QVERIFY(!u.idUtilisateur);
    QVERIFY(u.secret.isEmpty());  // the old installation's secret is gone with its id
    QVERIFY(u.editeur);
    QCOMPARE(u.plateForme, QString("WIN"));
  }

  void programmeInitialiseur() {
    QTemporaryDir dossier;
    // The "edition" folder does not exist yet, so the program has to create it as well as the
    // file.
    const QString fichier = dossier.filePath("edition/vodorirurerev.db");
    auto lancer = [](const QStringList &args) {
      QProcess p;
      p.start(TARVEL_INITDB, args);
      p.waitForFinished(30000);
      // A crash becomes -1, which cannot be mistaken for the exit codes 0, 1 and 2 expected below.
      return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QCOMPARE(lancer({"WIN", "EDI", fichier}), 0);
    {
      auto db = Db::openSqlite(fichier);
      const Db::Result r = db->execute(
          "SELECT idUtilisateur, typeUtilisateur, plateForme, sizePolicyDetailFilm "
          "FROM utilisateur");
      QCOMPARE(r.size(), 1);
      // The id must be NULL, not an empty text: NULL is how an installation that has no id yet is
      // told apart.
      QVERIFY(r.rows[0].isNull(0));
      QCOMPARE(r.rows[0].text(1), QString("EDI"));
      QCOMPARE(r.rows[0].text(2), QString("WIN"));
      QCOMPARE(r.rows[0].text(3), QString(""));
    }
    // An existing file is never replaced.
    const QByteArray avant = lire(fichier);
    // Without the option an existing file is a failure, code 1; with --si-absent it counts as
    // success, code 0. The file stays the same in both cases.
    QCOMPARE(lancer({"MAC", "STD", fichier}), 1);
    QCOMPARE(lancer({"--si-absent", "MAC", "STD", fichier}), 0);
    QCOMPARE(lire(fichier), avant);
    // A single entry also shows that no journal or temporary file is left beside the database.
    QCOMPARE(QDir(dossier.filePath("edition")).entryList(QDir::Files).size(), 1);

    const QString autre = dossier.filePath("autre.db");
    // One bad platform, then one bad type. The program refuses ADM, although initBaseLocale
    // accepts it in utilisateurLocal. The missing file below shows that the arguments are checked
    // before anything is created.
    QCOMPARE(lancer({"LINUX", "STD", autre}), 2);
    QCOMPARE(lancer({"MAC", "ADM", autre}), 2);
    QVERIFY(!QFileInfo::exists(autre));

    // The build lays out a standard-edition file for development runs.
    auto build = Db::openSqlite(TARVEL_BUILD_RESOURCES "/vodorirurerev.db");
    QCOMPARE(build->execute("SELECT typeUtilisateur FROM utilisateur").first("type").text(0),
             QString("STD"));
  }

  void utilisateurLocal_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("editeur");
    QTest::addColumn<bool>("adminUser");
    QTest::newRow("STD") << "STD" << false << false;
    QTest::newRow("EDI") << "EDI" << true << false;
    // The two flags are independent readings of the type: an administrator is not also an editor.
    QTest::newRow("ADM") << "ADM" << false << true;
  }
  void utilisateurLocal() {
    QFETCH(QString, type);
    QFETCH(bool, editeur);
    QFETCH(bool, adminUser);
    FichierLocal f;
    // Here initBaseLocale does the layout on a file opened with false. The normal opening that
    // follows must then leave the chosen type and platform alone.
    QVERIFY(DB_SQLITE::ouvrirDb(f.chemin, false));
    QVERIFY(DB_SQLITE::initBaseLocale("MAC", type));
    DB_SQLITE::closeDb();
    QVERIFY(DB_SQLITE::ouvrirDb(f.chemin));

    DB_SQLITE::UtilisateurLocal u = DB_SQLITE::dbReadUtilisateur();
    QCOMPARE(u.editeur, editeur);
    QCOMPARE(u.adminUser, adminUser);
    QCOMPARE(u.plateForme, QString("MAC"));
    QVERIFY(!u.idUtilisateur);

    QVERIFY(u.secret.isEmpty());

    // The install date is stored in whole seconds, so the lower bound is moved back by one. A
    // write at 10:00:00.700 is stored as 10:00:00, earlier than the real moment but later than
    // 09:59:59.700.
    const QDateTime avant = QDateTime::currentDateTime().addSecs(-1);
    const QString secret = DB_SQLITE::dbUpdateIdUtilisateur("ZK10000");
    u = DB_SQLITE::dbReadUtilisateur();
    QCOMPARE(u.idUtilisateur, OptText("ZK10000"));
    QVERIFY2(kFormeSecret.match(secret).hasMatch(), "64 lower-case hex characters");
    // The secret handed back to the caller must be the one stored, or the two would disagree at
    // the next start.
    QCOMPARE(u.secret, secret);
    // A new id comes with a new secret, never a second row.
    QVERIFY(DB_SQLITE::dbUpdateIdUtilisateur("ZK2") != secret);
    QCOMPARE(f.compter("secretInstallation"), 1);
    const QDateTime install = QDateTime::fromString(
        f.brut()->execute("SELECT dateHeureInstall FROM utilisateur").first("date").text(0),
        "yyyy-MM-dd HH:mm:ss");
    QVERIFY(install.isValid());
    QVERIFY(install >= avant && install <= QDateTime::currentDateTime());
  }

  void sansLigneUtilisateurLesDeuxEchouent() {
    FichierLocal f;
    QVERIFY(DB_SQLITE::ouvrirDb(f.chemin));
    // The row is removed through a second connection while the store has the file open, so the
    // store has to notice it at its next query.
    f.brut()->execute("DELETE FROM utilisateur");
    QVERIFY_EXCEPTION_THROWN(DB_SQLITE::dbReadUtilisateur(), StoreError);
    // The id and its secret stand or fall together: when there is no row to take the id, the call
    // throws and the secret table must stay empty.
    QVERIFY_EXCEPTION_THROWN(DB_SQLITE::dbUpdateIdUtilisateur("AA1"), StoreError);
    QCOMPARE(f.compter("secretInstallation"), 0);  // no secret without its id
  }

  void tailleDuTexte() {
    FichierLocal f;
    QVERIFY(DB_SQLITE::ouvrirDb(f.chemin));
    QCOMPARE(DB_SQLITE::dbReadCustomFontSizeDetailFilm(), QString(""));
    DB_SQLITE::dbSetCustomFontSizeDetailFilm("15");
    DB_SQLITE::closeDb();
    // Reading after closeDb, with no ouvrirDb between, makes the store open the file again, so the
    // 15 comes from disk and not from memory.
    QCOMPARE(DB_SQLITE::dbReadCustomFontSizeDetailFilm(), QString("15"));
  }

  // The file holds the installation's secret: whatever umask the user has,
  // the file made (or found) and its journal are for the owner only.
  void fichierReserveAuProprietaire_data() {
    QTest::addColumn<QString>("etat");
    // Passed to ouvrirDb as its second argument. When false, initBaseLocale is called afterwards
    // to create the tables.
    QTest::addColumn<bool>("preparer");
    QTest::newRow("absent") << "absent" << true;
    QTest::newRow("absent, initialiseur") << "absent" << false;
    QTest::newRow("existant lisible par tous") << "0644" << true;
    QTest::newRow("illisible mis de côté") << "illisible" << true;
  }
  void fichierReserveAuProprietaire() {
    QFETCH(QString, etat);
    QFETCH(bool, preparer);
    // With this mask a file made with the usual 0666 ends up 0644, since 0666 & ~022 = 0644, so a
    // result of 0600 cannot come from the mask. It applies to the whole process, hence the guard.
    const mode_t masque = ::umask(022);
    const auto retour = qScopeGuard([masque] { ::umask(masque); });
    FichierLocal f;
    if (etat == "0644") {
      // This write brings the file into being; chmod needs one to act on.
      f.brut()->execute("PRAGMA user_version = 3");
      QVERIFY(::chmod(QFile::encodeName(f.chemin).constData(), 0644) == 0);
    } else if (etat == "illisible") {
      ecrire(f.chemin, QByteArray("pas une base de données SQLite ").repeated(40));
      QVERIFY(::chmod(QFile::encodeName(f.chemin).constData(), 0644) == 0);
    }
    auto mode = [](const QString &chemin) {
      struct stat e;
      // The mask drops the file type and keeps the permissions: 0100600 & 0777 = 0600. A missing
      // file gives -1, which equals no expected mode.
      return ::stat(QFile::encodeName(chemin).constData(), &e) == 0 ? int(e.st_mode & 0777) : -1;
    };
    QVERIFY(DB_SQLITE::ouvrirDb(f.chemin, preparer));
    if (!preparer) QVERIFY(DB_SQLITE::initBaseLocale(QStringLiteral("MAC"), QStringLiteral("STD")));
    QCOMPARE(mode(f.chemin), 0600);
    // A file set aside may hold the same private data. In the rows where nothing is set aside the
    // loop has nothing to check.
    for (const QString &garde : misDeCote(f)) QCOMPARE(mode(f.dossier.filePath(garde)), 0600);
    // A write in progress shows its journal.
    auto autre = f.brut();
    autre->execute("BEGIN IMMEDIATE");
    autre->execute("CREATE TABLE t (x)");
    // The insert changes pages inside the open transaction, so the journal is on disk when its
    // mode is read. SQLite gives a journal the permissions of its database file.
    autre->execute("INSERT INTO t VALUES (zeroblob(100000))");
    QCOMPARE(mode(f.chemin + "-journal"), 0600);
    autre->execute("ROLLBACK");
  }

  void erreurSansFichierOuvrable() {
    Console console;
    QVERIFY(!DB_SQLITE::ouvrirDb("/nonexistent-dir/sub/vodorirurerev.db"));
    // Neither read throws when the file cannot be opened: the text falls back to a null string and
    // the id to 0.
    QCOMPARE(DB_SQLITE::dbReadCustomFontSizeDetailFilm(), QString());
    QCOMPARE(DB_SQLITE::dbGetMaxIdMessageLu(), 0);
    const QStringList erreurs = console.erreurs();
    // One error for the failed opening and one for each of the two reads, so a failure is reported
    // at each call and not just the first time.
    QCOMPARE(erreurs.size(), 3);
    QVERIFY(erreurs.last().endsWith(" ligne No : dbGetMaxIdMessageLu"));
  }

  // Without the store mutex, the statements the two threads share on the one
  // connection interleave and fail or return the other thread's rows.
  void deuxThreadsSurLaMemeConnexion() {
    FichierLocal f;
    QVERIFY(DB_SQLITE::ouvrirDb(f.chemin));
    Console console;
    constexpr int kFilms = 150;
    // Written by one thread and read by the other, so it has to be atomic.
    std::atomic<bool> fini{false};
    std::thread ajout([&] {
      for (int i = 0; i < kFilms; ++i) {
        // The number i goes into the title, id, actor and link, so a reader can work out from the
        // id alone what the rest must be. The years run from 1950 to 2099 for i = 149, still four
        // digits.
        Film film;
        film.titre = QStringLiteral("Film %1 ").arg(i);
        film.date = QStringLiteral("01/01/%1").arg(1950 + i);
        film.dbRowId = QString::number(i);
        film.acteurs = QStringList{QStringLiteral("Acteur %1").arg(i)};
        film.liens = {Lien{{}, {}, QStringLiteral("https://l.test/%1").arg(i), {}, {}, {}, {}, {}}};
        DB_SQLITE::dbAddFilm(film, QString());
      }
      fini = true;
    });
    int incoherences = 0;
    int tours = 0;
    // The second condition forces at least one round even if the other thread has already
    // finished, so the reads and message writes are exercised in any case.
    while (!fini || tours == 0) {
      ++tours;
      DB_SQLITE::dbAddMessageRecu(QString::number(tours));
      DB_SQLITE::dbSetMessageLu(QString::number(tours));
      const auto page = DB_SQLITE::dbReadFilmsParDateDajout({}, false, "0", "20");
      for (const FilmPtr &film : page.films) {
        const QString i = *film->dbRowId;
        if (film->acteurs != QStringList{"Acteur " + i} || film->liens.size() != 1 ||
            film->liens[0].urlLien != OptText("https://l.test/" + i))
          ++incoherences;
      }
    }
    ajout.join();
    QCOMPARE(incoherences, 0);
    QCOMPARE(console.erreurs(), QStringList());
    QCOMPARE(DB_SQLITE::dbReadFilmsParDateDajout({}, true, {}, {}).total, kFilms);
    // Each round adds a message numbered with the round and marks it read, so the highest read id
    // equals the number of rounds if no write was lost at the end.
    QCOMPARE(DB_SQLITE::dbGetMaxIdMessageLu(), tours);
  }
};

QTEST_GUILESS_MAIN(TestLocal)
#include "tst_local.moc"
