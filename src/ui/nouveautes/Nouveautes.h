#pragma once
// The new-release strip of the film page: the three newest additions of the
// catalogue, stepped through three at a time by hand or by the automatic
// cycle. The films come from the scraping worker (workers/BoucleNouveautes).

#include <QString>

#include <functional>

class gNewFilm;

// The "Nouveautés" button.
void newFilms();
// Builds the strip and loads block 0.
void displayNewFilms();
// Loads block k (also the click of radio button b + k), the next or the
// previous block (also the Right and Left keys of the strip).
void setBloc(int k);
void blocNext();
void blocPrevious();
// Switches the automatic cycle on or off.
void setAuto();
// Selects radio button b + k and clears the others; all cleared from 5 on.
void setBoutonCheck(int k);
// The film handed over for the slot "new0".."new2" goes into its card.
void afficherNouveaute(const QString &message);

// After the strip's worker has ended: the auto picture comes back, and a
// block asked for while the worker was ending is loaded now.
void finChargement();

// The strip's card of that slot, when the strip is on the film page.
gNewFilm *carteNouveaute(int slot);

// Starts the scraping worker on the block newButtonNoBloc: the window's
// threadingScraper with the empty criterion and text; false when it could
// not be started. Filled by installerNouveautes.
inline std::function<bool()> lancerScraper;

// Fills the hooks of the window, the tab handler and the detail tab.
void installerNouveautes();
