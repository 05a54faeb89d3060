#pragma once
// The query worker: a catalogue search split into pages (a new search counts
// the films, lays out the pages and fetches the first one) or the fetch of
// another page of the search on display. It fills filmsDerequeteThreadingBdd
// (and, for a new search, offsetRows, indexOffsetRows, nbTotalResultatsBdd)
// before it sends "Affichage".

#include "core/Globals.h"
#include "ui/workers/Worker.h"

namespace Workers {

class bdd : public Worker {
  Q_OBJECT
 public:
  // Built on the main thread: the page to fetch and the mode are read here,
  // so that the run reads no global that the main thread may change.
  bdd(const QString &critere, const QString &saisie, bool navBddEnCours,
      const QString &modeDisplay);

  // Films per page: 30 for "Acteur" and "Directeur", else nbFilmsParRequetesBdd.
  static int taillePage(const QString &critere);
  // The pages of a result of `total` films, `taille` to a page.
  static QVector<PageEntry> pages(int total, int taille);
  // Marks the films of a server page that the local playlist holds.
  static void marquerPlaylist(const FilmList &films);

 protected:
  void travailler() override;
  QString lieu() const override;

 private:
  FilmList lirePage(const PageEntry &page);
  void nouvelleRecherche();
  void changementDePage();

  QString critere_;
  QString saisie_;
  bool navBddEnCours_;
  QString modeDisplay_;  // always empty today
  bool editeur_;
  int taille_;
  // Page change: the page asked for, its index and the number of pages.
  PageEntry page_;
  int indexPage_ = 0;
  int nbPages_ = 0;
};

}  // namespace Workers
