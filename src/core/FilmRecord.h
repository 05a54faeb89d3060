#pragma once
// Catalogue records shared by every component: film, link and navigation item.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

// A text that may be absent (JSON null on the wire), distinct from the empty text.
using OptText = std::optional<QString>;

struct Lien {
  OptText idJournal;
  OptText idFilm;
  OptText urlLien;
  OptText urlLienSansPub;
  OptText dbRowId;
  OptText nomPlayer;
  OptText dateAjout;
  OptText lienMort;  // "Oui" or "Non"

  bool operator==(const Lien &o) const;
  bool operator!=(const Lien &o) const { return !(*this == o); }
};

struct Film {
  QString titre;
  OptText idJournal;
  OptText dbRowId;  // server id, whichever store the record came from
  QString date;     // "dd/mm/yyyy"
  QString duree;
  QString numeroTmdb;
  OptText urlTmdb;
  OptText urlFondEcran;
  QImage picFondEcran;  // in memory only; a null image is "absent"
  QString synopsis;
  QString fichierAffiche;
  OptText urlAffiche;
  bool afficheSurUrl = false;
  bool inPlaylist = false;
  QStringList genres;
  QStringList directeurs;
  QStringList acteurs;
  QVector<Lien> liens;

  // The year is the last four characters of the release date.
  QString annee() const { return date.right(4); }

  // Compares every stored field; the in-memory backdrop is left out.
  bool memesDonnees(const Film &o) const;

  // The record of "Ajouter Un Film": placeholders, and genres holding one
  // empty text so that the detail view does not complete it from the server.
  static Film blank();
};

// A record on display is one shared object: the grid, the detail view, the
// workers and the playlist commands all hold the same instance.
using FilmPtr = std::shared_ptr<Film>;
using FilmList = QVector<FilmPtr>;

// One search: the criterion text and the search text.
struct NavigationItem {
  QString critere;
  QString saisie;

  bool operator==(const NavigationItem &o) const {
    return critere == o.critere && saisie == o.saisie;
  }
  bool operator!=(const NavigationItem &o) const { return !(*this == o); }
};
