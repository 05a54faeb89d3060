// The resource folder: where it is, the per-user copy of a read-only
// install, and every picture the code names laid out by the build.

#include "core/Resources.h"

#include <QDateTime>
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
  // A program started from the user's folder (an updated client) uses it
  // as it is, without copying it onto itself.
  void programInsideTheUserFolderUsesIt() {
    QTemporaryDir user;
    write(user.filePath("res/styles.qss"), "a");
    QCOMPARE(Resources::choisirDossier(user.filePath("res"), user.filePath("res")),
             user.filePath("res"));
    QCOMPARE(QDir(user.filePath("res")).entryList(QDir::Files), QStringList{"styles.qss"});
  }

  void installIsCopiedKeepingUserFiles() {
    QTemporaryDir root, user;
    const QDir installed(root.filePath("share"));
    write(installed.filePath("styles.qss"), "style v1");
    write(installed.filePath("images/coeur.png"), "png");
    write(installed.filePath("vodorirurerev.db"), "empty db");
    // The updater installed elsewhere, linked into the resource folder as
    // the package lays it out.
    write(installed.filePath("../lib/download"), "#!/bin/sh\n");
    QFile(installed.filePath("../lib/download")).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    QVERIFY(QFile::link("../lib/download", installed.filePath("download")));
    const QString perUser = user.filePath("res");
    // A package built a month before the user's first start: the copy
    // carries that date, so a later package is still seen as newer.
    const QDateTime built = QDateTime::currentDateTime().addDays(-30);
    QFile sheet(installed.filePath("styles.qss"));
    QVERIFY(sheet.open(QIODevice::ReadWrite));
    QVERIFY(sheet.setFileTime(built, QFileDevice::FileModificationTime));
    sheet.close();

    QCOMPARE(Resources::choisirDossier(installed.path(), perUser), perUser);
    QCOMPARE(QFileInfo(perUser + "/styles.qss").lastModified(), built);
    QCOMPARE(read(perUser + "/images/coeur.png"), QByteArray("png"));
    // The updater stays a program; the data files do not become ones.
    QVERIFY(QFileInfo(perUser + "/download").isExecutable());
    QVERIFY(!QFileInfo(perUser + "/download").isSymLink());
    QCOMPARE(read(perUser + "/download"), QByteArray("#!/bin/sh\n"));
    QVERIFY(!QFileInfo(perUser + "/vodorirurerev.db").isExecutable());
    QVERIFY(!(QFileInfo(perUser + "/vodorirurerev.db").permissions() &
              (QFile::ReadGroup | QFile::ReadOther)));
    QCOMPARE(read(perUser + "/vodorirurerev.db"), QByteArray("empty db"));

    // The next start after an upgrade: a new file, a newer style sheet and
    // a newer database template; the user's database is kept whatever its age.
    write(perUser + "/vodorirurerev.db", "my playlist");
    write(perUser + "/images/coeur.png", "png kept");  // written after the install
    const QDateTime later = built.addDays(1);
    for (const char *name : {"styles.qss", "vodorirurerev.db"}) {
      write(installed.filePath(name), QByteArray(name) + " v2");
      QFile f(installed.filePath(name));
      QVERIFY(f.open(QIODevice::ReadWrite));
      QVERIFY(f.setFileTime(later, QFileDevice::FileModificationTime));
    }
    write(installed.filePath("images/new.png"), "new");
    QCOMPARE(Resources::choisirDossier(installed.path(), perUser), perUser);
    QCOMPARE(read(perUser + "/vodorirurerev.db"), QByteArray("my playlist"));
    QCOMPARE(read(perUser + "/styles.qss"), QByteArray("styles.qss v2"));
    QCOMPARE(read(perUser + "/images/coeur.png"), QByteArray("png kept"));
    QCOMPARE(read(perUser + "/images/new.png"), QByteArray("new"));
    QVERIFY(QDir(perUser).entryList({"*.copie-en-cours"}, QDir::Files | QDir::Hidden).isEmpty());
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
