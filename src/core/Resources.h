#pragma once
// The resource folder: style sheet, window description, icons, posters, the
// local database and the updater. Chosen once at start:
//  1. the folder named by the environment variable TARVEL_RESOURCES;
//  2. else the folder "resources" laid out next to the program (a development
//     run uses the one the build lays out in build/bin/), when writable;
//  3. else (an installed, read-only copy) a per-user folder into which the
//     installed files are copied once; files already there are kept, so the
//     user's database and downloaded pictures survive.

#include <QString>

namespace Resources {

// The folder in use; chosen at first call.
QString dossier();
// Forces the folder (tests, or a caller that chose it itself).
void setDossier(const QString &path);

// The choice itself, from the installed folder, whether files can be
// created in it, and the per-user folder. Copies the missing files when it
// falls back to the per-user folder.
QString choisirDossier(const QString &installed, bool installedWritable, const QString &perUser);

}  // namespace Resources

// Absolute path of a relative path in the resource folder.
QString resource_path(const QString &relative);

// True when the file can be opened for reading.
bool fileExists(const QString &path);
