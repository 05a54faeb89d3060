#pragma once
// A real SMTP server for tests: Debian's aiosmtpd, run by /usr/bin/python3
// on 127.0.0.1 with a certificate of the test authority. STARTTLS and login
// (PLAIN or LOGIN, one account) are required before MAIL. It records every
// mail received and counts connections and QUIT commands.

#include "support/TestCa.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>

class TestSmtpServer {
 public:
  struct MailRecu {
    QString de;          // envelope sender
    QStringList pour;    // envelope recipients
    QString sujet;       // Subject header, decoded
    QString corps;       // body, decoded text
    QString expediteur;  // From header, decoded
    QString destinataire;  // To header, decoded
    QByteArray brut;     // the data as received
  };

  TestSmtpServer() = default;
  ~TestSmtpServer();  // stops the process

  // Starts the server with the CA's server certificate and the one account.
  // False (with a warning) when it cannot start within a few seconds.
  bool demarrer(const TestCa &ca, const QString &utilisateur, const QString &motDePasse);
  quint16 port() const { return port_; }

  // Processes the server's reports until `n` mails have arrived or `ms` passed.
  bool attendreMails(int n, int ms = 5000);
  // Processes the server's reports until `n` QUIT commands have arrived or `ms` passed.
  bool attendreQuits(int n, int ms = 5000);
  QVector<MailRecu> mails();
  int connexions();  // connections accepted so far
  int quits();       // QUIT commands received so far
  int authentifications();  // successful logins so far

  // Drops every open connection at once, as a server that restarts would.
  // Returns once the server has done it.
  bool couperConnexions();

 private:
  void lire(int ms);
  QProcess process_;
  QByteArray tampon_;
  quint16 port_ = 0;
  QVector<MailRecu> mails_;
  int connexions_ = 0, quits_ = 0, auths_ = 0, coupures_ = 0;
};
