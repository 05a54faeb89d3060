/*
 * Carries out one update: fetches a file and its detached signature, checks them, puts the file in
 * place and starts the application. executer runs the steps in order, and a step that fails before
 * the file is in place goes to echouer, which leaves a note and restarts an application. The
 * release stays in memory until its signature has been verified, and reaches its final name by a
 * rename, so a failure before that leaves the old file untouched. Steps report failure as a short
 * French cause, with empty meaning success; the details go to stderr.
 */
#include "Installation.h"

#include "core/NoteMiseAJour.h"
#include "net/HttpClient.h"
#include "net/Signature.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Installation {

namespace {

// A signature body of another length is refused without calling the verification.
constexpr int kTailleSignature = 64;
// Upper limit for the signature's transfer; telechargerVerifie lowers it when the download has
// used up most of the total time.
constexpr int kLimiteSignatureMs = 30 * 1000;

void journal(const QString &ligne) {
  std::fprintf(stderr, "download : %s\n", qUtf8Printable(ligne));
  std::fflush(stderr);
}

// Addresses on stderr: no credentials and no query, which may carry a token.
QString affichable(const QString &url) {
  return QUrl(url).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// The client's failure text names the address without credentials; the
// query goes too.
QString echecAffichable(const HttpResponse &r, const QString &url) {
  QString texte = r.failure;
  // Two passes, because the text may hold the address as given or already without its credentials.
  // In the second form the query is still there.
  return texte.replace(url, affichable(url))
      .replace(QUrl(url).toString(QUrl::RemoveUserInfo), affichable(url));
}

bool commencePar(const QString &echec, CURLcode code) {
  return echec.startsWith(QString::fromUtf8(curl_easy_strerror(code)));
}

// The client gives a failure text; the note wants a short cause. The texts
// compared are the ones the client builds (its own silence and size texts,
// libcurl's for the rest), so they cannot drift apart.
QString causeSansReponse(const HttpResponse &r) {
  // The tests go by the start of the text, since details may follow it. Silence and excess size
  // have the client's own wording, so they are looked for before libcurl's messages.
  if (r.failure.startsWith(QStringLiteral("délai de lecture dépassé")))
    return QStringLiteral("serveur muet");
  if (r.failure.startsWith(QStringLiteral("réponse trop volumineuse")))
    return QStringLiteral("fichier trop volumineux");
  if (commencePar(r.failure, CURLE_OPERATION_TIMEDOUT))
    return QStringLiteral("téléchargement trop long");
  if (commencePar(r.failure, CURLE_UNSUPPORTED_PROTOCOL)) return QStringLiteral("adresse refusée");
  if (commencePar(r.failure, CURLE_COULDNT_RESOLVE_HOST) ||
      commencePar(r.failure, CURLE_COULDNT_CONNECT))
    return QStringLiteral("serveur injoignable");
  if (commencePar(r.failure, CURLE_PEER_FAILED_VERIFICATION) ||
      commencePar(r.failure, CURLE_SSL_CONNECT_ERROR))
    return QStringLiteral("connexion non sécurisée");
  // Whatever is not recognised above ends here, including a transfer cut in the middle.
  return QStringLiteral("téléchargement interrompu");
}

HttpResponse telecharger(const QString &url, int limiteMs) {
  HttpRequest req;
  req.url = url;
  req.totalTimeoutMs = limiteMs;
  return Http::send(req);
}

// The status means something only if an answer came. A 204 passes too, and its empty body is
// caught later by the empty file check.
bool deuxCents(const HttpResponse &r) { return r.answered && r.status >= 200 && r.status < 300; }

// Signal 0 sends nothing and only tests that the process exists. EPERM means that it exists but
// belongs to another user, so it counts as alive.
bool vivant(qint64 pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; }

// Writes all of octets; a short write is retried, so the error that stops it
// (ENOSPC, EFBIG, EDQUOT...) is the one reported.
bool toutEcrire(int fd, const QByteArray &octets) {
  const char *p = octets.constData();
  qint64 reste = octets.size();
  while (reste > 0) {
    // Of 100 bytes, a first write may take 60; the loop then goes on with the other 40. An
    // interrupted call is simply repeated.
    const ssize_t n = ::write(fd, p, size_t(reste));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      // A write of 0 bytes sets no errno. Giving it one avoids an endless loop and lets the caller
      // report an error rather than a stale value.
      errno = EIO;
      return false;
    }
    p += n;
    reste -= n;
  }
  return true;
}

QString causeEcriture(int erreur) {
  // No space left, file size limit and quota share one cause, since the remedy is much the same
  // for the user.
  if (erreur == ENOSPC || erreur == EFBIG || erreur == EDQUOT)
    return QStringLiteral("écriture impossible (disque plein ?)");
  return QStringLiteral("écriture impossible");
}

// A started program gets the default signal dispositions back: ignored ones
// would be inherited through exec.
void retablirSignaux() {
  std::signal(SIGXFSZ, SIG_DFL);
  std::signal(SIGPIPE, SIG_DFL);
}

bool lancer(const QString &programme) {
  retablirSignaux();
  qint64 pid = 0;
  // Starts the program in its own folder and detached, so it outlives the updater. True means that
  // it was started, not that it went on to run well.
  const bool ok = QProcess::startDetached(programme, {}, QFileInfo(programme).absolutePath(), &pid);
  journal(ok ? QStringLiteral("lancement de %1 : ok (pid %2)").arg(programme).arg(pid)
             : QStringLiteral("lancement de %1 : échec").arg(programme));
  return ok;
}

void attendreApplication() {
  bool ok = false;
  const qint64 pid = qEnvironmentVariable("TARVEL_PID_APPLICATION").toLongLong(&ok);
  // An unset or non-numeric variable means that there is no process to wait for.
  if (!ok) return;
  if (attendreFin(pid, kAttenteApplicationMs))
    journal(QStringLiteral("application précédente terminée"));
  else
    journal(QStringLiteral("l'application précédente (pid %1) tourne encore").arg(pid));
}

bool executable(const QString &chemin) {
  const QFileInfo fi(chemin);
  return fi.isFile() && fi.isExecutable();
}

// Failure: the note, then the application that was running, again.
int echouer(const QString &dossier, const QString &cause, const QString &applicationSure) {
  journal(QStringLiteral("échec : %1").arg(cause));
  // Tiny: it may still fit when the release did not.
  if (!NoteMiseAJour::ecrire(dossier, QStringLiteral("Mise à jour non installée : ") + cause))
    journal(QStringLiteral("note impossible à écrire"));
  // The application named by the client comes first, then the one from the command line. Each must
  // be an executable file, and if neither is, nothing is started.
  const QString courante = qEnvironmentVariable("TARVEL_APPLICATION_COURANTE");
  QString relancer;
  if (!courante.isEmpty() && executable(courante))
    relancer = courante;
  else if (!applicationSure.isEmpty() && executable(applicationSure))
    relancer = applicationSure;
  // The note is written before this wait and the restart, so the restarted application can find
  // it.
  attendreApplication();
  if (relancer.isEmpty())
    journal(QStringLiteral("aucune application à relancer"));
  else
    lancer(relancer);
  return 1;
}

}  // namespace

// Returns the bare file name if the path lies directly in dossier, else an empty string. For
// /opt/t/appli the name is appli and the parent /opt/t. dossier must already be canonical, as it
// is compared as it stands.
QString nomDansDossier(const QString &dossier, const QString &chemin) {
  if (dossier.isEmpty() || !chemin.startsWith(QLatin1Char('/'))) return {};
  const int barre = chemin.lastIndexOf(QLatin1Char('/'));
  const QString nom = chemin.mid(barre + 1);
  if (nom.isEmpty() || nom == QLatin1String(".") || nom == QLatin1String("..") ||
      nom.startsWith(QLatin1Char('-')))
    return {};
  const QString parent = barre == 0 ? QStringLiteral("/") : chemin.left(barre);
  // Resolves links and dot-dot parts of the parent only, so the file itself need not exist yet. A
  // missing parent gives an empty path and is refused.
  const QString canonique = QFileInfo(parent).canonicalFilePath();
  if (canonique.isEmpty() || canonique != dossier) return {};
  return nom;
}

// Checks the form of the address without contacting the host. Strict parsing refuses malformed
// text instead of repairing it.
bool adresseAcceptee(const QString &url) {
  const QUrl u(url, QUrl::StrictMode);
  const QString schema = u.scheme().toLower();
  return u.isValid() && (schema == QLatin1String("http") || schema == QLatin1String("https")) &&
         !u.host().isEmpty();
}

// Exactly one of the two results is filled in: cause on failure, or octets once the signature
// matches. Unverified bytes never leave this function.
Telechargement telechargerVerifie(const QString &url, const QByteArray &clePem) {
  Telechargement t;
  QElapsedTimer chrono;
  chrono.start();
  const HttpResponse fichier = telecharger(url, kLimiteTelechargementMs);
  if (!fichier.answered) {
    journal(QStringLiteral("téléchargement de %1 : %2")
                .arg(affichable(url), echecAffichable(fichier, url)));
    t.cause = causeSansReponse(fichier);
    return t;
  }
  if (!deuxCents(fichier)) {
    journal(QStringLiteral("téléchargement de %1 : statut HTTP %2")
                .arg(affichable(url))
                .arg(fichier.status));
    t.cause = QStringLiteral("téléchargement refusé (statut HTTP %1)").arg(fichier.status);
    return t;
  }
  if (fichier.body.isEmpty()) {
    journal(QStringLiteral("téléchargement de %1 : fichier vide").arg(affichable(url)));
    t.cause = QStringLiteral("fichier vide");
    return t;
  }
  journal(QStringLiteral("téléchargement de %1 : %2 octets")
              .arg(affichable(url))
              .arg(fichier.body.size()));

  const QString urlSignature = url + QStringLiteral(".sig");
  // The signature gets what is left of the total time, between 1 s and 30 s. With 100 s left it
  // gets 30 s, with 5 s left it gets 5 s, and with the time used up it still gets 1 s.
  const int reste = kLimiteTelechargementMs - int(chrono.elapsed());
  const HttpResponse signature = telecharger(urlSignature, qBound(1000, reste, kLimiteSignatureMs));
  if (!signature.answered) {
    journal(QStringLiteral("signature %1 : %2")
                .arg(affichable(urlSignature), echecAffichable(signature, urlSignature)));
    t.cause = causeSansReponse(signature);
    return t;
  }
  if (!deuxCents(signature)) {
    journal(QStringLiteral("signature %1 : statut HTTP %2")
                .arg(affichable(urlSignature))
                .arg(signature.status));
    t.cause = QStringLiteral("signature absente");
    return t;
  }
  if (signature.body.size() != kTailleSignature ||
      !Signature::verifier(clePem, fichier.body, signature.body)) {
    journal(QStringLiteral("signature : invalide (%1 octets)").arg(signature.body.size()));
    t.cause = QStringLiteral("signature invalide");
    return t;
  }
  journal(QStringLiteral("signature : valide"));
  t.octets = fichier.body;
  return t;
}

// Returns an empty string on success, else the cause. The old file keeps its name and bytes until
// the rename, which replaces it in one step.
QString installer(const QString &dossier, const QString &nom, const QByteArray &octets,
                  bool estApplication) {
  const QByteArray cible = QFile::encodeName(QDir(dossier).filePath(nom));
  // The temporary file sits in the target folder because a rename cannot cross file systems. The
  // call below replaces the six X in this buffer with the real name, used afterwards by rename and
  // unlink.
  QByteArray temporaire =
      QFile::encodeName(QDir(dossier).filePath(QLatin1Char('.') + nom + QStringLiteral(".XXXXXX")));
  const int fd = ::mkostemp(temporaire.data(), O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, because the logging below may change errno.
    const int erreur = errno;
    journal(
        QStringLiteral("fichier temporaire : %1").arg(QString::fromLocal8Bit(strerror(erreur))));
    return causeEcriture(erreur);
  }
  int erreur = 0;
  // The chain stops at the first failure, so errno belongs to that step. The mode must be set
  // because mkostemp creates a file that only its owner can read and write. The bytes are synced
  // before the rename, lest a power cut leave the new name on incomplete data.
  if (!toutEcrire(fd, octets) || ::fchmod(fd, estApplication ? 0755 : 0644) != 0 ||
      ::fsync(fd) != 0)
    erreur = errno;
  // Closed in all cases, but an earlier error is kept: it is the real cause.
  if (::close(fd) != 0 && erreur == 0) erreur = errno;
  if (erreur == 0 && ::rename(temporaire.constData(), cible.constData()) != 0) erreur = errno;
  if (erreur != 0) {
    ::unlink(temporaire.constData());
    journal(
        QStringLiteral("écriture de %1 : %2").arg(nom, QString::fromLocal8Bit(strerror(erreur))));
    return causeEcriture(erreur);
  }
  // The new name must survive a power cut as well as the bytes.
  const int dir =
      ::open(QFile::encodeName(dossier).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Logged only: the new file is already in place, so reporting a failure here would be false.
  if (dir < 0 || ::fsync(dir) != 0)
    journal(QStringLiteral("synchronisation du dossier : %1")
                .arg(QString::fromLocal8Bit(strerror(errno))));
  if (dir >= 0) ::close(dir);
  journal(QStringLiteral("écriture de %1 : %2 octets en place").arg(nom).arg(octets.size()));
  return {};
}

// True once the process is gone, false if it still runs after maxMs. It is looked at every 100 ms,
// and an ended child that its parent has not reaped yet still counts as running.
bool attendreFin(qint64 pid, int maxMs) {
  // 0, 1 and negative numbers name groups or init, never the application.
  if (pid <= 1) return true;
  QElapsedTimer chrono;
  chrono.start();
  while (vivant(pid)) {
    if (chrono.elapsed() >= maxMs) return false;
    QThread::msleep(100);
  }
  return true;
}

// Expects the address, the file to replace and the application to start, in this order. A missing
// argument reads as empty and is refused by the checks below. Returns 0 only if the file is
// installed and the application started.
int executer(const QStringList &arguments, const QString &dossier) {
  const QString url = arguments.value(0);
  const QString nomFichier = nomDansDossier(dossier, arguments.value(1));
  const QString nomApplication = nomDansDossier(dossier, arguments.value(2));
  // Only an application inside the folder is started: a refused path is not run.
  const QString application =
      nomApplication.isEmpty() ? QString() : QDir(dossier).filePath(nomApplication);

  if (!adresseAcceptee(url))
    return echouer(dossier, QStringLiteral("adresse refusée"), application);
  if (nomFichier.isEmpty() || nomApplication.isEmpty())
    return echouer(dossier, QStringLiteral("fichier hors du dossier du programme de mise à jour"),
                   application);
  journal(QStringLiteral("dossier %1, fichier %2, application %3")
              .arg(dossier, nomFichier, nomApplication));

  QFile fichierCle(QDir(dossier).filePath(QString::fromLatin1(kNomCle)));
  // A missing, unreadable or empty key file gives the same empty array, and the update stops
  // before any download.
  const QByteArray cle = fichierCle.open(QIODevice::ReadOnly) ? fichierCle.readAll() : QByteArray();
  if (cle.isEmpty())
    return echouer(dossier, QStringLiteral("clé de vérification absente"), application);

  const Telechargement t = telechargerVerifie(url, cle);
  if (!t.cause.isEmpty()) return echouer(dossier, t.cause, application);

  // The file gets execute permission only when it is the application itself; another file is
  // installed as plain data.
  const QString cause = installer(dossier, nomFichier, t.octets, nomFichier == nomApplication);
  if (!cause.isEmpty()) return echouer(dossier, cause, application);

  // Waits so that the old and the new application do not run side by side. If the wait runs out,
  // the start goes ahead all the same.
  attendreApplication();
  // The file is already replaced at this point, so echouer, whose note says that nothing was
  // installed, would be wrong here.
  if (!lancer(application)) {
    NoteMiseAJour::ecrire(
        dossier,
        QStringLiteral("Mise à jour installée, application non relancée : ") + nomApplication);
    return 1;
  }
  return 0;
}

}  // namespace Installation
