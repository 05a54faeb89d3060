/*
 * Carries out the commands of the film form: opening it, adding and dropping manual links,
 * choosing a poster, saving and cancelling. The form is reached only by the object names of its
 * widgets, so these names must stay equal to those given where the tab is built. Manual links and
 * the poster go into the record at once, while typed text stays in the widgets until valider
 * copies it. A stored film is then handed to the playlist worker by its position in dFilms;
 * another film just gets its tab rebuilt.
 */
#include "ui/DetailEdition.h"

#include "core/EditionFilm.h"
#include "core/Globals.h"
#include "core/Reporting.h"
#include "core/Resources.h"
#include "local/DbSqlite.h"
#include "scraping/Affiches.h"
#include "services/Services.h"
#include "ui/Accessible.h"
#include "ui/Grille.h"
#include "ui/Layouts.h"
#include "ui/MainWindow.h"
#include "ui/UiGlobals.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVariant>

namespace {

using namespace EditionFilm;

void info(const QString &message) { Reporting::printInfoMessage(Composant::Main, message); }

// Searches everything below the main window, at any depth, and gives null when there is no window
// or no child of that class and name.
template <typename T>
T *trouver(const QString &nom) {
  return Globals::myMain ? Globals::myMain->findChild<T *>(nom) : nullptr;
}

// A field's text whatever its class: one-line fields have "text", text
// editors (QTextEdit or QPlainTextEdit) "plainText". Absent when the widget
// is not there.
std::optional<QString> texteDe(const QString &nom) {
  QWidget *w = trouver<QWidget>(nom);
  if (!w) return std::nullopt;
  // An invalid QVariant means that the class has no such property. An emptied field is different:
  // it gives an empty text, which valider does copy over the former value.
  QVariant v = w->property("plainText");
  if (!v.isValid()) v = w->property("text");
  if (!v.isValid()) return std::nullopt;
  return v.toString();
}

// displayTabDetailFilm is a hook filled by installerDetailFilm; while it is unset the old tab is
// removed and none replaces it.
void rouvrir(const FilmPtr &film, int index, const QString &kind) {
  purgeVueGdetailFilm();
  if (displayTabDetailFilm) displayTabDetailFilm(film, index, kind, true);
}

}  // namespace

void editer(const FilmPtr &film, int index) {
  if (!film) return;
  rouvrir(film, index, QStringLiteral("edit"));
}

void moreLinksEdition(const FilmPtr &film) {
  if (!film) return;
  // The link enters the record before the form is looked for, so it exists even if no row can be
  // shown. With 3 links beforehand, n is 3: the row is named gLienManuel3 and its field url3, the
  // name under which valider reads the address.
  film->liens << lienEnAttente(film->dbRowId, QDateTime::currentDateTime());
  const int n = film->liens.size() - 1;
  auto *bloc = trouver<QVBoxLayout>(QStringLiteral("blocLienDetail"));
  if (!bloc) return;

  const QString rowName = QStringLiteral("gLienManuel") + QString::number(n);
  auto *row = new QHBoxLayout;
  row->setObjectName(rowName);
  row->setSpacing(0);

  auto *corbeille = new QPushButton;
  corbeille->setObjectName(QStringLiteral("boutonCorbeilleLienManuel"));
  corbeille->setIcon(QIcon(getImage(QStringLiteral("images/corbeille.ico"))));
  corbeille->setIconSize(QSize(18, 18));
  corbeille->setProperty("image", QStringLiteral("images/corbeille.ico"));
  corbeille->setFixedWidth(30);
  corbeille->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  corbeille->setStyleSheet(QStringLiteral("border:0px"));
  nommer(corbeille, QStringLiteral("Retirer le lien"),
         QStringLiteral("Retire ce lien de la fiche du film"));
  // The button holds the film weakly: it does not keep the record alive, and a click after the
  // record is gone does nothing.
  const std::weak_ptr<Film> faible = film;
  QObject::connect(corbeille, &QPushButton::clicked, [faible, rowName, n]() {
    if (FilmPtr f = faible.lock()) corbeilleLienManuel(f, rowName, n);
  });

  auto *explication = new QLabel(QStringLiteral("saisir url -->"));
  explication->setObjectName(QStringLiteral("explication"));
  explication->setFixedWidth(100);
  explication->setAlignment(Qt::AlignVCenter);

  auto *url = new QLineEdit;
  url->setObjectName(QStringLiteral("url") + QString::number(n));
  url->setFixedWidth(150);

  auto *marge = new QLabel;
  marge->setFixedWidth(35);

  row->addWidget(corbeille);
  row->addWidget(explication);
  row->addWidget(url);
  row->addWidget(marge);
  bloc->addLayout(row);
  bloc->setAlignment(row, Qt::AlignLeft);  // packed to the left, like the link rows above it
  url->setFocus();
}

void corbeilleLienManuel(const FilmPtr &film, const QString &rowName, int n) {
  // The link is marked and not removed, because removal would shift the indices that the later
  // rows keep in their names and click handlers. A link that is no longer pending is left alone,
  // though its row still goes.
  if (film && n >= 0 && n < film->liens.size() && estEnAttente(film->liens.at(n)))
    film->liens[n].lienMort = QStringLiteral("Oui");
  deleteLayoutAndChildren(trouver<QLayout>(rowName));
}

bool appliquerAfficheChoisie(const FilmPtr &film, const QString &chemin) {
  if (!film || chemin.isEmpty()) return false;
  // The name is later read back from the poster folder and uploaded: only a
  // file that is really there may be named.
  const QString nom = afficheDuDossier(chemin, resource_path(QStringLiteral("AfficheDuFilm")));
  if (nom.isEmpty() || !Movie_Search::nomDeFichierSimple(nom)) {
    info(QStringLiteral("Choisir une affiche du dossier AfficheDuFilm"));
    return false;
  }
  film->fichierAffiche = nom;
  return true;
}

void changeImage(const FilmPtr &film, QWidget *parentLabel) {
  if (!film) return;
  const QString chemin = QFileDialog::getOpenFileName(
      parentLabel, QStringLiteral("Modifier Affiche"),
      resource_path(QStringLiteral("AfficheDuFilm")), QStringLiteral("(*.jpeg *.jpg)"));
  // An empty path is a cancelled dialog: the record stays as it is and no notice appears.
  if (chemin.isEmpty()) return;
  appliquerAfficheChoisie(film, chemin);
}

void valider(const FilmPtr &film, int index) {
  if (!film) return;
  try {
    // A field missing from the tab leaves its value as it was.
    auto lire = [](const QString &nom, QString &cible, auto transformer) {
      if (const auto t = texteDe(nom)) cible = transformer(*t);
    };
    auto tel = [](const QString &t) { return t; };
    // Taken before the fields overwrite them: the worker receives the title and date that the
    // record had when this call began, next to the changed record.
    const QString oldTitre = film->titre;
    const QString oldDate = film->date;

    lire(QStringLiteral("titreDetailEdit"), film->titre, tel);
    lire(QStringLiteral("anneeDetailEdit"), film->date, tel);
    lire(QStringLiteral("dureeDetailEdit"), film->duree, dureeSaisie);
    if (const auto t = texteDe(QStringLiteral("urlTmdb"))) film->urlTmdb = *t;
    lire(QStringLiteral("numeroTmdb"), film->numeroTmdb, tel);
    lire(QStringLiteral("synopsisDetailEdit"), film->synopsis,
         [](const QString &t) { return sansEtiquette(t, kSynopsis); });
    // Each entry ties a field name to the label that heads its text and to the list it fills. The
    // members are references, so the loop writes straight into the film.
    const struct {
      const char *nom;
      const QString &etiquette;
      QStringList &cible;
    } listes[] = {{"acteursDetailEdit", kActeurs, film->acteurs},
                  {"directeursDetailEdit", kDirecteurs, film->directeurs},
                  {"genresDetailEdit", kGenres, film->genres}};
    for (const auto &l : listes)
      if (const auto t = texteDe(QLatin1String(l.nom))) l.cible = listeSaisie(*t, l.etiquette);

    // The row of a manual link that was thrown away is no longer in the window, so its field is
    // missing and its address reads as empty.
    validerLiensEnAttente(film->liens, [](int n) {
      return texteDe(QStringLiteral("url") + QString::number(n)).value_or(QString());
    });

    if (!film->inPlaylist) {
      // Not stored: the changes live in the record only.
      rouvrir(film, index, QStringLiteral("display"));
      return;
    }
    if (Globals::playlistSessionEnCours) {
      info(QStringLiteral("Attendre la fin d'un autre traitement en cours"));
      return;
    }
    // The worker saves the record found at this position of dFilms: the
    // film's own place, whatever the list became since the form opened.
    int position = positionDansDFilms(film, index);
    // A film that has left the list is put back at its end: with 12 films in dFilms it takes
    // position 12.
    if (position < 0) {
      Globals::dFilms.append(film);
      position = Globals::dFilms.size() - 1;
    }
    Globals::dFilmsIndexDisplayed = position;  // the form shows it: its outcome comes back here
    if (Globals::myMain)
      Globals::myMain->threadingPlaylist(QStringLiteral("modifier"), true, position, oldTitre,
                                         oldDate);
  } catch (const std::exception &e) {
    Reporting::printErreur(QString::fromUtf8(e.what()), QStringLiteral("valider"));
  }
}

void annuler(const FilmPtr &film, int index) {
  if (!film) return;
  // Typed text needs no undoing, since the rebuilt tab shows the record and the fields vanish with
  // the form.
  retirerLiensEnAttente(film->liens);
  rouvrir(film, index, QStringLiteral("display"));
}

void ChoisirFontSize() {
  const QString taille = tailleSuivante(Globals::customFontSizeDetailFilm);
  // Kept and stored even when no detail tab is open: gFilmDetail::appliquerTaille reads this
  // global when the next tab is built.
  Globals::customFontSizeDetailFilm = taille;
  DB_SQLITE::dbSetCustomFontSizeDetailFilm(taille);

  QWidget *page = trouver<QWidget>(QStringLiteral("WDetailFilm"));
  if (!page) return;
  const QString style = QStringLiteral("font-size:") + taille + QStringLiteral("px;");
  // The name labelActeur is shared by the headings, names and commas of the cast and director
  // lines, hence a search for all the labels of a name and not for the first one.
  for (const char *nom :
       {"synopsisDetailLabel", "labelActeur", "labelDirecteur", "genresDetailLabel"})
    for (QLabel *label : page->findChildren<QLabel *>(QLatin1String(nom)))
      label->setStyleSheet(style);
}
