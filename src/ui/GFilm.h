#pragma once
// One card of the film grid: the poster, the title, the release date and
// three buttons (remove from the view, open, playlist). Named "gFilm" + its
// index in the displayed films; its widgets carry the same suffix. The poster
// takes the keyboard focus: arrows move it, Enter opens the film, Space
// toggles the playlist mark and Delete takes the card out of the view.

#include "core/FilmRecord.h"

#include <QVBoxLayout>

class QLabel;
class QPushButton;

class gFilm : public QVBoxLayout {
  Q_OBJECT
 public:
  gFilm(const FilmPtr &film, int index);

  const FilmPtr &film() const { return film_; }
  int index() const { return index_; }
  bool inPlaylist() const { return inPlaylist_; }
  // The poster: the card's focus, and what the keyboard acts on.
  QLabel *affiche() const { return affiche_; }

  // The playlist mark follows the flag: the card's only change in place.
  void setInPlaylist(bool inPlaylist);

  // The title as the card shows it: whole up to 14 characters, else its
  // first 13 followed by "..".
  static QString titreCourt(const QString &titre);

  static constexpr qreal kOpacite = 0.85;

 public slots:
  // Opens the detail view on this film.
  void detail();
  void goDetail() { detail(); }
  // Takes the film out of the view (never out of a store).
  void corbeille();
  // Adds the film to the playlist, or takes it out.
  void playlist();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QPushButton *bouton(const QString &nom, const QString &image, int taille);
  void nommerBouton(QPushButton *bouton, const QString &action, const QString &description);
  void nommerBoutonPlaylist();
  void dessinerAffiche(qreal opacite);
  bool touche(int key);

  FilmPtr film_;
  int index_;
  bool inPlaylist_;
  QLabel *affiche_ = nullptr;
  QPushButton *boutonPlaylist_ = nullptr;
};
