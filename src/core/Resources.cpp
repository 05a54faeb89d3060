#include "core/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <mutex>

namespace {

std::mutex gMutex;
QString gDossier;

// A folder counts as writable when a file can actually be created in it
// (permission bits say nothing about read-only mounts).
bool writable(const QString &dir) {
  QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".write-probe-XXXXXX")));
  return probe.open();
}

void copyMissing(const QString &from, const QString &to) {
  QDir().mkpath(to);
  QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  const QDir source(from);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString target = QDir(to).filePath(source.relativeFilePath(file));
    if (QFileInfo::exists(target)) continue;
    QDir().mkpath(QFileInfo(target).path());
    if (!QFile::copy(file, target)) continue;
    // The user's own copy, the local database with its secret among it: for
    // the owner only. The updater must stay a program.
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
    if (QFileInfo(file).isExecutable()) p |= QFile::ExeOwner;
    QFile(target).setPermissions(p);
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

QString choisirDossier(const QString &installed, bool installedWritable, const QString &perUser) {
  if (QFileInfo(installed).isDir() && installedWritable) return installed;
  copyMissing(installed, perUser);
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
      const QString installed = installedFolder();
      gDossier = choisirDossier(installed, writable(installed), perUser);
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
