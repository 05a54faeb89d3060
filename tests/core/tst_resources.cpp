// The resource folder: where it is, the per-user copy of a read-only
// install, and every picture the code names laid out by the build.

#include "core/Resources.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
void write(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}
QByteArray read(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class TestResources : public QObject {
  Q_OBJECT
 private slots:
  void writableInstallIsUsedAsItIs() {
    QTemporaryDir installed, user;
    write(installed.filePath("styles.qss"), "a");
    QCOMPARE(Resources::choisirDossier(installed.path(), true, user.filePath("res")),
             installed.path());
    QVERIFY(!QFileInfo::exists(user.filePath("res/styles.qss")));
  }

  void readOnlyInstallIsCopiedOnceKeepingUserFiles() {
    QTemporaryDir installed, user;
    write(installed.filePath("styles.qss"), "style v1");
    write(installed.filePath("images/coeur.png"), "png");
    write(installed.filePath("vodorirurerev.db"), "empty db");
    write(installed.filePath("download"), "#!/bin/sh\n");
    QFile(installed.filePath("download")).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    const QString perUser = user.filePath("res");

    QCOMPARE(Resources::choisirDossier(installed.path(), false, perUser), perUser);
    QCOMPARE(read(perUser + "/images/coeur.png"), QByteArray("png"));
    // The updater stays a program; the data files do not become ones.
    QVERIFY(QFileInfo(perUser + "/download").isExecutable());
    QVERIFY(!QFileInfo(perUser + "/vodorirurerev.db").isExecutable());
    QVERIFY(!(QFileInfo(perUser + "/vodorirurerev.db").permissions() &
              (QFile::ReadGroup | QFile::ReadOther)));
    QCOMPARE(read(perUser + "/vodorirurerev.db"), QByteArray("empty db"));

    // The user's database and a newly installed file on the next start.
    write(perUser + "/vodorirurerev.db", "my playlist");
    write(installed.filePath("images/new.png"), "new");
    QCOMPARE(Resources::choisirDossier(installed.path(), false, perUser), perUser);
    QCOMPARE(read(perUser + "/vodorirurerev.db"), QByteArray("my playlist"));
    QCOMPARE(read(perUser + "/images/new.png"), QByteArray("new"));
  }

  void resourcePathAndFileExists() {
    QTemporaryDir dir;
    Resources::setDossier(dir.path());
    QCOMPARE(resource_path("images/arrow.png"), dir.filePath("images/arrow.png"));
    QVERIFY(!fileExists(resource_path("images/arrow.png")));
    write(dir.filePath("images/arrow.png"), "x");
    QVERIFY(fileExists(resource_path("images/arrow.png")));
    QVERIFY(!fileExists(dir.path() + "/images"));  // a folder is not a readable file
  }

  // Every picture path written in the code is laid out by the build.
  void everyNamedPictureIsLaidOut() {
    const QRegularExpression named(
        QStringLiteral("\"((?:images|AfficheDuFilm)/[A-Za-z0-9_.-]+\\.(?:png|ico|gif|jpg))\""));
    QSet<QString> paths;
    QDirIterator it(QStringLiteral(TARVEL_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString source = QString::fromUtf8(read(it.next()));
      for (auto m = named.globalMatch(source); m.hasNext();) paths.insert(m.next().captured(1));
    }
    QVERIFY(paths.size() > 20);
    for (const QString &p : paths)
      QVERIFY2(QFileInfo::exists(QStringLiteral(TARVEL_BUILD_RESOURCES "/") + p), qPrintable(p));
    QVERIFY(QFileInfo::exists(QStringLiteral(TARVEL_BUILD_RESOURCES "/styles.qss")));
  }
};

QTEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
