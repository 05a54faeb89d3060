/*
 * Turns a database URL into an open connection in three steps: parseDbUrl splits the text into a
 * DbUrl, loadPassword completes its MariaDB profile, and openDb opens the engine the DbUrl names.
 * The password step has to come before openDb, because parseDbUrl leaves that field unfilled.
 * Parsing and password errors come back through an optional message pointer.
 */
#include "server/DbUrl.h"

#include <QFile>
#include <QUrl>
#include <QUrlQuery>

#include <fcntl.h>
#include <unistd.h>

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
  // The path keeps its leading slash, so /films becomes films; a deeper path such as /a/b leaves
  // a/b, which the slash test below refuses.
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
    // Just the line ends an editor adds are dropped; trailing spaces stay part of the password.
    QByteArray bytes = f.readAll();
    while (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
    url.profile.password = QString::fromUtf8(bytes);
    return true;
  }
  url.profile.password = qEnvironmentVariable("TARVEL_DB_PASSWORD");
  return true;
}

std::unique_ptr<Db::Connection> openDb(const DbUrl &url) {
  if (url.engine == Db::Engine::Sqlite) {
    // The file holds the mail account and the secrets' digests: a new one is
    // the owner's only, and SQLite gives its -wal, -shm and -journal files
    // the same mode. An empty file is an empty database.
    const QString &chemin = url.sqlitePath;
    // These two forms are not plain paths: creating them here would leave a stray file of that
    // name.
    if (chemin != QLatin1String(":memory:") && !chemin.startsWith(QLatin1String("file:"))) {
      // O_EXCL makes this a creation only, so an existing database keeps its content and mode.
      const int fd = ::open(QFile::encodeName(chemin).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) ::close(fd);
    }
    return Db::openSqlite(chemin);
  }
  return Db::openMariaDb(url.profile);
}

}  // namespace Server
