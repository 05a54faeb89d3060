#pragma once
// The backdrop viewer: the TMDB backdrops of one film, one at a time over the
// whole window, optionally in full screen. The picture shown when it closes
// becomes the film's backdrop (in memory; a later save of the film stores
// it). One viewer for the run, in the window's hidden widget `tofsDuFilm`.
//
// Pictures are downloaded one at a time, off the main thread, within the HTTP
// client's limits; steps asked while one is on its way are ignored, and a
// picture that lands after the viewer was closed, emptied or reopened is
// dropped.

#include "core/FilmRecord.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>

class QLabel;
class QPushButton;
class QShortcut;
class QThread;

class gFondsEcran : public QVBoxLayout {
  Q_OBJECT
 public:
  // Lays itself out on `hote` (the widget `tofsDuFilm`), everything hidden.
  explicit gFondsEcran(QWidget *hote);
  // Waits for a picture still on its way (bounded by the client's limits).
  ~gFondsEcran() override;

  // Fills the viewer for `film` and shows it; the two lists are the widgets
  // the opening hid, shown again at the close.
  void show(const FilmPtr &film, const QList<QWidget *> &mainWidgetsHidden,
            const QList<QWidget *> &statusBarWidgetsHidden);

  FilmPtr film;
  QStringList urlsImage;
  int nbPics = 0;
  int indiceDisplayed = 0;
  QList<QPointer<QWidget>> mainWidgetsHidden;
  QList<QPointer<QWidget>> statusBarWidgetsHidden;

  QWidget *ecran = nullptr;  // carries the picture as its background
  QLabel *compteur() const { return compteur_; }
  // A picture is on its way: the steps wait for it.
  bool telechargementEnCours() const { return thread_ != nullptr; }

 public slots:
  void nextDisplay();
  void beforeDisplay();
  void fondEcranDo();
  void onResizeBackgroundImage();
  void close();
  void fullScrine();
  void smallScrine();
  void corbeille();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QPushButton *bouton(const QString &nom, const QString &icone);
  void majCompteur();
  void pas(int sens);  // +1 next, -1 previous
  void afficher(int indice);
  void arrivee(quint64 demande, const QString &url, const QImage &image, const QString &echec);
  void attendreTelechargement();

  QWidget *barre_ = nullptr;  // blocQwidgetContainerFondEcran
  QLabel *compteur_ = nullptr;
  QPushButton *precedent_ = nullptr;
  QPushButton *suivant_ = nullptr;
  QPushButton *corbeille_ = nullptr;
  QPushButton *pleinEcran_ = nullptr;
  QPushButton *ecranNormal_ = nullptr;
  QPushButton *fermer_ = nullptr;
  QList<QShortcut *> raccourcis_;

  QThread *thread_ = nullptr;  // the download on its way
  quint64 demande_ = 0;        // a landing picture applies only to the latest request
};
