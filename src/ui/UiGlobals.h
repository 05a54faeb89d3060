#pragma once
// Widget globals: the one window, its two reporting widgets and the close
// labels of the closable tabs.

class MainWindow;
class BoutonClose;
class QPlainTextEdit;
class QStatusBar;

namespace Globals {
inline MainWindow *myMain = nullptr;
inline QPlainTextEdit *console = nullptr;
inline QStatusBar *infoMessage = nullptr;

inline BoutonClose *boutonMAF = nullptr;  // "Ma Fiche"
inline BoutonClose *boutonMEF = nullptr;  // "Mes Fiches"
inline BoutonClose *boutonAP = nullptr;   // "Au Programme"
inline BoutonClose *boutonCG = nullptr;   // terms of use
inline BoutonClose *boutonDA = nullptr;   // rights notice
inline BoutonClose *boutonME = nullptr;   // messaging
}  // namespace Globals
