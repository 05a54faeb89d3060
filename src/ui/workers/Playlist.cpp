#include "ui/workers/Playlist.h"

#include "core/Globals.h"
#include "core/ProgressMessages.h"
#include "core/Resources.h"
#include "core/StoreError.h"
#include "local/DbSqlite.h"
#include "remote/DbMysqlFilms.h"
#include "scraping/Affiches.h"
#include "services/Services.h"

#include <exception>

namespace Workers {

playlist::playlist(const QString &typeMaj, bool filesToUpload, int idFilm, const QString &oldTitre,
                   const QString &oldDate)
    : typeMaj_(typeMaj),
      filesToUpload_(filesToUpload),
      idFilm_(idFilm),
      oldTitre_(oldTitre),
      oldDate_(oldDate),
      editeur_(Globals::editeur),
      idUtilisateur_(Globals::idUtilisateur),
      films_(Globals::dFilms) {}

QString playlist::lieu() const { return QStringLiteral("playlist ") + typeMaj_; }

void playlist::travailler() {
  if (const QString cause = serveurInjoignable(QStringLiteral("Pas de connexion Internet"));
      !cause.isEmpty()) {
    emit progress(QStringLiteral("bug: ") + cause);
    return;
  }
  emit progress(QStringLiteral("start"));
  if (typeMaj_ == QLatin1String("ajouter"))
    ajouter();
  else if (typeMaj_ == QLatin1String("retirer"))
    retirer();
  else if (typeMaj_ == QLatin1String("ajouterOneFilmOnly"))
    ajouterUnFilm();
  else if (typeMaj_ == QLatin1String("retirerOneFilmOnly"))
    retirerUnFilm();
  else if (typeMaj_ == QLatin1String("modifier"))
    modifier();
  else
    emit progress(QStringLiteral("bug: opération inconnue ") + typeMaj_);
}

void playlist::uploaderAffiche(const Film &film) {
  // The name comes from the server or a scraped page: it must stay a file
  // of the poster folder, or any local file could be sent.
  if (!Movie_Search::nomDeFichierSimple(film.fichierAffiche))
    throw StoreError(QStringLiteral("nom d'affiche refusé : ") + film.fichierAffiche);
  DB_MYSQL::afficheUpload(resource_path(QStringLiteral("AfficheDuFilm/") + film.fichierAffiche));
}

void playlist::ajouterAuStockage(Film &film) {
  if (editeur_) {
    // A copy goes to the store: the server write clears the backdrop, which
    // the main thread may be painting.
    Film copie = film;
    film.dbRowId = DB_MYSQL::dbAddFilm(copie);
  } else {
    const OptText id = DB_SQLITE::dbAddFilm(film, film.idJournal.value_or(QString()));
    if (!id) {
      // Not stored (the store wrote why). The card marked the record on the
      // click: left so, the film would be gone at the next start.
      film.inPlaylist = false;
      return;
    }
    film.dbRowId = id;
  }
  film.inPlaylist = true;
}

void playlist::retirerDuStockage(Film &film) {
  if (!editeur_)
    // By the record: a film kept from an older version has no server id.
    DB_SQLITE::dbDeleteFilmParRowId(film);
  else if (film.dbRowId)
    DB_MYSQL::dbDeleteFilmParRowId(*film.dbRowId);
  // The server id belongs to the catalogue: gone with the film there, kept
  // for a film that only leaves the local playlist.
  if (editeur_) film.dbRowId.reset();
  film.inPlaylist = false;
}

void playlist::ajouter() {
  emit progress(QStringLiteral("Ajout en cours"));
  if (filesToUpload_ && editeur_) {
    emit progress(QStringLiteral("Upload Fichiers"));
    try {
      for (int i = films_.size() - 1; i >= 0; --i) {
        const FilmPtr &film = films_.at(i);
        if (!film || film->inPlaylist) continue;
        uploaderAffiche(*film);
        emit progress(QStringLiteral("Upload Affiche De :") + film->titre);
      }
    } catch (const std::exception &e) {
      // The remaining posters wait for another run; the films go in all the same.
      emit progress(QStringLiteral("bug: ") + QString::fromStdString(e.what()));
    }
  }
  emit progress(editeur_ ? QStringLiteral("Upload Datas") : QStringLiteral("Ajout en cours"));
  for (int i = films_.size() - 1; i >= 0; --i) {
    const FilmPtr &film = films_.at(i);
    if (film && !film->inPlaylist) ajouterAuStockage(*film);
  }
  emit progress(QStringLiteral("finToutAjouter"));
}

void playlist::retirer() {
  emit progress(QStringLiteral("Retrait en cours"));
  for (const FilmPtr &film : std::as_const(films_))
    if (film && film->inPlaylist) retirerDuStockage(*film);
  emit progress(QStringLiteral("finToutRetirer"));
}

FilmPtr playlist::filmVise() {
  if (idFilm_ >= 0 && idFilm_ < films_.size() && films_.at(idFilm_)) return films_.at(idFilm_);
  emit progress(QStringLiteral("bug: film introuvable à l'index ") + QString::number(idFilm_));
  return nullptr;
}

void playlist::ajouterUnFilm() {
  emit progress(QStringLiteral("Ajout en cours"));
  const FilmPtr film = filmVise();
  if (!film) return;
  ajouterAuStockage(*film);
  if (editeur_) {
    try {
      uploaderAffiche(*film);
    } catch (const std::exception &e) {
      emit progress(QStringLiteral("bug: ") + QString::fromStdString(e.what()));
    }
  }
  emit progress(ProgressMessages::finAjouter(idFilm_));
}

void playlist::retirerUnFilm() {
  emit progress(QStringLiteral("Retrait en cours"));
  const FilmPtr film = filmVise();
  if (!film) return;
  retirerDuStockage(*film);
  emit progress(ProgressMessages::finRetirer(idFilm_));
}

void playlist::modifier() {
  emit progress(QStringLiteral("Modification en cours"));
  const FilmPtr film = filmVise();
  if (!film) return;
  Film copie = *film;
  if (!DB_MYSQL::dbUpdateFilm(copie)) {
    emit progress(ProgressMessages::modificationNok(idFilm_, oldTitre_, oldDate_));
    return;
  }
  emit progress(ProgressMessages::modificationOk(idFilm_));
  try {
    uploaderAffiche(*film);
  } catch (const std::exception &e) {
    emit progress(QStringLiteral("bug: ") + QString::fromStdString(e.what()));
  }
}

}  // namespace Workers
