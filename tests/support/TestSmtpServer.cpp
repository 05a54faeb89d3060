/*
 * Runs a Python SMTP server as a child process and turns its reports, one JSON object per line on
 * standard output, into counters and mail records. demarrer() starts the script, sends it the
 * account and waits for the report that carries the port. From then on lire() does all the
 * reading, so the figures advance when a test calls a waiting or counting method, not in the
 * background. No event loop is needed, since the blocking calls of QProcess drive the pipe.
 */
#include "support/TestSmtpServer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

namespace {
// Debian's interpreter: it has aiosmtpd, whatever python3 is first on PATH.
const char *const Interpreteur = "/usr/bin/python3";
}  // namespace

TestSmtpServer::~TestSmtpServer() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.closeWriteChannel();  // the script ends when its stdin closes
  if (!process_.waitForFinished(3000)) {
    process_.kill();
    process_.waitForFinished(3000);
  }
}

bool TestSmtpServer::demarrer(const TestCa &ca, const QString &utilisateur,
                              const QString &motDePasse) {
  // The script's errors go straight to the test's own output, which leaves standard output to the
  // reports.
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(QString::fromLatin1(Interpreteur), {QStringLiteral(TARVEL_SMTP_SERVER_SCRIPT),
                                                     ca.serverCertFile(), ca.serverKeyFile()});
  if (!process_.waitForStarted(5000)) {
    qWarning("TestSmtpServer: %s cannot start: %s", Interpreteur,
             qPrintable(process_.errorString()));
    return false;
  }
  // The account goes through the pipe, not the command line.
  const QJsonObject compte{{QStringLiteral("utilisateur"), utilisateur},
                           {QStringLiteral("motDePasse"), motDePasse}};
  process_.write(QJsonDocument(compte).toJson(QJsonDocument::Compact) + '\n');
  QElapsedTimer t;
  t.start();
  // Ends on the ready report, after 10 seconds, or as soon as the script exits. Each read gets the
  // time left: 6000 ms once 4000 have passed. The minimum of 1 matters because QProcess takes -1
  // as a wait without limit.
  while (port_ == 0 && t.elapsed() < 10000 && process_.state() == QProcess::Running)
    lire(int(qMax<qint64>(1, 10000 - t.elapsed())));
  if (port_ == 0) qWarning("TestSmtpServer: no ready report from the script");
  return port_ != 0;
}

void TestSmtpServer::lire(int ms) {
  // A complete line already buffered is taken without waiting.
  if (!process_.canReadLine()) process_.waitForReadyRead(ms);
  tampon_ += process_.readAllStandardOutput();
  int fin;
  // One read can bring several reports or end in the middle of one; an unfinished line stays in
  // tampon_ for the next call. A line that is not a JSON object gives an empty type and is passed
  // over.
  while ((fin = tampon_.indexOf('\n')) >= 0) {
    const QJsonObject e = QJsonDocument::fromJson(tampon_.left(fin)).object();
    tampon_.remove(0, fin + 1);
    const QString type = e.value(QStringLiteral("event")).toString();
    if (type == QLatin1String("ready")) {
      port_ = quint16(e.value(QStringLiteral("port")).toInt());
    } else if (type == QLatin1String("connect")) {
      ++connexions_;
    } else if (type == QLatin1String("auth")) {
      ++auths_;
    } else if (type == QLatin1String("quit")) {
      ++quits_;
    } else if (type == QLatin1String("dropped")) {
      ++coupures_;
    } else if (type == QLatin1String("mail")) {
      MailRecu m;
      m.de = e.value(QStringLiteral("de")).toString();
      for (const QJsonValue &v : e.value(QStringLiteral("pour")).toArray()) m.pour << v.toString();
      m.sujet = e.value(QStringLiteral("sujet")).toString();
      m.corps = e.value(QStringLiteral("corps")).toString();
      m.expediteur = e.value(QStringLiteral("expediteur")).toString();
      m.destinataire = e.value(QStringLiteral("destinataire")).toString();
      // Base64 carries the raw bytes through JSON, whose strings hold text.
      m.brut = QByteArray::fromBase64(e.value(QStringLiteral("brut")).toString().toLatin1());
      mails_ << m;
    }
  }
}

bool TestSmtpServer::attendreMails(int n, int ms) {
  QElapsedTimer t;
  t.start();
  // Collects what has already arrived, so that even a limit of 0 ms can succeed.
  lire(0);
  while (mails_.size() < n && t.elapsed() < ms) lire(int(qMax<qint64>(1, ms - t.elapsed())));
  return mails_.size() >= n;
}

bool TestSmtpServer::attendreQuits(int n, int ms) {
  QElapsedTimer t;
  t.start();
  lire(0);
  while (quits_ < n && t.elapsed() < ms) lire(int(qMax<qint64>(1, ms - t.elapsed())));
  return quits_ >= n;
}

// The script reports each event before it answers the client, so what the
// client has seen is already in the pipe: a short read picks it up.
QVector<TestSmtpServer::MailRecu> TestSmtpServer::mails() {
  lire(50);
  return mails_;
}

int TestSmtpServer::connexions() {
  lire(50);
  return connexions_;
}

int TestSmtpServer::quits() {
  lire(50);
  return quits_;
}

int TestSmtpServer::authentifications() {
  lire(50);
  return auths_;
}

bool TestSmtpServer::couperConnexions() {
  // The count grows over the server's life, so success is a rise above its earlier value: a second
  // call waits for it to go from 1 to 2.
  const int avant = coupures_;
  // Standard input was left open after the account line and serves as the command channel.
  process_.write("drop\n");
  QElapsedTimer t;
  t.start();
  while (coupures_ == avant && t.elapsed() < 5000) lire(int(qMax<qint64>(1, 5000 - t.elapsed())));
  return coupures_ > avant;
}
