/*
 * Looks up the latest published version, offers it in a box and carries out the choice.
 * miseAJourVersion() asks the question and passes the record's fields to lanceMaj(), which either
 * fetches the styles and starts the updater or opens the download link, then quits the
 * application.
 */
#include "ui/maintenance/MiseAJour.h"

#include "core/Globals.h"
#include "core/Reporting.h"
#include "core/Resources.h"
#include "remote/DbMysql.h"
#include "services/MiseAJour.h"
#include "ui/MainWindow.h"
#include "ui/Onglet.h"
#include "ui/Startup.h"
#include "ui/UiGlobals.h"
#include "ui/maintenance/GMiseAJour.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <exception>
#include <memory>

namespace Maintenance {

void miseAJourVersion() {
  // Without a server connection the command ends here, before any query.
  if (!Startup::connecteAuServeur()) return;
  try {
    const DB_MYSQL::DerniereVersion derniere =
        DB_MYSQL::dbGetLastVersion(Globals::editeur, Globals::plateForme);
    // Deletes the box on leaving the block, also when an exception is thrown; its parent would
    // otherwise keep it until the window closes.
    std::unique_ptr<QMessageBox> box(
        boiteMiseAJour(derniere, Globals::version, Globals::idUtilisateur, Globals::myMain));
    box->exec();
    // The up-to-date box's own OK button accepts too.
    if (box->clickedButton() && box->clickedButton()->objectName() == kMettreAJour)
      lanceMaj(derniere.url, derniere.fichier, derniere.appli, derniere.typeRelease);
  } catch (const std::exception &e) {
    Reporting::printErreur(e, QStringLiteral("miseAJourVersion"));
  }
}

void lanceMaj(const QString &urlDossier, const QString &fichier, const QString &appli,
              const QString &typeRelease) {
  using Reporting::printConsole;
  if (typeRelease == QLatin1String("mineure")) {
    const MiseAJour::Chemins c =
        MiseAJour::chemins(urlDossier, fichier, appli, Globals::plateForme, Resources::dossier());
    printConsole(QStringLiteral("soft A lancer = ") + c.logiciel);
    printConsole(QStringLiteral("url Download= ") + c.urlDownload);
    printConsole(QStringLiteral("fichier à créer = ") + c.fichierACreer);
    printConsole(QStringLiteral("appli à lancer = ") + c.appliALancer);
    printConsole(QStringLiteral("url Styles=") + c.urlStyles);
    QString echec;
    // The order matters: the updater is started only if the styles were downloaded, and echec
    // holds the message of whichever step failed.
    if (!MiseAJour::telechargerStyles(c, &echec) || !MiseAJour::lancerLogiciel(c, &echec)) {
      printConsole(QStringLiteral("erreur de lancement du module : ") + c.logiciel);
      printConsole(echec);
    }
  } else {
    // The two parts are joined as they are, so urlDossier has to bring its own final slash.
    const QString adresse = urlDossier + fichier;
    if (!ouvrirLien(adresse)) {
      // The window stays: its status bar says why and the console keeps the address.
      printConsole(QStringLiteral("Impossible d'ouvrir le lien de téléchargement : ") + adresse);
      return;
    }
  }
  Startup::quitte();
}

}  // namespace Maintenance
