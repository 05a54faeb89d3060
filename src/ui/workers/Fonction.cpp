#include "ui/workers/Fonction.h"

#include "core/Reporting.h"
#include "services/FondEcran.h"
#include "services/Services.h"

namespace Workers {

fonction::fonction(ActionFonction action) : action_(std::move(action)) {}

QString fonction::lieu() const { return QStringLiteral("fonction ") + action_.action; }

void fonction::travailler() {
  if (!internetOn()) return;
  if (action_.action == QLatin1String("lireFondEcran")) {
    lireFondEcran();
  } else if (action_.action == QLatin1String("ouvrirSmtp")) {
    // The mail connection comes with the messaging view.
    Reporting::printErreur(QStringLiteral("action pas encore prise en charge"), lieu());
  } else {
    Reporting::printErreur(QStringLiteral("action inconnue"), lieu());
  }
}

void fonction::lireFondEcran() {
  const FilmPtr &film = action_.film;
  if (!film || !film->urlFondEcran || film->urlFondEcran->isEmpty()) return;
  QString echec;
  // Decoded here, off the main thread; the record is read by the main thread
  // only once this worker has finished.
  const QImage image = ::lireFondEcran(*film->urlFondEcran, &echec);
  if (image.isNull()) {
    Reporting::printErreur(echec, lieu());
    return;
  }
  film->picFondEcran = image;
}

}  // namespace Workers
