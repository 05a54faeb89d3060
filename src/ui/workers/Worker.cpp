/*
 * Wraps a worker's job so that an exception becomes an error line and `finished` is still sent
 * afterwards.
 */
#include "ui/workers/Worker.h"

#include "core/Reporting.h"

#include <exception>

namespace Workers {

void Worker::run() {
  try {
    travailler();
  } catch (const std::exception &e) {
    Reporting::printErreur(QString::fromLocal8Bit(e.what()), lieu());
  } catch (...) {
    Reporting::printErreur(QStringLiteral("échec inconnu"), lieu());
  }
  emit finished();
}

}  // namespace Workers
