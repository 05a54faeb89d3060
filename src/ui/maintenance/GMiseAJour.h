#pragma once
// The box "Gestion des mises à jour": a newer minor or major release, or the
// application up to date.

#include "remote/DbMysql.h"

class QMessageBox;
class QWidget;

namespace Maintenance {

// Object name of the box's "Mettre à jour" button.
inline const QString kMettreAJour = QStringLiteral("mettreAJour");

// The box for this version record; nothing is shown yet. A newer release
// gets the buttons "Mettre à jour" (accepting role) and "Annuler".
QMessageBox *boiteMiseAJour(const DB_MYSQL::DerniereVersion &derniere,
                            const QString &versionCourante, const QString &idUtilisateur,
                            QWidget *parent);

}  // namespace Maintenance
