// Client entry point.

#include "core/Settings.h"
#include "net/HttpClient.h"
#include "ui/Startup.h"

#include <QApplication>

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QApplication app(argc, argv);
  Settings::loadDefault();
  return Startup::run(app);
}
