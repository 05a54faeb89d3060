#include "ui/PlaylistCommandes.h"

#include "core/Criteres.h"
#include "core/Globals.h"
#include "core/Reporting.h"
#include "scraping/Recherche.h"
#include "services/Services.h"
#include "ui/Grille.h"
#include "ui/MainWindow.h"
#include "ui/workers/Bdd.h"

namespace {

void info(const QString &message) { Reporting::printInfoMessage(Composant::Main, message); }

// A worker that could not be started has written its console line; without
// a connection the user is told so as well.
void signalerEchecDemarrage() {
  if (const QString cause = serveurInjoignable(QStringLiteral("pas de connexion internet"));
      !cause.isEmpty())
    info(cause);
}

}  // namespace

void MainWindow::toutMettreEnPlaylist(bool upload) {
  if (Globals::playlistSessionEnCours) {
    info(QStringLiteral("Attendre la fin de la session actuelle"));
    return;
  }
  if (!threadingPlaylist(QStringLiteral("ajouter"), upload, -1, QString(), QString()))
    signalerEchecDemarrage();
}

void MainWindow::nePurgeQueLaPlaylistAffichee() {
  if (Globals::playlistSessionEnCours) {
    info(QStringLiteral("Attendre la fin de la session précédente"));
    return;
  }
  if (!threadingPlaylist(QStringLiteral("retirer"), false, -1, QString(), QString()))
    signalerEchecDemarrage();
}

void MainWindow::playlistDateDajout() {
  // The listing would replace the page that the query worker is fetching,
  // and share its busy flag: refused like a second search.
  if (bddEnCours) {
    info(QStringLiteral("Recherche  en cours, attendre avant de relancer ou interrompre"));
    return;
  }
  bddEnCours = true;
  const int total = Movie_Search::searchFilmsFromDb(Critere::DateDajout, false, QString(), true,
                                                    QString(), QString(), QString())
                        .total;
  if (total == 0) {
    // The grid keeps its films, and scrolling keeps paging them.
    info(QStringLiteral("La playlist est vide"));
    bddEnCours = false;
    return;
  }
  Globals::baseMySql = false;
  Globals::critereToScroll = Critere::DateDajout;
  Globals::saisieToScroll.clear();
  setSpots(QStringLiteral("playlist"));
  hideStatusbar();
  Globals::offsetRows = Workers::bdd::pages(total, PlaylistCommandes::kTaillePage);
  Globals::indexOffsetRows = 0;
  if (!Globals::offsetRows.isEmpty()) {
    const PageEntry page = Globals::offsetRows.first();
    const FilmList films =
        Movie_Search::searchFilmsFromDb(Critere::DateDajout, false, QString(), false, page.offset,
                                        page.nbRows, QString())
            .films;
    displayFilms(films, true);
  }
  bddEnCours = false;
}

void MainWindow::ajouterUnFilmManuellement() {
  displayFilms(FilmList{std::make_shared<Film>(Film::blank())}, false);
}
