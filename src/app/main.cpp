// Client entry point: process-wide set-up. The window is built on top of it.

#include "core/Settings.h"
#include "net/HttpClient.h"

#include <QApplication>

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QApplication app(argc, argv);
  Settings::loadDefault();
  return 0;
}
