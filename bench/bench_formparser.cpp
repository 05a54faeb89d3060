// The server's form reader on a 1 MB body of 100,000 fields ("00000=abc&…"):
// its parse time with the field cap lifted, beside a plain memchr split of
// the same bytes and beside the same split that only copies each field into
// the reader's list; its parse of 10,000, 50,000 and 400,000 fields (a
// linear reader keeps its time per field once past the caches). Then the
// in-process server over HTTP on loopback: the answer time of a
// 100,000-field POST to wbs.php (refused at the field cap) beside a POST of
// the same size holding one field. Medians of repeated runs; prints
// figures, judges nothing. Bounded: fixed counts, one server.

#include "remote/sql/Schema.h"
#include "server/FormParser.h"
#include "server/WebServer.h"
#include "support/TestDatabases.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

QByteArray formulaire(int champs) {
  QByteArray out;
  out.reserve(champs * 10);
  for (int i = 0; i < champs; ++i) {
    if (i) out += '&';
    out += QByteArray::number(i).rightJustified(5, '0') + "=abc";
  }
  return out;
}

// Median in milliseconds of `fois` runs.
double mediane(int fois, const std::function<void()> &f) {
  std::vector<double> ms;
  for (int i = 0; i < fois; ++i) {
    QElapsedTimer t;
    t.start();
    f();
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// The reference: every field found and split at its "=", nothing decoded.
int decoupage(const QByteArray &body) {
  const char *p = body.constData();
  const char *const end = p + body.size();
  int champs = 0;
  while (p < end) {
    const char *amp = static_cast<const char *>(std::memchr(p, '&', size_t(end - p)));
    const char *fin = amp ? amp : end;
    if (std::memchr(p, '=', size_t(fin - p))) ++champs;
    p = fin + 1;
  }
  return champs;
}

// The allocation floor: the same split, each name and value copied into
// the list of fields that the reader returns, nothing decoded or checked.
int copie(const QByteArray &body) {
  QVector<QPair<QString, QString>> champs;
  const char *p = body.constData();
  const char *const end = p + body.size();
  while (p < end) {
    const char *amp = static_cast<const char *>(std::memchr(p, '&', size_t(end - p)));
    const char *fin = amp ? amp : end;
    const char *eq = static_cast<const char *>(std::memchr(p, '=', size_t(fin - p)));
    if (eq)
      champs.append(
          {QString::fromLatin1(p, int(eq - p)), QString::fromLatin1(eq + 1, int(fin - eq - 1))});
    p = fin + 1;
  }
  return champs.size();
}

// One POST over a fresh loopback connection, read to its close: the status.
int poster(quint16 port, const QByteArray &chemin, const QByteArray &body) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  const QByteArray requete = "POST " + chemin +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\n"
                             "Content-Length: " +
                             QByteArray::number(body.size()) + "\r\n\r\n" + body;
  for (qint64 envoye = 0; envoye < requete.size();) {
    const ssize_t n =
        ::send(fd, requete.constData() + envoye, size_t(requete.size() - envoye), MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may answer and close before the whole body
    envoye += n;
  }
  QByteArray reponse;
  char tampon[4096];
  for (ssize_t n; (n = ::recv(fd, tampon, sizeof tampon, 0)) > 0;) reponse.append(tampon, int(n));
  ::close(fd);
  return reponse.startsWith("HTTP/1.1 ") ? reponse.mid(9, 3).toInt() : -1;
}

}  // namespace

int main() {
  const QByteArray grand = formulaire(100000);
  const QByteArray petit = formulaire(10000);
  std::printf("body: %d bytes, 100,000 fields\n", int(grand.size()));

  int lus = 0;
  const double lecteur = mediane(11, [&] {
    QString e;
    lus = Server::parseUrlEncoded(grand, &e, INT_MAX)->fields.size();
  });
  const double lecteur10k = mediane(11, [&] {
    QString e;
    Server::parseUrlEncoded(petit, &e, INT_MAX);
  });
  const QByteArray moyen = formulaire(50000);
  const double lecteur50k = mediane(11, [&] {
    QString e;
    Server::parseUrlEncoded(moyen, &e, INT_MAX);
  });
  // Past the body limit, for the parser alone: the shape of the curve once
  // the fields no longer fit in the caches.
  const QByteArray quadruple = formulaire(400000);
  const double lecteur400k = mediane(7, [&] {
    QString e;
    Server::parseUrlEncoded(quadruple, &e, INT_MAX);
  });
  int coupes = 0;
  const double reference = mediane(11, [&] { coupes = decoupage(grand); });
  int copies = 0;
  const double plancher = mediane(11, [&] { copies = copie(grand); });
  const double plafonne = mediane(11, [&] {
    QString e;
    Server::parseUrlEncoded(grand, &e);
  });
  std::printf("form reader, 100,000 fields, no cap (ms)   %10.3f  (%d fields)\n", lecteur, lus);
  std::printf("reference: memchr split (ms)                %10.3f  (%d fields)\n", reference,
              coupes);
  std::printf("ratio reader/split                          %10.1f\n", lecteur / reference);
  std::printf("reference: split + field copies (ms)        %10.3f  (%d fields)\n", plancher,
              copies);
  std::printf("ratio reader/copies                         %10.1f\n", lecteur / plancher);
  std::printf("form reader, 10,000 fields, no cap (ms)     %10.3f\n", lecteur10k);
  std::printf("form reader, 50,000 fields, no cap (ms)     %10.3f\n", lecteur50k);
  std::printf("form reader, 400,000 fields, 4 MB, no cap (ms) %6.3f\n", lecteur400k);
  std::printf("per field at 10,000 / 50,000 / 100,000 / 400,000 (ns) %5.0f %5.0f %5.0f %5.0f\n",
              lecteur10k * 1e2, lecteur50k * 20, lecteur * 10, lecteur400k * 2.5);
  std::printf("ratio 400,000/100,000 fields (linear: ~4)   %10.1f\n", lecteur400k / lecteur);
  std::printf("ratio 100,000/10,000 fields (linear: ~10)   %10.1f\n", lecteur / lecteur10k);
  std::printf("form reader, refused at the %d-field cap (ms) %8.3f\n", Server::kMaxChamps,
              plafonne);

  auto base = freshDatabase(QStringLiteral("sqlite"));
  SqlForms::creerSchema(base->db());
  QTemporaryDir affiches;
  TestDatabase *t = base.get();
  Server::ServeOptions o;
  o.http.tls = false;
  o.database = [t] { return t->openAnother(); };
  o.posterDir = affiches.path();
  o.imageDir = affiches.path();
  o.droitsOuverts = true;
  Server::WebServer serveur(o);
  QString erreur;
  if (!serveur.start(&erreur)) {
    std::fprintf(stderr, "server did not start: %s\n", qPrintable(erreur));
    return 1;
  }
  const QByteArray wbs = "/wp-content/plugins/tarvelcine/wbs.php";
  const QByteArray unChamp = "pad=" + QByteArray(grand.size() - 4, 'a');
  int statut = 0, statutRef = 0;
  poster(serveur.port(), wbs, grand);  // warm-up
  const double reponse = mediane(21, [&] { statut = poster(serveur.port(), wbs, grand); });
  const double reponseRef = mediane(21, [&] { statutRef = poster(serveur.port(), wbs, unChamp); });
  std::printf("POST of 100,000 fields, answer (ms, goal < 100)  %8.3f  (status %d)\n", reponse,
              statut);
  std::printf("reference: POST of one field, same size (ms)     %8.3f  (status %d)\n", reponseRef,
              statutRef);
  std::printf("ratio                                            %8.1f\n", reponse / reponseRef);
  serveur.stop();
  return 0;
}
