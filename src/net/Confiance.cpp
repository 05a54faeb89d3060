#include "net/Confiance.h"

#include <QByteArray>
#include <QFile>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

// libcurl parses its CA bundle into each new TLS context, and keeps the result
// only per easy handle: every new thread would parse the system bundle again
// (tens of ms for ~150 certificates). So the system bundle, plus the extra
// file when one is set, is parsed once into a store kept in memory, which each
// new TLS context of OpenSSL takes through libcurl's context callback. An
// extra authority thus never needs a file of ours on disk either (a killed
// client cleans nothing up).
struct StoreFree {
  void operator()(X509_STORE *s) const { X509_STORE_free(s); }
};

// The callback hands an OpenSSL context over only when libcurl's TLS library
// is the OpenSSL this program is linked with.
bool contexteOpenSsl() {
  static const bool oui = [] {
    const curl_version_info_data *v = curl_version_info(CURLVERSION_NOW);
    return v && v->ssl_version &&
           QByteArray(v->ssl_version)
               .startsWith("OpenSSL/" + QByteArray::number(OPENSSL_VERSION_MAJOR) + '.');
  }();
  return oui;
}

// The store of the system bundle plus an extra file (none when extraPath is
// empty), or null when a file cannot be read: then libcurl loads its bundle
// itself and only the system authorities are trusted.
X509_STORE *storeAvec(const QString &extraPath, const char *systemBundle) {
  static std::mutex mutex;
  static std::map<QString, std::unique_ptr<X509_STORE, StoreFree>> stores;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = stores.find(extraPath);
  if (it != stores.end()) return it->second.get();

  std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
  if (!store) return nullptr;
  const bool system = systemBundle && X509_STORE_load_file(store.get(), systemBundle);
  const bool extra =
      extraPath.isEmpty()
          ? system
          : X509_STORE_load_file(store.get(), QFile::encodeName(extraPath).constData());
  ERR_clear_error();  // a failed load would show up in the thread's next TLS failure
  if (!extra) return nullptr;
  // As libcurl sets on its own stores: an intermediate authority is trusted as a root.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  return stores.emplace(extraPath, std::move(store)).first->second.get();
}

CURLcode installStore(CURL *, void *sslCtx, void *store) {
  // Shared: the context takes a reference, the store stays for the process.
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX *>(sslCtx), static_cast<X509_STORE *>(store));
  return CURLE_OK;
}

// Other TLS libraries: the system bundle and the extra file as one blob in
// memory, which libcurl parses for each new connection (tens of ms with
// OpenSSL 3); empty when the file cannot be read.
const QByteArray &blobAvec(const QString &extraPath, const char *systemBundle) {
  static std::mutex mutex;
  static std::map<QString, QByteArray> blobs;
  static const QByteArray vide;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = blobs.find(extraPath);
  if (it != blobs.end()) return it->second;
  QFile extra(extraPath);
  if (!extra.open(QIODevice::ReadOnly)) return vide;
  QByteArray pem;
  if (systemBundle) {
    QFile f(QFile::decodeName(systemBundle));
    if (f.open(QIODevice::ReadOnly)) pem = f.readAll() + '\n';
  }
  pem += extra.readAll();
  return blobs.emplace(extraPath, std::move(pem)).first->second;
}

}  // namespace

namespace Confiance {

void configurer(CURL *curl, const QString &autoriteSupplementaire) {
  // The bundle file already holds every system authority.
  char *systemBundle = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CAINFO, &systemBundle);
  if (systemBundle) curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  X509_STORE *store = contexteOpenSsl() ? storeAvec(autoriteSupplementaire, systemBundle) : nullptr;
  if (store && curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, installStore) == CURLE_OK) {
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, store);
    // libcurl's own bundle is set aside: none for the system authorities
    // alone, the small extra file otherwise (libcurl copies the name).
    if (autoriteSupplementaire.isEmpty()) {
      curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    } else {
      curl_easy_setopt(curl, CURLOPT_CAINFO, QFile::encodeName(autoriteSupplementaire).constData());
    }
  } else if (!autoriteSupplementaire.isEmpty()) {
    if (const QByteArray &pem = blobAvec(autoriteSupplementaire, systemBundle); !pem.isEmpty()) {
      // The bytes stay in blobAvec's map for the process: no copy per handle.
      curl_blob blob{const_cast<char *>(pem.constData()), size_t(pem.size()), CURL_BLOB_NOCOPY};
      curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    }
  }
}

}  // namespace Confiance
