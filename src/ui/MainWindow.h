#pragma once
// The one window: its frame comes from mainwindow.ui in the resource folder;
// the constructor adds the toolbar row, the menus and the status bar, which
// differ between editor and standard mode.

#include <QMainWindow>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QTabWidget;
class QPlainTextEdit;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow();

  void setStatusBarWidgets();
  // Marks the source of the grid in standard mode: "nouveautes", "playlist",
  // "critere"; any other kind clears the three spots.
  void setSpots(const QString &kind);
  void hideStatusbar();
  void displayBoutonNav();
  void hideBoutonNav();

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

  QTabWidget *tabMainWindow() const;
  QPlainTextEdit *consoleWidget() const;

 public slots:
  // Go, Return anywhere, and the choice of "Date d'ajout".
  void requeteThread();
  void corbeilleMenu();

 signals:
  // A search passed its refusals; the query and scraping workers take it from here.
  void rechercheDemandee(const QString &critere, const QString &saisie);
  // Commands whose views come later connect to these.
  void purgeDemandee();

 private:
  QWidget *boiteAvecSpot(QWidget *control, QLabel **spot, int width);
  QPushButton *boutonMenu(const QString &text, const QString &icon, int width);
  void construireToolbar();
  void construireMenus();
  void stylesMac();
};
