#pragma once
// Connects the reporting hub to the window's console and status bar. Lines
// reported before the console exists are kept and written when it arrives.

class QPlainTextEdit;
class QStatusBar;

namespace ReportingUi {
// Starts collecting console lines; call once, before the window exists.
void installer();
void attacherConsole(QPlainTextEdit *console);
void attacherBarre(QStatusBar *bar);
}  // namespace ReportingUi
