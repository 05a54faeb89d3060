// tarvel-initdb: makes the local database file of an edition, as the
// installation ships it (all tables, one user row with the platform code and
// the user type, no user id yet).
//
//   tarvel-initdb [--si-absent] PLATFORM TYPE FILE
//
// PLATFORM is WIN or MAC, TYPE is STD or EDI. An existing FILE is never
// replaced: it is an error, or with --si-absent (the build) it is kept.

#include "TarvelVersion.h"
#include "core/Reporting.h"
#include "local/DbSqlite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

const char kUsage[] =
    "usage : tarvel-initdb [--si-absent] WIN|MAC STD|EDI FICHIER\n"
    "  Crée FICHIER, la base locale d'une édition (plate-forme WIN ou MAC,\n"
    "  utilisateur STD ou EDI). Un FICHIER existant n'est jamais remplacé :\n"
    "  c'est une erreur, ou avec --si-absent il est gardé tel quel.\n"
    "  --help, --version\n";

// A wrong command line: one line naming the fault, exit status 2.
int refuser(const QString &faute) {
  std::fprintf(stderr, "tarvel-initdb : %s (tarvel-initdb --help)\n",
               faute.toLocal8Bit().constData());
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.contains(QStringLiteral("--help"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.contains(QStringLiteral("--version"))) {
    std::printf("tarvel-initdb %s\n", TARVEL_VERSION);
    return 0;
  }
  const bool siAbsent = args.removeAll(QStringLiteral("--si-absent")) > 0;
  for (const QString &a : args)
    if (a.startsWith(QLatin1Char('-')))
      return refuser(QStringLiteral("option inconnue « %1 »").arg(a));
  const QStringList attendus{QStringLiteral("WIN|MAC"), QStringLiteral("STD|EDI"),
                             QStringLiteral("FICHIER")};
  if (args.size() < attendus.size())
    return refuser(QStringLiteral("argument %1 manquant").arg(attendus.at(args.size())));
  if (args.size() > attendus.size())
    return refuser(QStringLiteral("argument en trop « %1 »").arg(args.at(attendus.size())));
  const QString plateForme = args.at(0);
  const QString type = args.at(1);
  const QString fichier = QFileInfo(args.at(2)).absoluteFilePath();
  if (plateForme != QLatin1String("WIN") && plateForme != QLatin1String("MAC"))
    return refuser(QStringLiteral("plate-forme « %1 » : WIN ou MAC attendu").arg(plateForme));
  if (type != QLatin1String("STD") && type != QLatin1String("EDI"))
    return refuser(QStringLiteral("type « %1 » : STD ou EDI attendu").arg(type));

  if (QFileInfo::exists(fichier)) {
    std::fprintf(siAbsent ? stdout : stderr, "%s existe déjà : conservé\n", qPrintable(fichier));
    return siAbsent ? 0 : 1;
  }

  bool erreur = false;
  QObject::connect(&ReportHub::instance(), &ReportHub::consoleLine, [&](const QString &ligne) {
    if (ligne.startsWith(QLatin1String("Erreur"))) erreur = true;
    std::fprintf(erreur ? stderr : stdout, "%s\n", qPrintable(ligne));
  });

  // Made whole under another name, then put in place: a build or a user
  // never sees half a file under the real name.
  QDir().mkpath(QFileInfo(fichier).path());
  const QString provisoire =
      fichier + QStringLiteral(".init-") + QString::number(QCoreApplication::applicationPid());
  QFile::remove(provisoire);
  bool ok = DB_SQLITE::ouvrirDb(provisoire, false) && DB_SQLITE::initBaseLocale(plateForme, type);
  if (ok) {
    // The columns of the later releases, as a start would add them.
    DB_SQLITE::closeDb();
    ok = DB_SQLITE::ouvrirDb(provisoire, true) && !erreur;
  }
  DB_SQLITE::closeDb();
  if (ok && !QFile::rename(provisoire, fichier)) {
    std::fprintf(stderr, "impossible de créer %s\n", qPrintable(fichier));
    ok = false;
  }
  if (!ok) {
    QFile::remove(provisoire);
    return 1;
  }
  std::printf("%s : %s %s\n", qPrintable(fichier), qPrintable(plateForme), qPrintable(type));
  return 0;
}
