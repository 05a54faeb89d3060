/*
 * Turns the INI file into a Settings value and shares one instance between threads. fromFile reads
 * group after group into a fresh object, so whatever the file lacks keeps a default. gCurrent
 * points to const settings: it is swapped whole under gMutex, never edited, and current loads it
 * when none was set.
 */
#include "core/Settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <memory>
#include <mutex>
#include <utility>

namespace {

// Leaves the group it entered, as a group left open would prefix every key read later.
DbProfile readProfile(QSettings &ini, const QString &group) {
  DbProfile p;
  ini.beginGroup(group);
  p.host = ini.value(QStringLiteral("host")).toString();
  p.port = ini.value(QStringLiteral("port"), 3306).toInt();
  p.database = ini.value(QStringLiteral("database")).toString();
  p.user = ini.value(QStringLiteral("user")).toString();
  p.passwordFile = ini.value(QStringLiteral("passwordFile")).toString();
  ini.endGroup();
  return p;
}

std::mutex gMutex;
std::shared_ptr<const Settings> gCurrent;

}  // namespace

Settings Settings::fromFile(const QString &path) {
  Settings s;
  QSettings ini(path, QSettings::IniFormat);
  // Set before the first value is read, so that accented text in the file is decoded as UTF-8.
  ini.setIniCodec("UTF-8");

  ini.beginGroup(QStringLiteral("server"));
  s.wbsBaseUrl = ini.value(QStringLiteral("wbsBaseUrl")).toString();
  s.wbsConnexion = ini.value(QStringLiteral("wbsConnexion"), true).toBool();
  ini.endGroup();
  s.mySqlConfigWww = readProfile(ini, QStringLiteral("mySqlConfigWww"));
  s.mySqlConfigLocale = readProfile(ini, QStringLiteral("mySqlConfigLocale"));

  ini.beginGroup(QStringLiteral("network"));
  s.extraCaFile = ini.value(QStringLiteral("extraCaFile")).toString();
  const qint64 cap = ini.value(QStringLiteral("maxBodyBytes"), s.maxBodyBytes).toLongLong();
  // Text that is no number converts to 0, so it keeps the default as a zero or negative cap does.
  if (cap > 0) s.maxBodyBytes = cap;
  s.probeUrl = ini.value(QStringLiteral("probeUrl")).toString();
  s.ipEchoUrl = ini.value(QStringLiteral("ipEchoUrl")).toString();
  // A value that is not a positive number keeps the default: a call is never
  // left without an end.
  for (auto [cle, valeur] :
       {std::pair{"apiTotalTimeoutSeconds", &s.apiTotalTimeoutSeconds},
        std::pair{"pictureTotalTimeoutSeconds", &s.pictureTotalTimeoutSeconds}}) {
    bool ok = false;
    const int n = ini.value(QLatin1String(cle)).toInt(&ok);
    if (ok && n > 0) *valeur = n;
  }
  ini.endGroup();

  ini.beginGroup(QStringLiteral("sites"));
  s.catalogueSiteUrl = ini.value(QStringLiteral("catalogueSiteUrl")).toString();
  s.catalogueSiteName = ini.value(QStringLiteral("catalogueSiteName")).toString();
  s.fullScrapeSiteName = ini.value(QStringLiteral("fullScrapeSiteName")).toString();
  s.sflixUrl = ini.value(QStringLiteral("sflixUrl")).toString();
  s.embedUrl = ini.value(QStringLiteral("embedUrl")).toString();
  s.tmdbUrl = ini.value(QStringLiteral("tmdbUrl")).toString();
  ini.endGroup();

  const int n = ini.beginReadArray(QStringLiteral("linkRewrite"));
  for (int i = 0; i < n; ++i) {
    ini.setArrayIndex(i);
    const QString search = ini.value(QStringLiteral("search")).toString();
    // A rule without a search text has nothing to find and is dropped; an empty replacement is
    // kept.
    if (!search.isEmpty())
      s.linkRewrite.append({search, ini.value(QStringLiteral("replace")).toString()});
  }
  ini.endArray();
  return s;
}

QString Settings::defaultPath() {
  const QByteArray env = qgetenv("TARVEL_SETTINGS");
  // A variable set to nothing counts as unset.
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("tarvel-vadi/tarvel.ini"));
}

std::shared_ptr<const Settings> Settings::current() {
  // The lock stays held while the file is read, so threads that arrive together at first use load
  // it once and share one snapshot.
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gCurrent) gCurrent = std::make_shared<const Settings>(fromFile(defaultPath()));
  return gCurrent;
}

void Settings::setCurrent(const Settings &s) {
  std::lock_guard<std::mutex> lock(gMutex);
  gCurrent = std::make_shared<const Settings>(s);
}

// Reads the file before setCurrent takes the lock, and replaces settings already in force.
void Settings::loadDefault() { setCurrent(fromFile(defaultPath())); }
