#pragma once
// The mail that tells the administrator a user has written to him, sent by
// the server itself so that the account's password never leaves it. One
// thread of its own with a queue: a slow or absent mail server never delays
// the answer to the message, and a failed send is one log line.

#include "net/Smtp.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Server {

class NotificationMail {
 public:
  // Reads the mail account when a batch goes out (so that a new account
  // serves at once); throws a StoreError when there is none.
  using LectureCompte = std::function<Smtp::Compte()>;
  using Journal = std::function<void(const QString &)>;

  // `autoriteSupplementaire`: a PEM file trusted besides the system
  // authorities for the mail server's certificate; may be empty.
  NotificationMail(LectureCompte lireCompte, QString autoriteSupplementaire, Journal journal);
  ~NotificationMail();  // arreter()
  NotificationMail(const NotificationMail &) = delete;
  NotificationMail &operator=(const NotificationMail &) = delete;

  // Queues the notification for `adresse` and returns at once. Nothing once stopped.
  void signaler(const QString &adresse);

  // Sends what is still queued, within the mail client's own time limits,
  // then ends the thread. Idempotent.
  void arreter();

  static const QString kSujet;
  static const QString kCorps;

 private:
  void boucle();
  void envoyerLot(const QStringList &adresses);
  void noter(const QString &ligne) const;

  LectureCompte lireCompte_;
  QString autorite_;
  Journal journal_;
  std::mutex mutex_;
  std::condition_variable cv_;
  QStringList file_;
  bool arret_ = false;
  std::thread thread_;
};

}  // namespace Server
