#pragma once
// Signed releases: the key pair of the updates and the release folder that
// `serve --releases` serves under /releases/. A release NAME sits there with
// NAME.sig, the detached Ed25519 signature that the updater checks, and the
// style sheet of the version as styles.qss.

#include <QString>

namespace Server {

// A new pair: the private key in a new file of mode 0600 (never over an
// existing file), the public one, mode 0644, for the clients.
bool creerClesMiseAJour(const QString &fichierPrive, const QString &fichierPublic, QString *erreur);

struct Release {
  QString dossier;       // the release folder; must exist
  QString clePrivee;     // the private key file
  QString fichier;       // the release to publish
  QString nom;           // its name in the folder; empty: the file's own name
  QString feuilleStyle;  // becomes styles.qss; empty: none
};

// Signs the release, checks the signature against the key's public half,
// then puts the release, NAME.sig and styles.qss in the folder, each whole
// (a hidden temporary name renamed into place). Returns the name under
// which the release is published; empty, with `erreur`, when nothing was
// published (a file written before the failure may remain).
QString deposerRelease(const Release &r, QString *erreur);

}  // namespace Server
