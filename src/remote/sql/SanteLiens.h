#pragma once
// The health of the catalogue's links: the outcome of the server's last check
// of each link, and the users' reports of links that do not play. Time
// stamps are texts "yyyy-MM-dd HH:mm:ss" given by the caller, so that their
// text order is their time order.

#include "db/Database.h"

#include <QString>
#include <QVector>

namespace SqlForms {

// Consecutive failed checks that mark a link dead.
inline constexpr int kEchecsAvantMort = 3;
// Distinct reporters that get a link checked at once.
inline constexpr int kSignalementsUrgents = 2;

struct LienAVerifier {
  QString urlLien;
  bool signale = false;  // reported by several users since its last check
};

// At most `limite` stored links due for a check, in this order: those that
// reached kSignalementsUrgents distinct reporters with a report newer than
// their last check; those never checked; those last checked before `veille`
// (a day before now) or at that time, the oldest first. A link checked since `veille` and
// not newly reported is never due: one check a day.
QVector<LienAVerifier> liensAVerifier(Db::Executor &db, const QString &veille, int limite);

// Records a check of `urlLien` made at `maintenant` ("vivant", "404", ...).
// A success clears the failure count and brings back to life a link that
// the checker itself had marked dead; the `echecsAvantMort`-th consecutive
// failure marks a living link dead. A link that an editor marked dead stays
// dead. One short transaction; true when `lienMort` changed.
bool enregistrerVerification(Db::Executor &db, const QString &urlLien, const QString &maintenant,
                             bool succes, const QString &resultat,
                             int echecsAvantMort = kEchecsAvantMort);

// An editor set `lienMort` by hand: the checker forgets its own mark and its
// failure count, so that only a new run of failures marks the link again and
// a success never undoes the editor's "Oui".
void lienMarqueParEditeur(Db::Executor &db, const QString &urlLien);

// One user's report of a stored link (a second one by the same user changes
// nothing). Returns the number of distinct reporters; `nouveau` tells whether
// this report was new. Throws a DbError for a link that is not stored.
int signalerLien(Db::Executor &db, const QString &urlLien, const QString &idUtilisateur,
                 const QString &maintenant, bool *nouveau = nullptr);

struct SanteLien {
  QString urlLien;
  QString lienMort;
  QString dateDerniereVerification;  // empty when never checked
  QString resultatVerification;
  int echecsConsecutifs = 0;
  int signalements = 0;
};

// The links of a film with their health, in the film's link order. Throws a
// DbError for a film that is not stored.
QVector<SanteLien> santeDesLiens(Db::Executor &db, qint64 idFilm);

}  // namespace SqlForms
