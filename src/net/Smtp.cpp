/*
 * Composes plain-text mails and sends them over a single SMTP connection that libcurl keeps open.
 * Connexion::ouvrir checks the account, logs in with a NOOP and marks the connection as logged in;
 * from then on ouvrirSocket refuses new sockets, so a lost connection shows up as a failure.
 * Connexion::envoyer has composer() build the text, looks at the socket, then lets libcurl pull
 * the bytes through lireMail. The Impl holds the handle, the login and the error buffer that these
 * steps share. Error texts from libcurl pass through nettoyer before they reach the caller.
 */
#include "net/Smtp.h"

#include "net/Confiance.h"

#include <QUuid>

#include <curl/curl.h>

#include <poll.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

namespace Smtp {

namespace {

// ---- composition ------------------------------------------------------------------------------

// Addresses come from the server: anything that could end a header line or
// add a second address or a display name is refused, so that no header can
// be smuggled into the mail.
bool adresseSimple(const QString &a) {
  if (a.isEmpty() || a.size() > 254) return false;
  for (const QChar c : a) {
    const ushort u = c.unicode();
    if (u <= 0x20 || u >= 0x7f) return false;  // controls, CR, LF, blanks, non-ASCII
    // The range test must come first: it makes the cast to char lossless and keeps out the null
    // character, which strchr would find at the end of its list.
    if (std::strchr("<>,;:\"()[]\\", char(u))) return false;
  }
  // Exactly one "@", with something on both sides: "a@b" passes, while "@b", "a@" and "a@b@c" are
  // refused.
  const int at = a.indexOf(QLatin1Char('@'));
  return at > 0 && at == a.lastIndexOf(QLatin1Char('@')) && at < a.size() - 1;
}

// The names are fixed English ones, as the mail format requires, whatever the locale. The date
// must be valid: an invalid one has day 0 and month 0, which would index before the tables.
QByteArray dateRfc5322(const QDateTime &d) {
  static const char *const jours[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const char *const mois[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The sign is taken apart from the minutes so that the division works on a positive number:
  // -12600 s gives -210, then '-', 210 / 60 = 3 and 210 % 60 = 30, written "-0330".
  const int decalage = d.offsetFromUtc() / 60;
  const int minutes = decalage < 0 ? -decalage : decalage;
  char texte[64];
  std::snprintf(texte, sizeof texte, "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d",
                jours[d.date().dayOfWeek() - 1], d.date().day(), mois[d.date().month() - 1],
                d.date().year(), d.time().hour(), d.time().minute(), d.time().second(),
                decalage < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return QByteArray(texte);
}

bool asciiImprimable(const QByteArray &b) {
  for (const char c : b)
    if (uchar(c) < 0x20 || uchar(c) > 0x7e) return false;
  return true;
}

// "Subject: ..." without its line end; folded lines start with a blank.
QByteArray enteteSujet(QString sujet) {
  // Line breaks and other control characters become blanks, so the subject cannot end its header
  // line and start another.
  for (QChar &c : sujet)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');
  const QByteArray utf8 = sujet.toUtf8();
  QByteArray out = "Subject:";
  // Splitting keeps empty parts, so a run of blanks survives: "a  b" gives "a", "" and "b", each
  // written back with one blank before it.
  const QList<QByteArray> mots = utf8.split(' ');
  bool motTropLong = false;
  for (const QByteArray &m : mots) motTropLong = motTropLong || m.size() > 900;

  // A plain subject that contains "=?" is encoded as well, since a mail reader could take it for
  // an encoded word. So is one with a word over 900 bytes, which cannot be folded at a blank.
  if (asciiImprimable(utf8) && !utf8.contains("=?") && !motTropLong) {
    int longueur = out.size();
    for (const QByteArray &m : mots) {
      // Lines are folded at 78 characters, counting the 8 of "Subject:". A first word of 69 bytes
      // still fits (8 + 1 + 69 = 78); one of 70 moves to the next line.
      if (longueur + 1 + m.size() > 78 && longueur > 1) {
        out += "\r\n";
        longueur = 0;
      }
      out += ' ' + m;
      longueur += 1 + m.size();
    }
    return out;
  }
  // Encoded words of at most 39 bytes of UTF-8 (a 64-character word), never
  // cutting a character in two.
  int pos = 0;
  bool premier = true;
  while (pos < utf8.size()) {
    // The cut moves back while the byte after it is a UTF-8 continuation byte. With 38 ASCII
    // letters followed by "é" (two bytes), 39 would split the "é", so n becomes 38. It stays at 1
    // or more, so the loop advances.
    int n = qMin(39, utf8.size() - pos);
    while (n > 1 && pos + n < utf8.size() && (uchar(utf8[pos + n]) & 0xC0) == 0x80) --n;
    // The break and blank between two encoded words are dropped by mail readers, so the pieces
    // join up without a gap.
    out += premier ? " " : "\r\n ";
    out += "=?UTF-8?B?" + utf8.mid(pos, n).toBase64() + "?=";
    premier = false;
    pos += n;
  }
  return out;
}

QByteArray corpsMime(const QString &corps, QByteArray *encodage) {
  QString texte = corps;
  // The pairs go first; replacing lone CRs first would turn each CRLF into two line ends.
  texte.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  texte.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QByteArray utf8 = texte.toUtf8();
  // 7bit needs ASCII without null characters and lines of at most 998 bytes, the limit for a mail
  // line. Lengths are measured while lines still end in a bare LF, so the line end is not counted.
  bool septBits = true;
  for (const char c : utf8)
    if (c == '\0' || uchar(c) > 0x7f) septBits = false;
  for (const QByteArray &ligne : utf8.split('\n'))
    if (ligne.size() > 998) septBits = false;

  utf8.replace("\n", "\r\n");
  if (septBits) {
    *encodage = "7bit";
    if (!utf8.endsWith("\r\n")) utf8 += "\r\n";
    return utf8;
  }
  *encodage = "base64";
  const QByteArray b64 = utf8.toBase64();
  QByteArray out;
  // MIME limits base64 lines to 76 characters. The line ends added here belong to the encoding,
  // not to the text, whose own CRLFs are already inside the base64.
  for (int i = 0; i < b64.size(); i += 76) out += b64.mid(i, 76) + "\r\n";
  return out;
}

// ---- failure texts ------------------------------------------------------------------------------

// One line, and never the password nor the login payloads that carry it.
QString nettoyer(QString texte, const QByteArray &motDePasse, const QByteArray &utilisateur) {
  texte.replace(QLatin1Char('\r'), QLatin1Char(' '));
  texte.replace(QLatin1Char('\n'), QLatin1Char(' '));
  if (motDePasse.size() >= 3) {
    // The PLAIN login sends a null, the login, a null and the password as one base64 text, while
    // LOGIN sends the base64 of the password alone. Both forms are looked for besides the password
    // itself.
    const QByteArray plain = '\0' + utilisateur + '\0' + motDePasse;
    for (const QByteArray &secret : {motDePasse, motDePasse.toBase64(), plain.toBase64()}) {
      texte.replace(QString::fromUtf8(secret), QLatin1String("***"));
    }
  }
  return texte.trimmed();
}

// Drops what libcurl would otherwise print on standard output. It must report the whole size as
// taken, since a smaller number makes libcurl fail the transfer.
size_t ignorer(char *, size_t size, size_t n, void *) { return size * n; }

// The mail being sent and how far libcurl has read it; pos stays between 0 and the size of
// donnees.
struct Lecture {
  QByteArray donnees;
  int pos = 0;
};

// Gives libcurl the next piece, as large as its buffer allows, and 0 at the end. With a 16384-byte
// buffer, a 20000-byte mail goes as 16384, then 3616. Lines that start with a dot need no care
// here, because libcurl escapes them for SMTP.
size_t lireMail(char *buf, size_t size, size_t n, void *userData) {
  auto *l = static_cast<Lecture *>(userData);
  const size_t reste = size_t(l->donnees.size() - l->pos);
  const size_t k = qMin(reste, size * n);
  std::memcpy(buf, l->donnees.constData() + l->pos, k);
  l->pos += int(k);
  return k;
}

struct SlistFree {
  void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

}  // namespace

QByteArray composer(const Mail &mail, const QDateTime &date) {
  if (!adresseSimple(mail.de) || !adresseSimple(mail.pour)) return {};
  // An invalid date is replaced by the current time, because dateRfc5322 indexes its tables with
  // the day and the month.
  const QDateTime quand = date.isValid() ? date : QDateTime::currentDateTime();
  const QByteArray domaine = mail.de.mid(mail.de.indexOf(QLatin1Char('@')) + 1).toLatin1();
  QByteArray encodage;
  // The body is made before the headers because it decides the Content-Transfer-Encoding written
  // among them.
  const QByteArray corps = corpsMime(mail.corps, &encodage);

  QByteArray out;
  out += "Date: " + dateRfc5322(quand) + "\r\n";
  out += "From: " + mail.de.toLatin1() + "\r\n";
  out += "To: " + mail.pour.toLatin1() + "\r\n";
  out += enteteSujet(mail.sujet) + "\r\n";
  out += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::Id128) + '.' +
         QByteArray::number(quand.toMSecsSinceEpoch()) + '@' + domaine + ">\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=UTF-8\r\n";
  out += "Content-Transfer-Encoding: " + encodage + "\r\n";
  // The empty line ends the headers; what follows is the body.
  out += "\r\n";
  out += corps;
  return out;
}

// ---- the connection -----------------------------------------------------------------------------

struct Connexion::Impl {
  CURL *curl = nullptr;
  bool connectee = false;  // logged in: from then on no other socket may be opened
  QString adresse;         // smtp://host:port, for the failure texts
  QByteArray utilisateur, motDePasse;
  // libcurl writes here through a plain pointer, so the buffer must live as long as the handle.
  char erreur[CURL_ERROR_SIZE] = {0};

  ~Impl() {
    // The handle goes before the members are destroyed: libcurl still holds pointers to erreur and
    // to this object while it says goodbye.
    fermer();
    motDePasse.fill('\0');
  }

  // curl_easy_cleanup sends QUIT on the kept connection.
  void fermer() {
    if (curl) curl_easy_cleanup(curl);
    curl = nullptr;
    connectee = false;
  }

  // libcurl's general text for the code, followed by the detail in erreur when there is one. The
  // result is a single line.
  QString echec(CURLcode code) const {
    QString t =
        QStringLiteral("SMTP %1 : %2").arg(adresse, QString::fromUtf8(curl_easy_strerror(code)));
    if (erreur[0]) t += QStringLiteral(" : ") + QString::fromUtf8(erreur);
    return nettoyer(t, motDePasse, utilisateur);
  }

  // The kept connection's socket, or none when libcurl has closed it.
  curl_socket_t socket() const {
    curl_socket_t s = CURL_SOCKET_BAD;
    if (!curl || curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &s) != CURLE_OK)
      return CURL_SOCKET_BAD;
    return s;
  }
};

namespace {

// Once logged in, the handle may use its one connection only: a new socket
// would be a new, silent login in place of the one the server closed.
curl_socket_t ouvrirSocket(void *userData, curlsocktype, curl_sockaddr *a) {
  auto *d = static_cast<Connexion::Impl *>(userData);
  // A refusal here makes the transfer fail. During the first login connectee is still false, so
  // libcurl may try several addresses of the server.
  if (d->connectee) return CURL_SOCKET_BAD;
  int type = a->socktype;
#ifdef SOCK_CLOEXEC
  // Keeps the mail socket from being inherited by programs that the process starts.
  type |= SOCK_CLOEXEC;
#endif
  return ::socket(a->family, type, a->protocol);
}

// Returns false so that a caller can store the reason and fail in one statement. A null target is
// accepted and the text is then dropped.
bool ecrire(QString *cible, const QString &texte) {
  if (cible) *cible = texte;
  return false;
}

}  // namespace

Connexion::Connexion(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

Connexion::~Connexion() { fermer(); }

std::unique_ptr<Connexion> Connexion::ouvrir(const Compte &compte,
                                             const QString &autoriteSupplementaire,
                                             QString *echec) {
  bool portOk = false;
  const uint port = compte.port.trimmed().toUInt(&portOk);
  const QString hote = compte.serveur.trimmed();
  if (hote.isEmpty() || compte.adresse.isEmpty()) {
    ecrire(echec, QStringLiteral("SMTP : compte de messagerie incomplet"));
    return nullptr;
  }
  // The host is pasted into a URL, where these characters would end it or turn part of it into a
  // login or a path.
  for (const QChar c : hote) {
    if (c.unicode() <= 0x20 || QStringLiteral("/?#@[]\\").contains(c)) {
      ecrire(echec, QStringLiteral("SMTP : nom de serveur invalide"));
      return nullptr;
    }
  }
  if (!portOk || port == 0 || port > 65535) {
    ecrire(echec, QStringLiteral("SMTP : port invalide : %1").arg(compte.port.left(20)));
    return nullptr;
  }

  auto d = std::make_unique<Impl>();
  d->curl = curl_easy_init();
  if (!d->curl) {
    ecrire(echec, QStringLiteral("SMTP : client indisponible"));
    return nullptr;
  }
  const QString hoteUrl = hote.contains(QLatin1Char(':')) ? '[' + hote + ']' : hote;
  d->adresse = QStringLiteral("smtp://%1:%2").arg(hoteUrl).arg(port);
  d->utilisateur = compte.adresse.toUtf8();
  d->motDePasse = compte.motDePasse.toUtf8();

  CURL *curl = d->curl;
  const QByteArray url = d->adresse.toUtf8();
  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
  // Timeouts must not rely on signals, which do not mix with several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, d->erreur);
  // STARTTLS or nothing: libcurl greets, switches to TLS and greets again.
  curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  Confiance::configurer(curl, autoriteSupplementaire);
  // libcurl copies both; the mechanism is one the server offers.
  curl_easy_setopt(curl, CURLOPT_USERNAME, d->utilisateur.constData());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, d->motDePasse.constData());
  // Sends the first login data along with the AUTH command, which saves a round trip.
  curl_easy_setopt(curl, CURLOPT_SASL_IR, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 5L);
  // The connection lives as long as the mailbox: libcurl would otherwise drop
  // it after two idle minutes and log in again behind our back.
  curl_easy_setopt(curl, CURLOPT_MAXAGE_CONN, 10L * 365 * 24 * 3600);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, ouvrirSocket);
  // libcurl keeps this raw pointer. It stays valid after the move at the end, because only the
  // unique_ptr changes hands and the Impl stays where it is.
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, d.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ignorer);

  // Connect and log in without a mail: a NOOP leaves the logged-in
  // connection in the handle's cache.
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "NOOP");
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    ecrire(echec, d->echec(code));
    return nullptr;
  }
  // The login may succeed and the server still close at once; without a live socket there would be
  // nothing for envoyer to use.
  if (d->socket() == CURL_SOCKET_BAD) {
    ecrire(echec, QStringLiteral("SMTP %1 : connexion non conservée").arg(d->adresse));
    return nullptr;
  }
  // Set only after the login, since ouvrirSocket refuses sockets from here on and would have
  // blocked the login itself.
  d->connectee = true;
  // Undoes the NOOP settings; left in place, they would keep later transfers from sending a mail.
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
  curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
  return std::unique_ptr<Connexion>(new Connexion(std::move(d)));
}

bool Connexion::envoyer(const Mail &mail, QString *echec) {
  if (!ouverte()) return ecrire(echec, QStringLiteral("SMTP : connexion fermée"));
  // The mail is composed before the connection is touched, so a bad address fails this call and
  // leaves the connection open for the next one.
  Lecture lecture{composer(mail), 0};
  if (lecture.donnees.isEmpty())
    return ecrire(echec, QStringLiteral("SMTP : adresse de messagerie invalide"));

  // An idle SMTP connection has nothing to read: readable means the server
  // has closed it or said goodbye (421).
  const curl_socket_t s = d->socket();
  pollfd p{s, POLLIN, 0};
  // A zero timeout makes this a look, not a wait. Only 0, meaning nothing pending, lets the send
  // go on; a poll error counts as a closed connection.
  if (s == CURL_SOCKET_BAD || ::poll(&p, 1, 0) != 0) {
    d->fermer();
    return ecrire(echec,
                  QStringLiteral("SMTP %1 : connexion fermée par le serveur").arg(d->adresse));
  }

  CURL *curl = d->curl;
  const QByteArray de = '<' + mail.de.toLatin1() + '>';
  std::unique_ptr<curl_slist, SlistFree> pour(
      curl_slist_append(nullptr, ('<' + mail.pour.toLatin1() + '>').constData()));
  // Otherwise a detail left by an earlier transfer could end up in this one's failure text.
  d->erreur[0] = '\0';
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, de.constData());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, pour.get());
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, lireMail);
  curl_easy_setopt(curl, CURLOPT_READDATA, &lecture);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(lecture.donnees.size()));
  const CURLcode code = curl_easy_perform(curl);
  // The recipient list and lecture end with this function, while the handle lives on; it must not
  // keep pointers to them.
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
  curl_easy_setopt(curl, CURLOPT_READDATA, nullptr);

  long nouvelles = 0;
  // Counts the connections made by this transfer: 0 when the kept one was used. Anything more is
  // reported as a failure, even before the result code is looked at.
  curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &nouvelles);
  if (nouvelles > 0) {
    d->fermer();
    return ecrire(echec, QStringLiteral("SMTP %1 : connexion remplacée").arg(d->adresse));
  }
  if (code != CURLE_OK) {
    const QString texte = d->echec(code);
    // A refused mail does not end the connection by itself: it stays open for the next send unless
    // its socket is gone.
    if (d->socket() == CURL_SOCKET_BAD) d->fermer();
    return ecrire(echec, texte);
  }
  // The mail was accepted, so the call succeeds even if the server hung up afterwards; the next
  // call will find the connection closed.
  if (d->socket() == CURL_SOCKET_BAD) d->fermer();
  return true;
}

// Looks only at the local state, without asking the server: a connection dropped since the last
// send still counts as open until envoyer notices.
bool Connexion::ouverte() const { return d && d->curl && d->connectee; }

void Connexion::fermer() {
  if (d) d->fermer();
}

}  // namespace Smtp
