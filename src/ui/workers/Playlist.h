#pragma once
// The playlist worker: bulk and single additions and removals, and the
// editor's change of a film, with the poster uploads of editor mode. The
// target is the local playlist in standard mode, the server catalogue in
// editor mode.
//
// The worker walks its own copy of dFilms, taken when it is built, so that
// the indexes it reports are those of its start whatever the main thread
// displays meanwhile. It writes only `inPlaylist` and `dbRowId` of those
// records; the main thread reads them after the matching message.

#include "core/FilmRecord.h"
#include "ui/workers/Worker.h"

namespace Workers {

class playlist : public Worker {
  Q_OBJECT
 public:
  // Built on the main thread. typeMaj: "ajouter", "retirer",
  // "ajouterOneFilmOnly", "retirerOneFilmOnly" or "modifier"; idFilm is an
  // index in dFilms (-1 for the bulk kinds); oldTitre and oldDate serve
  // "modifier" only.
  playlist(const QString &typeMaj, bool filesToUpload, int idFilm, const QString &oldTitre,
           const QString &oldDate);

 protected:
  void travailler() override;
  QString lieu() const override;

 private:
  void ajouter();
  void retirer();
  void ajouterUnFilm();
  void retirerUnFilm();
  void modifier();

  // The film is marked in the playlist only when the store kept it.
  void ajouterAuStockage(Film &film);
  void retirerDuStockage(Film &film);
  // Uploads the film's poster; throws with the failure text.
  void uploaderAffiche(const Film &film);
  // The film at idFilm_, or null (with a "bug: " message) when out of range.
  FilmPtr filmVise();

  QString typeMaj_;
  bool filesToUpload_;
  int idFilm_;
  QString oldTitre_;
  QString oldDate_;
  bool editeur_;
  QString idUtilisateur_;
  FilmList films_;
};

}  // namespace Workers
