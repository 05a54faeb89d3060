#pragma once
// The resource folder: style sheet, window description, icons, posters, the
// local database and the updater. Chosen once at start:
//  1. the folder named by the environment variable TARVEL_RESOURCES, used as
//     it is (tests, a portable copy);
//  2. else the user's folder ~/.local/share/tarvel-vadi/resources
//     (XDG_DATA_HOME), filled from the installed folder: "resources" next to
//     the program (a build lays it out in build/bin/), or
//     ../share/tarvel-vadi/resources for an installed program. Missing files
//     are copied and program files refreshed when the installed one is newer;
//     the user's database is never replaced, so the playlist and identity
//     live outside any build tree and survive rebuilds and upgrades. A
//     program that sits in the user's folder itself (an updated client)
//     uses it directly.

#include <QString>

namespace Resources {

// The folder in use; chosen at first call.
QString dossier();
// Forces the folder (tests, or a caller that chose it itself).
void setDossier(const QString &path);

// The choice itself, from the installed folder and the per-user folder:
// brings the per-user folder up to date and returns it.
QString choisirDossier(const QString &installed, const QString &perUser);

}  // namespace Resources

// Absolute path of a relative path in the resource folder.
QString resource_path(const QString &relative);

// True when the file can be opened for reading.
bool fileExists(const QString &path);
