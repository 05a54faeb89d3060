#include "ui/Grille.h"

#include "core/Globals.h"
#include "core/Reporting.h"
#include "ui/GFilm.h"
#include "ui/Layouts.h"
#include "ui/MainWindow.h"
#include "ui/Tabs.h"
#include "ui/UiGlobals.h"

#include <QGridLayout>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

const QString kBlocNouveautes = QStringLiteral("blocNewFilms");
const QString kPageDetail = QStringLiteral("WDetailFilm");

QGridLayout *movieGrid() {
  return Globals::myMain ? Globals::myMain->findChild<QGridLayout *>(QStringLiteral("movieGrid"))
                         : nullptr;
}

bool estBlocNouveautes(QLayoutItem *item) {
  if (QLayout *l = item->layout()) return l->objectName() == kBlocNouveautes;
  if (QWidget *w = item->widget()) return w->objectName() == kBlocNouveautes;
  return false;
}

// Every card, and the new-release strip when asked, out of the grid.
void supprimerCartes(bool avecBloc) {
  QGridLayout *grid = movieGrid();
  if (!grid) return;
  for (int k = grid->count() - 1; k >= 0; --k) {
    QLayoutItem *item = grid->itemAt(k);
    const bool carte = qobject_cast<gFilm *>(item->layout()) != nullptr;
    if (!carte && !(avecBloc && estBlocNouveautes(item))) continue;
    if (QLayout *l = item->layout()) {
      deleteLayoutAndChildren(l);
    } else if (QWidget *w = item->widget()) {
      delete grid->takeAt(k);
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
  }
}

void ajouterCarte(const FilmPtr &film, int i) {
  QGridLayout *grid = movieGrid();
  if (!grid || !film) return;
  const QPoint p = positionGrilleSurNumeroFilm(i);
  // Centred in its cell: every column then takes an equal share of the width.
  grid->addLayout(new gFilm(film, i), p.x(), p.y(), Qt::AlignHCenter | Qt::AlignTop);
}

// Cards for the whole list, from index 0; dFilmsIndex follows.
void construireCartes() {
  Globals::dFilmsIndex = -1;
  for (const FilmPtr &film : std::as_const(Globals::dFilms)) {
    ++Globals::dFilmsIndex;
    ajouterCarte(film, Globals::dFilmsIndex);
  }
}

void montrerPageFilms() {
  if (QTabWidget *tab = Tabs::tabWidget()) tab->setCurrentIndex(1);
}

}  // namespace

QPoint positionGrilleSurNumeroFilm(int i) {
  const int n = qMax(1, Globals::nbFilmsParLigne);
  return QPoint(i / n, i % n);
}

void displayFilms(const FilmList &bloc, bool focus) {
  // A copy: the caller may hand over the list that the purge empties.
  FilmList films;
  for (const FilmPtr &f : bloc)
    if (f) films << f;
  if (films.isEmpty()) {
    if (!Globals::cumulDesRecherches) purgeVueGfilms();
    return;
  }
  if (!Globals::cumulDesRecherches) {
    purgeVueFilmsEtDatas();
    for (const FilmPtr &f : std::as_const(films)) {
      Globals::dFilms.append(f);
      ++Globals::dFilmsIndex;
      ajouterCarte(f, Globals::dFilmsIndex);
    }
  } else {
    purgeVueGfilms();
    Globals::dFilms += films;
    construireCartes();
  }
  if (focus) montrerPageFilms();
}

void purgeVueGdetailFilm() {
  if (Globals::myMain)
    for (QLayout *l : Globals::myMain->findChildren<QLayout *>(QStringLiteral("gFilmDetail")))
      deleteLayoutAndChildren(l);
  if (QTabWidget *tab = Tabs::tabWidget()) {
    // A page closed by its tab stays in the tab widget's stack until deleted.
    for (QWidget *page : tab->findChildren<QWidget *>(kPageDetail)) {
      if (!qobject_cast<QStackedWidget *>(page->parentWidget())) continue;
      const int k = tab->indexOf(page);
      if (k >= 0) tab->removeTab(k);
      page->hide();
      page->setParent(nullptr);
      page->deleteLater();
    }
  }
  Globals::dFilmsIndexDisplayed = -1;
}

void purgeVueGfilms() { supprimerCartes(true); }

void purgeVueFilmsEtDatas() {
  Globals::autoNew = false;
  Globals::autoNewToRestart = false;
  Globals::newButtonNoBloc = 0;
  supprimerCartes(true);
  Globals::dFilms.clear();
  Globals::dFilmsIndex = -1;
  Globals::dFilmsIndexDisplayed = -1;
}

void purgeVueFilmsEtDetailEtDatas() {
  if (Globals::dFilmsIndexDisplayed >= 0) purgeVueGdetailFilm();
  purgeVueFilmsEtDatas();
}

int positionDansDFilms(const FilmPtr &film, int indice) {
  const FilmList &films = Globals::dFilms;
  if (!film) return -1;
  if (indice >= 0 && indice < films.size() && films.at(indice) == film) return indice;
  return films.indexOf(film);
}

gFilm *carteFilm(int i) {
  QGridLayout *grid = movieGrid();
  return grid ? grid->findChild<gFilm *>(QStringLiteral("gFilm") + QString::number(i),
                                         Qt::FindDirectChildrenOnly)
              : nullptr;
}

void setMarquePlaylist(int i, bool inPlaylist) {
  if (gFilm *card = carteFilm(i)) card->setInPlaylist(inPlaylist);
}

void retirerFilmDeLaVue(int i) {
  if (Globals::playlistSessionEnCours) {
    Reporting::printInfoMessage(Composant::Main,
                                QStringLiteral("Attendre la fin d'un autre traitement en cours"));
    return;
  }
  if (i < 0 || i >= Globals::dFilms.size()) return;
  supprimerCartes(false);
  if (Globals::dFilmsIndexDisplayed == i)
    purgeVueGdetailFilm();
  else if (Globals::dFilmsIndexDisplayed > i)
    --Globals::dFilmsIndexDisplayed;  // the film shown moves up with the list
  Globals::dFilms.removeAt(i);
  // dFilmsIndex keeps its value: only the cards are renumbered.
  for (int k = 0; k < Globals::dFilms.size(); ++k) ajouterCarte(Globals::dFilms.at(k), k);
}
