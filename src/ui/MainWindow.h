#pragma once
// The one window: its frame is compiled from mainwindow.ui at build time;
// the constructor adds the toolbar row, the menus and the status bar, which
// differ between editor and standard mode.

#include "core/FilmRecord.h"
#include "ui/workers/Fonction.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QTabWidget;
class QPlainTextEdit;
class QScrollBar;
class QThread;
class gFondsEcran;
namespace Workers {
class Worker;
}

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow();
  ~MainWindow() override;

  void setStatusBarWidgets();
  // Marks the source of the grid in standard mode: "nouveautes", "playlist",
  // "critere"; any other kind clears the three spots.
  void setSpots(const QString &kind);
  void hideStatusbar();
  void displayBoutonNav();
  void hideBoutonNav();
  void griserBoutonNav();  // both grey, visibility unchanged

  // Busy flags of the workers; only the main thread reads and writes them.
  bool scrapingEnCours = false;
  bool bddEnCours = false;
  bool threadingFonctionEnCours = false;
  bool scrapingLinkEnCours = false;

  QComboBox *critere = nullptr;
  QLineEdit *saisie = nullptr;
  QRadioButton *radioServeur = nullptr;
  QRadioButton *radioWeb = nullptr;
  QPushButton *boutonCashBefore = nullptr;
  QPushButton *boutonCashNext = nullptr;
  QLabel *spotNouveautes = nullptr;
  QLabel *spotPlaylist = nullptr;
  QLabel *spotCritere = nullptr;
  QLabel *versionAffichee = nullptr;
  QTimer *timer = nullptr;  // single-shot, for the unread-message check after a search
  QWidget *tofsDuFilm = nullptr;
  gFondsEcran *fondEcran = nullptr;  // the backdrop viewer, laid out on tofsDuFilm

  QTabWidget *tabMainWindow() const;
  QPlainTextEdit *consoleWidget() const;

 public slots:
  // Go, Return anywhere, and the choice of "Date d'ajout".
  void requeteThread();
  void onCritereChanged(const QString &texte);
  void corbeilleMenu();

  // Page arrows and slider of a catalogue search; scrolling to the bottom of
  // the local playlist listing fetches its next page.
  void nextDisplay();
  void beforeDisplay();
  void sliderDisplay();
  void scrolled(QScrollBar *bar, int value);

  // The navigation cache buttons replay earlier searches.
  void navCashBefore();
  void navCashNext();

  void cumulRequete();
  void stopScraping();

  // Playlist commands (PlaylistCommandes.cpp): bulk add (with the posters in
  // editor mode when `upload`), bulk removal of the films on display, the
  // listing of the local playlist, and the editor's blank film.
  void toutMettreEnPlaylist(bool upload);
  void nePurgeQueLaPlaylistAffichee();
  void playlistDateDajout();
  void ajouterUnFilmManuellement();

  // Report functions: one progress message each, on the main thread.
  void reportFonctionProgress(const QString &message);
  void reportScrapProgress(const QString &message);
  void reportBddProgress(const QString &message);
  void reportPlaylistProgress(const QString &message);
  void reportLinksProgress(const QString &message);

  // Finished handlers: run once the worker's thread has stopped.
  void fonctionFinished();
  void scrapingFinished();
  void bddFinished();
  void playlistFinished();
  // Merges the harvested links into the kept film, stores the new ones by
  // mode and rebuilds the detail tab on the film.
  void linksFinished();

 public:
  // Worker starters; false (with a console line) when the worker could not
  // be started. The caller sets the kind's busy flag.
  bool threadingFonction(const Workers::ActionFonction &action);
  bool threadingScraper(const QString &critere, const QString &saisie);
  bool threadingBdd(const QString &critere, const QString &saisie, bool navBddEnCours,
                    const QString &modeDisplay);
  // Sets playlistSessionEnCours while the worker runs; idFilm is -1 for the
  // bulk kinds.
  bool threadingPlaylist(const QString &typeMaj, bool filesToUpload, int idFilm,
                         const QString &oldTitre, const QString &oldDate);
  // The link harvest of one film; the film and its index in dFilms are kept
  // for linksFinished. The caller sets scrapingLinkEnCours.
  bool threadingLinks(const QString &titre, const QString &date, const FilmPtr &film, int index);

  // Waits until every worker thread has ended; the scrapers and the
  // new-release cycle are asked to stop first.
  void attendreLesTravaux();

  // The newest thread and worker of a kind. The worker is only named: it is
  // deleted on its own thread at the end of its run.
  struct Execution {
    QPointer<QThread> thread;
    Workers::Worker *worker = nullptr;
  };
  Execution executionFonction;
  Execution executionScraper;
  Execution executionBdd;
  Execution executionPlaylist;
  Execution executionLinks;
  Workers::ActionFonction actionFonction;  // for fonctionFinished
  FilmPtr filmLinks;                       // for linksFinished
  int indexLinks = -1;                     // its index in dFilms

  // The catalogue search whose pages are on display: the page commands fetch
  // its pages, whatever the toolbar shows meanwhile.
  NavigationItem rechercheAffichee;

  // Filled by the views that come later.
  static inline std::function<void(const QImage &)> fondEcranFill;       // detail tab backdrop
  static inline std::function<void(const QString &)> afficherNouveaute;  // slot "new0".."new2"
  static inline std::function<void()> finNouveautes;  // the strip's worker has ended

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  bool garderEnBas_ = false;  // the film page's bar keeps to the bottom (last card shown)
  // The wiring every worker kind shares; takes ownership of the worker.
  bool lancer(Workers::Worker *worker, Execution &kept, void (MainWindow::*report)(const QString &),
              void (MainWindow::*fin)(), const QString &lieu);
  void demarrerPage(int index);
  void rejouerCache(int index);
  QWidget *boiteAvecSpot(QWidget *control, QLabel **spot, int width);
  QPushButton *boutonMenu(const QString &text, const QString &icon, int width);
  void construireToolbar();
  void construireMenus();
  void stylesMac();
};
