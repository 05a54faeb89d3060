/*
 * Console lines and status notices from ReportHub go through one Sink, created at first use and
 * kept until the process ends. Lines arriving without a console wait in pending and are replayed
 * by attacherConsole; a notice arriving without a bar is dropped.
 */
#include "ui/ReportingUi.h"

#include "core/Reporting.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>
#include <QStringList>

namespace {

// Lives on the main thread: queued deliveries from workers land here.
class Sink : public QObject {
 public:
  // QPointer turns null when its widget is destroyed, so reports made after the window is gone
  // reach no dead object.
  QPointer<QPlainTextEdit> console;
  QPointer<QStatusBar> bar;
  QStringList pending;

  void line(const QString &text) {
    if (console) {
      console->appendPlainText(text);
    } else if (pending.size() < 1000) {
      // At 1000 waiting lines the newcomers are dropped and the oldest kept, so the start of the
      // run survives.
      pending << text;
    }
  }
  void notice(const QString &message, int ms) {
    if (bar) bar->showMessage(message, ms);
  }
};

Sink *sink() {
  static Sink *s = nullptr;
  if (!s) {
    // The first call decides the thread the Sink belongs to, so it must come from the main thread.
    s = new Sink;
    QObject::connect(&ReportHub::instance(), &ReportHub::consoleLine, s,
                     [](const QString &l) { sink()->line(l); });
    QObject::connect(&ReportHub::instance(), &ReportHub::statusNotice, s,
                     [](const QString &m, int ms) { sink()->notice(m, ms); });
  }
  return s;
}

}  // namespace

namespace ReportingUi {

void installer() { sink(); }

void attacherConsole(QPlainTextEdit *console) {
  Sink *s = sink();
  s->console = console;
  // Detaching with null keeps the waiting lines for the next console.
  if (!console) return;
  for (const QString &l : std::as_const(s->pending)) console->appendPlainText(l);
  s->pending.clear();
}

void attacherBarre(QStatusBar *bar) { sink()->bar = bar; }

}  // namespace ReportingUi
