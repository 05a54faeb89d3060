#pragma once
// The film detail tab "Voir" (page WDetailFilm): one film in full over its
// dimmed backdrop, its commands, and the list of its streaming links. There
// is at most one; it is refreshed in place when another film is shown in the
// same kind, and rebuilt when the kind changes.

#include "core/FilmRecord.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QVBoxLayout>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;
class FlowLayout;

class gFilmDetail : public QVBoxLayout {
  Q_OBJECT
 public:
  // typeAffichage: "display", "edit" (editing form) or "auProgramme" (a
  // programme's film: read-only, no commands).
  gFilmDetail(const FilmPtr &film, int dFilmsIndex, const QString &typeAffichage);

  // Shows another film in this tab, in the kind it was built in.
  void setFilm(const FilmPtr &film, int filmIndex, const QString &typeAffichage);

  const FilmPtr &film() const { return film_; }
  // The film's place in dFilms now, found by identity: cards removed or
  // another page shown since the tab opened move or drop it. One past the
  // end for a film that is not in the list (a programme's film).
  int dFilmsIndex() const;
  const QString &typeAffichage() const { return typeAffichage_; }
  bool inPlaylist() const { return inPlaylist_; }
  bool filmVu() const { return filmVu_; }
  QWidget *blocDetail() const { return bloc_; }

  // The playlist mark follows the record, after a worker changed it.
  void suivreMarquePlaylist();

  // Paints the picture over the top block so that it covers it; a missing
  // picture clears the backdrop.
  void fondEcranFill(const QImage &picture);
  void fondEcranClear();
  void onResizeBackgroundImage();

 public slots:
  void DisplayNextTabFilmdetail();
  void DisplayPreviousTabFilmDetail();
  // Opens a link in the browser after the address substitutions.
  void play(const QString &url);
  // Link rows: dead/alive toggle (editor mode) and deletion.
  void oflineLien(const QString &nomBouton, int n);
  void corbeilleLien(const QString &nomLigne, int n);
  // Standard mode: reports the link as dead (off the main thread).
  void signalerLien(int n);
  void moreLinks();
  void playlist();
  // A name of the cast or directors lines runs a search on it.
  void rechercher(const QString &critere, const QString &saisie);
  // Opens the backdrop viewer over the whole window on this film.
  void displayChoisirFondEcran();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void construire();
  void construireColonneGauche();
  void construireColonneDroite();
  void construireEdition();
  void remplirNoms(FlowLayout *ligne, const QString &entete, const QStringList &noms,
                   const QString &critere, bool tailleFixe);
  void construireLiens();
  // Editor mode: the last check and the reports of each link, read off the
  // main thread; nothing shown when the server has none.
  void lireSanteLiens();
  void appliquerTaille();
  void lireFondEcran();
  void completer();
  void majAffiche();
  void majMarquePlaylist();
  void majBoutonFondDecran();
  QPushButton *boutonCommande(const QString &nom, const QString &icone, int taille);
  // dFilmsIndex(), kept as the tab's and the window's displayed index.
  int suivre();

  FilmPtr film_;
  int dFilmsIndex_;  // where the film was last seen in dFilms
  QString typeAffichage_;
  bool inPlaylist_ = false;
  bool filmVu_ = false;
  QImage fondEcran_;

  QWidget *bloc_ = nullptr;  // blocQwidgetContainerDetail
  QLabel *titre_ = nullptr;
  QLabel *affiche_ = nullptr;
  QLabel *annee_ = nullptr;
  QLabel *duree_ = nullptr;
  QLabel *synopsis_ = nullptr;
  QLabel *genres_ = nullptr;
  FlowLayout *acteurs_ = nullptr;
  FlowLayout *directeurs_ = nullptr;
  QPushButton *boutonPlaylist_ = nullptr;
  QPushButton *fondDecran_ = nullptr;
  QVBoxLayout *liens_ = nullptr;            // blocLienDetail
  QHash<QString, QPointer<QLabel>> sante_;  // by link address, editor mode
  quint64 demandeSante_ = 0;                // the newest read; older ones are dropped
};

// Opens the detail tab on the film at that index of dFilms, or refreshes it;
// with focus the tab becomes current. Fills the displayTabDetailFilm hook.
void ouvrirTabDetailFilm(const FilmPtr &film, int index, const QString &typeAffichage,
                         bool setFocus);

// The detail tab's layout when the tab exists.
gFilmDetail *detailFilmAffiche();

// Fills the hooks that the grid, the workers and the window call.
void installerDetailFilm();

// Past the end of the new-release strip, the arrows load its next or previous
// block; filled by the strip.
inline std::function<void()> detailBlocNext;
inline std::function<void()> detailBlocPrevious;
