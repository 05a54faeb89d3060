/*
 * Builds the update box without running it. Comparing the two versions decides between a plain
 * up-to-date message and an offer, and the release type then decides the wording of the offer.
 */
#include "ui/maintenance/GMiseAJour.h"

#include "services/MiseAJour.h"
#include "services/Services.h"

#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>

namespace Maintenance {

QMessageBox *boiteMiseAJour(const DB_MYSQL::DerniereVersion &derniere,
                            const QString &versionCourante, const QString &idUtilisateur,
                            QWidget *parent) {
  // The parent owns the box too, but a caller may delete it earlier; Qt then takes it off the
  // parent's list.
  auto *box = new QMessageBox(parent);
  box->setWindowTitle(QStringLiteral("Gestion des mises à jour"));
  box->setWindowIcon(QIcon(getImage(QStringLiteral("images/peloche_en_carre.ico"))));
  box->setIconPixmap(QPixmap(getImage(QStringLiteral("images/tarvelreduit.png"))));

  // No button is added on this path, so QMessageBox supplies its own OK button when run.
  if (!MiseAJour::versionPlusRecente(derniere.version, versionCourante)) {
    box->setText(QStringLiteral("\n Votre Application ") + idUtilisateur +
                 QStringLiteral(" est à jour"));
    return box;
  }
  box->setText(QStringLiteral("Il existe une version plus récente ! La V") + derniere.version);
  QPushButton *maj = box->addButton(QStringLiteral("Mettre à jour"), QMessageBox::AcceptRole);
  // The caller recognises the choice by this name, not by the result of exec().
  maj->setObjectName(kMettreAJour);
  box->addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
  // Any type other than "mineure" gets the text of a major release, and no default button is set
  // for it.
  if (derniere.typeRelease == QLatin1String("mineure")) {
    box->setInformativeText(
        QStringLiteral("Pour améliorer la recherche il est conseillé d'avoir la version à jour "
                       "\n\nL'application va se fermer puis redémarrer après mise à jour "));
    box->setDefaultButton(maj);
  } else {
    box->setInformativeText(
        QStringLiteral("Comme c'est une mise à jour d'importance il faut tout télécharger \n\n "
                       "voir détails ci dessous"));
    box->setDetailedText(
        QStringLiteral("L'application va se fermer puis le lien de téléchargement "
                       "apparaître\nSauvegarder la playlist au préalable pour la conserver - voir "
                       "instructions - "));
  }
  return box;
}

}  // namespace Maintenance
