/*
 * Keeps splitter states in one table keyed by object name, filled from the INI file and written
 * back beside the window's geometry. restaurer empties and refills the table, then passes each
 * named splitter to suivre, which applies the stored state and records later moves. enregistrer
 * puts the live splitters' current states over the table before writing it, so entries of
 * splitters already destroyed survive.
 */
#include "ui/EtatFenetre.h"

#include <QDir>
#include <QHash>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QVariant>
#include <QWidget>

namespace EtatFenetre {

namespace {

const QString kGeometrie = QStringLiteral("geometrie");
const QString kSeparations = QStringLiteral("separations/");

// Splitter positions by object name: read once, updated by the moves, so that
// a view closed before the window still has its position written.
QHash<QString, QByteArray> &separations() {
  static QHash<QString, QByteArray> etats;
  return etats;
}
bool lues = false;

// The prefix is cut off, so "separations/liste" is stored under "liste". The flag keeps a second
// read from overwriting positions moved since the first.
void lireSeparations(const QSettings &ini) {
  if (lues) return;
  lues = true;
  for (const QString &cle : ini.allKeys())
    if (cle.startsWith(kSeparations))
      separations().insert(cle.mid(kSeparations.size()), ini.value(cle).toByteArray());
}

}  // namespace

QString chemin() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("tarvel-vadi/fenetre.ini"));
}

void restaurer(QWidget *fenetre) {
  const QSettings ini(chemin(), QSettings::IniFormat);
  lues = false;
  separations().clear();
  lireSeparations(ini);
  const QByteArray geometrie = ini.value(kGeometrie).toByteArray();
  if (!geometrie.isEmpty()) fenetre->restoreGeometry(geometrie);
  for (QSplitter *s : fenetre->findChildren<QSplitter *>())
    if (!s->objectName().isEmpty()) suivre(s);
}

void enregistrer(QWidget *fenetre) {
  QSettings ini(chemin(), QSettings::IniFormat);
  // Has to come before the live states are inserted: a first read after them would put the file's
  // older positions back.
  lireSeparations(ini);
  for (QSplitter *s : fenetre->findChildren<QSplitter *>())
    if (!s->objectName().isEmpty()) separations().insert(s->objectName(), s->saveState());
  ini.setValue(kGeometrie, fenetre->saveGeometry());
  for (auto it = separations().cbegin(); it != separations().cend(); ++it)
    ini.setValue(kSeparations + it.key(), it.value());
  ini.sync();
}

void suivre(QSplitter *separation) {
  const QString nom = separation->objectName();
  if (nom.isEmpty()) return;
  if (!lues) lireSeparations(QSettings(chemin(), QSettings::IniFormat));
  const auto kept = separations().constFind(nom);
  if (kept != separations().cend()) separation->restoreState(*kept);
  // Once per splitter: restaurer may meet a splitter its view already follows.
  if (separation->property("etatSuivi").toBool()) return;
  separation->setProperty("etatSuivi", true);
  // With the splitter as context the connection ends when it is destroyed, so the captured pointer
  // never outlives it.
  QObject::connect(separation, &QSplitter::splitterMoved, separation, [separation] {
    separations().insert(separation->objectName(), separation->saveState());
  });
}

}  // namespace EtatFenetre
