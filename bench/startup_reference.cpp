// The start-up benchmark's reference: an empty main window of the client's
// size under the client's style sheet (the file named as the first argument),
// timed to its first paint like the client.

#include "PremierAffichage.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>

int main(int argc, char **argv) {
  PremierAffichage::noterDebut();
  QApplication app(argc, argv);
  PremierAffichage::quitterApresSiDemande(app);
  if (argc > 1) {
    QFile qss(QString::fromLocal8Bit(argv[1]));
    if (qss.open(QIODevice::ReadOnly | QIODevice::Text))
      app.setStyleSheet(QString::fromUtf8(qss.readAll()));
  }
  QMainWindow window;
  window.resize(1180, 820);
  window.show();
  return app.exec();
}
