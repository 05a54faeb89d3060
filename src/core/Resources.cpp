#include "core/Resources.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <mutex>

namespace {

std::mutex gMutex;
QString gDossier;

// The user's own files: never replaced by an installed copy.
bool donneeUtilisateur(const QString &relative) {
  return relative.startsWith(QLatin1String("vodorirurerev.db"));
}

// Copies what the user's folder lacks, and refreshes a program file (style
// sheet, picture, updater, key) when the installed one is newer: a package
// upgrade or a rebuild reaches every user's copy, while a style sheet that an
// update wrote since is kept. A copy is written under a
// temporary name and renamed, so a start never sees half a file.
void copierInstallation(const QString &from, const QString &to) {
  QDir().mkpath(to);
  QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  const QDir source(from);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString relative = source.relativeFilePath(file);
    const QString target = QDir(to).filePath(relative);
    const QFileInfo present(target);
    if (present.exists() &&
        (donneeUtilisateur(relative) || present.lastModified() >= QFileInfo(file).lastModified()))
      continue;
    QDir().mkpath(QFileInfo(target).path());
    const QString provisoire = target + QStringLiteral(".copie-en-cours");
    QFile::remove(provisoire);
    // The source may be a link (the updater installed elsewhere): its
    // content is copied, so the copy is a program of its own.
    if (!QFile::copy(file, provisoire)) continue;
    // The user's own copy, the local database with its secret among it: for
    // the owner only. The updater must stay a program.
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
    if (QFileInfo(file).isExecutable()) p |= QFile::ExeOwner;
    QFile copie(provisoire);
    copie.setPermissions(p);
    // The copy carries the installed file's date: the next package, built
    // later, is then seen as newer whatever day the user first started.
    if (copie.open(QIODevice::ReadWrite))
      copie.setFileTime(QFileInfo(file).lastModified(), QFileDevice::FileModificationTime);
    copie.close();
    if (std::rename(QFile::encodeName(provisoire).constData(),
                    QFile::encodeName(target).constData()) != 0)
      QFile::remove(provisoire);
  }
}

QString installedFolder() {
  const QString appDir = QCoreApplication::applicationDirPath();
  // An update installs the application inside its resource folder.
  const QStringList candidates{
      QDir(appDir).filePath(QStringLiteral("resources")), appDir,
      QDir(appDir).filePath(QStringLiteral("../share/tarvel-vadi/resources"))};
  // The style sheet is the one file every resource folder ships.
  for (const QString &c : candidates)
    if (QFileInfo::exists(QDir(c).filePath(QStringLiteral("styles.qss"))))
      return QDir(c).canonicalPath();
  return QDir(appDir).filePath(QStringLiteral("resources"));
}

}  // namespace

namespace Resources {

QString choisirDossier(const QString &installed, const QString &perUser) {
  // A program started from the user's folder (an updated client) is home.
  if (QFileInfo(installed).canonicalFilePath() == QFileInfo(perUser).canonicalFilePath() &&
      QFileInfo(installed).isDir())
    return perUser;
  copierInstallation(installed, perUser);
  return perUser;
}

QString dossier() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gDossier.isEmpty()) {
    const QByteArray env = qgetenv("TARVEL_RESOURCES");
    if (!env.isEmpty()) {
      gDossier = QDir(QString::fromLocal8Bit(env)).absolutePath();
      QDir().mkpath(gDossier);
    } else {
      const QString perUser =
          QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
              .filePath(QStringLiteral("tarvel-vadi/resources"));
      gDossier = choisirDossier(installedFolder(), perUser);
    }
  }
  return gDossier;
}

void setDossier(const QString &path) {
  std::lock_guard<std::mutex> lock(gMutex);
  gDossier = QDir(path).absolutePath();
}

}  // namespace Resources

QString resource_path(const QString &relative) {
  return QDir(Resources::dossier()).filePath(relative);
}

bool fileExists(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly);
}
