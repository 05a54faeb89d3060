#pragma once
// The new-release loop of the scraping worker, and the hand-over of each
// slot's film to the main thread. The worker's progress signal carries text
// only: each "new" + i message has its film waiting here, tagged with the
// request it answers, so that a film fetched for a block that is no longer
// the one asked for is never shown.

#include "core/FilmRecord.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace Nouveautes {

// One slot's film as the worker fetched it; the film is null when the
// catalogue had none at that position.
struct Livraison {
  int slot = 0;
  int demande = 0;  // the request it answers (see nouvelleDemande)
  FilmPtr film;
  QImage affiche;  // decoded at the strip's poster size; null when missing
};

// The pace of the loop: between two slots, and between two blocks of the
// cycle. Tests shorten it.
struct Rythme {
  int entreFilmsMs = 200;
  int entreBlocsMs = 3000;
};
void setRythme(const Rythme &rythme);
Rythme rythme();

// Poster size of a strip card.
inline constexpr int kLargeurAffiche = 220;
inline constexpr int kHauteurAffiche = 330;

inline const QString kLimitation =
    QStringLiteral("limitation:Interruption du cycle automatique au delà de 300 films");
inline const QString kSansConnexion = QStringLiteral("bug: pas de connexion internet");
inline constexpr int kMaxFilms = 300;

// ---- main thread ----
// A new block is asked for (by number, by hand): films fetched for an
// earlier request are dropped. Returns the new request number.
int nouvelleDemande();
int demandeCourante();
// The last request the worker started to load: a request made after it, as
// the worker was ending, is still to be loaded.
int demandeServie();
// The number of films on display, which the cycle's limit reads; the main
// thread publishes it, the worker never reads the list itself.
void publierNombreDeFilms(int n);
int nombreDeFilms();
// Forgets what no worker will claim any more (no worker runs).
void viderLivraisons();
// The oldest film waiting, when it is the one of that slot; films waiting
// for an earlier slot are dropped on the way.
std::optional<Livraison> prendreLivraison(int slot);

// ---- worker thread ----
// The loop, on the scraping worker's thread: the block newButtonNoBloc slot
// by slot unless the cycle already runs, then the cycle while autoNew.
// `progress` is the worker's text signal.
void boucle(const std::function<void(const QString &)> &progress);

}  // namespace Nouveautes
