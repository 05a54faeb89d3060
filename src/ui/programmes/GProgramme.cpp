/*
 * Builds a programme page, either for reading or as the editing form, and answers the clicks made
 * on it. A change to the picture or the films goes into the record given by auProgramme(), then
 * reconstruire() saves the typed texts and opens a fresh page in place of this one. A film block
 * does not touch the list itself: it hands its entry to the gProgramme that made it. Since a
 * rebuild destroys the widgets that were clicked, the slots leading to one are called through the
 * event queue. A click on a film's poster leaves the programme alone and opens the detail tab.
 */
#include "ui/programmes/GProgramme.h"

#include "core/Globals.h"
#include "core/Reporting.h"
#include "scraping/Affiches.h"
#include "services/Services.h"
#include "ui/Accessible.h"
#include "ui/Affichage.h"
#include "ui/Grille.h"
#include "ui/Tabs.h"
#include "ui/programmes/FicheMenu.h"

#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>

#include <exception>

namespace {

const QString kEdit = QStringLiteral("edit");
const QString kCorbeille = QStringLiteral("images/corbeille_blanc_pur.png");
const QString kFond = QStringLiteral("QLabel { background-color : #1A1A1A;}");

QLabel *etiquette(const QString &texte, const QString &classe, const char *nom = nullptr) {
  auto *l = new QLabel(texte);
  // A dynamic property, which a Qt style sheet can use to select the label; the object name is set
  // only for labels that need one.
  l->setProperty("class", classe);
  if (nom) l->setObjectName(QLatin1String(nom));
  return l;
}

QPushButton *boutonCorbeille() {
  auto *b = new QPushButton;
  b->setIcon(QIcon(getImage(kCorbeille)));
  b->setIconSize(QSize(18, 18));
  b->setFixedWidth(30);
  b->setStyleSheet(QStringLiteral("border:0px"));
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

QFrame *ligne(const QString &style, int epaisseur) {
  auto *f = new QFrame;
  f->setFrameShape(QFrame::HLine);
  f->setStyleSheet(style);
  f->setLineWidth(epaisseur);
  return f;
}

// Films are compared as pointers, not by content. The same film added with another description or
// another dFilmsIndex counts as a different entry.
bool memeEntree(const FilmAuProgramme &a, const FilmAuProgramme &b) {
  return a.film == b.film && a.descriptionFilm == b.descriptionFilm &&
         a.dFilmsIndex == b.dFilmsIndex;
}

}  // namespace

// ---- the programme ----------------------------------------------------------------------

gProgramme::gProgramme(const FicheMenu &auProgramme, const QString &typeAffichage)
    : typeAffichage_(typeAffichage) {
  setObjectName(QStringLiteral("gProgramme"));
  // The "edit" kind ignores the record passed in and leaves copie_ empty, since it works directly
  // on Globals::ficheMenu.
  if (typeAffichage_ != kEdit) copie_ = auProgramme;
  // The constructor's parameter hides the method of the same name, hence this->. typeAffichage_
  // must already be set, because the method chooses the record from it.
  const FicheMenu &fiche = this->auProgramme();
  const bool edition = typeAffichage_ == kEdit;

  auto *scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("scrollAreaFilmsAuProgramme"));
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidgetResizable(true);
  auto *dedans = new QWidget;
  dedans->setObjectName(QStringLiteral("widgetDansScrollArea"));
  // The layout is installed on the inner widget before setWidget, as QScrollArea requires; the
  // rows can be added to it afterwards.
  auto *films = new QVBoxLayout(dedans);
  films->setObjectName(QStringLiteral("layoutFilmsAuProgramme"));
  scroll->setWidget(dedans);
  addWidget(scroll);

  if (edition) {
    auto *titre = new QLineEdit(fiche.titreAuProgramme);
    // garderDatasFicheMenu finds this field and "descriptionProgramme" by object name and type. If
    // either lookup fails it copies neither text, so a renaming has to be made on both sides.
    titre->setObjectName(QStringLiteral("titreProgramme"));
    titre->setAlignment(Qt::AlignCenter);
    titre->setFixedHeight(25);
    films->addWidget(titre);
  } else {
    QLabel *titre = etiquette(fiche.titreAuProgramme, QStringLiteral("styleTitreAuProgramme"));
    titre->setWordWrap(true);
    titre->setStyleSheet(kFond);
    titre->setAlignment(Qt::AlignCenter);
    titre->setFixedHeight(25);
    films->addWidget(titre);
  }
  films->addWidget(ligne(QStringLiteral("color:white;"), 1));

  const bool avecImage = !fiche.picProgramme.isNull();
  // The form has the picture row even without a picture, because clicking the label is how one is
  // chosen. A "display" page without a picture has no row, and image_ stays null there.
  if (edition || avecImage) {
    auto *rang = new QHBoxLayout;
    image_ = new QLabel;
    image_->setObjectName(QStringLiteral("imageProgramme"));
    image_->setAlignment(Qt::AlignCenter);
    if (avecImage) {
      image_->setPixmap(imageRounded(QPixmap::fromImage(fiche.picProgramme), 10, 1));
      image_->setScaledContents(true);
      // With scaled contents the picture shrinks along with the label, and this limit keeps it
      // from being enlarged beyond its own size: an image of 300 by 200 is never drawn larger than
      // that.
      image_->setMaximumSize(fiche.picProgramme.size());
    } else {
      image_->setText(QStringLiteral(" ..image éventuelle.. "));
      image_->setStyleSheet(QStringLiteral("background-color: white"));
    }
    rang->addStretch();
    rang->addWidget(image_);
    if (edition) {
      image_->setCursor(Qt::PointingHandCursor);
      // QLabel has no clicked signal, so the press is caught in eventFilter. The filter is
      // installed in the "edit" kind only, which keeps the picture of a "display" page inert.
      image_->installEventFilter(this);
      QPushButton *corbeille = boutonCorbeille();
      corbeille->setObjectName(QStringLiteral("corbeilleImage"));
      nommer(corbeille, QStringLiteral("Retirer l'image"),
             QStringLiteral("Retire l'image qui illustre ce programme"));
      nommer(image_, QStringLiteral("Choisir l'image"),
             QStringLiteral("Choisit sur le disque l'image qui illustre ce programme"));
      // Queued: the rebuild deletes the button.
      connect(corbeille, &QPushButton::clicked, this, &gProgramme::corbeilleImage,
              Qt::QueuedConnection);
      rang->addWidget(corbeille);
    }
    rang->addStretch();
    films->addLayout(rang);
  }

  if (edition) {
    auto *description = new QTextEdit;
    description->setObjectName(QStringLiteral("descriptionProgramme"));
    // Set as plain text to match toPlainText() in garderDatasFicheMenu: tags typed by the user
    // stay visible characters through every rebuild.
    description->setPlainText(fiche.descriptionAuProgramme);
    films->addWidget(description);
  } else {
    QLabel *description =
        etiquette(fiche.descriptionAuProgramme, QStringLiteral("styleDescriptionAuprogramme"));
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignLeft);
    description->setStyleSheet(kFond);
    films->addWidget(description);
  }

  for (const FilmAuProgramme &entree : fiche.filmsAuProgramme) {
    // The film block dereferences its film, so an entry without one is passed over. It stays in
    // the record all the same.
    if (!entree.film) continue;
    auto *bloc = new QWidget;
    bloc->setObjectName(QStringLiteral("blocQwidgetContainerFilmAuProgramme"));
    bloc->setMaximumHeight(390);
    // The block keeps its own copy of the entry, and later uses that copy to say which one to
    // remove. The page is passed along to receive the request.
    bloc->setLayout(new gFilmAuProgramme(entree, typeAffichage_, this));
    films->addWidget(bloc);
  }
  // Takes up the spare height, so that a short programme stays at the top of the page.
  films->addStretch();
}

// Returns a reference that callers write through. In the "edit" kind the change reaches the shared
// record; otherwise it stays in this page's copy.
FicheMenu &gProgramme::auProgramme() {
  return typeAffichage_ == kEdit ? Globals::ficheMenu : copie_;
}

void gProgramme::reconstruire() {
  // The typed texts are read while the old form is still in its tab; the page opened next is
  // filled from the record.
  Programmes::garderDatasFicheMenu();
  // The new page replaces the one this object belongs to, so nothing here may use the object's
  // members after the call.
  displayMaFiche(auProgramme(), kEdit, true);
}

void gProgramme::changeImage() {
  const QString chemin =
      QFileDialog::getOpenFileName(image_, QStringLiteral("Image illustrative"), QString(),
                                   QStringLiteral("(*.jpeg *.jpg *.png )"));
  // A cancelled dialog gives an empty path and an unreadable file gives a null image. In both
  // cases the earlier picture is kept and the page is simply rebuilt.
  if (!chemin.isEmpty()) {
    QImage pic(chemin);
    if (!pic.isNull()) auProgramme().picProgramme = pic;
  }
  reconstruire();
}

void gProgramme::corbeilleImage() {
  // A null image is what makes the rebuilt form show its placeholder text, and what makes a save
  // skip the upload.
  auProgramme().picProgramme = QImage();
  auProgramme().fichierImage.reset();
  reconstruire();
}

void gProgramme::corbeilleFilm(const FilmAuProgramme &entree) {
  try {
    QVector<FilmAuProgramme> &liste = auProgramme().filmsAuProgramme;
    // The loop stops at the first match, which also avoids going on with indexes shifted by the
    // removal. With entries A, B, A and a request for A, index 0 goes and B, A remain.
    for (int i = 0; i < liste.size(); ++i)
      if (memeEntree(liste.at(i), entree)) {
        liste.removeAt(i);
        break;
      }
    reconstruire();
  } catch (const std::exception &e) {
    Reporting::printErreur(QString::fromLocal8Bit(e.what()), QStringLiteral("corbeilleFilm"));
  }
}

bool gProgramme::eventFilter(QObject *watched, QEvent *event) {
  // The call is queued because changeImage opens a modal dialog and then rebuilds the page, which
  // deletes the label still handling this press.
  if (watched == image_ && event->type() == QEvent::MouseButtonPress)
    QMetaObject::invokeMethod(this, &gProgramme::changeImage, Qt::QueuedConnection);
  return QVBoxLayout::eventFilter(watched, event);
}

// ---- one film ---------------------------------------------------------------------------

gFilmAuProgramme::gFilmAuProgramme(const FilmAuProgramme &filmAuProgramme,
                                   const QString &typeAffichage, gProgramme *programme)
    : filmAuProgramme_(filmAuProgramme), typeAffichage_(typeAffichage), programme_(programme) {
  setObjectName(QStringLiteral("blocFilmAuProgramme"));
  // The film must not be null here; the loop in gProgramme filters such entries out before making
  // a block.
  const Film &film = *filmAuProgramme_.film;

  auto *titre = new QHBoxLayout;
  QLabel *t = etiquette(Affichage::abrege(film.titre, Affichage::kCaracteresTitre),
                        QStringLiteral("titreFilmAuProgramme"));
  t->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  t->setFixedHeight(20);
  titre->addWidget(t);
  if (typeAffichage_ == kEdit) {
    QPushButton *corbeille = boutonCorbeille();
    corbeille->setObjectName(QStringLiteral("corbeilleFilm"));
    nommer(corbeille, QStringLiteral("Retirer le film du programme"),
           QStringLiteral("Retire ce film de ce programme"));
    // Queued for the same reason as the picture's basket: removing the entry rebuilds the page,
    // and this button goes with it.
    connect(corbeille, &QPushButton::clicked, this, &gFilmAuProgramme::corbeilleFilm,
            Qt::QueuedConnection);
    titre->addWidget(corbeille);
  }
  titre->addStretch();
  addLayout(titre);

  auto *date = new QHBoxLayout;
  for (const QString &texte :
       {QStringLiteral("Le ") + Affichage::abrege(film.date), Affichage::abrege(film.duree)}) {
    QLabel *l = etiquette(texte, QStringLiteral("dateEtDureeAuProgramme"));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setFixedHeight(20);
    date->addWidget(l);
  }
  if (!film.directeurs.isEmpty()) {
    QLabel *l = etiquette(Affichage::liste(QString(), film.directeurs, QStringLiteral(" ")),
                          QStringLiteral("directeurAuProgramme"), "directeursFilmAuProgramme");
    l->setFixedHeight(20);
    date->addWidget(l);
  }
  date->addStretch();
  addLayout(date);

  auto *image = new QHBoxLayout;
  image_ = new QLabel;
  image_->setObjectName(QStringLiteral("imageFilmAuProgramme"));
  image_->setStyleSheet(QStringLiteral("border: 0px solid black; "));
  // Scaled contents fill the label without regard to proportions. The limit has a ratio of 2 to 3,
  // so a poster of 440 by 660 keeps its shape at 220 by 330.
  image_->setMaximumSize(220, 330);
  image_->setScaledContents(true);
  image_->setAlignment(Qt::AlignCenter);
  image_->setCursor(Qt::PointingHandCursor);
  nommer(image_, nomDuFilm(film), QStringLiteral("Ouvre la fiche de ce film"));
  // The poster is kept as received, and must be loaded before the first drawing just below.
  affiche_ = Movie_Search::getPicDeFilm(film);
  dessinerAffiche(0.85);
  image_->installEventFilter(this);
  image->addWidget(image_);

  auto *texte = new QVBoxLayout;
  texte->setObjectName(QStringLiteral("blocSynopsisActeursGenresFilmAuProgramme"));
  texte->setAlignment(Qt::AlignVCenter);
  texte->setSpacing(2);
  const QString classe = QStringLiteral("synopsisActeursGenresAuProgramme");
  QLabel *synopsis = etiquette(Affichage::abrege(film.synopsis, Affichage::kCaracteresTexte),
                               classe, "synopsisFilmAuProgramme");
  synopsis->setWordWrap(true);
  texte->addWidget(synopsis);
  // An empty cast or genre list gets no label, so its heading and line break do not leave a gap in
  // the text column.
  if (!film.acteurs.isEmpty()) {
    QLabel *l =
        etiquette(Affichage::liste(QStringLiteral("\nAvec : "), film.acteurs, QStringLiteral(",")),
                  classe, "acteursFilmAuProgramme");
    l->setWordWrap(true);
    texte->addWidget(l);
  }
  if (!film.genres.isEmpty()) {
    QLabel *l = etiquette(Affichage::liste(QStringLiteral("\n "), film.genres, QStringLiteral(",")),
                          classe, "genresFilmAuProgramme");
    l->setWordWrap(true);
    texte->addWidget(l);
  }
  // The stretch factor gives the text column the width that the poster leaves free.
  image->addLayout(texte, 1);
  addLayout(image);
}

// Each drawing starts from the untouched affiche_, so the opacity does not build up as the pointer
// comes and goes. The poster is at 0.85 at rest and at 1 under the pointer.
void gFilmAuProgramme::dessinerAffiche(qreal opacite) {
  image_->setPixmap(imageRounded(affiche_, 10, opacite));
}

void gFilmAuProgramme::corbeilleFilm() {
  // The page does the removal because it owns the access to the list; a block made without a page
  // ignores the click.
  if (programme_) programme_->corbeilleFilm(filmAuProgramme_);
}

void gFilmAuProgramme::goDetail() {
  Reporting::printInfoMessage(Composant::Main,
                              QStringLiteral("Touches <- et -> pour naviguer dans les films"));
  purgeVueGdetailFilm();
  // The position passed is one past the end of the list, not the entry's dFilmsIndex: with 40
  // films in dFilms it is 40, while the last one sits at 39.
  if (displayTabDetailFilm)
    displayTabDetailFilm(filmAuProgramme_.film, Globals::dFilms.size(),
                         QStringLiteral("auProgramme"), true);
}

bool gFilmAuProgramme::eventFilter(QObject *watched, QEvent *event) {
  if (watched == image_) {
    switch (event->type()) {
      case QEvent::Enter:
        dessinerAffiche(1);
        break;
      case QEvent::Leave:
        dessinerAffiche(0.85);
        break;
      case QEvent::MouseButtonPress:
        // Queued so that the tabs change only after the label has finished with the press.
        QMetaObject::invokeMethod(this, &gFilmAuProgramme::goDetail, Qt::QueuedConnection);
        break;
      default:
        break;
    }
  }
  return QVBoxLayout::eventFilter(watched, event);
}

// ---- the pages --------------------------------------------------------------------------

void displayAuProgramme(const FicheMenu &auProgramme, const QString &typeAffichage, bool focus) {
  // The new page is completely built before ouvrirPage is entered and can replace the earlier one.
  Tabs::ouvrirPage(QStringLiteral("auProgramme"), new gProgramme(auProgramme, typeAffichage),
                   QStringLiteral("Au Programme"), focus);
}

void displayMaFiche(const FicheMenu &auProgramme, const QString &typeAffichage, bool focus) {
  // In the edit kind the page shows the programme being written, whatever
  // record the caller names.
  Tabs::ouvrirPage(QStringLiteral("maFiche"), new gProgramme(auProgramme, typeAffichage),
                   QStringLiteral("Ma Fiche"), focus);
}
