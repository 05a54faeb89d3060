// Updater entry point: started by the client with the release address, the
// file to create and the application to start; the work is in Installation.

#include "Installation.h"
#include "TarvelVersion.h"
#include "net/HttpClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <cstdio>

namespace {

const char kUsage[] =
    "usage: download URL FICHIER APPLICATION\n"
    "  Télécharge URL et URL.sig, vérifie la signature Ed25519 avec la clé\n"
    "  cle-mises-a-jour.pem de son dossier, remplace FICHIER, puis lance APPLICATION.\n"
    "  FICHIER et APPLICATION sont dans le dossier du programme.\n"
    "  --help, --version\n";

// A wrong command line: one line naming the fault, exit status 2.
int refuser(const QString &faute) {
  std::fprintf(stderr, "download : %s (download --help)\n", faute.toLocal8Bit().constData());
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QFile::decodeName(argv[i]);
  for (const QString &a : arguments) {
    if (a == QLatin1String("--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == QLatin1String("--version")) {
      std::printf("download %s\n", TARVEL_VERSION);
      return 0;
    }
  }
  for (const QString &a : arguments)
    if (a.startsWith(QLatin1Char('-')))
      return refuser(QStringLiteral("option inconnue « %1 »").arg(a));
  const QStringList attendus{QStringLiteral("URL"), QStringLiteral("FICHIER"),
                             QStringLiteral("APPLICATION")};
  if (arguments.size() < attendus.size())
    return refuser(QStringLiteral("argument %1 manquant").arg(attendus.at(arguments.size())));
  if (arguments.size() > attendus.size())
    return refuser(QStringLiteral("argument en trop « %1 »").arg(arguments.at(attendus.size())));

  // A file-size limit must fail the write (EFBIG), not kill the updater
  // before it can leave its note and restart the application.
  std::signal(SIGXFSZ, SIG_IGN);
  QCoreApplication app(argc, argv);
  Http::GlobalInit http;
  const QString dossier = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
  return Installation::executer(arguments, dossier);
}
