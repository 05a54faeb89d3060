/*
 * Compares catalogue records field by field and builds the placeholder film; an absent optional
 * text and an empty one count as different.
 */
#include "core/FilmRecord.h"

#include <tuple>

bool Lien::operator==(const Lien &o) const {
  return std::tie(idJournal, idFilm, urlLien, urlLienSansPub, dbRowId, nomPlayer, dateAjout,
                  lienMort) == std::tie(o.idJournal, o.idFilm, o.urlLien, o.urlLienSansPub,
                                        o.dbRowId, o.nomPlayer, o.dateAjout, o.lienMort);
}

// Links are compared through Lien::operator== and in order, so the same links in another order
// make two films differ. A stored field added to Film has to be added to both ties, or a change in
// it goes unnoticed.
bool Film::memesDonnees(const Film &o) const {
  return std::tie(titre, idJournal, dbRowId, date, duree, numeroTmdb, urlTmdb, urlFondEcran,
                  synopsis, fichierAffiche, urlAffiche, afficheSurUrl, inPlaylist, genres,
                  directeurs, acteurs, liens) ==
         std::tie(o.titre, o.idJournal, o.dbRowId, o.date, o.duree, o.numeroTmdb, o.urlTmdb,
                  o.urlFondEcran, o.synopsis, o.fichierAffiche, o.urlAffiche, o.afficheSurUrl,
                  o.inPlaylist, o.genres, o.directeurs, o.acteurs, o.liens);
}

Film Film::blank() {
  Film f;
  f.titre = QStringLiteral("Titre du film");
  f.date = QStringLiteral("dd/mm/yyyy");
  f.duree = QStringLiteral("xh yym");
  f.synopsis = QStringLiteral("blabla");
  f.fichierAffiche = QStringLiteral("noThumbs.jpg");
  f.genres = QStringList{QString()};
  return f;
}
