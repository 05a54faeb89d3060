#pragma once
// Names for the widgets that show only a picture: the tool tip for the mouse
// and the same text as the accessible name, so that a screen reader can say
// what a button does.

#include "core/FilmRecord.h"

#include <QWidget>

// The description, when given, says more than the name: what the command
// acts on, or the keys that do the same.
inline void nommer(QWidget *widget, const QString &nom, const QString &description = QString()) {
  widget->setToolTip(nom);
  widget->setAccessibleName(nom);
  if (!description.isEmpty()) widget->setAccessibleDescription(description);
}

// A film as its card is named: "Le Kid (1921)", the title alone when the
// date gives no year.
inline QString nomDuFilm(const Film &film) {
  const QString annee = film.annee();
  const bool anneeLue = annee.size() == 4 && annee.at(0).isDigit() && annee.at(3).isDigit();
  return anneeLue ? film.titre + QStringLiteral(" (") + annee + QLatin1Char(')') : film.titre;
}
