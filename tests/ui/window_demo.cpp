// Shows the main window in a chosen mode, for screenshots:
//   window_demo standard|editeur
#include "WindowFixture.h"
#include "net/HttpClient.h"
#include "ui/Startup.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv) {
  // Declared before the application and the window, so it is destroyed after both when main
  // returns.
  Http::GlobalInit http;
  QApplication app(argc, argv);
  Mode mode;
  // Without an argument, or with another word than "editeur", the window opens in standard mode.
  mode.editeur = argc > 1 && qstrcmp(argv[1], "editeur") == 0;
  mode.cineMenuAuteur = true;
  mode.plateForme = QStringLiteral("MAC");
  Startup::appliquerStyle(app);
  std::unique_ptr<MainWindow> window = creerFenetre(mode);
  window->versionAffichee->setText(mode.editeur ? QStringLiteral(" Éditeur Version 0.30 P ")
                                                : QStringLiteral(" Version 0.30 P "));
  // Blocks here until the application quits.
  return app.exec();
}
