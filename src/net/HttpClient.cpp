/*
 * Performs blocking HTTP transfers with libcurl on a handle that belongs to the calling thread.
 * The small helpers fill a request and pass it to send, which resets the handle, sets every option
 * again, runs the transfer and turns the outcome into a response. While it runs, libcurl calls
 * back into a Transfer on send's stack; the callbacks store the body or raise a flag and abort,
 * and send later reads those flags to choose the failure text. Handles of different threads meet
 * in one process-wide share, guarded by its own mutexes. GlobalInit must be constructed before the
 * first transfer for that share to be used, and destroyed after the last.
 */
#include "net/HttpClient.h"

#include "core/Settings.h"
#include "net/Confiance.h"

#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Http {
const char *const BrowserUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_14_6) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/99.0.4844.84 Safari/537.36";
}

namespace {

using Clock = std::chrono::steady_clock;

// Atomic because any thread may read or replace it; send itself uses the value carried by the
// request.
std::atomic<int> gDefaultReadTimeoutMs{5000};

// ---- one transfer ---------------------------------------------------------------------------

struct Transfer {
  // Filled by writeBody, then moved into the response only when the transfer counts as answered.
  QByteArray body;
  qint64 cap = 0;
  bool tooLarge = false;
  qint64 keep = 0;  // > 0: the body ends there, not as a failure
  bool kept = false;
  // Not owned, may be null; another thread can set it while the transfer runs, and progress polls
  // it.
  const std::atomic<bool> *cancel = nullptr;
  bool cancelled = false;
  bool publicOnly = false;
  bool refusedAddress = false;

  int readTimeoutMs = 0;
  bool requestStarted = false;  // connected (or reused), request about to be sent
  Clock::time_point lastActivity;
  // -1 is below any real byte count, so the first progress call after a connection always sees a
  // change and restarts the silence timer.
  curl_off_t lastDown = -1;
  curl_off_t lastUp = -1;
  bool idleTimedOut = false;

  bool echeance = false;  // an overall limit applies
  Clock::time_point fin;
  bool echeanceAtteinte = false;
};

// libcurl hands over the body in pieces, already decompressed, so both limits count decoded bytes.
// Returning anything but the received size ends the transfer with a write error; the flag set
// beforehand tells send whether that was a success or a failure.
size_t writeBody(char *data, size_t size, size_t count, void *userData) {
  auto *t = static_cast<Transfer *>(userData);
  const size_t n = size * count;
  // Tested before the cap, so that reaching the wanted length wins. With keep at 1000, 900 bytes
  // stored and a piece of 300, only the first 100 are appended and the transfer stops at exactly
  // 1000.
  if (t->keep > 0 && t->body.size() + qint64(n) >= t->keep) {
    t->body.append(data, int(t->keep - t->body.size()));
    t->kept = true;
    return 0;
  }
  // The piece that would cross the cap is not stored; a body of exactly cap bytes is still
  // accepted.
  if (t->body.size() + qint64(n) > t->cap) {
    t->tooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  t->body.append(data, int(n));
  return n;
}

// Called once the connection is up (also for each redirect and for a reused
// connection): the silence timer starts from there, the connect phase has
// its own limit.
// Loopback, private, shared, link-local, multicast and reserved ranges.
bool adressePublique(const char *ip) {
  // Large enough for either family: IPv4 fills the first 4 bytes, IPv6 all 16, both in network
  // order, so a[0] is the leading byte.
  unsigned char a[16];
  if (ip && inet_pton(AF_INET, ip, a) == 1) {
    return !(a[0] == 0 || a[0] == 10 || a[0] == 127 || a[0] >= 224 ||
             (a[0] == 100 && (a[1] & 0xc0) == 64) || (a[0] == 169 && a[1] == 254) ||
             (a[0] == 172 && (a[1] & 0xf0) == 16) || (a[0] == 192 && a[1] == 168));
  }
  // A null or unparsable address counts as not public.
  if (!ip || inet_pton(AF_INET6, ip, a) != 1) return false;
  static const unsigned char mappee[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(a, mappee, 12) == 0) {
    char v4[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, a + 12, v4, sizeof v4) && adressePublique(v4);
  }
  static const unsigned char zeros[15] = {};
  if (std::memcmp(a, zeros, 15) == 0) return false;  // :: and ::1
  // Refuses unique local addresses (first byte fc or fd), link-local ones (fe80 to febf) and
  // multicast (ff).
  return !((a[0] & 0xfe) == 0xfc || (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) || a[0] == 0xff);
}

// Works on the address actually connected to, not on the host name, so a public name that resolves
// to a private address is refused too. Aborting here means that no request is sent over that
// connection.
int requestStarting(void *userData, char *ip, char *, int, int) {
  auto *t = static_cast<Transfer *>(userData);
  if (t->publicOnly && !adressePublique(ip)) {
    t->refusedAddress = true;
    return CURL_PREREQFUNC_ABORT;
  }
  t->requestStarted = true;
  t->lastActivity = Clock::now();
  t->lastDown = t->lastUp = -1;
  return CURL_PREREQFUNC_OK;
}

// The read time-out is a silence timer: libcurl's low-speed limit averages over
// a window and lets a stall run on for twice as long. libcurl calls this about
// once a second even when nothing moves, which also bounds the overall limit.
int progress(void *userData, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  // Any non-zero return aborts the transfer. Cancellation is looked at first, then the overall
  // limit, and silence last, so at most one of the three flags is set by a call.
  auto *t = static_cast<Transfer *>(userData);
  const Clock::time_point now = Clock::now();
  if (t->cancel && t->cancel->load()) {
    t->cancelled = true;
    return 1;
  }
  // Connecting, TLS and redirects count too; bytes arriving do not extend it.
  if (t->echeance && now >= t->fin) {
    t->echeanceAtteinte = true;
    return 1;
  }
  // Until the connection is up there is no activity time to compare with; the connect time-out
  // covers that phase.
  if (!t->requestStarted) return 0;
  // Traffic in either direction counts as life, so a long upload is not taken for silence while
  // the server has yet to answer.
  if (down != t->lastDown || up != t->lastUp) {
    t->lastDown = down;
    t->lastUp = up;
    t->lastActivity = now;
    return 0;
  }
  if (now - t->lastActivity > std::chrono::milliseconds(t->readTimeoutMs)) {
    t->idleTimedOut = true;
    return 1;  // aborts the transfer
  }
  return 0;
}

// ---- shared connections ---------------------------------------------------------------------

// Every search runs on a thread of its own. The handles of all threads share
// one connection cache, TLS session cache and DNS cache, so a new thread takes
// up the kept-alive connection that an ended one left.
struct Share {
  std::mutex attach;  // a handle is never attached to a share being freed
  CURLSH *handle = nullptr;
  bool open = false;  // new handles attach to it
  std::mutex locks[CURL_LOCK_DATA_LAST];
};

// Never destroyed: a thread may end after the process's static objects.
Share &share() {
  static Share *const s = new Share;
  return *s;
}

// libcurl names the kind of data it is about to touch, and each kind has its own mutex, so DNS
// lookups do not wait for the connection cache. The access mode is ignored: readers exclude each
// other as well.
void lockShare(CURL *, curl_lock_data data, curl_lock_access, void *s) {
  static_cast<Share *>(s)->locks[data].lock();
}
void unlockShare(CURL *, curl_lock_data data, void *s) {
  static_cast<Share *>(s)->locks[data].unlock();
}

// ---- per-thread handle ----------------------------------------------------------------------

struct ThreadHandle {
  // Created on the thread's first request and freed when the thread ends, or earlier through
  // release, after which get can create a new one.
  CURL *curl = nullptr;
  // True only if the handle really joined the share; it decides whether release needs the attach
  // mutex.
  bool shared = false;
  ~ThreadHandle() { release(); }
  void release() {
    if (!curl) return;
    if (shared) {
      // The share must not be freed while this handle leaves it.
      std::lock_guard<std::mutex> lock(share().attach);
      curl_easy_cleanup(curl);
    } else {
      curl_easy_cleanup(curl);
    }
    curl = nullptr;
    shared = false;
  }
  // Returns a handle with default options, or null if libcurl cannot create one. Nothing set by an
  // earlier request survives, so callers must set all they need.
  CURL *get() {
    if (!curl) {
      curl = curl_easy_init();
      Share &s = share();
      std::lock_guard<std::mutex> lock(s.attach);
      // Checked under the attach mutex, so the share cannot be closed between the test and the
      // attachment. A handle that does not join works alone with its own caches.
      if (curl && s.open) shared = curl_easy_setopt(curl, CURLOPT_SHARE, s.handle) == CURLE_OK;
    } else {
      curl_easy_reset(curl);  // keeps the share, the live connections and caches
    }
    return curl;
  }
};

// One handle per thread, because a libcurl easy handle must not be used by two threads at once.
thread_local ThreadHandle tHandle;

struct SlistFree {
  void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};
struct MimeFree {
  void operator()(curl_mime *m) const { curl_mime_free(m); }
};

// Looks only at the text after the last dot, ignoring case; the file need not exist. "photo.JPG"
// gives image/jpeg, and a name without a suffix gives the generic type.
const char *mimeTypeFor(const QString &fileName) {
  const QString ext = QFileInfo(fileName).suffix().toLower();
  if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return "image/jpeg";
  if (ext == QLatin1String("png")) return "image/png";
  return "application/octet-stream";
}

// Joins libcurl's general message with the detail from the buffer, when there is one.
QString failureText(CURLcode code, const char *errorBuffer) {
  QString text = QString::fromUtf8(curl_easy_strerror(code));
  if (errorBuffer && *errorBuffer) text += QStringLiteral(" : ") + QString::fromUtf8(errorBuffer);
  return text;
}

// Failure texts reach the console: an address never shows its credentials.
QString adresseAffichable(const QString &url) {
  // An address without credentials is returned exactly as given, not rewritten by QUrl.
  const QUrl u(url);
  return u.userInfo().isEmpty() ? url : u.toString(QUrl::RemoveUserInfo);
}

}  // namespace

// An error status such as 404 is still an answer: failure is used only when no usable response
// came back.
QString HttpResponse::description() const {
  if (!answered) return failure;
  return QStringLiteral("statut HTTP %1").arg(status);
}

namespace Http {

// Returns the previous value, so that a caller can put it back later.
int setDefaultReadTimeoutMs(int ms) { return gDefaultReadTimeoutMs.exchange(ms); }
int defaultReadTimeoutMs() { return gDefaultReadTimeoutMs.load(); }

// Keeps the order of the fields and any duplicates. The fields ("q", "a b") and ("n", "1&2") give
// q=a%20b&n=1%262; an empty list gives an empty body.
QByteArray encodeForm(const FormFields &fields) {
  QByteArray out;
  for (const auto &f : fields) {
    // Every field adds at least its "=", so an empty buffer can only mean the first field, even
    // when names are empty.
    if (!out.isEmpty()) out += '&';
    out += QUrl::toPercentEncoding(f.first) + '=' + QUrl::toPercentEncoding(f.second);
  }
  return out;
}

// Blocks the calling thread until the transfer ends. Failures are reported in the response through
// failure, timedOut and refusedAddress, while HTTP error statuses come back as ordinary answers.
HttpResponse send(const HttpRequest &req) {
  HttpResponse res;
  CURL *curl = tHandle.get();
  if (!curl) {
    res.failure = QStringLiteral("client HTTP indisponible");
    return res;
  }
  // One settings object is held for the whole call, so the cap, the limits and the certificate
  // file all come from the same one.
  const std::shared_ptr<const Settings> settings = Settings::current();

  Transfer t;
  t.cap = settings->maxBodyBytes;
  t.readTimeoutMs = req.readTimeoutMs;
  t.keep = req.keepBodyBytes;
  t.cancel = req.cancel;
  t.publicOnly = req.publicAddressesOnly;
  int echeanceMs = 0;
  if (req.echeance == HttpRequest::Echeance::Api)
    echeanceMs = settings->apiTotalTimeoutSeconds * 1000;
  else if (req.echeance == HttpRequest::Echeance::Image)
    echeanceMs = settings->pictureTotalTimeoutSeconds * 1000;
  if (echeanceMs > 0) {
    t.echeance = true;
    t.fin = Clock::now() + std::chrono::milliseconds(echeanceMs);
  }
  char errorBuffer[CURL_ERROR_SIZE] = {0};

  const QByteArray url = req.url.toUtf8();
  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  // Required with several threads: otherwise libcurl may use signals for time-outs. It also leaves
  // SIGPIPE to the program, which GlobalInit ignores.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, req.followRedirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // Both lists are needed: the second keeps a redirect from leading to another scheme such as file
  // or ftp.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // whatever libcurl can decode
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(req.connectTimeoutMs));
  // The kept-alive connections of all threads share one cache (libcurl keeps 5).
  curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, 16L);
  // libcurl's own limit on the whole transfer, separate from the overall limit kept in Transfer;
  // zero leaves it off.
  if (req.totalTimeoutMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(req.totalTimeoutMs));
  // The first option ignores cached connections, the second closes this one afterwards instead of
  // leaving it for other requests.
  if (req.freshConnection) {
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);

  Confiance::configurer(curl, settings->extraCaFile);

  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  // Lets libcurl give up early when the server announces too large a size; writeBody still counts,
  // as the size may be unannounced or grow on decoding.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t.cap));
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, requestStarting);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, &t);
  // Progress callbacks are off by default; without this line neither cancellation nor the
  // time-outs in progress would work.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);

  // Otherwise no User-Agent header is sent, since the reset handle has none.
  if (req.userAgent == UserAgent::Navigateur)
    curl_easy_setopt(curl, CURLOPT_USERAGENT, BrowserUserAgent);

  // "Expect: 100-continue" would cost a round trip on every larger body.
  curl_slist *rawHeaders = curl_slist_append(nullptr, "Expect:");
  std::unique_ptr<curl_mime, MimeFree> mime;
  // Declared outside the switch because libcurl does not copy the post body: the bytes must stay
  // alive and unchanged until the transfer is over.
  QByteArray postBody;
  QByteArray user, password;

  if (req.method == HttpRequest::Method::Post) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    switch (req.encoding) {
      case HttpRequest::Encoding::Form:
        postBody = encodeForm(req.fields);
        break;
      case HttpRequest::Encoding::Json:
        postBody = req.json;
        rawHeaders = curl_slist_append(rawHeaders, "Content-Type: application/json");
        rawHeaders = curl_slist_append(rawHeaders, "Accept: application/json");
        break;
      case HttpRequest::Encoding::None:
      case HttpRequest::Encoding::Empty:
        // A name with nothing after the colon removes the header; libcurl would otherwise label
        // the empty body as a form.
        rawHeaders = curl_slist_append(rawHeaders, "Content-Type:");
        break;
      case HttpRequest::Encoding::Multipart: {
        mime.reset(curl_mime_init(curl));
        curl_mimepart *part = curl_mime_addpart(mime.get());
        // libcurl copies the name, file name, type and content into the part, so these temporaries
        // may die at the end of each statement.
        curl_mime_name(part, req.partName.toUtf8().constData());
        curl_mime_filename(part, req.fileName.toUtf8().constData());
        curl_mime_type(part, mimeTypeFor(req.fileName));
        curl_mime_data(part, req.fileContent.constData(), size_t(req.fileContent.size()));
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());
        break;
      }
    }
    if (req.encoding != HttpRequest::Encoding::Multipart) {
      // The explicit size lets a body contain zero bytes, and sends a length of 0 when there is
      // none.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody.constData());
    }
  } else if (req.method == HttpRequest::Method::Head) {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    if (!req.range.isEmpty()) curl_easy_setopt(curl, CURLOPT_RANGE, req.range.constData());
  }
  if (req.basicAuth) {
    user = req.user.toUtf8();
    password = req.password.toUtf8();
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
  }
  // Takes ownership only once the list is complete; libcurl does not copy it, so it must outlive
  // the transfer.
  std::unique_ptr<curl_slist, SlistFree> headers(rawHeaders);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode code = curl_easy_perform(curl);

  // Stopping at the wanted length makes libcurl report a write error, which counts as success only
  // with the kept flag.
  if (code == CURLE_OK || (t.kept && code == CURLE_WRITE_ERROR)) {
    // The strings obtained below belong to the handle, so they are copied into the response before
    // the handle is used again.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char *ct = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &ct);
    char *effective = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    res.answered = true;
    res.status = int(status);
    res.body = std::move(t.body);
    res.contentType = ct ? QByteArray(ct) : QByteArray();
    res.finalUrl = effective ? QString::fromUtf8(effective) : req.url;
    char *redirect = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect);
    // Set when the server points elsewhere and the redirect was not followed.
    if (redirect) res.redirectUrl = QString::fromUtf8(redirect);
  } else if (t.refusedAddress) {
    // The callbacks' flags are read before libcurl's code, which only says that a callback aborted
    // and not why.
    res.refusedAddress = true;
    res.failure =
        QStringLiteral("adresse non publique refusée (%1)").arg(adresseAffichable(req.url));
  } else if (t.cancelled) {
    res.failure = QStringLiteral("appel interrompu (%1)").arg(adresseAffichable(req.url));
  } else if (t.echeanceAtteinte) {
    res.failure = QStringLiteral("délai de lecture dépassé : réponse non terminée en %1 s (%2)")
                      .arg(echeanceMs / 1000)
                      .arg(adresseAffichable(req.url));
  } else if (t.idleTimedOut) {
    res.failure =
        QStringLiteral("délai de lecture dépassé : aucune donnée reçue pendant %1 ms (%2)")
            .arg(req.readTimeoutMs)
            .arg(adresseAffichable(req.url));
  } else if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    res.failure = QStringLiteral("réponse trop volumineuse : plus de %1 octets (%2)")
                      .arg(t.cap)
                      .arg(adresseAffichable(req.url));
  } else {
    res.failure =
        failureText(code, errorBuffer) + QStringLiteral(" (%1)").arg(adresseAffichable(req.url));
  }

  // Covers the overall limit, the silence timer and libcurl's own limits, including the connect
  // phase; a cancelled call is not a time-out.
  res.timedOut =
      !res.answered && (t.echeanceAtteinte || t.idleTimedOut || code == CURLE_OPERATION_TIMEDOUT);

  // The handle must not keep pointers to this call's buffers.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, nullptr);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  return res;
}

HttpResponse get(const QString &url, UserAgent ua) {
  HttpRequest r;
  r.url = url;
  r.userAgent = ua;
  return send(r);
}

// Same as a plain GET, but under the overall limit for pictures from the settings.
HttpResponse getImage(const QString &url) {
  HttpRequest r;
  r.url = url;
  r.echeance = HttpRequest::Echeance::Image;
  return send(r);
}

HttpResponse postForm(const QString &url, const FormFields &fields, UserAgent ua) {
  HttpRequest r;
  r.url = url;
  r.method = HttpRequest::Method::Post;
  r.encoding = HttpRequest::Encoding::Form;
  r.fields = fields;
  r.userAgent = ua;
  return send(r);
}

HttpResponse postJson(const QString &url, const QByteArray &json) {
  HttpRequest r;
  r.url = url;
  r.method = HttpRequest::Method::Post;
  r.encoding = HttpRequest::Encoding::Json;
  r.json = json;
  return send(r);
}

// Sends a POST with a length of 0 and no Content-Type.
HttpResponse postEmpty(const QString &url) {
  HttpRequest r;
  r.url = url;
  r.method = HttpRequest::Method::Post;
  r.encoding = HttpRequest::Encoding::Empty;
  return send(r);
}

// Sends one file part, typed from its file name, and turns basic authentication on even if the
// user is empty.
HttpResponse postMultipart(const QString &url, const QString &fileName, const QByteArray &content,
                           const QString &user, const QString &password) {
  HttpRequest r;
  r.url = url;
  r.method = HttpRequest::Method::Post;
  r.encoding = HttpRequest::Encoding::Multipart;
  r.fileName = fileName;
  r.fileContent = content;
  r.basicAuth = true;
  r.user = user;
  r.password = password;
  return send(r);
}

GlobalInit::GlobalInit() {
  // Writing to a connection that the peer has closed would otherwise end the whole process.
  std::signal(SIGPIPE, SIG_IGN);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  Share &s = share();
  // Held until the share is fully set up, so no thread can attach to it before its lock callbacks
  // are in place.
  std::lock_guard<std::mutex> lock(s.attach);
  if (s.open) return;
  s.handle = curl_share_init();
  if (!s.handle) return;
  s.open = true;
  curl_share_setopt(s.handle, CURLSHOPT_LOCKFUNC, lockShare);
  curl_share_setopt(s.handle, CURLSHOPT_UNLOCKFUNC, unlockShare);
  curl_share_setopt(s.handle, CURLSHOPT_USERDATA, &s);
  curl_share_setopt(s.handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(s.handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(s.handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

GlobalInit::~GlobalInit() {
  // Must come before the block below: release takes the same non-recursive mutex, and a handle
  // still attached would make the share refuse to be freed.
  tHandle.release();  // this thread's handle, then the share, then the library
  {
    Share &s = share();
    std::lock_guard<std::mutex> lock(s.attach);
    // A thread still alive keeps its handle on the share: the share is then
    // left to the process's end rather than freed under that handle.
    if (s.open && curl_share_cleanup(s.handle) == CURLSHE_OK) s.handle = nullptr;
    // Cleared whether or not the share was freed, so handles created from now on stand alone.
    s.open = false;
  }
  curl_global_cleanup();
}

}  // namespace Http
