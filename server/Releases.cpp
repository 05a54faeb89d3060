#include "server/Releases.h"

#include "net/Signature.h"
#include "server/Endpoints.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Server {

namespace {

// Key bytes do not outlive their use in freed memory.
struct Effacee {
  QByteArray octets;
  ~Effacee() {
    if (!octets.isEmpty()) OPENSSL_cleanse(octets.data(), size_t(octets.size()));
  }
};

QString raison() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Creates `chemin` with `mode`, never over an existing file.
bool ecrireNouveau(const QString &chemin, const QByteArray &contenu, mode_t mode, QString *erreur) {
  const QByteArray nom = QFile::encodeName(chemin);
  const int fd = ::open(nom.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    *erreur = errno == EEXIST ? QStringLiteral("%1 exists: not overwritten").arg(chemin)
                              : QStringLiteral("cannot create %1: %2").arg(chemin, raison());
    return false;
  }
  // The exact mode, whatever the umask.
  bool ok = ::fchmod(fd, mode) == 0;
  for (qint64 fait = 0; ok && fait < contenu.size();) {
    const ssize_t n = ::write(fd, contenu.constData() + fait, size_t(contenu.size() - fait));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    fait += n > 0 ? n : 0;
  }
  ok = ok && ::fsync(fd) == 0;
  if (!ok) *erreur = QStringLiteral("cannot write %1: %2").arg(chemin, raison());
  if (::close(fd) != 0 && ok) {
    *erreur = QStringLiteral("cannot write %1: %2").arg(chemin, raison());
    ok = false;
  }
  if (!ok) ::unlink(nom.constData());
  return ok;
}

// The public half of a PEM private key, as PEM; empty when it is none.
QByteArray clePublique(const QByteArray &privee) {
  std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(privee.constData(), privee.size()),
                                               BIO_free);
  if (!in) return {};
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> cle(
      PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  if (!cle || EVP_PKEY_id(cle.get()) != EVP_PKEY_ED25519) return {};
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
  if (!out || PEM_write_bio_PUBKEY(out.get(), cle.get()) != 1) return {};
  char *octets = nullptr;
  const long taille = BIO_get_mem_data(out.get(), &octets);
  return QByteArray(octets, int(taille));
}

// `contenu` becomes dossier/nom at once: readers see the former file or the
// whole new one, never a part (the temporary name is hidden, so never served).
bool deposer(const QString &dossier, const QString &nom, const QByteArray &contenu,
             QString *erreur) {
  const QString cible = QDir(dossier).filePath(nom);
  QTemporaryFile tmp(QDir(dossier).filePath(QLatin1Char('.') + nom + QStringLiteral(".XXXXXX")));
  bool ok = tmp.open() && tmp.write(contenu) == contenu.size() && tmp.flush() &&
            ::fsync(tmp.handle()) == 0 &&
            tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ReadGroup | QFileDevice::ReadOther);
  if (ok) {
    ok = ::rename(QFile::encodeName(tmp.fileName()).constData(),
                  QFile::encodeName(cible).constData()) == 0;
    if (ok) tmp.setAutoRemove(false);
  }
  if (!ok) *erreur = QStringLiteral("cannot write %1").arg(cible);
  return ok;
}

bool lire(const QString &chemin, QByteArray *contenu, QString *erreur) {
  QFile f(chemin);
  if (!f.open(QIODevice::ReadOnly) || !QFileInfo(chemin).isFile()) {
    *erreur = QStringLiteral("cannot read %1").arg(chemin);
    return false;
  }
  *contenu = f.readAll();
  return true;
}

}  // namespace

bool creerClesMiseAJour(const QString &fichierPrive, const QString &fichierPublic,
                        QString *erreur) {
  erreur->clear();
  if (QFileInfo(fichierPrive).absoluteFilePath() == QFileInfo(fichierPublic).absoluteFilePath()) {
    *erreur = QStringLiteral("the private and the public key need two files");
    return false;
  }
  // Checked first, so that a refusal leaves no new private key behind.
  if (QFileInfo::exists(fichierPublic)) {
    *erreur = QStringLiteral("%1 exists: not overwritten").arg(fichierPublic);
    return false;
  }
  Signature::PaireDeCles paire = Signature::genererPaire();
  Effacee privee{paire.privee};
  paire.privee.clear();
  if (privee.octets.isEmpty() || paire.publique.isEmpty()) {
    *erreur = QStringLiteral("no key: the system random source failed");
    return false;
  }
  if (!ecrireNouveau(fichierPrive, privee.octets, 0600, erreur)) return false;
  if (!ecrireNouveau(fichierPublic, paire.publique, 0644, erreur)) {
    // A private key without its public half would only be in the way of a retry.
    QFile::remove(fichierPrive);
    return false;
  }
  return true;
}

QString deposerRelease(const Release &r, QString *erreur) {
  erreur->clear();
  const QString nom = r.nom.isEmpty() ? QFileInfo(r.fichier).fileName() : r.nom;
  // The server serves nothing else; NAME.sig and styles.qss are kept for
  // what they are.
  if (!nomDeFichierSimple(nom) || nom.endsWith(QLatin1String(".sig")) ||
      nom == QLatin1String("styles.qss")) {
    *erreur = QStringLiteral("'%1' cannot be a release name").arg(nom);
    return {};
  }
  if (!QFileInfo(r.dossier).isDir()) {
    *erreur = QStringLiteral("no folder %1").arg(r.dossier);
    return {};
  }
  QByteArray contenu;
  QByteArray styles;
  Effacee privee;
  if (!lire(r.fichier, &contenu, erreur) ||
      (!r.feuilleStyle.isEmpty() && !lire(r.feuilleStyle, &styles, erreur)) ||
      !lire(r.clePrivee, &privee.octets, erreur))
    return {};

  const QByteArray signature = Signature::signer(privee.octets, contenu);
  if (signature.isEmpty()) {
    *erreur = QStringLiteral("%1 is not an Ed25519 private key").arg(r.clePrivee);
    return {};
  }
  // What the updater will check: a release it would refuse is not published.
  if (!Signature::verifier(clePublique(privee.octets), contenu, signature)) {
    *erreur = QStringLiteral("the signature of %1 does not verify: not published").arg(r.fichier);
    return {};
  }
  if (!deposer(r.dossier, nom, contenu, erreur) ||
      !deposer(r.dossier, nom + QStringLiteral(".sig"), signature, erreur) ||
      (!r.feuilleStyle.isEmpty() &&
       !deposer(r.dossier, QStringLiteral("styles.qss"), styles, erreur)))
    return {};
  return nom;
}

}  // namespace Server
