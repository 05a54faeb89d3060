#include "core/Reporting.h"

#include <QCoreApplication>
#include <QThread>

ReportHub &ReportHub::instance() {
  static ReportHub *hub = [] {
    auto *h = new ReportHub;
    // Receivers decide the delivery thread; keeping the hub on the main
    // thread avoids tying it to a worker that may finish.
    if (QCoreApplication *app = QCoreApplication::instance()) h->moveToThread(app->thread());
    return h;
  }();
  return *hub;
}

namespace Reporting {

int dureeNotice(Composant composant) { return composant == Composant::Main ? 5000 : 2000; }

void printConsole(const QString &line) { emit ReportHub::instance().consoleLine(line); }

void printInfoMessage(Composant composant, const QString &message) {
  emit ReportHub::instance().statusNotice(message, dureeNotice(composant));
}

QString ligneErreur(const QString &echec, const QString &place) {
  return QStringLiteral("Erreur  : ") + echec + QStringLiteral(" ligne No : ") + place;
}

void printErreur(const QString &echec, const QString &place) {
  printConsole(ligneErreur(echec, place));
}

void printErreur(const std::exception &e, const QString &place) {
  printErreur(QString::fromStdString(e.what()), place);
}

}  // namespace Reporting
