#pragma once
// Settings read once at start from one INI file: the file named by the
// environment variable TARVEL_SETTINGS, else "tarvel.ini" in the user's
// configuration folder. A missing file leaves every default. Defaults never
// name a public site: a site left empty makes its features fail normally.
// Every key is documented in resources/tarvel.ini.sample.

#include <QPair>
#include <QString>
#include <QVector>
#include <memory>

// A MySQL/MariaDB connection profile. The password is never kept in the
// settings file: it is read from passwordFile when it is needed.
struct DbProfile {
  QString host;
  int port = 3306;
  QString database;
  QString user;
  QString passwordFile;
};

struct Settings {
  // [server]
  QString wbsBaseUrl;        // ends with "/wp-content/plugins/tarvelcine/"
  bool wbsConnexion = true;  // false: direct database connection
  DbProfile mySqlConfigWww;  // the active profile
  DbProfile mySqlConfigLocale;

  // [network]
  QString extraCaFile;                       // PEM, trusted besides the system's CAs
  qint64 maxBodyBytes = 64ll * 1024 * 1024;  // largest answer body accepted
  QString probeUrl;                          // connectivity probe page
  QString ipEchoUrl;                         // page showing the caller's public address
  // Overall limits of one call, counted from its start, besides the 5 s
  // silence limit: web-service calls, and picture or poster downloads.
  int apiTotalTimeoutSeconds = 30;
  int pictureTotalTimeoutSeconds = 60;

  // [sites]
  QString catalogueSiteUrl;  // scheme and host, no trailing slash
  QString catalogueSiteName;
  QString fullScrapeSiteName;
  QString sflixUrl;
  QString embedUrl;
  QString tmdbUrl;  // film pages typed as a path are taken from here: scheme and host

  // [linkRewrite]: ordered (search, replacement) rules, each applied to the
  // previous one's output.
  QVector<QPair<QString, QString>> linkRewrite;

  // Reads an INI file; a missing file gives the defaults.
  static Settings fromFile(const QString &path);
  static QString defaultPath();

  // The settings in force: loaded from the default place at first use.
  // A caller keeps the snapshot it got even if the settings are replaced.
  static std::shared_ptr<const Settings> current();
  static void setCurrent(const Settings &s);
  static void loadDefault();
};
