// The settings file: documented sample, defaults, the environment override.

#include "core/Settings.h"

#include <QTemporaryDir>
#include <QtTest>

// Checks how Settings turns an ini file into values. The first two cases call Settings::fromFile()
// with a path and inspect the object they get back. The last one goes through the TARVEL_SETTINGS
// variable, defaultPath() and loadDefault(), and then reads the shared settings through current().
// That order matters, since the variable has to be set before the path is asked for.
class TestSettings : public QObject {
  Q_OBJECT
 private slots:
  void missingFileGivesDefaults() {
    // A file that cannot be found is no error: the caller gets a complete object holding the
    // defaults.
    const Settings s = Settings::fromFile(QStringLiteral("/nonexistent/tarvel.ini"));
    QVERIFY(s.wbsBaseUrl.isEmpty());
    QVERIFY(s.wbsConnexion);
    QVERIFY(s.probeUrl.isEmpty() && s.ipEchoUrl.isEmpty() && s.catalogueSiteUrl.isEmpty() &&
            s.tmdbUrl.isEmpty());
    QVERIFY(s.linkRewrite.isEmpty());
    QCOMPARE(s.maxBodyBytes, 64ll * 1024 * 1024);
    QCOMPARE(s.apiTotalTimeoutSeconds, 30);
    QCOMPARE(s.pictureTotalTimeoutSeconds, 60);
    QCOMPARE(s.mySqlConfigWww.port, 3306);
  }

  // Every documented key must be one that the program reads: the sample
  // file sets each of them to a non-default value, except the mode switch:
  // a user who copies the sample must get the web services.
  void sampleFileIsReadKeyByKey() {
    const Settings s = Settings::fromFile(QStringLiteral(TARVEL_SOURCE_DIR) +
                                          QStringLiteral("/resources/tarvel.ini.sample"));
    QCOMPARE(s.wbsBaseUrl, QStringLiteral("https://tarvel.example/wp-content/plugins/tarvelcine/"));
    QVERIFY(s.wbsConnexion);
    QCOMPARE(s.mySqlConfigWww.host, QStringLiteral("db.tarvel.example"));
    QCOMPARE(s.mySqlConfigWww.port, 3307);
    QCOMPARE(s.mySqlConfigWww.database, QStringLiteral("tarvel"));
    QCOMPARE(s.mySqlConfigWww.user, QStringLiteral("tarvel_client"));
    QCOMPARE(s.mySqlConfigWww.passwordFile, QStringLiteral("/etc/tarvel/db-www.password"));
    QCOMPARE(s.mySqlConfigLocale.host, QStringLiteral("192.168.1.20"));
    QCOMPARE(s.extraCaFile, QStringLiteral("/etc/tarvel/ca.pem"));
    // This is 32 MiB, half of the 64 MiB default (67108864), so a key that was not read would
    // show.
    QCOMPARE(s.maxBodyBytes, 33554432);
    QCOMPARE(s.apiTotalTimeoutSeconds, 45);
    QCOMPARE(s.pictureTotalTimeoutSeconds, 90);
    QCOMPARE(s.probeUrl, QStringLiteral("https://probe.example/"));
    QCOMPARE(s.ipEchoUrl, QStringLiteral("https://ip.example/"));
    QCOMPARE(s.catalogueSiteUrl, QStringLiteral("https://catalogue.example"));
    QCOMPARE(s.catalogueSiteName, QStringLiteral("catalogue.example"));
    QCOMPARE(s.fullScrapeSiteName, QStringLiteral("full.catalogue.example"));
    QCOMPARE(s.sflixUrl, QStringLiteral("https://sflix.example"));
    QCOMPARE(s.embedUrl, QStringLiteral("https://embed.example"));
    QCOMPARE(s.tmdbUrl, QStringLiteral("https://tmdb.example"));
    // The rules are kept as a list in file order. The second one starts from a prefix of the
    // address that the first one produces, so swapping them would change what a chain of rewrites
    // gives.
    QCOMPARE(s.linkRewrite.size(), 2);
    QCOMPARE(s.linkRewrite.at(0), qMakePair(QStringLiteral("https://old.example/e/"),
                                            QStringLiteral("https://middle.example/e/")));
    QCOMPARE(s.linkRewrite.at(1).first, QStringLiteral("https://middle.example/"));
  }

  void environmentNamesTheFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("autre.ini"));
    {
      // The inner block closes the file at its end, which flushes the text to disk before the
      // settings are read.
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // The three limits are negative, zero and not a number, and each must fall back to its
      // default. The two [server] keys differ from the defaults, which proves that bad values do
      // not make the whole file be dropped.
      f.write(
          "[server]\nwbsBaseUrl=https://127.0.0.1:8443/wp-content/plugins/tarvelcine/\n"
          "wbsConnexion=false\n[network]\nmaxBodyBytes=-5\n"
          "apiTotalTimeoutSeconds=0\npictureTotalTimeoutSeconds=soixante\n");
    }
    qputenv("TARVEL_SETTINGS", path.toLocal8Bit());
    QCOMPARE(Settings::defaultPath(), path);
    // From here on current() gives the values of this file. The cases above are not affected,
    // since they look only at the object fromFile() returns.
    Settings::loadDefault();
    QCOMPARE(Settings::current()->wbsBaseUrl,
             QStringLiteral("https://127.0.0.1:8443/wp-content/plugins/tarvelcine/"));
    QVERIFY(!Settings::current()->wbsConnexion);
    QCOMPARE(Settings::current()->maxBodyBytes, 64ll * 1024 * 1024);  // nonsense ignored
    QCOMPARE(Settings::current()->apiTotalTimeoutSeconds, 30);
    QCOMPARE(Settings::current()->pictureTotalTimeoutSeconds, 60);
  }
};

QTEST_APPLESS_MAIN(TestSettings)
#include "tst_settings.moc"
