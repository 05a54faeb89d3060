#pragma once
// What every background worker shares: one run on a thread of its own, the
// text signal `progress` for the main thread and `finished`, sent once at the
// end of the run. A worker never touches a widget: it reports through its
// signals and through the globals it fills before reporting.

#include <QObject>
#include <QString>

namespace Workers {

class Worker : public QObject {
  Q_OBJECT
 public slots:
  // The kind's work, then `finished`; a failure that escapes the work is
  // written to the console and the run still finishes.
  void run();

 signals:
  void progress(const QString &message);
  void finished();

 protected:
  virtual void travailler() = 0;
  // Where a failure line says it happened.
  virtual QString lieu() const = 0;
};

}  // namespace Workers
