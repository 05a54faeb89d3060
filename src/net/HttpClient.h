#pragma once
// Blocking HTTP(S) client over libcurl, used by every component that talks to
// the server or to an outside site. A call runs on the calling thread, on a
// handle that the thread keeps. Once GlobalInit has run, the handles of all
// threads share kept-alive connections, TLS sessions and resolved names, so a
// search on a new worker thread takes up the connection that the previous
// search left. Connections and sessions made under one trust (with or without
// Settings::extraCaFile) are never reused under another.
//
// Time limits: connecting may take 3 s; reading fails after 5 s without a
// received (or sent) byte. A web-service call and a picture download also
// have an overall limit (Settings::apiTotalTimeoutSeconds, 30 s, and
// pictureTotalTimeoutSeconds, 60 s), so that a peer trickling a byte now and
// then cannot hold one forever; reaching it fails the call with the same
// kind of text as the silence limit ("délai de lecture dépassé : ...").
// Redirects are followed and certificates are always verified;
// Settings::extraCaFile adds a trusted authority. With OpenSSL the system
// bundle (plus that file) is parsed once per process, not per connection. An
// answer body larger than Settings::maxBodyBytes is a failure.

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

#include <atomic>

// Which identity a request shows. Outside sites and wbs.php get one fixed
// browser identity; everything else (the other endpoints, poster and picture
// roots) goes out without any custom header.
enum class UserAgent { ParDefaut, Navigateur };

using FormFields = QVector<QPair<QString, QString>>;

namespace Http {
// The read limit that new requests start with: 5000 ms. Tests that wait for
// it shorten it for the process and set back the value this returns.
int setDefaultReadTimeoutMs(int ms);
int defaultReadTimeoutMs();
}  // namespace Http

struct HttpRequest {
  enum class Method { Get, Post, Head };
  enum class Encoding {
    None,      // GET
    Form,      // application/x-www-form-urlencoded, every field sent in order
    Json,      // Content-Type and Accept "application/json"
    Empty,     // POST without body
    Multipart  // one file part plus basic authentication
  };

  QString url;
  Method method = Method::Get;
  Encoding encoding = Encoding::None;
  FormFields fields;
  QByteArray json;
  // Multipart: the file part.
  QString partName = QStringLiteral("pic");
  QString fileName;
  QByteArray fileContent;
  // Basic authentication, sent when basicAuth is set (the password may be
  // empty). The client logs nothing; neither these nor the Authorization
  // header ever appear in a failure text.
  bool basicAuth = false;
  QString user;
  QString password;

  UserAgent userAgent = UserAgent::ParDefaut;
  int connectTimeoutMs = 3000;
  int readTimeoutMs = Http::defaultReadTimeoutMs();  // longest silence while awaited or read
  int totalTimeoutMs = 0;  // 0: none (only the probe bounds the whole call)
  // Which overall limit of the settings the call gets, counted from its start.
  enum class Echeance { Aucune, Api, Image };
  Echeance echeance = Echeance::Aucune;
  bool freshConnection = false;  // neither reuse a kept-alive connection nor keep this one
  // A link check: the caller follows redirects itself (their target is in
  // HttpResponse::redirectUrl), asks for a byte range ("0-1023", GET only)
  // and keeps at most this many body bytes, the answer counting all the same.
  bool followRedirects = true;
  QByteArray range;
  qint64 keepBodyBytes = 0;  // 0: the whole body, up to Settings::maxBodyBytes
  // Set from another thread: the call ends within about a second, unanswered.
  const std::atomic<bool> *cancel = nullptr;
  // Only hosts on the public internet: a connection to a loopback, private,
  // link-local or reserved address (as connected, so after any resolution)
  // is dropped before the request is sent.
  bool publicAddressesOnly = false;
};

struct HttpResponse {
  bool answered = false;  // false: no answer (resolution, connection, TLS, time-out, cap)
  QString failure;        // what went wrong when there is no answer
  int status = 0;         // final status after redirects
  QByteArray body;
  QByteArray contentType;
  QString finalUrl;
  QString redirectUrl;          // without followRedirects: where a 3xx answer points
  bool timedOut = false;        // no answer: a connect, silence or overall limit was reached
  bool refusedAddress = false;  // no answer: publicAddressesOnly met another address

  // An answer arrived with a status below 400.
  bool ok() const { return answered && status < 400; }
  // One-line description of a failed call, for console lines.
  QString description() const;
};

namespace Http {

// The one browser identity sent to outside sites.
extern const char *const BrowserUserAgent;

HttpResponse send(const HttpRequest &request);

HttpResponse get(const QString &url, UserAgent ua = UserAgent::ParDefaut);
// A picture, poster or icon: a GET under the pictures' overall limit.
HttpResponse getImage(const QString &url);
HttpResponse postForm(const QString &url, const FormFields &fields,
                      UserAgent ua = UserAgent::ParDefaut);
HttpResponse postJson(const QString &url, const QByteArray &json);
HttpResponse postEmpty(const QString &url);
HttpResponse postMultipart(const QString &url, const QString &fileName, const QByteArray &content,
                           const QString &user, const QString &password);

// The URL-encoded body of a form, every field in order, empty ones included.
QByteArray encodeForm(const FormFields &fields);

// Process-wide set-up, one instance in main() before any thread calls the
// client: initialises libcurl, creates the share that the threads' handles
// join, and ignores SIGPIPE (peers may close sockets). Its end frees this
// thread's handle, then the share (left to the process's end while another
// thread still holds a handle), then libcurl.
class GlobalInit {
 public:
  GlobalInit();
  ~GlobalInit();
  GlobalInit(const GlobalInit &) = delete;
  GlobalInit &operator=(const GlobalInit &) = delete;
};

}  // namespace Http
