#pragma once
// One card of the new-release strip: a large poster that fades in, the title
// and the year. Named "new0" to "new2" by its slot; a poster click pauses the
// cycle and opens the film's detail.

#include "core/FilmRecord.h"

#include <QPixmap>
#include <QVBoxLayout>

class QLabel;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

class gNewFilm : public QVBoxLayout {
  Q_OBJECT
 public:
  explicit gNewFilm(int slot);

  void setFilm(const FilmPtr &film, const QPixmap &affiche, int index);

  const FilmPtr &film() const { return film_; }
  int index() const { return index_; }
  QLabel *afficheLabel() const { return affiche_; }
  QLabel *titreLabel() const { return titre_; }
  QLabel *anneeLabel() const { return annee_; }
  QPropertyAnimation *animation() const { return animation_; }

  // Whole up to 22 characters, else the first 22 followed by "..".
  static QString titreCourt(const QString &titre);

  static constexpr qreal kOpacite = 0.85;
  static constexpr qreal kRayon = 30;

 public slots:
  void ouvrir();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void dessiner(qreal opacite);

  FilmPtr film_;
  int index_ = -1;
  QPixmap brute_;  // the poster at card size, before rounding
  QLabel *affiche_ = nullptr;
  QLabel *titre_ = nullptr;
  QLabel *annee_ = nullptr;
  QGraphicsOpacityEffect *effet_ = nullptr;
  QPropertyAnimation *animation_ = nullptr;
};
