/*
 * Signs and checks bytes with Ed25519 keys kept as PEM text, and makes new key pairs. A PEM goes
 * through a memory BIO and OpenSSL's parser, then through ed25519(), which lets no other algorithm
 * reach the signing or verifying context. Failures come back as false or as empty values, without
 * a reason. The three public functions keep no state between calls, and each one empties the
 * calling thread's OpenSSL error queue as it ends.
 */
#include "net/Signature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
  void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
  void operator()(BIO *b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

constexpr int kTailleSignature = 64;

// An encrypted key would otherwise make OpenSSL ask for its password on the
// terminal.
int sansMotDePasse(char *, int, int, void *) { return -1; }

// A refused PEM leaves errors in the thread's OpenSSL queue, where the next
// TLS call of the HTTP client would find them.
struct ViderErreurs {
  // Each public function declares this object first, so it is destroyed last and also clears
  // errors on the early returns.
  ~ViderErreurs() { ERR_clear_error(); }
};

// The BIO reads the bytes of pem in place, without a copy, so pem must outlive it. An empty PEM
// gives null, which the callers turn into their own failure.
Bio bioLecture(const QByteArray &pem) {
  if (pem.isEmpty()) return nullptr;
  return Bio(BIO_new_mem_buf(pem.constData(), pem.size()));
}

// Only Ed25519 keys count: a PEM of another algorithm is refused, not verified
// under rules the release was never signed with.
Pkey ed25519(EVP_PKEY *k) {
  // Ownership is taken before the test, so a refused key is freed on return. A null from a failed
  // PEM read ends here too.
  Pkey key(k);
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

// The text belongs to the memory BIO and goes with it, hence the copy into the result. An empty
// result means that the writing failed.
QByteArray pemDe(int (*ecrire)(BIO *, EVP_PKEY *), EVP_PKEY *key) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || ecrire(bio.get(), key) != 1) return {};
  char *data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  return n > 0 ? QByteArray(data, int(n)) : QByteArray();
}

int ecrirePrivee(BIO *bio, EVP_PKEY *key) {
  // PKCS#8, not encrypted: the key never leaves the maker's machine.
  return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
}

int ecrirePublique(BIO *bio, EVP_PKEY *key) { return PEM_write_bio_PUBKEY(bio, key); }

}  // namespace

namespace Signature {

bool verifier(const QByteArray &publicKeyPem, const QByteArray &data, const QByteArray &signature) {
  const ViderErreurs viderErreurs;
  if (signature.size() != kTailleSignature) return false;
  Bio bio = bioLecture(publicKeyPem);
  if (!bio) return false;
  Pkey key = ed25519(PEM_read_bio_PUBKEY(bio.get(), nullptr, sansMotDePasse, nullptr));
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // The digest stays null because Ed25519 does its own hashing; for the same reason the data goes
  // through the one-shot call, not through successive updates.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  // OpenSSL answers 1 for a match, 0 for a mismatch and possibly a negative value on error, so
  // only a comparison with 1 will do.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                          size_t(signature.size()),
                          reinterpret_cast<const unsigned char *>(data.constData()),
                          size_t(data.size())) == 1;
}

PaireDeCles genererPaire() {
  const ViderErreurs viderErreurs;
  std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY *raw = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
    return {};
  Pkey key(raw);
  PaireDeCles paire{pemDe(ecrirePrivee, key.get()), pemDe(ecrirePublique, key.get())};
  // Half a pair is of no use: if either text could not be written, neither is returned.
  if (paire.privee.isEmpty() || paire.publique.isEmpty()) return {};
  return paire;
}

QByteArray signer(const QByteArray &privateKeyPem, const QByteArray &data) {
  const ViderErreurs viderErreurs;
  Bio bio = bioLecture(privateKeyPem);
  if (!bio) return {};
  Pkey key = ed25519(PEM_read_bio_PrivateKey(bio.get(), nullptr, sansMotDePasse, nullptr));
  if (!key) return {};
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return {};
  QByteArray sig(kTailleSignature, '\0');
  // n goes in as the room available and comes out as the length written, which must again be 64.
  size_t n = size_t(sig.size());
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(sig.data()), &n,
                     reinterpret_cast<const unsigned char *>(data.constData()),
                     size_t(data.size())) != 1 ||
      n != size_t(kTailleSignature))
    return {};
  return sig;
}

}  // namespace Signature
