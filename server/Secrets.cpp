/*
 * Digests users' secrets under a server key and checks a presented secret by computing its digest
 * again with the same function. The key must therefore stay the same as long as stored digests are
 * in use: under another key they no longer match. That is why it is kept in a file, filled from
 * the random source on first use and read back afterwards. No state is held here; callers pass the
 * key in.
 */
#include "server/Secrets.h"

#include <QFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Server {

QString empreinteSecret(const QByteArray &cle, const QString &secret) {
  const QByteArray texte = secret.toUtf8();
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int taille = 0;
  HMAC(EVP_sha256(), cle.constData(), cle.size(),
       reinterpret_cast<const unsigned char *>(texte.constData()), size_t(texte.size()), mac,
       &taille);
  // SHA-256 gives 32 bytes, so the text has 64 characters.
  const QString hex =
      QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(mac), int(taille)).toHex());
  OPENSSL_cleanse(mac, sizeof mac);
  return hex;
}

bool secretValide(const QByteArray &cle, const QString &secret, const QString &empreinte) {
  const QByteArray calculee = empreinteSecret(cle, secret).toLatin1();
  const QByteArray connue = empreinte.toLatin1();
  // Digests all have the same length: a stored one of another length is
  // damaged, and comparing it to itself keeps the timing the same.
  const bool memeTaille = calculee.size() == connue.size();
  const QByteArray &autre = memeTaille ? connue : calculee;
  const bool egales =
      CRYPTO_memcmp(calculee.constData(), autre.constData(), size_t(calculee.size())) == 0;
  // With unequal lengths the digest was compared to itself and egales is true, so memeTaille must
  // also decide.
  return memeTaille && egales;
}

QByteArray nouvelleCle() {
  QByteArray cle(kTailleCle, '\0');
  // qFatal ends the process, so no caller gets the zero-filled buffer as a key.
  if (RAND_bytes(reinterpret_cast<unsigned char *>(cle.data()), cle.size()) != 1)
    qFatal("RAND_bytes");
  return cle;
}

bool lireOuCreerCle(const QString &chemin, QByteArray *cle, QString *erreur) {
  const QByteArray nom = QFile::encodeName(chemin);
  // O_EXCL: two servers starting at once do not each write their own key.
  const int fd = ::open(nom.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const QByteArray nouvelle = nouvelleCle();
    const bool ecrit =
        ::write(fd, nouvelle.constData(), size_t(nouvelle.size())) == nouvelle.size() &&
        ::fsync(fd) == 0;
    ::close(fd);
    // A short write counts as a failure too; the file is removed, since a later start would find
    // it and refuse its length.
    if (!ecrit) {
      ::unlink(nom.constData());
      *erreur = QStringLiteral("cannot write the key file %1").arg(chemin);
      return false;
    }
    *cle = nouvelle;
    return true;
  }
  // Only an existing file leads on to reading; errno is tested before another call can change it.
  if (errno != EEXIST) {
    *erreur = QStringLiteral("cannot create the key file %1: %2")
                  .arg(chemin, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  QFile f(chemin);
  if (!f.open(QIODevice::ReadOnly)) {
    *erreur = QStringLiteral("cannot read the key file %1").arg(chemin);
    return false;
  }
  // The key is all that is read, up to 1024 bytes, not just the first 32: a trailing newline
  // counts and changes every digest.
  const QByteArray lue = f.read(1024);
  if (lue.size() < kTailleCle) {
    *erreur =
        QStringLiteral("the key file %1 holds fewer than %2 bytes").arg(chemin).arg(kTailleCle);
    return false;
  }
  *cle = lue;
  return true;
}

}  // namespace Server
