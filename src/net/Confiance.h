#pragma once
// Which authorities a libcurl handle trusts: the system ones plus, when set,
// one extra PEM file. HTTPS and SMTP share this one rule.

#include <QString>

#include <curl/curl.h>

namespace Confiance {

// Sets up `curl`'s certificate trust (verification itself is the caller's
// option). The system bundle and the extra file are parsed once per process
// into a store kept in memory and handed to each new OpenSSL context; libcurl
// keys kept connections and TLS sessions on its CA file name, so what was
// verified under one trust is never reused under another. Call it again after
// curl_easy_reset.
void configurer(CURL *curl, const QString &autoriteSupplementaire);

}  // namespace Confiance
