#pragma once
// Information tabs: the terms of use ("CG"), approved once, and the rights
// notice ("droitsAuteur").

#include <QVBoxLayout>

class QUrl;

class Onglet : public QVBoxLayout {
  Q_OBJECT
 public:
  Onglet(const QString &typeOnglet, const QString &titre, const QString &contenu);

 public slots:
  // "Approuver": removes the terms page and records the acceptance.
  void approuver();
};

// A link of an information text: opened in the system browser when it is an
// http or https address; false when refused or when no browser took it.
bool ouvrirLien(const QString &link);

// Hands an address to the desktop's web browser; when none could be started,
// the status bar says so and the result is false.
bool ouvrirDansNavigateur(const QUrl &url);

// Start-up: the terms tab at index 2, current.
void ouvrirConditionsGenerales();
// "Administration -> Droits d'Auteur".
void droitsAuteur();
