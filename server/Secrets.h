#pragma once
// The users' secrets as the server keeps them: an HMAC-SHA-256 digest under
// a key of the server's own (the secrets are random, so no slow hash is
// needed), compared in constant time. The secret itself is never stored.

#include <QByteArray>
#include <QString>

namespace Server {

constexpr int kTailleCle = 32;

// Lower-case hex HMAC-SHA-256 of the secret under the key.
QString empreinteSecret(const QByteArray &cle, const QString &secret);
// Whether the secret matches the stored digest; the time taken does not
// depend on where they differ.
bool secretValide(const QByteArray &cle, const QString &secret, const QString &empreinte);

QByteArray nouvelleCle();  // kTailleCle bytes of the system's random source

// Reads the key file, or creates it (mode 0600) with a new key when it does
// not exist. Throws nothing: false with the reason in *erreur.
bool lireOuCreerCle(const QString &chemin, QByteArray *cle, QString *erreur);

}  // namespace Server
