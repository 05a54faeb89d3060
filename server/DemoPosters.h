#pragma once
// Posters of the demo catalogue, drawn by code so that no artwork is copied.

#include <QString>

// Draws a 300x450 JPEG poster (a colour field chosen from the title, the
// title, the year, a frame and a motif) and writes it to `chemin`, whole or
// not at all. The same title always gives the same picture. Needs no
// QGuiApplication: the text is drawn with FreeType, in the DejaVu Sans
// Condensed face that fontconfig finds (or the closest sans-serif face).
// False when the picture cannot be written or no face is found.
bool dessinerAffiche(const QString &titre, const QString &annee, const QString &chemin);
