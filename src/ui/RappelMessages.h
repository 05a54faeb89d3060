#pragma once
// Reminder of unread messages, run shortly after each search request: at
// most one reminder an hour while unread messages wait, and a server check
// for new ones every 205 minutes. Nothing runs between searches.

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

// Shows "N'oubliez pas de consulter vos messages" when unread messages wait
// and the reminder time is past, then asks the server again when the check
// time is past ("Vous avez reçu un nouveau message" when some wait). A check
// that fails keeps the flag and both times, so the next search retries.
void informerMessagesNonLus();

// The unread rule: the server's highest message number for the user is
// greater than the highest one read here. Absent when either store failed.
std::optional<bool> messagesNonLusEnAttente();

// The stores answer a default value when they fail (0, an empty list): this
// tells whether one of them reported a failure while it lived (an error line
// or a status notice). Only reports made on this thread count: the context
// object queues those of running workers, and they are dropped with it.
class TemoinEchec {
 public:
  TemoinEchec();
  bool echec() const { return echec_; }

 private:
  QObject contexte_;
  bool echec_ = false;
};

// The clock of the reminders; the system clock when empty (tests set it).
inline std::function<QDateTime()> horlogeRappel;
