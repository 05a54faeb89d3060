// Client entry point.

#include "LigneDeCommande.h"
#include "PremierAffichage.h"
#include "TarvelVersion.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "ui/Startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#ifdef TARVEL_VERSION_TEXTE
// A build made to rehearse an update says it is the next version.
#define TARVEL_VERSION_CLIENT TARVEL_VERSION_TEXTE
#else
#define TARVEL_VERSION_CLIENT TARVEL_VERSION
#endif

int main(int argc, char **argv) {
  PremierAffichage::noterDebut();
  // Before QApplication, which aborts without a display.
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const LigneDeCommande::Decision decision = LigneDeCommande::decider(arguments);
  if (decision.issue != LigneDeCommande::Issue::Lancer)
    return LigneDeCommande::repondre(decision, QStringLiteral(TARVEL_VERSION_CLIENT), stdout,
                                     stderr);
  Http::GlobalInit http;
  QApplication app(argc, argv);
#ifdef TARVEL_VERSION_TEXTE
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
