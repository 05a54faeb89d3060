#include "ui/Grille.h"

#include "core/Globals.h"
#include "core/Reporting.h"
#include "ui/GFilm.h"
#include "ui/Layouts.h"
#include "ui/MainWindow.h"
#include "ui/Tabs.h"
#include "ui/UiGlobals.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>

#include <utility>

namespace {

const QString kBlocNouveautes = QStringLiteral("blocNewFilms");
const QString kPageDetail = QStringLiteral("WDetailFilm");

// The window's grid, looked up once per window: a lookup walks the whole
// window, and cards are added one by one.
QGridLayout *movieGrid() {
  static QPointer<QWidget> fenetre;
  static QPointer<QGridLayout> grille;
  if (!Globals::myMain) return nullptr;
  if (fenetre != Globals::myMain || !grille) {
    fenetre = Globals::myMain;
    grille = Globals::myMain->findChild<QGridLayout *>(QStringLiteral("movieGrid"));
  }
  return grille;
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

// Holds the film page's layout still while cards come and go, and lays it
// out once at the end: each widget shown would otherwise lay the whole grid
// out again, so that a page of cards would cost the square of the cards.
class GrilleSuspendue {
 public:
  GrilleSuspendue() {
    QGridLayout *grid = movieGrid();
    QWidget *page = grid ? grid->parentWidget() : nullptr;
    haut_ = page ? page->layout() : nullptr;
    if (haut_ && haut_->isEnabled())
      haut_->setEnabled(false);
    else
      haut_ = nullptr;  // already held by an outer caller
  }
  ~GrilleSuspendue() {
    if (!haut_) return;
    haut_->setEnabled(true);
    haut_->invalidate();
    if (haut_->parentWidget()->isVisible()) haut_->activate();
  }
  GrilleSuspendue(const GrilleSuspendue &) = delete;
  GrilleSuspendue &operator=(const GrilleSuspendue &) = delete;

 private:
  QLayout *haut_ = nullptr;
};

void montrer(QLayout *layout) {
  for (int k = 0; k < layout->count(); ++k) {
    QLayoutItem *item = layout->itemAt(k);
    if (QWidget *w = item->widget())
      w->show();
    else if (QLayout *l = item->layout())
      montrer(l);
  }
}

// Which card takes the focus once the page that an arrow asked for shows.
enum class FocusApresPage { Aucun, Premier, Dernier };
FocusApresPage focusApresPage = FocusApresPage::Aucun;

// The widget after which the cards come in the tab order: the search
// button, the search field without it.
QWidget *avantLesCartes() {
  if (!Globals::myMain) return nullptr;
  if (auto *go = Globals::myMain->findChild<QWidget *>(QStringLiteral("boutonGo"))) return go;
  return Globals::myMain->saisie;
}

void ajouterCarte(const FilmPtr &film, int i) {
  QGridLayout *grid = movieGrid();
  if (!grid || !film) return;
  const QPoint p = positionGrilleSurNumeroFilm(i);
  auto *carte = new gFilm(film, i);
  // Centred in its cell: every column then takes an equal share of the width.
  grid->addLayout(carte, p.x(), p.y(), Qt::AlignHCenter | Qt::AlignTop);
  // Tab goes from the toolbar's search into the cards, in card order.
  gFilm *precedente = i > 0 ? carteFilm(i - 1) : nullptr;
  QWidget *avant = precedente ? static_cast<QWidget *>(precedente->affiche())
                              : (i == 0 ? avantLesCartes() : nullptr);
  if (avant && avant->window() == carte->affiche()->window())
    QWidget::setTabOrder(avant, carte->affiche());
  // Shown now, while the layout is held, rather than one by one later by
  // the event loop, each of them laying the grid out again.
  if (grid->parentWidget()->isVisible()) montrer(carte);
}

// Number of cards in the grid, and whether the new-release strip is there.
int nombreDeCartes(bool *avecBloc) {
  *avecBloc = false;
  int n = 0;
  if (QGridLayout *grid = movieGrid())
    for (int k = 0; k < grid->count(); ++k) {
      QLayoutItem *item = grid->itemAt(k);
      if (qobject_cast<gFilm *>(item->layout()))
        ++n;
      else if (estBlocNouveautes(item))
        *avecBloc = true;
    }
  return n;
}

void montrerPageFilms() {
  if (QTabWidget *tab = Tabs::tabWidget()) tab->setCurrentIndex(1);
}

void placerCartes(const FilmList &films);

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
  const FocusApresPage focusCarte = std::exchange(focusApresPage, FocusApresPage::Aucun);
  if (films.isEmpty()) {
    if (!Globals::cumulDesRecherches) purgeVueGfilms();
    return;
  }
  {
    GrilleSuspendue suspendue;
    placerCartes(films);
  }
  if (focus) montrerPageFilms();
  // Laid out by now: the card can be scrolled into view.
  if (focusCarte == FocusApresPage::Premier)
    focaliserCarte(Globals::dFilms.size() - films.size());
  else if (focusCarte == FocusApresPage::Dernier)
    focaliserCarte(Globals::dFilms.size() - 1);
}

namespace {

void placerCartes(const FilmList &films) {
  if (!Globals::cumulDesRecherches) {
    purgeVueFilmsEtDatas();
    for (const FilmPtr &f : std::as_const(films)) {
      Globals::dFilms.append(f);
      ++Globals::dFilmsIndex;
      ajouterCarte(f, Globals::dFilmsIndex);
    }
  } else {
    // The cards of the list already shown stay as they are: only the block's
    // cards are built, numbered on from the list. When the grid does not show
    // exactly the list (the strip is there, cards are missing), the cards of
    // the whole list are built again from index 0.
    bool avecBloc = false;
    const int dejaLa = nombreDeCartes(&avecBloc);
    int depart = Globals::dFilms.size();
    if (avecBloc || dejaLa != depart) {
      purgeVueGfilms();
      depart = 0;
    }
    Globals::dFilms += films;
    Globals::dFilmsIndex = depart - 1;
    for (int k = depart; k < Globals::dFilms.size(); ++k) {
      ++Globals::dFilmsIndex;
      ajouterCarte(Globals::dFilms.at(k), Globals::dFilmsIndex);
    }
  }
}

// An arrow beyond the page's first or last card: the page before or after,
// as the detail view's arrows bring it; only a search has pages to bring.
void pageVoisine(bool suivante) {
  MainWindow *main = Globals::myMain;
  if (!main || Globals::typeSession != QLatin1String("critere")) return;
  auto tourner = [main, suivante] { suivante ? main->nextDisplay() : main->beforeDisplay(); };
  // A busy search refuses with its own notice; the focus must not then fall
  // on the page that search brings.
  if (main->bddEnCours) return tourner();
  focusApresPage = suivante ? FocusApresPage::Premier : FocusApresPage::Dernier;
  tourner();
  if (!main->bddEnCours) focusApresPage = FocusApresPage::Aucun;  // no page that way
}

}  // namespace

void focaliserCarte(int i) {
  if (gFilm *carte = carteFilm(i)) carte->affiche()->setFocus(Qt::OtherFocusReason);
}

void montrerCarte(int i) {
  gFilm *carte = carteFilm(i);
  if (!carte || !Globals::myMain) return;
  if (auto *scroll = Globals::myMain->findChild<QScrollArea *>(QStringLiteral("scrollAreaF")))
    // The margin below takes the title, the date and the buttons in.
    scroll->ensureWidgetVisible(carte->affiche(), 10, 60);
}

void deplacerFocusCarte(int i, int touche) {
  const int n = Globals::dFilms.size();
  const int parLigne = qMax(1, Globals::nbFilmsParLigne);
  if (i < 0 || i >= n) return;
  switch (touche) {
    case Qt::Key_Left:
      if (i > 0)
        focaliserCarte(i - 1);
      else
        pageVoisine(false);
      break;
    case Qt::Key_Right:
      if (i + 1 < n)
        focaliserCarte(i + 1);
      else
        pageVoisine(true);
      break;
    case Qt::Key_Up:
      if (i - parLigne >= 0) focaliserCarte(i - parLigne);
      break;
    case Qt::Key_Down:
      if (i + parLigne < n)
        focaliserCarte(i + parLigne);
      else if (i / parLigne < (n - 1) / parLigne)
        focaliserCarte(n - 1);
      break;
    default:
      break;
  }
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

void purgeVueGfilms() {
  GrilleSuspendue suspendue;
  supprimerCartes(true);
}

void purgeVueFilmsEtDatas() {
  Globals::autoNew = false;
  Globals::autoNewToRestart = false;
  Globals::newButtonNoBloc = 0;
  GrilleSuspendue suspendue;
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
  GrilleSuspendue suspendue;
  supprimerCartes(false);
  if (Globals::dFilmsIndexDisplayed == i)
    purgeVueGdetailFilm();
  else if (Globals::dFilmsIndexDisplayed > i)
    --Globals::dFilmsIndexDisplayed;  // the film shown moves up with the list
  Globals::dFilms.removeAt(i);
  // dFilmsIndex keeps its value: only the cards are renumbered.
  for (int k = 0; k < Globals::dFilms.size(); ++k) ajouterCarte(Globals::dFilms.at(k), k);
}
