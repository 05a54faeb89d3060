#pragma once
// The client's command line, decided before QApplication exists: --help and
// --version must answer without a display, and a mistyped option must not
// open the window. Qt's own options pass through to QApplication.

#include <QString>
#include <QStringList>

#include <cstdio>

namespace LigneDeCommande {

enum class Issue { Lancer, Aide, Version, Erreur };

struct Decision {
  Issue issue = Issue::Lancer;
  QString erreur;  // Erreur: the one line for stderr, without its newline
};

// `arguments` excludes the program name.
Decision decider(const QStringList &arguments);

QString aide();

// Answers a decision other than Lancer on `sortie` / `erreurs` and returns the
// exit status (0, or 2 for a wrong command line).
int repondre(const Decision &decision, const QString &version, std::FILE *sortie,
             std::FILE *erreurs);

}  // namespace LigneDeCommande
