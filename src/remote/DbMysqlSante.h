#pragma once
// The health of a film's links as the reference server sees it: the users'
// reports of links that do not play, and (for editors) the outcome of the
// server's last check of each link. A peer without these services, or a
// database without their tables, simply does not have them: the calls then
// say so without a word on the console or the status bar.

#include "remote/sql/SanteLiens.h"

#include <QString>
#include <QVector>

namespace DB_MYSQL {

struct Signalement {
  enum class Etat {
    Fait,             // counted (a second report by the same user counts once)
    NonPrisEnCharge,  // the peer or the database has no reports
    Echec,            // reported as every store call does
  };
  Etat etat = Etat::Echec;
  int signalements = 0;  // distinct reporters of the link, when Fait
};

// Reports the link as dead on behalf of the current user (signalerLien.php,
// or in direct mode the shared form with Globals::idUtilisateur). A failed
// status other than 404 shows a 2000 ms notice; no answer writes the store
// error line.
Signalement dbSignalerLienMort(const QString &urlLien);

// The film's links with their last check and report count (santeLiens.php,
// editors and administrators only, or the shared form in direct mode).
// Empty, silently, for a peer without the service, a caller without the
// right or a database without the tables; no answer writes the store error
// line.
QVector<SqlForms::SanteLien> dbReadSanteLiens(qint64 idFilm);

}  // namespace DB_MYSQL
