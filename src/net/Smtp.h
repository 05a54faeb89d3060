#pragma once
// Outgoing mail over libcurl's SMTP: one connection opened once (EHLO,
// STARTTLS with the certificate verified, EHLO again, login with a mechanism
// the server offers) and kept for the sends that follow, then QUIT. Nothing
// here writes a password anywhere, failure texts included.
//
// A connection is used by one thread at a time; it may be opened on one
// thread and used and closed on another.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

namespace Smtp {

// The outgoing mail account.
struct Compte {
  QString serveur;  // host name
  QString port;     // decimal text, as the stores give it
  QString adresse;  // the account's login, also the sender address
  QString motDePasse;
};

// A plain-text mail.
struct Mail {
  QString de;    // sender address
  QString pour;  // recipient address
  QString sujet;
  QString corps;  // UTF-8 text, any line ends
};

// The mail as it goes after DATA: Date, From, To, Subject (RFC 2047 encoded
// word when it is not ASCII), Message-ID, MIME-Version, a text/plain UTF-8
// body (base64 when it is not ASCII), CRLF line ends. Empty when an address
// is not a plain address (line breaks, angle brackets, no "@").
QByteArray composer(const Mail &mail, const QDateTime &date = QDateTime::currentDateTime());

class Connexion {
 public:
  // Opens and logs in. `autoriteSupplementaire` (a PEM file, may be empty)
  // is trusted besides the system authorities, as for HTTPS. Null, with a
  // one-line reason in `echec`, when anything fails (no TLS, refused login,
  // bad certificate, 3 s to connect, 5 s of silence).
  static std::unique_ptr<Connexion> ouvrir(const Compte &compte,
                                           const QString &autoriteSupplementaire,
                                           QString *echec);
  ~Connexion();  // fermer()
  Connexion(const Connexion &) = delete;
  Connexion &operator=(const Connexion &) = delete;

  // Sends on this very connection. False, with a reason, when the server has
  // closed it meanwhile (no new connection is opened in its place), when it
  // was closed here, or when the server refuses the mail or times out.
  bool envoyer(const Mail &mail, QString *echec);

  // False once closed here or seen closed by the server.
  bool ouverte() const;

  // Sends QUIT and closes; failures ignored. Idempotent.
  void fermer();

  struct Impl;

 private:
  explicit Connexion(std::unique_ptr<Impl> d);
  std::unique_ptr<Impl> d;
};

}  // namespace Smtp
