/*
 * Shows the backdrops of one film as the painted background of a single widget, under a bar of
 * buttons and two arrow shortcuts. show() loads the list of addresses and picks the starting
 * index; a step then goes through pas() to afficher(), which downloads and decodes one picture on
 * a worker thread, and arrivee() stores it in the film before fondEcranDo() repaints. All of them
 * share one thread pointer and one request counter. The pointer refuses a second step while a
 * download runs; the counter makes a result stale once show(), close() or corbeille() has raised
 * it.
 */
#include "ui/fondsecran/GFondsEcran.h"

#include "core/Globals.h"
#include "core/Reporting.h"
#include "scraping/tmdb/Tmdb.h"
#include "services/FondEcran.h"
#include "services/Services.h"
#include "ui/Accessible.h"
#include "ui/DetailFilm.h"
#include "ui/MainWindow.h"
#include "ui/UiGlobals.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSpacerItem>
#include <QThread>
#include <QVariant>

#include <cmath>
#include <memory>

namespace {

const QString kLieu = QStringLiteral("gFondsEcran");

void info(const QString &message) { Reporting::printInfoMessage(Composant::Main, message); }

// What the download thread hands back; read once the thread has finished.
struct Telechargement {
  // A null image is how arrivee() recognises a failure; echec is the text it then reports.
  QImage image;
  QString echec;
};

}  // namespace

gFondsEcran::gFondsEcran(QWidget *hote) : QVBoxLayout(hote) {
  setObjectName(QStringLiteral("tofsDuFilmLayout"));
  setContentsMargins(0, 0, 0, 0);
  // Opened, the host fills the central area on its own.
  if (hote) hote->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  ecran = new QWidget;
  ecran->setFocusPolicy(Qt::StrongFocus);
  // ecran is a plain QWidget, so its resizes are caught through this filter rather than in a
  // subclass.
  ecran->installEventFilter(this);
  auto *colonne = new QVBoxLayout(ecran);

  barre_ = new QWidget;
  barre_->setObjectName(QStringLiteral("blocQwidgetContainerFondEcran"));
  auto *ligne = new QHBoxLayout(barre_);

  precedent_ =
      bouton(QStringLiteral("precedent"), QStringLiteral("images/flechegauche_blanc_pur.png"));
  nommer(precedent_, QStringLiteral("Fond d'écran précédent"),
         QStringLiteral("Montre le fond d'écran précédent de ce film (touche flèche gauche)"));
  connect(precedent_, &QPushButton::clicked, this, &gFondsEcran::beforeDisplay);
  compteur_ = new QLabel;
  compteur_->setStyleSheet(QStringLiteral("color : white"));
  compteur_->hide();
  suivant_ = bouton(QStringLiteral("suivant"), QStringLiteral("images/flechedroite_blanc_pur.png"));
  nommer(suivant_, QStringLiteral("Fond d'écran suivant"),
         QStringLiteral("Montre le fond d'écran suivant de ce film (touche flèche droite)"));
  connect(suivant_, &QPushButton::clicked, this, &gFondsEcran::nextDisplay);
  ligne->addWidget(precedent_);
  ligne->addWidget(compteur_);
  ligne->addWidget(suivant_);
  // The bin is made for an editor only. For other users corbeille_ stays null, which is why show()
  // tests it.
  if (Globals::editeur) {
    corbeille_ = bouton(QStringLiteral("boutonCorbeilleLienDetail"),
                        QStringLiteral("images/corbeille_blanc_pur.png"));
    corbeille_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    nommer(corbeille_, QStringLiteral("Retirer le fond d'écran du film"),
           QStringLiteral("Retire le fond d'écran montré de la fiche du film"));
    connect(corbeille_, &QPushButton::clicked, this, &gFondsEcran::corbeille);
    ligne->addWidget(corbeille_);
  }
  ligne->addItem(new QSpacerItem(2, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  // The three share the close button's name, as the style sheet expects.
  pleinEcran_ =
      bouton(QStringLiteral("fermer"), QStringLiteral("images/full_screen_blanc_15x15_pur.png"));
  nommer(pleinEcran_, QStringLiteral("Plein écran"),
         QStringLiteral("Montre le fond d'écran sur tout l'écran"));
  connect(pleinEcran_, &QPushButton::clicked, this, &gFondsEcran::fullScrine);
  ecranNormal_ =
      bouton(QStringLiteral("fermer"), QStringLiteral("images/small_screen_blanc_15x15_pur.png"));
  nommer(ecranNormal_, QStringLiteral("Quitter le plein écran"),
         QStringLiteral("Ramène le fond d'écran dans la fenêtre"));
  connect(ecranNormal_, &QPushButton::clicked, this, &gFondsEcran::smallScrine);
  fermer_ =
      bouton(QStringLiteral("fermer"), QStringLiteral("images/croixfermeture_blanc_15x15_pur.png"));
  nommer(fermer_, QStringLiteral("Fermer les fonds d'écran"),
         QStringLiteral("Ferme les fonds d'écran et revient à la fiche du film"));
  connect(fermer_, &QPushButton::clicked, this, &gFondsEcran::close);
  ligne->addWidget(pleinEcran_);
  ligne->addWidget(ecranNormal_);
  ligne->addWidget(fermer_);
  barre_->hide();

  colonne->addWidget(barre_);
  // The spacer takes the height left over, 400 being only its preferred size, so the bar stays at
  // the top and the picture shows below it.
  colonne->addItem(new QSpacerItem(0, 400, QSizePolicy::Minimum, QSizePolicy::Expanding));
  addWidget(ecran);
  ecran->hide();

  for (auto [touche, slot] : {std::pair{Qt::Key_Right, &gFondsEcran::nextDisplay},
                              std::pair{Qt::Key_Left, &gFondsEcran::beforeDisplay}}) {
    auto *raccourci = new QShortcut(QKeySequence(touche), ecran);
    // With the window context the arrows work even when a button of the bar has the focus. They
    // stay disabled until show() enables them, and do not fire while ecran is hidden along with
    // its host.
    raccourci->setContext(Qt::WindowShortcut);
    raccourci->setEnabled(false);
    connect(raccourci, &QShortcut::activated, this, slot);
    raccourcis_ << raccourci;
  }
  majCompteur();
}

// The thread is a child of this object, and destroying a QThread that still runs aborts the
// program, so the wait has to come before the children are deleted.
gFondsEcran::~gFondsEcran() { attendreTelechargement(); }

// Makes a bar button that starts hidden; show() decides which ones appear. It has no parent until
// the bar's layout takes it.
QPushButton *gFondsEcran::bouton(const QString &nom, const QString &icone) {
  auto *b = new QPushButton;
  b->setObjectName(nom);
  b->setIcon(QIcon(getImage(icone)));
  b->setIconSize(QSize(20, 20));
  b->setStyleSheet(QStringLiteral("border:0px"));
  b->setProperty("class", QStringLiteral("styleBoutonGFondEcran"));
  b->setProperty("image", icone);
  b->setCursor(Qt::PointingHandCursor);
  b->hide();
  return b;
}

// The index counts from 0 and the label from 1: index 2 of 7 pictures reads "3/7 Affiches".
void gFondsEcran::majCompteur() {
  compteur_->setText(QString::number(indiceDisplayed + 1) + QLatin1Char('/') +
                     QString::number(nbPics) + QStringLiteral(" Affiches"));
}

// Blocks the caller until the download ends, then clears thread_, which lets the steps through
// again. Does nothing when no download is under way.
void gFondsEcran::attendreTelechargement() {
  if (!thread_) return;
  thread_->wait();
  // Later: its finished call may still be queued, and must not meet a new
  // thread at the same address.
  thread_->deleteLater();
  thread_ = nullptr;
}

// ---- opening ----------------------------------------------------------------

void gFondsEcran::show(const FilmPtr &f, const QList<QWidget *> &principaux,
                       const QList<QWidget *> &barreEtat) {
  // A picture asked during an earlier opening no longer applies.
  ++demande_;
  attendreTelechargement();
  // A null film is replaced by an empty one, so the code below can dereference it.
  film = f ? f : std::make_shared<Film>();
  mainWidgetsHidden.clear();
  statusBarWidgetsHidden.clear();
  for (QWidget *w : principaux) mainWidgetsHidden << w;
  for (QWidget *w : barreEtat) statusBarWidgetsHidden << w;

  // The address list is fetched here, on the calling thread; only the pictures themselves are left
  // to the worker. A film without a TMDB address gets an empty list and no search.
  const QString urlTmdb = film->urlTmdb.value_or(QString());
  urlsImage =
      urlTmdb.isEmpty() ? QStringList() : Movie_Search::searchScrapingTmbdFondsEcran(urlTmdb);
  nbPics = int(urlsImage.size());
  bool premiere = false;
  indiceDisplayed = 0;
  if (nbPics > 0) {
    // The film's current backdrop is found by its address. If it is the fifth of ten, the viewer
    // opens at index 4 and downloads nothing, since the film's own picture is painted as it is.
    const int k = int(urlsImage.indexOf(film->urlFondEcran.value_or(QString())));
    if (k >= 0) {
      indiceDisplayed = k;
    } else {
      // The current backdrop is not on the page: start at the first picture.
      info(QStringLiteral("choisir une image"));
      premiere = true;
    }
  } else {
    info(QStringLiteral("Pas (d'autres) images pour ce film"));
  }
  majCompteur();

  for (QWidget *w : std::initializer_list<QWidget *>{barre_, compteur_, precedent_, suivant_,
                                                     fermer_, ecran, pleinEcran_})
    w->show();
  ecranNormal_->hide();
  if (corbeille_) corbeille_->setVisible(Globals::editeur);
  ecran->setFocus();
  for (QShortcut *s : raccourcis_) s->setEnabled(true);
  // Paints the picture the film already holds; it stays in place until the download of picture 0,
  // if one is started next, has landed.
  fondEcranDo();
  if (premiere) afficher(0);
}

// ---- stepping ---------------------------------------------------------------

void gFondsEcran::nextDisplay() { pas(+1); }

void gFondsEcran::beforeDisplay() { pas(-1); }

// Both buttons and both arrow keys end up here. The test on the running download keeps afficher()
// from overwriting thread_ while it is in use.
void gFondsEcran::pas(int sens) {
  if (!film || telechargementEnCours()) return;
  if (!internetOn()) {
    info(QStringLiteral("pas de connexion internet"));
    return;
  }
  if (nbPics <= 0) {
    Reporting::printErreur(QStringLiteral("aucune image pour ce film"), kLieu);
    return;
  }
  // Wraps around both ways.
  const int ici = std::clamp(indiceDisplayed, 0, nbPics - 1);
  // Adding nbPics keeps the left side of the modulo from going negative. With 5 pictures, a step
  // back from 0 gives (0 - 1 + 5) % 5 = 4, and a step forward from 4 gives 10 % 5 = 0.
  afficher((ici + sens + nbPics) % nbPics);
}

// Starts the download of one picture. No other may be running: pas() checks this and show() waits
// beforehand. The index moves at once, so after a failed download the next step carries on from
// the picture that failed.
void gFondsEcran::afficher(int indice) {
  indiceDisplayed = indice;
  const QString url = urlsImage.value(indice);
  const quint64 demande = ++demande_;
  // Shared by both lambdas, so the result lives until the last of them is gone, whichever that is.
  auto resultat = std::make_shared<Telechargement>();
  // Decoded on the thread too: the main thread only paints.
  QThread *t =
      QThread::create([resultat, url] { resultat->image = lireFondEcran(url, &resultat->echec); });
  t->setParent(this);
  thread_ = t;
  // With this object as context the call is queued to the main thread, where film and widgets may
  // be touched. The result needs no lock, because the thread has finished writing it.
  connect(t, &QThread::finished, this, [this, t, resultat, demande, url] {
    if (thread_ != t) return;  // already waited for and deleted
    attendreTelechargement();
    arrivee(demande, url, resultat->image, resultat->echec);
  });
  // Started after the connection is made, so that a very short download cannot finish unnoticed.
  t->start();
}

// Applies a finished download unless a newer request has replaced it. On failure the error is
// reported and the film keeps its former picture and address.
void gFondsEcran::arrivee(quint64 demande, const QString &url, const QImage &image,
                          const QString &echec) {
  if (demande != demande_ || !film) return;
  majCompteur();
  if (image.isNull()) {
    Reporting::printErreur(echec, kLieu);
    return;
  }
  // Picture and address change together, so the address in the film goes on naming the picture
  // shown.
  film->picFondEcran = image;
  film->urlFondEcran = url;
  fondEcranDo();
}

// ---- painting ---------------------------------------------------------------

void gFondsEcran::fondEcranDo() {
  // At least one pixel each way, because QPainter cannot paint on an empty image.
  const QSize taille = ecran->size().expandedTo(QSize(1, 1));
  QImage toile(taille, QImage::Format_ARGB32_Premultiplied);
  toile.fill(Qt::transparent);
  const QImage image = film ? film->picFondEcran : QImage();
  const int w = ecran->width();
  const int h = ecran->height();
  if (!image.isNull() && image.width() > 0 && w > 0 && h > 0) {
    const qreal r = qreal(image.height()) / image.width();
    const QImage arrondie = imageRounded(image, 20, 1).scaledToWidth(w, Qt::SmoothTransformation);
    if (!arrondie.isNull()) {
      QPainter p(&toile);
      p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
      // The picture fills the width and is centred in height, then moved 30 pixels down. A
      // 1920x1080 picture in a 1280x800 widget is 720 high, so its top is at (800 - 720) / 2 + 30
      // = 70. In a height of 600 the top is at -60 + 30 = -30, and both edges are cut.
      p.drawImage(0, int(std::trunc((h - w * r) / 2)) + 30, arrondie);
    }
  }
  QPalette palette = ecran->palette();
  palette.setBrush(QPalette::Window, QBrush(QPixmap::fromImage(toile)));
  ecran->setPalette(palette);
  // Without this a child widget would not paint its Window brush, and the picture would not
  // appear.
  ecran->setAutoFillBackground(true);
}

void gFondsEcran::onResizeBackgroundImage() { fondEcranDo(); }

// The brush is a texture of the widget's exact size, so each resize needs a new one. The event is
// passed on and not consumed.
bool gFondsEcran::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ecran && event->type() == QEvent::Resize) onResizeBackgroundImage();
  return QVBoxLayout::eventFilter(watched, event);
}

// ---- bar commands -----------------------------------------------------------

void gFondsEcran::close() {
  ++demande_;  // a picture still on its way is not chosen any more
  if (QWidget *hote = parentWidget()) hote->hide();
  // The lists hold QPointers because a widget may be deleted while the viewer is open; it then
  // reads as null and is skipped.
  for (const QPointer<QWidget> &w : mainWidgetsHidden)
    if (w) w->show();
  for (const QPointer<QWidget> &w : statusBarWidgetsHidden)
    if (w) w->show();
  if (MainWindow *main = Globals::myMain) main->showNormal();
  try {
    if (gFilmDetail *detail = detailFilmAffiche()) {
      if (detail->blocDetail()) detail->blocDetail()->setFocus();
      // Another film may have replaced ours in the tab meanwhile.
      if (film && detail->film() == film) detail->fondEcranFill(film->picFondEcran);
    }
  } catch (...) {
    // The viewer is closed whatever the tab does.
  }
}

void gFondsEcran::fullScrine() {
  ecranNormal_->show();
  pleinEcran_->hide();
  if (MainWindow *main = Globals::myMain) main->showFullScreen();
}

void gFondsEcran::smallScrine() {
  pleinEcran_->show();
  ecranNormal_->hide();
  if (MainWindow *main = Globals::myMain) main->showNormal();
}

// Clears the backdrop in memory and leaves the viewer open. The address list is kept, so the
// arrows can still choose another picture.
void gFondsEcran::corbeille() {
  if (!film) return;
  ++demande_;  // nor is a picture still on its way
  film->picFondEcran = QImage();
  film->urlFondEcran.reset();
  fondEcranDo();
}
