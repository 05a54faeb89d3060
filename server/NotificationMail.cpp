#include "server/NotificationMail.h"

#include "core/StoreError.h"

#include <memory>
#include <utility>

namespace Server {

const QString NotificationMail::kSujet = QStringLiteral("Message de Tarvel Vadi");
// The final blank belongs to the text; the user's message never goes by mail.
const QString NotificationMail::kCorps =
    QStringLiteral("Un utilisateur de Tarvel vient de vous envoyer un message ");

NotificationMail::NotificationMail(LectureCompte lireCompte, QString autoriteSupplementaire,
                                   Journal journal)
    : lireCompte_(std::move(lireCompte)),
      autorite_(std::move(autoriteSupplementaire)),
      journal_(std::move(journal)) {
  thread_ = std::thread([this] { boucle(); });
}

NotificationMail::~NotificationMail() { arreter(); }

void NotificationMail::signaler(const QString &adresse) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (arret_) return;
    file_ << adresse;
  }
  cv_.notify_one();
}

void NotificationMail::arreter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    arret_ = true;
  }
  cv_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void NotificationMail::boucle() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return arret_ || !file_.isEmpty(); });
    // Stopping still sends what was queued before; nothing is queued after.
    if (file_.isEmpty()) return;
    const QStringList lot = std::exchange(file_, {});
    lock.unlock();
    envoyerLot(lot);
    lock.lock();
  }
}

// One connection per batch: a connection kept between batches would mostly
// be found closed by the mail server.
void NotificationMail::envoyerLot(const QStringList &adresses) {
  const auto echecPourTous = [&](const QString &raison) {
    for (const QString &a : adresses)
      noter(QStringLiteral("mail de notification à %1 non envoyé : %2").arg(a, raison));
  };
  Smtp::Compte compte;
  try {
    compte = lireCompte_();
  } catch (const StoreError &e) {
    echecPourTous(QStringLiteral("compte de messagerie illisible (%1)").arg(e.text()));
    return;
  }
  QString echec;
  std::unique_ptr<Smtp::Connexion> connexion = Smtp::Connexion::ouvrir(compte, autorite_, &echec);
  if (!connexion) {
    echecPourTous(echec);
    return;
  }
  for (const QString &a : adresses) {
    const Smtp::Mail mail{compte.adresse, a, kSujet, kCorps};
    if (!connexion->envoyer(mail, &echec))
      noter(QStringLiteral("mail de notification à %1 non envoyé : %2").arg(a, echec));
  }
  connexion->fermer();
}

void NotificationMail::noter(const QString &ligne) const {
  // One line, whatever the failure text holds.
  if (journal_) journal_(ligne.simplified());
}

}  // namespace Server
