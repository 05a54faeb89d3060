#pragma once
// The updater's work: download a release, check its Ed25519 signature against
// the key kept beside the updater, put it in place atomically, then start the
// application. It writes only inside its own folder; on any failure the file
// it was to replace is left as it was, a one-line note says why, and the
// application that was running is started again.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Installation {

// The public key file, in the updater's folder.
inline constexpr const char *kNomCle = "cle-mises-a-jour.pem";

// The whole call: the release and its signature.
inline constexpr int kLimiteTelechargementMs = 120 * 1000;
// How long the application that started the updater may take to quit.
inline constexpr int kAttenteApplicationMs = 10 * 1000;

// The plain file name of chemin when chemin is an absolute path directly
// inside dossier (a canonical path); empty otherwise, and for ".", ".." and
// names that begin with "-".
QString nomDansDossier(const QString &dossier, const QString &chemin);

// An http or https address with a host.
bool adresseAcceptee(const QString &url);

// A step's outcome: an empty cause is a success.
struct Telechargement {
  QByteArray octets;
  QString cause;
};

// The release at url and its signature at url + ".sig", verified against
// clePem. The cause is a short French text for the note.
Telechargement telechargerVerifie(const QString &url, const QByteArray &clePem);

// Writes octets to a hidden temporary file in dossier, synced, mode 0755
// (executable) or 0644, and renames it over dossier/nom. On failure the
// temporary file is gone, dossier/nom is untouched, and the cause is returned.
QString installer(const QString &dossier, const QString &nom, const QByteArray &octets,
                  bool executable);

// Waits until the process pid has ended, at most maxMs. Returns false when it
// still runs.
bool attendreFin(qint64 pid, int maxMs);

// The whole run with the three arguments (address, file to create,
// application to start) from the updater's canonical folder: the process's
// exit status, 0 when the release is in place and the application started.
int executer(const QStringList &arguments, const QString &dossier);

}  // namespace Installation
