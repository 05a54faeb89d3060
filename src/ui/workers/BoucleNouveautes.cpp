#include "ui/workers/BoucleNouveautes.h"

#include "core/Criteres.h"
#include "core/Globals.h"
#include "core/Reporting.h"
#include "scraping/Affiches.h"
#include "scraping/Recherche.h"
#include "services/Services.h"

#include <QSize>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace Nouveautes {

namespace {

std::atomic<int> entreFilms{200};
std::atomic<int> entreBlocs{3000};
std::atomic<int> demande{0};
std::atomic<int> servie{0};
std::atomic<int> nombreFilms{0};

std::mutex verrou;
std::deque<Livraison> livraisons;

using Horloge = std::chrono::steady_clock;

// Sleeps in short steps so that `fin` can cut the wait short.
void attendre(int ms, const std::function<bool()> &fin = {}) {
  const auto limite = Horloge::now() + std::chrono::milliseconds(ms);
  while (Horloge::now() < limite) {
    if (fin && fin()) return;
    const auto reste = limite - Horloge::now();
    std::this_thread::sleep_for(std::min<Horloge::duration>(reste, std::chrono::milliseconds(20)));
  }
}

bool rien() {
  std::lock_guard<std::mutex> l(verrou);
  return livraisons.empty();
}

// Until the main thread has shown the films handed over, so that the count
// the limit reads includes them; the cycle switched off ends the wait.
void attendreQueToutSoitPris() {
  const auto limite = Horloge::now() + std::chrono::seconds(10);
  while (!rien() && Globals::autoNew && Horloge::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

FilmPtr filmALaPosition(int position) {
  const FilmList films = Movie_Search::searchFilmsFromDb(
                             Critere::DateDajout, true, QString(), false, QString::number(position),
                             QStringLiteral("1"), QStringLiteral("bddScraping"))
                             .films;
  return films.isEmpty() ? FilmPtr() : films.first();
}

QImage afficheDe(const Film &film) {
  // Poster failures go to the console: the strip's messages are slot names.
  return Movie_Search::imageDeFilm(film, QSize(kLargeurAffiche, kHauteurAffiche),
                                   [](const QString &m) { Reporting::printConsole(m); });
}

// The three slots of the block asked for; false when the connection is gone
// (the run then ends). A block asked for meanwhile is started over;
// `charge` receives the request that the films answer.
bool chargerBloc(const std::function<void(const QString &)> &progress, int *charge) {
  for (;;) {
    const int d = demande.load();
    const int bloc = Globals::newButtonNoBloc.load();
    *charge = d;
    servie = d;
    bool recommencer = false;
    for (int i = 0; i < 3 && !recommencer; ++i) {
      if (!internetOn()) {
        progress(kSansConnexion);
        return false;
      }
      Livraison l{i, d, filmALaPosition(bloc * 3 + i), QImage()};
      if (demande.load() != d) {
        recommencer = true;
        break;
      }
      if (l.film) l.affiche = afficheDe(*l.film);
      {
        std::lock_guard<std::mutex> g(verrou);
        livraisons.push_back(std::move(l));
      }
      progress(QStringLiteral("new") + QString::number(i));
      attendre(entreFilms.load());
    }
    if (!recommencer) return true;
  }
}

}  // namespace

void setRythme(const Rythme &r) {
  entreFilms = r.entreFilmsMs;
  entreBlocs = r.entreBlocsMs;
}

Rythme rythme() { return Rythme{entreFilms.load(), entreBlocs.load()}; }

int nouvelleDemande() { return ++demande; }
int demandeCourante() { return demande.load(); }
int demandeServie() { return servie.load(); }

void publierNombreDeFilms(int n) { nombreFilms = n; }
int nombreDeFilms() { return nombreFilms.load(); }

void viderLivraisons() {
  std::lock_guard<std::mutex> l(verrou);
  livraisons.clear();
}

std::optional<Livraison> prendreLivraison(int slot) {
  std::lock_guard<std::mutex> l(verrou);
  while (!livraisons.empty()) {
    Livraison premiere = std::move(livraisons.front());
    livraisons.pop_front();
    if (premiere.slot == slot) return premiere;
  }
  return std::nullopt;
}

void boucle(const std::function<void(const QString &)> &progress) {
  // Switched on before the run: the cycle starts with the next block.
  int dernierDemande = demande.load();
  servie = dernierDemande;  // taken up, even when the cycle loads nothing
  if (!Globals::autoNew && !chargerBloc(progress, &dernierDemande)) return;
  while (Globals::autoNew) {
    attendreQueToutSoitPris();
    if (nombreFilms.load() > kMaxFilms) {
      progress(kLimitation);
      return;
    }
    // A block asked for by hand meanwhile is loaded as it is; otherwise the
    // cycle moves on, unless the number changed under it.
    if (demande.load() == dernierDemande) {
      int bloc = Globals::newButtonNoBloc.load();
      Globals::newButtonNoBloc.compare_exchange_strong(bloc, bloc + 1);
    }
    if (!chargerBloc(progress, &dernierDemande)) return;
    attendre(entreBlocs.load(),
             [&] { return !Globals::autoNew || demande.load() != dernierDemande; });
  }
}

}  // namespace Nouveautes
