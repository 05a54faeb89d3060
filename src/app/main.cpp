// Client entry point.

#include "PremierAffichage.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "ui/Startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char **argv) {
  PremierAffichage::noterDebut();
  Http::GlobalInit http;
  QApplication app(argc, argv);
#ifdef TARVEL_VERSION_TEXTE
  // A build made to rehearse an update says it is the next version.
  Globals::version = QStringLiteral(TARVEL_VERSION_TEXTE);
#endif
  PremierAffichage::quitterApresSiDemande(app);
  // Qt's own buttons and dialogs speak French like the rest of the window.
  QTranslator qtFrancais;
  if (qtFrancais.load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtFrancais);
  Settings::loadDefault();
  return Startup::run(app);
}
