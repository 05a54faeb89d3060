#pragma once
// The status bar hides its widgets while a temporary message is up and shows
// them again at its end; a widget that a report shows during the message would
// be drawn over the text. Such a widget waits for the end of the message too.

class QStatusBar;
class QWidget;

namespace BarreEtat {

void attendreFinDesMessages(QStatusBar *bar, QWidget *widget);

}  // namespace BarreEtat
