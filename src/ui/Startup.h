#pragma once
// Start-up, in the order the application depends on: style sheet, user
// identity, remote store mode, unread-message check, programme globals,
// root addresses, window, version, reporting channels, terms of use; then the
// event loop and the shutdown actions.

class QApplication;

namespace Startup {

// Steps 2 to 18 on an existing application object; returns the loop's code.
int run(QApplication &app);

// Reads the style sheet of the resource folder; a missing file leaves the
// application unstyled and writes a console line.
void appliquerStyle(QApplication &app);

// Fetches the newest version and the root addresses once (retried by the
// commands while it has not succeeded) and sets the version label.
void setVersionEtRacineUrlAfficheEtImage();

// What a command that reads the server checks first: the address is set and
// both probes answer; then the identity and the root addresses are made sure
// of (fetched again while the start-up fetch has not succeeded). False, with
// the cause in the status bar, when the server cannot be reached.
bool connecteAuServeur();

// Application name, desktop file name and icon, before any window.
void identifierApplication();

// "Quitter" and the hand-over to the updater: keeps the window's state and
// ends the event loop (the shutdown actions follow).
void quitte();

// Closes the stores; registered to run at exit.
void fermer();

}  // namespace Startup
