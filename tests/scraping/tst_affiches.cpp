// Posters and programme pictures: downloaded once into the poster folder,
// written whole, refused when the name is not a plain file name, and the
// placeholder shown in their place.

#include "core/Reporting.h"
#include "core/Resources.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "scraping/Affiches.h"
#include "services/AffichesCartes.h"
#include "services/Services.h"
#include "support/TestHttpsServer.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// Encodes a plain image in memory: the QBuffer writes straight into bytes, which is complete once
// save() returns. The format argument alone fixes the encoding, so a route may serve PNG data
// under a .jpg address. The default 40 x 60 is the size downloadedOnceAndKept() looks for after
// decoding.
QByteArray picture(const char *format, QSize size = QSize(40, 60)) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Fills just the fields these tests need; the title repeats the file name. With afficheSurUrl true
// the picture is expected to come from the address without being written to the poster folder.
FilmPtr film(const QString &fichierAffiche, bool afficheSurUrl = false) {
  auto f = std::make_shared<Film>();
  f->titre = fichierAffiche;
  f->fichierAffiche = fichierAffiche;
  f->afficheSurUrl = afficheSurUrl;
  return f;
}

// Takes the first argument of each recorded emission, which for consoleLine is the text of the
// line.
QStringList lignes(const QSignalSpy &spy) {
  QStringList out;
  for (const QList<QVariant> &args : spy) out << args.first().toString();
  return out;
}

}  // namespace

// The server and the poster folder live for the whole run, so a file written by one test is still
// there for the next. init() resets just the request log and the poster root, which is why the
// tests compare the folder before and after, or put the file they rely on in place themselves.
class TestAffiches : public QObject {
  Q_OBJECT
  TestHttpsServer server_;
  QTemporaryDir resources_;
  QString racine_;

  QString posterPath(const QString &name) const {
    return resources_.filePath(QStringLiteral("AfficheDuFilm/") + name);
  }
  // Files of the poster folder, temporary ones included.
  QStringList posterFolder() const {
    // Sorted by name, so two listings taken at different moments can be compared directly.
    return QDir(resources_.filePath(QStringLiteral("AfficheDuFilm")))
        .entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }

 private slots:
  void initTestCase() {
    server_.route("/a/1.jpg", TestResponse{200, picture("PNG")});  // converted to JPEG
    server_.route("/a/2.png", TestResponse{200, picture("PNG")});
    // Status 200 with a body that is not a picture: the failure can be seen from the content
    // alone, not from the HTTP status.
    TestResponse html{200, "<html><body>Not Found</body></html>"};
    html.contentType = "text/html";
    server_.route("/a/page.jpg", html);
    server_.route("/a/absent.jpg", TestResponse{404, "absent"});
    TestResponse slow{200, picture("PNG", QSize(400, 600))};
    slow.trickleChunks = 2;
    slow.trickleIntervalMs = 1500;  // past the read limit, shortened below
    server_.route("/a/lent.png", slow);
    server_.route("/a/programme.png", TestResponse{200, picture("PNG", QSize(30, 20))});
    QVERIFY(server_.start());
    racine_ = server_.url(QStringLiteral("/a/"));

    // A resource folder of our own, holding only the placeholder.
    QDir(resources_.path()).mkpath(QStringLiteral("AfficheDuFilm"));
    // QFile::copy does not create folders, hence the mkpath before it.
    QVERIFY(QFile::copy(QStringLiteral(TARVEL_BUILD_RESOURCES "/AfficheDuFilm/noThumbs.jpg"),
                        posterPath(QStringLiteral("noThumbs.jpg"))));
    Resources::setDossier(resources_.path());
  }
  void init() {
    server_.clearRequests();
    // Set again before each test and each data row, because failuresLeaveNoFile() may replace it
    // with an empty root.
    Movie_Search::setRacineUrlAffiche(racine_);
  }

  void downloadedOnceAndKept_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("converted to the extension's format") << "1.jpg" << QByteArray("jpeg");
    QTest::newRow("same format") << "2.png" << QByteArray("png");
  }
  void downloadedOnceAndKept() {
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    const QPixmap pic = Movie_Search::getPicDeFilm(*film(name));
    QCOMPARE(pic.size(), QSize(40, 60));
    // The reader identifies the format from the file's bytes: the server sent PNG for 1.jpg, so
    // finding jpeg here proves that the picture was re-encoded and not merely renamed.
    QCOMPARE(QImageReader(posterPath(name)).format(), format);
    QCOMPARE(server_.requestCount("/a/" + name.toLatin1()), 1);
    QVERIFY(server_.requests().first().header("User-Agent").isEmpty());

    // Later displays, and the page worker, read the file.
    QVERIFY(!Movie_Search::getPicDeFilm(*film(name)).isNull());
    Movie_Search::saveAffichesFromDb({film(name)});
    // Still the single request made by the first display, counted since init() cleared the log.
    QCOMPARE(server_.requests().size(), 1);
    QVERIFY(console.isEmpty());
  }

  // The query worker's page: files written, pictures decoded at card size
  // from the bytes just downloaded; the cards then ask the network nothing,
  // and a failure for one film leaves the others and the placeholder.
  void pagePreparedForTheCards() {
    const QString nom = QStringLiteral("carte.png");
    server_.route("/a/carte.png", TestResponse{200, picture("PNG", QSize(300, 450))});
    QStringList progres;
    QThread *worker = QThread::create([&] {
      AffichesCartes::preparer({film(nom), film(QStringLiteral("absent.jpg"))},
                               [&](const QString &m) { progres << m; });
    });
    worker->start();
    // progres is filled on the worker thread and read here without a lock, which is sound because
    // wait() has returned first.
    QVERIFY(worker->wait(10000));
    delete worker;
    // One message for two films: absent.jpg reports its failure and the successful film says
    // nothing. The two requests checked below are one per film.
    QCOMPARE(progres.size(), 1);
    QVERIFY(QFile::exists(posterPath(nom)));
    const int requetes = server_.requests().size();
    QCOMPARE(requetes, 2);

    const QImage carte = AffichesCartes::carte(*film(nom), 0.85);
    // 300 x 450 scaled to a height of 190 gives a width of 126.7, hence 127. An opacity of 0.85
    // gives an alpha of 0.85 x 255 = 216.75, so about 217 inside the card, while the corner pixel
    // is fully transparent because the card is rounded.
    QCOMPARE(carte.size(), QSize(127, 190));
    QVERIFY(qAbs(qAlpha(carte.pixel(60, 90)) - 217) <= 2);
    QCOMPARE(qAlpha(carte.pixel(0, 0)), 0);
    QCOMPARE(server_.requests().size(), requetes);
    // A refused name still yields an image of the usual card size, so the layout does not depend
    // on the poster being available.
    QCOMPARE(AffichesCartes::carte(*film(QStringLiteral("../x.png")), 1).size(), QSize(127, 190));
  }

  // Each failure: absent, one reported message, no file, and the next
  // display tries again.
  void failuresLeaveNoFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("racine");
    // The null QString() keeps the root set by init(), whereas the "" of the last row is empty but
    // not null and does replace it; isNull() in the test tells the two apart.
    QTest::newRow("error page that is no image") << "page.jpg" << QString();
    QTest::newRow("not found") << "absent.jpg" << QString();
    QTest::newRow("empty poster root") << "neuf.jpg"
                                       << "";
  }
  void failuresLeaveNoFile() {
    QFETCH(QString, name);
    QFETCH(QString, racine);
    if (!racine.isNull()) Movie_Search::setRacineUrlAffiche(racine);
    // Built after the root may have changed, since the reported message quotes the address really
    // used.
    const QString url = Movie_Search::racineUrlAffiche() + name;
    const QStringList before = posterFolder();
    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    QVERIFY(Movie_Search::getPicDeFilm(*film(name)).isNull());
    QCOMPARE(console.count(), 1);
    QVERIFY2(lignes(console).first().startsWith(QStringLiteral("url: ") + url +
                                                QStringLiteral(" erreur =")),
             qPrintable(lignes(console).first()));
    QCOMPARE(posterFolder(), before);

    // The worker reports through its own signal, not the console.
    QStringList progress;
    Movie_Search::saveAffichesFromDb({film(name)}, [&](const QString &m) { progress << m; });
    // The message here shows that the failure was not remembered: the second call tried again. The
    // console count stays at the one line of the first call.
    QCOMPARE(progress.size(), 1);
    QCOMPARE(console.count(), 1);
    QCOMPARE(posterFolder(), before);
  }

  // A transfer cut short leaves neither the poster nor a temporary file.
  void stalledTransferLeavesNoPartialFile() {
    const int avant = Http::setDefaultReadTimeoutMs(500);
    // QCOMPARE leaves the function on failure, so the previous limit is put back by a guard;
    // otherwise the shortened limit would leak into the tests that follow. The server's 1500 ms
    // between chunks is well past these 500 ms.
    const auto retour = qScopeGuard([avant] { Http::setDefaultReadTimeoutMs(avant); });
    const QStringList before = posterFolder();
    QStringList progress;
    Movie_Search::saveAffichesFromDb({film(QStringLiteral("lent.png"))},
                                     [&](const QString &m) { progress << m; });
    QCOMPARE(progress.size(), 1);
    QCOMPARE(posterFolder(), before);
  }

  // Names that are not plain file names never reach the file system nor the
  // network; the views then show the placeholder.
  void hostileNamesAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("parent folder") << "../evil.png";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("sub folder") << "sub/2.png";
    QTest::newRow("absolute") << "/tmp/evil.png";
    QTest::newRow("backslash") << "..\\evil.png";
    QTest::newRow("drive") << "C:evil.png";
    QTest::newRow("leading dot") << ".2.png";
    QTest::newRow("empty") << "";
  }
  void hostileNamesAreRefused() {
    QFETCH(QString, name);
    // Puts 2.png in the folder before the log is cleared, so that the count of zero requests
    // further down holds whatever test ran before.
    Movie_Search::saveAffichesFromDb({film(QStringLiteral("2.png"))});
    server_.clearRequests();
    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    const QPixmap pic = Movie_Search::getPicDeFilm(*film(name));
    QVERIFY(pic.isNull());
    QVERIFY(Movie_Search::getPicDeFilm(*film(name, true)).isNull());
    QStringList progress;
    Movie_Search::saveAffichesFromDb({film(name), film(QStringLiteral("2.png"))},
                                     [&](const QString &m) { progress << m; });
    // The one message belongs to the refused name; 2.png follows it in the same list and is still
    // handled, silently.
    QCOMPARE(progress.size(), 1);
    QVERIFY2(progress.first().startsWith(QStringLiteral("url: ") + racine_ + name +
                                         QStringLiteral(" erreur =nom de fichier refusé")),
             qPrintable(progress.first()));
    // One line for each of the two getPicDeFilm() calls above, with and without the direct
    // address.
    QCOMPARE(console.count(), 2);
    QCOMPARE(server_.requests().size(), 0);  // the good poster is already there
    // "../evil.png" taken from the poster folder would land in the resource folder itself, so that
    // is where a stray file is looked for.
    QVERIFY(!QFile::exists(resources_.filePath(QStringLiteral("evil.png"))));
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/evil.png")));

    // The placeholder stands in.
    const QPixmap placeholder(posterPath(QStringLiteral("noThumbs.jpg")));
    QVERIFY(!placeholder.isNull());
    // pic is null at this point: imageRounded() is expected to fall back on the placeholder and
    // keep its size.
    QCOMPARE(imageRounded(pic, 10, 1).size(), placeholder.size());
  }

  void straightFromTheAddress() {
    const QPixmap pic = Movie_Search::getPicDeFilm(*film(QStringLiteral("programme.png"), true));
    QCOMPARE(pic.size(), QSize(30, 20));
    QVERIFY(!QFile::exists(posterPath(QStringLiteral("programme.png"))));
  }

  void programmePicture() {
    QCOMPARE(Movie_Search::getPicDeProgramme(QStringLiteral("programme.png")).size(),
             QSize(30, 20));
    QVERIFY(!QFile::exists(posterPath(QStringLiteral("programme.png"))));  // never cached

    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    QVERIFY(Movie_Search::getPicDeProgramme(QString()).isNull());  // none yet: no message
    QCOMPARE(console.count(), 0);
    // One answer that is no picture and one refused name, each giving one console line. Programme
    // pictures use a different wording from posters, checked by its start and its end.
    for (const QString &bad : {QStringLiteral("page.jpg"), QStringLiteral("../programme.png")})
      QVERIFY(Movie_Search::getPicDeProgramme(bad).isNull());
    QCOMPARE(console.count(), 2);
    for (const QString &line : lignes(console))
      QVERIFY2(line.startsWith(QStringLiteral("Erreur  : ")) &&
                   line.endsWith(QStringLiteral(" ligne No : getPicDeProgramme")),
               qPrintable(line));
  }
};

int main(int argc, char **argv) {
  // Declared first, hence destroyed last: the HTTP library stays initialised while the application
  // and the test object, with its server, are torn down. QPixmap needs the QGuiApplication.
  Http::GlobalInit http;
  QGuiApplication app(argc, argv);
  TestAffiches test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_affiches.moc"
