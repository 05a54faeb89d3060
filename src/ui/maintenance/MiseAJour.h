#pragma once
// "Mise à jour": the newest version published for this user type and
// platform, offered in a box, then handed over to the updater (minor
// release) or to the browser (major release); the application quits, but
// for a major release whose page no browser could open.

#include <QString>

namespace Maintenance {

void miseAJourVersion();

void lanceMaj(const QString &urlDossier, const QString &fichier, const QString &appli,
              const QString &typeRelease);

}  // namespace Maintenance
