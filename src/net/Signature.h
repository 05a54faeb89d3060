#pragma once
// Ed25519 detached signatures of release files (OpenSSL's EVP interface).
// A key file is PEM: the public key as "PUBLIC KEY" (SubjectPublicKeyInfo),
// the private one as "PRIVATE KEY" (PKCS#8). A signature is the 64 raw bytes
// of Ed25519 over the whole file.

#include <QByteArray>
#include <QString>

namespace Signature {

// True only when publicKeyPem holds an Ed25519 public key and signature is a
// valid signature of data under it. Never throws; anything malformed is false.
bool verifier(const QByteArray &publicKeyPem, const QByteArray &data, const QByteArray &signature);

// A new key pair, both PEM. Empty texts when the system random source fails.
struct PaireDeCles {
  QByteArray privee;
  QByteArray publique;
};
PaireDeCles genererPaire();

// The 64-byte signature of data; empty when privateKeyPem is not an Ed25519
// private key.
QByteArray signer(const QByteArray &privateKeyPem, const QByteArray &data);

}  // namespace Signature
