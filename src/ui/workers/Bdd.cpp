/*
 * Runs one catalogue query for the worker and leaves its films in Globals for the main thread. A
 * new search counts the matches, cuts that count into pages, publishes them and reads the first
 * one; a page change reads the single page that the constructor copied from an earlier search.
 * Both paths meet again in travailler, which marks the playlist films in standard mode before it
 * sends "Affichage".
 */
#include "ui/workers/Bdd.h"

#include "core/Criteres.h"
#include "local/DbSqlite.h"
#include "scraping/Recherche.h"
#include "services/AffichesCartes.h"

namespace Workers {

namespace {
const QString kConnexion = QStringLiteral("bddScraping");
}

bdd::bdd(const QString &critere, const QString &saisie, bool navBddEnCours,
         const QString &modeDisplay)
    : critere_(critere),
      saisie_(saisie),
      navBddEnCours_(navBddEnCours),
      modeDisplay_(modeDisplay),
      editeur_(Globals::editeur),
      taille_(taillePage(critere)) {
  // Relies on the pages an earlier search left in offsetRows. An index out of range leaves page_
  // empty, and changementDePage tests the same bounds before reading.
  if (navBddEnCours_) {
    indexPage_ = Globals::indexOffsetRows;
    nbPages_ = Globals::offsetRows.size();
    if (indexPage_ >= 0 && indexPage_ < nbPages_) page_ = Globals::offsetRows.at(indexPage_);
  }
}

QString bdd::lieu() const { return QStringLiteral("bdd"); }

int bdd::taillePage(const QString &critere) {
  return critere == Critere::Acteur || critere == Critere::Directeur
             ? 30
             : Globals::nbFilmsParRequetesBdd;
}

QVector<PageEntry> bdd::pages(int total, int taille) {
  QVector<PageEntry> out;
  if (taille <= 0 || total <= 0) return out;
  // Rounds up: 65 films at 30 a page give 2 full pages plus 1 for the remaining 5.
  const int n = total / taille + (total % taille > 0 ? 1 : 0);
  for (int k = 1; k <= n; ++k) {
    // The last page takes the remainder: 65 films give (0, 30), (30, 30) and (60, 5), while 60
    // films end on a full page.
    const int rows = k == n && total % taille != 0 ? total % taille : taille;
    out.append({QString::number((k - 1) * taille), QString::number(rows)});
  }
  return out;
}

void bdd::marquerPlaylist(const FilmList &films) {
  QStringList ids;
  for (const FilmPtr &film : films)
    if (film && film->dbRowId) ids << *film->dbRowId;
  // One lookup serves the whole page; a film without a dbRowId is left out of it and ends up
  // unmarked.
  const QSet<QString> presents = DB_SQLITE::dbReadIdsEnPlaylist(ids);
  for (const FilmPtr &film : films)
    if (film) film->inPlaylist = film->dbRowId && presents.contains(*film->dbRowId);
}

FilmList bdd::lirePage(const PageEntry &page) {
  FilmList films = Movie_Search::searchFilmsFromDb(critere_, true, saisie_, false, page.offset,
                                                   page.nbRows, kConnexion)
                       .films;
  // The posters' files, and their pictures at card size ready for the grid.
  AffichesCartes::preparer(films, [this](const QString &m) { emit progress(m); });
  return films;
}

void bdd::nouvelleRecherche() {
  emit progress(QStringLiteral("start"));
  const int total = Movie_Search::searchFilmsFromDb(critere_, true, saisie_, true, QString(),
                                                    QString(), kConnexion)
                        .total;
  Globals::nbTotalResultatsBdd = total;
  emit progress(QStringLiteral(" ") + QString::number(total) +
                QStringLiteral(" Film(s) Trouvé(s)"));
  const QVector<PageEntry> pages = bdd::pages(total, taille_);
  Globals::offsetRows = pages;
  Globals::indexOffsetRows = 0;
  Globals::filmsDerequeteThreadingBdd = pages.isEmpty() ? FilmList() : lirePage(pages.first());
  const int n = pages.size();
  // With 2 to 5 pages the navigation message goes alone, from 6 the slider follows, and a single
  // page sends neither.
  if (n > 1) emit progress(QStringLiteral("Navigation1/") + QString::number(n));
  if (n > 5) emit progress(QStringLiteral("Slider :") + QString::number(n));
}

void bdd::changementDePage() {
  const bool valide = indexPage_ >= 0 && indexPage_ < nbPages_;
  Globals::filmsDerequeteThreadingBdd = valide ? lirePage(page_) : FilmList();
  emit progress(QStringLiteral("Navigation") + QString::number(indexPage_ + 1) + QLatin1Char('/') +
                QString::number(nbPages_));
}

void bdd::travailler() {
  if (navBddEnCours_)
    changementDePage();
  else
    nouvelleRecherche();
  // Standard mode: a server film is marked when the local playlist holds it
  // (by server id), so that its card's toggle takes it out again.
  if (!editeur_) marquerPlaylist(Globals::filmsDerequeteThreadingBdd);
  emit progress(QStringLiteral("Affichage"));
}

}  // namespace Workers
