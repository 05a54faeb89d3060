#pragma once
// Start-up timing: with TARVEL_QUITTER_APRES_AFFICHAGE=1 in the environment,
// the program prints how long it took to paint its main window for the first
// time, then quits. The start-up benchmark reads that line; it is also what a
// developer runs to time a start by hand.

class QApplication;

namespace PremierAffichage {

// Reads the clock; to be called first thing in main().
void noterDebut();

// When the environment asks for it, watches for the first paint of a main
// window: then prints "premier affichage : <ms> ms, processeur <ms> ms" on
// stdout (the time since noterDebut, and the processor time used since the
// process began) and ends the event loop. Does nothing otherwise.
void quitterApresSiDemande(QApplication &app);

}  // namespace PremierAffichage
