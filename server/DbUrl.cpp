#include "server/DbUrl.h"

#include <QFile>
#include <QUrl>
#include <QUrlQuery>

namespace Server {

std::optional<DbUrl> parseDbUrl(const QString &text, QString *erreur) {
  const auto fail = [&](const QString &why) -> std::optional<DbUrl> {
    if (erreur) *erreur = why;
    return std::nullopt;
  };
  DbUrl out;
  if (text.startsWith(QLatin1String("sqlite:"))) {
    out.engine = Db::Engine::Sqlite;
    out.sqlitePath = text.mid(7);
    if (out.sqlitePath.startsWith(QLatin1String("//"))) out.sqlitePath = out.sqlitePath.mid(2);
    if (out.sqlitePath.isEmpty()) return fail(QStringLiteral("sqlite: sans chemin de fichier"));
    return out;
  }
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme();
  if (!url.isValid() || (scheme != QLatin1String("mysql") && scheme != QLatin1String("mariadb")))
    return fail(QStringLiteral(
        "URL de base inconnue (sqlite:CHEMIN ou mysql://UTILISATEUR@HÔTE:PORT/BASE)"));
  if (!url.password().isEmpty())
    return fail(
        QStringLiteral("pas de mot de passe dans l'URL : utilisez TARVEL_DB_PASSWORD ou "
                       "--db-password-file"));
  out.engine = Db::Engine::MariaDb;
  out.profile.user = url.userName();
  out.profile.host = url.host();
  out.profile.port = url.port(3306);
  out.profile.database = url.path().mid(1);
  out.profile.unixSocket =
      QUrlQuery(url).queryItemValue(QStringLiteral("socket"), QUrl::FullyDecoded);
  if (out.profile.user.isEmpty() || out.profile.host.isEmpty() || out.profile.database.isEmpty() ||
      out.profile.database.contains(QLatin1Char('/')))
    return fail(QStringLiteral("URL MariaDB incomplète : mysql://UTILISATEUR@HÔTE:PORT/BASE"));
  return out;
}

bool loadPassword(DbUrl &url, const QString &passwordFile, QString *erreur) {
  if (url.engine != Db::Engine::MariaDb) return true;
  if (!passwordFile.isEmpty()) {
    QFile f(passwordFile);
    if (!f.open(QIODevice::ReadOnly)) {
      if (erreur)
        *erreur = QStringLiteral("fichier de mot de passe illisible : %1").arg(passwordFile);
      return false;
    }
    QByteArray bytes = f.readAll();
    while (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
    url.profile.password = QString::fromUtf8(bytes);
    return true;
  }
  url.profile.password = qEnvironmentVariable("TARVEL_DB_PASSWORD");
  return true;
}

std::unique_ptr<Db::Connection> openDb(const DbUrl &url) {
  if (url.engine == Db::Engine::Sqlite) return Db::openSqlite(url.sqlitePath);
  return Db::openMariaDb(url.profile);
}

}  // namespace Server
