// Client entry point.

#include "PremierAffichage.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "ui/Startup.h"

#include <QApplication>

int main(int argc, char **argv) {
  PremierAffichage::noterDebut();
  Http::GlobalInit http;
  QApplication app(argc, argv);
  PremierAffichage::quitterApresSiDemande(app);
  Settings::loadDefault();
  return Startup::run(app);
}
