#include "ui/workers/Fonction.h"

#include "core/Reporting.h"
#include "core/Settings.h"
#include "remote/DbMysqlEchanges.h"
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
    ouvrirSmtp();
  } else {
    Reporting::printErreur(QStringLiteral("action inconnue"), lieu());
  }
}

void fonction::ouvrirSmtp() {
  if (!action_.connexionSmtp) return;
  const DB_MYSQL::ServeurSmtp s = DB_MYSQL::dbReadServeurSmtp();
  if (s.notificationParServeur) return;  // the server sends the mail itself
  const Smtp::Compte compte{s.smtpServer, s.port, s.email, s.password};
  QString echec;
  // The failure text never holds the password.
  *action_.connexionSmtp =
      Smtp::Connexion::ouvrir(compte, Settings::current()->extraCaFile, &echec);
  if (!*action_.connexionSmtp) Reporting::printErreur(echec, lieu());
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
