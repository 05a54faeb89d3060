#include "PremierAffichage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace PremierAffichage {

namespace {

QElapsedTimer gDebut;

class Guetteur : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (!vu_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
      auto *widget = static_cast<QWidget *>(watched);
      if (qobject_cast<QMainWindow *>(widget->window())) {
        vu_ = true;
        // The whole window is painted in this same pass; the queued call runs
        // once it is over.
        QTimer::singleShot(0, this, [] {
          // Processor time of every thread since the process began, loading
          // included: unlike the elapsed time, it hardly moves with the load.
          timespec cpu{};
          clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
          std::printf("premier affichage : %.2f ms, processeur %.2f ms\n",
                      gDebut.nsecsElapsed() / 1e6, cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6);
          std::fflush(stdout);
          QCoreApplication::quit();
        });
      }
    }
    return false;
  }

 private:
  bool vu_ = false;
};

}  // namespace

void noterDebut() { gDebut.start(); }

void quitterApresSiDemande(QApplication &app) {
  if (qEnvironmentVariableIntValue("TARVEL_QUITTER_APRES_AFFICHAGE") != 1) return;
  if (!gDebut.isValid()) gDebut.start();
  app.installEventFilter(new Guetteur(&app));
}

}  // namespace PremierAffichage
