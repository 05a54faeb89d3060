/*
 * Prepares and starts the separate updater program. One function derives every path and address
 * from the release details; the two others take that result, one to replace the local style sheet,
 * the other to launch the updater. Both report failure through a text pointer that must not be
 * null.
 */
#include "services/MiseAJour.h"

#include "net/HttpClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>

namespace MiseAJour {

Chemins chemins(const QString &urlDossier, const QString &fichier, const QString &appli,
                const QString &plateForme, const QString &dossierRessources) {
  const QDir dossier(dossierRessources);
  Chemins c;
  c.logiciel =
      dossier.filePath(plateForme == QLatin1String("MAC") ? QStringLiteral("download")
                                                          : QStringLiteral("download.exe"));
  c.urlDownload = urlDossier + fichier;
  c.fichierACreer = dossier.filePath(fichier);
  c.appliALancer = dossier.filePath(appli);
  c.urlStyles = urlDossier + QStringLiteral("styles.qss");
  c.stylesLocal = dossier.filePath(QStringLiteral("styles.qss"));
  return c;
}

bool telechargerStyles(const Chemins &c, QString *echec) {
  const HttpResponse r = Http::get(c.urlStyles);
  if (!r.ok()) {
    *echec = r.description();
    return false;
  }
  // Nothing replaces the existing sheet until commit() succeeds; leaving early on a failed open or
  // short write keeps the former one.
  QSaveFile out(c.stylesLocal);
  if (!out.open(QIODevice::WriteOnly) || out.write(r.body) != r.body.size() || !out.commit()) {
    *echec = QStringLiteral("écriture de %1 impossible : %2").arg(c.stylesLocal, out.errorString());
    return false;
  }
  return true;
}

bool lancerLogiciel(const Chemins &c, QString *echec) {
  QProcess process;
  process.setProgram(c.logiciel);
  process.setArguments({c.urlDownload, c.fichierACreer, c.appliALancer});
  process.setWorkingDirectory(QFileInfo(c.logiciel).absolutePath());
  // Starts from the current environment so that the updater inherits it, with the two extra
  // variables added.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TARVEL_PID_APPLICATION"),
             QString::number(QCoreApplication::applicationPid()));
  env.insert(QStringLiteral("TARVEL_APPLICATION_COURANTE"),
             QCoreApplication::applicationFilePath());
  process.setProcessEnvironment(env);
  // Success means only that the process started; what it does afterwards is not known here.
  if (!process.startDetached()) {
    *echec = process.errorString();
    return false;
  }
  return true;
}

bool versionPlusRecente(const QString &versionServeur, const QString &versionCourante) {
  return !versionServeur.isEmpty() && versionServeur != versionCourante;
}

}  // namespace MiseAJour
