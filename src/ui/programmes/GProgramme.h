#pragma once
// A programme page ("Au Programme", "Ma Fiche"): title, illustration,
// description and one block per film. In the "edit" kind it is the editing
// form of the programme being written (Globals::ficheMenu): every change
// keeps the typed texts and rebuilds the page from that record.

#include "core/ProgrammeRecord.h"

#include <QPixmap>
#include <QString>
#include <QVBoxLayout>

class QLabel;

class gProgramme : public QVBoxLayout {
  Q_OBJECT
 public:
  gProgramme(const FicheMenu &auProgramme, const QString &typeAffichage);

  // The record shown: Globals::ficheMenu in the "edit" kind.
  FicheMenu &auProgramme();
  const QString &typeAffichage() const { return typeAffichage_; }

 public slots:
  void changeImage();
  void corbeilleImage();
  // Removes the first entry equal to this one from the programme shown.
  void corbeilleFilm(const FilmAuProgramme &entree);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void reconstruire();

  FicheMenu copie_;  // the record of a "display" page
  QString typeAffichage_;
  QLabel *image_ = nullptr;
};

// One film of a programme: title, date, duration and directors, poster,
// synopsis, cast and genres. A click on the poster opens the film in the
// detail tab.
class gFilmAuProgramme : public QVBoxLayout {
  Q_OBJECT
 public:
  gFilmAuProgramme(const FilmAuProgramme &filmAuProgramme, const QString &typeAffichage,
                   gProgramme *programme);

  const FilmAuProgramme &filmAuProgramme() const { return filmAuProgramme_; }

 public slots:
  void corbeilleFilm();
  void goDetail();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void dessinerAffiche(qreal opacite);

  FilmAuProgramme filmAuProgramme_;
  QString typeAffichage_;
  gProgramme *programme_;
  QPixmap affiche_;
  QLabel *image_ = nullptr;
};

// The pages; each replaces the earlier page of its identity.
void displayAuProgramme(const FicheMenu &auProgramme, const QString &typeAffichage, bool focus);
void displayMaFiche(const FicheMenu &auProgramme, const QString &typeAffichage, bool focus);
