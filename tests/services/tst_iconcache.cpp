// Pictures of the interface fetched once from the image root, and the
// rounded poster picture.

#include "core/Globals.h"
#include "core/Reporting.h"
#include "core/Resources.h"
#include "net/HttpClient.h"
#include "services/Services.h"
#include "support/TestHttpsServer.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The buffer writes straight into bytes, so the array holds the whole encoded file once save()
// returns. format is the Qt name, such as "PNG" or "JPG".
QByteArray encoded(const QImage &image, const char *format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}
// The sides differ, 8 by 6, so a size check also catches a swapped width and height.
QImage red() {
  QImage image(8, 6, QImage::Format_ARGB32);
  image.fill(Qt::red);
  return image;
}
}  // namespace

// One server and one folder serve the whole run, so a picture stored by one test is still on disk
// for the later ones. Qt Test runs the slots in the order they are declared: noThumbs.jpg, stored
// by posterFolderKeepsItsName, is there when roundedPicture compares sizes with it.
class TestIconCache : public QObject {
  Q_OBJECT
  TestHttpsServer server_;
  QTemporaryDir dir_;

 private slots:
  void initTestCase() {
    server_.route("/img/coeur.png", TestResponse{200, encoded(red(), "PNG")});
    // PNG bytes under a .jpg name: a plain copy of the answer would leave a PNG file behind, which
    // savedInTheFormatOfItsExtension would notice.
    server_.route("/img/given-as-png.jpg", TestResponse{200, encoded(red(), "PNG")});
    // The status is a success here, so only decoding the body can reveal the failure.
    server_.route("/img/error.png", TestResponse{200, "<html>not found</html>"});
    server_.route("/img/gone.png", TestResponse{404, "gone"});
    server_.route("/img/AfficheDuFilm/noThumbs.jpg", TestResponse{200, encoded(red(), "JPG")});
    QVERIFY(server_.start());
    Resources::setDossier(dir_.path());
    Globals::racineUrlImage = server_.url(QStringLiteral("/img/"));
  }
  // Runs before each test and each data row. The files stay but the request log is emptied, so
  // every count below belongs to its own test.
  void init() { server_.clearRequests(); }

  void missingPictureFetchedOnceThenRead() {
    const QString path = getImage(QStringLiteral("images/coeur.png"));
    QCOMPARE(path, dir_.filePath(QStringLiteral("images/coeur.png")));
    QCOMPARE(server_.requestCount("/img/coeur.png"), 1);
    QCOMPARE(QImage(path).size(), QSize(8, 6));
    getImage(QStringLiteral("images/coeur.png"));
    QCOMPARE(server_.requestCount("/img/coeur.png"), 1);
    // Written under a temporary name then moved: nothing else is left.
    QCOMPARE(QDir(dir_.filePath("images")).entryList(QDir::Files), QStringList{"coeur.png"});
  }

  void savedInTheFormatOfItsExtension() {
    const QString path = getImage(QStringLiteral("images/given-as-png.jpg"));
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
  }

  void posterFolderKeepsItsName() {
    getImage(QStringLiteral("AfficheDuFilm/noThumbs.jpg"));
    // This folder stays in the requested address, while "images/" is dropped: "images/coeur.png"
    // is asked for as "/img/coeur.png".
    QCOMPARE(server_.requestCount("/img/AfficheDuFilm/noThumbs.jpg"), 1);
    QVERIFY(QFileInfo::exists(dir_.filePath("AfficheDuFilm/noThumbs.jpg")));
  }

  void failuresWriteOneLineEachAndNoFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("not a picture") << "error.png"
                                   << "pas une image";
    QTest::newRow("failed status") << "gone.png"
                                   << "404";
  }
  void failuresWriteOneLineEachAndNoFile() {
    QFETCH(QString, name);
    QFETCH(QString, mentions);
    QSignalSpy lines(&ReportHub::instance(), &ReportHub::consoleLine);
    const QString path = getImage(QStringLiteral("images/") + name);
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(lines.count(), 1);
    const QString line = lines.first().first().toString();
    QVERIFY2(line.startsWith(QStringLiteral("url: ") + server_.url("/img/") + name +
                             QStringLiteral(" erreur =")),
             qPrintable(line));
    QVERIFY2(line.contains(mentions), qPrintable(line));
    // A failure is not remembered: the second call reports again, and the spy, which keeps both
    // lines, reaches 2.
    getImage(QStringLiteral("images/") + name);  // tried again
    QCOMPARE(lines.count(), 2);
  }

  void presentPictureMakesNoRequest() {
    // QImage::save() creates no folder, so this test makes its own and can run alone.
    QDir().mkpath(dir_.filePath("images"));
    QVERIFY(red().save(dir_.filePath("images/arrow.png")));
    getImage(QStringLiteral("images/arrow.png"));
    QCOMPARE(server_.requests().size(), 0);
  }

  void roundedPicture() {
    QPixmap square(40, 60);
    square.fill(Qt::blue);
    const QImage out = imageRounded(square, 10, 1.0).toImage();
    QCOMPARE(out.size(), QSize(40, 60));
    QCOMPARE(qAlpha(out.pixel(0, 0)), 0);  // corner cut away
    QCOMPARE(out.pixelColor(20, 30), QColor(Qt::blue));
    // Half of 255 is about 128; the bound of 200 leaves room for rounding.
    const QImage faded = imageRounded(square, 10, 0.5).toImage();
    QVERIFY(qAlpha(faded.pixel(20, 30)) < 200);
    // A null picture is replaced by the placeholder poster.
    QCOMPARE(imageRounded(QPixmap(), 5, 1.0).size(),
             QImage(dir_.filePath("AfficheDuFilm/noThumbs.jpg")).size());
  }
};

int main(int argc, char **argv) {
  // Declared first, so it is destroyed last, after the application and the test.
  Http::GlobalInit http;
  QGuiApplication app(argc, argv);
  TestIconCache test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_iconcache.moc"
