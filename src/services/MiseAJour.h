#pragma once
// The hand-over to the updater program for a minor release: where its files
// go, the new style sheet, and the detached start. No widget here.

#include <QString>

namespace MiseAJour {

struct Chemins {
  QString logiciel;       // the updater, in the resource folder
  QString urlDownload;    // release folder address + release file
  QString fichierACreer;  // updater's folder + release file
  QString appliALancer;   // updater's folder + application file
  QString urlStyles;      // release folder address + "styles.qss"
  QString stylesLocal;    // updater's folder + "styles.qss"
};

// Built from the version record; the updater is "download" on the "MAC"
// platform and "download.exe" on any other, in dossierRessources.
Chemins chemins(const QString &urlDossier, const QString &fichier, const QString &appli,
                const QString &plateForme, const QString &dossierRessources);

// Fetches the style sheet and writes it whole over the local one (a
// temporary name, then a rename). False, with the cause, when the answer is
// not a style sheet that arrived whole or when it cannot be written.
bool telechargerStyles(const Chemins &c, QString *echec);

// Starts the updater with its three arguments (download address, file to
// create, application), not waited for. It is told this process's id, so
// that it starts the application once this one has ended, and this
// program's path, which it starts again when the update cannot be made.
bool lancerLogiciel(const Chemins &c, QString *echec);

// The running version is older when the server gives one that differs
// (texts compared for equality only).
bool versionPlusRecente(const QString &versionServeur, const QString &versionCourante);

}  // namespace MiseAJour
