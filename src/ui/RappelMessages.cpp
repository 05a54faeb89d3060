/*
 * After a search, the reminder runs from two deadlines kept in Globals. informerMessagesNonLus
 * first repeats the reminder from the flag already known, then, when the second deadline has
 * passed, refreshes that flag through messagesNonLusEnAttente. That function compares the two
 * stores while a TemoinEchec listens to ReportHub, which is how a real 0 is told from a failed
 * read.
 */
#include "ui/RappelMessages.h"

#include "core/Globals.h"
#include "core/Reporting.h"
#include "local/DbSqlite.h"
#include "remote/DbMysql.h"

namespace {

QDateTime maintenant() { return horlogeRappel ? horlogeRappel() : QDateTime::currentDateTime(); }

void info(const QString &message) { Reporting::printInfoMessage(Composant::Main, message); }

}  // namespace

TemoinEchec::TemoinEchec() {
  // Both lambdas capture this; with contexte_ as receiver, Qt drops the connections when the
  // object is destroyed, so no later report writes to it.
  QObject::connect(&ReportHub::instance(), &ReportHub::consoleLine, &contexte_,
                   [this](const QString &line) {
                     if (line.startsWith(QLatin1String("Erreur  : "))) echec_ = true;
                   });
  QObject::connect(&ReportHub::instance(), &ReportHub::statusNotice, &contexte_,
                   [this](const QString &, int) { echec_ = true; });
}

std::optional<bool> messagesNonLusEnAttente() {
  // A failed store's 0 would read as "no new message" and push the next
  // check 205 minutes away.
  TemoinEchec temoin;
  const int serveur = DB_MYSQL::dbGetMaxIdMessageEnvoye(Globals::idUtilisateur);
  const int lu = DB_SQLITE::dbGetMaxIdMessageLu();
  if (temoin.echec()) return std::nullopt;
  // Server 42 and local 40 give true; 42 and 42 give false.
  return serveur > lu;
}

void informerMessagesNonLus() {
  using namespace Globals;
  try {
    if (nouveauxMessagesALire && maintenant() > dateRelanceMessagesNonLus) {
      // Minutes become seconds, 60 giving 3600; the qint64 cast comes before the product so that
      // it cannot overflow an int.
      dateRelanceMessagesNonLus = maintenant().addSecs(qint64(dureeDeRelanceMessagesNonLus) * 60);
      info(QStringLiteral("N'oubliez pas de consulter vos messages"));
    }
    if (maintenant() > dateReConsultationMessagerie) {
      const std::optional<bool> nonLus = messagesNonLusEnAttente();
      if (!nonLus) return;  // the store wrote its line; retried at the next search
      nouveauxMessagesALire = *nonLus;
      if (nouveauxMessagesALire) info(QStringLiteral("Vous avez reçu un nouveau message"));
      // Moved only after a successful answer. The reminder deadline is left alone, so a reminder
      // can follow at the next search if it has already passed.
      dateReConsultationMessagerie =
          maintenant().addSecs(qint64(dureeReConsultationMessagerie) * 60);
    }
  } catch (const std::exception &e) {
    Reporting::printErreur(QString::fromLocal8Bit(e.what()),
                           QStringLiteral("informerMessagesNonLus"));
  }
}
