#pragma once
// A certificate authority made at test time with the openssl command, and a
// server certificate it signed for 127.0.0.1 and localhost.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class TestCa {
 public:
  explicit TestCa(const QString &name = QStringLiteral("Tarvel Test CA"));

  bool ok() const { return error_.isEmpty(); }
  const QString &error() const { return error_; }

  QString caFile() const { return dir_.filePath(QStringLiteral("ca.pem")); }
  QString serverCertFile() const { return dir_.filePath(QStringLiteral("server.pem")); }
  QString serverKeyFile() const { return dir_.filePath(QStringLiteral("server.key")); }
  QByteArray serverCertPem() const;
  QByteArray serverKeyPem() const;

 private:
  bool run(const QStringList &args);

  QTemporaryDir dir_;
  QString error_;
};
