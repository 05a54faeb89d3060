// Opening the file at start, whatever state it is in. The installation
// provides it with the edition's user row; when it is missing or empty a
// standard-edition file is made, and a file that cannot be used as it is is
// kept aside before anything changes (README.md, "Local database file").

#include "core/Reporting.h"
#include "core/StoreError.h"
#include "local/DbSqlite.h"
#include "local/Session.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace DB_SQLITE::Interne {

namespace {

// The edition a file made here gets: standard mode, this system's platform.
const QString kTypeParDefaut = QStringLiteral("STD");
QString plateFormeParDefaut() {
#ifdef Q_OS_WIN
  return QStringLiteral("WIN");
#else
  return QStringLiteral("MAC");
#endif
}

// A free name beside the file: chemin.motif-yyyyMMdd-HHmmss[-n].
QString nomDeCote(const QString &chemin, const char *motif) {
  const QString base = chemin + QLatin1Char('.') + QLatin1String(motif) + QLatin1Char('-') +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString nom = base;
  for (int n = 1; QFileInfo::exists(nom); ++n) nom = base + QLatin1Char('-') + QString::number(n);
  return nom;
}

// Moves a file SQLite cannot read, with its journal, out of the way.
QString mettreDeCote(const QString &chemin) {
  const QString nom = nomDeCote(chemin, "illisible");
  if (!QFile::rename(chemin, nom)) return QString();
  // A journal left beside the name would be played into the new file.
  for (const char *suffixe : {"-journal", "-wal", "-shm"})
    if (QFileInfo::exists(chemin + QLatin1String(suffixe)))
      QFile::rename(chemin + QLatin1String(suffixe), nom + QLatin1String(suffixe));
  return nom;
}

// The damage codes; a busy or unreachable file is left as it is.
bool endommagee(Db::Connection &db) {
  const int code = sqlite3_errcode(static_cast<sqlite3 *>(db.nativeHandle())) & 0xff;
  return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

void creerFichierNeuf(Db::Connection &db) {
  creerTables(db);
  mettreAJour(db);
  ajouterUtilisateur(db, plateFormeParDefaut(), kTypeParDefaut);
}

QString edition() { return kTypeParDefaut + QStringLiteral(", ") + plateFormeParDefaut(); }

}  // namespace

std::unique_ptr<Db::Connection> ouvrirEtPreparer(const QString &chemin) {
  reserverAuProprietaire(chemin);
  std::unique_ptr<Db::Connection> db = Db::openSqlite(chemin);

  QStringList presentes;
  try {
    presentes = tablesPresentes(*db);
  } catch (const Db::DbError &e) {
    if (!endommagee(*db)) throw;
    db.reset();
    const QString nom = mettreDeCote(chemin);
    if (nom.isEmpty())
      throw StoreError(QStringLiteral("base de donnée locale illisible (%1), impossible de la "
                                      "mettre de côté : %2")
                           .arg(e.text(), chemin));
    reserverAuProprietaire(nom);  // it may hold the secret still
    reserverAuProprietaire(chemin);
    db = Db::openSqlite(chemin);
    creerFichierNeuf(*db);
    printConsole(QStringLiteral("base de donnée locale illisible (%1) : conservée sous %2, "
                                "nouvelle base créée (%3)")
                     .arg(e.text(), nom, edition()));
    return db;
  }

  if (presentes.isEmpty()) {
    creerFichierNeuf(*db);
    printConsole(
        QStringLiteral("base de donnée locale absente ou vide : nouvelle base créée (%1) : %2")
            .arg(edition(), chemin));
    return db;
  }

  const QStringList manquantes = tablesManquantes(*db);
  if (!manquantes.isEmpty()) {
    // The copy comes first: the repair must never be the only version left.
    const QString copie = nomDeCote(chemin, "copie");
    if (!QFile::copy(chemin, copie)) {
      printConsole(QStringLiteral("base de donnée locale incomplète (tables manquantes : %1), "
                                  "copie impossible : base laissée en l'état")
                       .arg(manquantes.join(QStringLiteral(", "))));
      return db;
    }
    creerTables(*db);
    QString utilisateur;
    if (!utilisateurPresent(*db)) {
      ajouterUtilisateur(*db, plateFormeParDefaut(), kTypeParDefaut);
      utilisateur = QStringLiteral(", utilisateur créé (%1)").arg(edition());
    }
    printConsole(QStringLiteral("base de donnée locale incomplète (tables manquantes : %1) : "
                                "copie conservée sous %2, tables créées%3")
                     .arg(manquantes.join(QStringLiteral(", ")), copie, utilisateur));
  }

  try {
    mettreAJour(*db);
  } catch (const StoreError &e) {
    // A file that cannot be written (read-only) is still read.
    signaler(e, "migrations");
  }
  return db;
}

}  // namespace DB_SQLITE::Interne
