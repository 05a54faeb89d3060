#pragma once
// Posters of the demo catalogue, drawn by code so that no artwork is copied.

#include <QString>

// Draws a 300x450 JPEG poster (a colour field chosen from the title, the
// title, the year, a frame and a motif) and writes it to `chemin`, whole or
// not at all. The same title always gives the same picture. Needs a
// QGuiApplication in the process for the fonts; works headless.
bool dessinerAffiche(const QString &titre, const QString &annee, const QString &chemin);
