/*
 * Makes a short-lived certificate authority and a server certificate by running the openssl
 * command in a temporary folder. Each step reads files written by the one before, so the chain
 * stops at the first failure and leaves its reason in `error_`. The PEM getters read the resulting
 * files on each call.
 */
#include "support/TestCa.h"

#include <QFile>
#include <QProcess>

namespace {
// An unreadable file gives an empty array, the same as an empty file.
QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

TestCa::TestCa(const QString &name) {
  if (!dir_.isValid()) {
    error_ = QStringLiteral("no temporary folder");
    return;
  }
  QFile ext(dir_.filePath(QStringLiteral("server.ext")));
  if (!ext.open(QIODevice::WriteOnly)) {
    error_ = QStringLiteral("cannot write server.ext");
    return;
  }
  // Clients compare the address they call with these names, so the IP entry is needed to reach the
  // server as 127.0.0.1.
  ext.write(
      "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
      "basicConstraints=CA:FALSE\n"
      "keyUsage=digitalSignature,keyEncipherment\n"
      "extendedKeyUsage=serverAuth\n");
  // Puts the text on disk before openssl reads it.
  ext.close();

  // Shared by both key creations. "-nodes" leaves the keys unencrypted, so openssl asks for no
  // passphrase.
  const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
  // The authority, then a request and the server certificate it signs.
  run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
      QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                  QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                  QStringLiteral("-subj"), QStringLiteral("/CN=") + name, QStringLiteral("-addext"),
                  QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                  QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}) &&
      run(QStringList{QStringLiteral("req")} + ec +
          QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                      QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
                      QStringLiteral("/CN=localhost")}) &&
      run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
           QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
           QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
           QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
           QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")});
}

bool TestCa::run(const QStringList &args) {
  QProcess p;
  // The arguments name files such as "ca.key" without a folder, so they resolve here.
  p.setWorkingDirectory(dir_.path());
  p.start(QStringLiteral("openssl"), args);
  // The wait also fails when openssl cannot be started or takes over 30 seconds; the QProcess
  // destructor then kills what still runs.
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    error_ =
        QStringLiteral("openssl %1 failed: %2")
            .arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAllStandardError()));
    return false;
  }
  return true;
}

QByteArray TestCa::serverCertPem() const { return readAll(serverCertFile()); }
QByteArray TestCa::serverKeyPem() const { return readAll(serverKeyFile()); }
