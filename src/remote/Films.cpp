// Catalogue queries: count and page calls of each criterion, and the detail call.

#include "core/Criteres.h"
#include "core/FilmJson.h"
#include "core/Reporting.h"
#include "core/StoreError.h"
#include "net/Transliteration.h"
#include "remote/DbMysql.h"
#include "remote/DirectMode.h"
#include "remote/WebService.h"
#include "remote/sql/FilmQueries.h"

namespace DB_MYSQL {

namespace {

// The two words travel in different fields: "FIRST" is sent as typeDemande with the ordinary
// criteria, while "LAST" takes the place of the criterion itself.
const QString kFirst = QStringLiteral("FIRST");
const QString kLast = QStringLiteral("LAST");

void report(const StoreError &e, const char *place) {
  printConsole(Reporting::ligneErreur(e.text(), QLatin1String(place)));
}

// A page bound given as decimal text.
int borne(const QString &texte, const char *nom) {
  // "20" gives 20 and "0" is accepted, while "", "-1" and "abc" throw, with `nom` telling which
  // bound was wrong. Count calls pass empty bounds, so this must be reached by page calls alone.
  bool ok = false;
  const int n = texte.toInt(&ok);
  if (!ok || n < 0)
    throw StoreError(
        QStringLiteral("%1 non numérique : « %2 »").arg(QLatin1String(nom), texte.left(20)));
  return n;
}

// One member of the query family. `critere` is what wbs.php receives; an
// empty one means the criterion has no web-service form.
ResultatRequete interroger(const char *place, const QString &critere, SqlForms::Recherche recherche,
                           const QString &saisie, bool count, const QString &offset,
                           const QString &nbRows, const QString &typeConnexion) {
  // Starts as (empty list, 0), the answer for a criterion without a web form. Web mode uses
  // `critere` and ignores `typeConnexion`; direct mode uses `recherche` and `typeConnexion` and
  // ignores `critere`. Either way a StoreError stops here as a console line, so callers see a
  // short or empty result and not an exception.
  ResultatRequete r;
  try {
    if (wbsConnexion()) {
      if (critere.isEmpty()) return r;
      // A count call drops whatever bounds the caller gave and sends them empty.
      return count ? dbReadFilmsWbs(critere, saisie, true, QString(), QString(), kFirst, QString())
                   : dbReadFilmsWbs(critere, saisie, false, offset, nbRows, kFirst, QString());
    }
    // The connection is held until the result is complete, so on a permanent kind other threads
    // wait for the whole page to be read.
    Bail bail = getConnexion(typeConnexion);
    if (count) {
      r.total = SqlForms::compterFilms(bail.cursor(), recherche, saisie);
      return r;
    }
    // Appends film by film: a failure keeps the films assembled before it.
    SqlForms::lirePageFilms(bail.cursor(), recherche, saisie, borne(offset, "offset"),
                            borne(nbRows, "nbRows"), racineUrlAffiche(), r.films);
  } catch (const StoreError &e) {
    report(e, place);
    // The films already appended stay in the result. A web failure leaves none, because
    // dbReadFilmsWbs throws before returning anything.
    r.total = 0;
  }
  return r;
}

}  // namespace

ResultatRequete dbReadFilmsWbs(const QString &typeSearch, const QString &search, bool count,
                               const QString &offset, const QString &nbRows,
                               const QString &typeDemande, const QString &tmdb) {
  // The same seven fields go out for count, page and detail calls; those that do not apply are
  // sent empty. Only the search text is transliterated.
  const std::optional<QByteArray> body =
      Wbs::postForm(QStringLiteral("wbs.php"),
                    {{QStringLiteral("critere"), typeSearch},
                     {QStringLiteral("saisie"), Transliteration::toAscii(search)},
                     {QStringLiteral("count"), Wbs::ouiNon(count)},
                     {QStringLiteral("offset"), offset},
                     {QStringLiteral("nbRows"), nbRows},
                     {QStringLiteral("typeDemande"), typeDemande},
                     {QStringLiteral("tmdb"), tmdb}},
                    QString(), UserAgent::Navigateur);
  ResultatRequete r;
  if (!body) return r;
  // The count flag decides first how the body is read: as one integer here, otherwise as one film
  // for "LAST" or as a list of films.
  if (count) {
    r.total = Wbs::integer(*body);
    return r;
  }
  QString erreur;
  // A detail answer is a single film, not a list, so it has its own decoder and is wrapped in a
  // list of one. Reading it as a list would need another answer format from the server.
  if (typeSearch == kLast) {
    std::optional<Film> film = filmFromJsonBytes(*body, &erreur);
    if (!film) throw StoreError(erreur);
    r.films.append(std::make_shared<Film>(std::move(*film)));
    return r;
  }
  std::optional<FilmList> films = filmsFromJsonBytes(*body, &erreur);
  // A body that does not decode throws with the decoder's text, so it is not mistaken for a search
  // without results.
  if (!films) throw StoreError(erreur);
  r.films = std::move(*films);
  return r;
}

ResultatRequete dbReadFilmsParTitre(const QString &saisie, bool count, const QString &offset,
                                    const QString &nbRows, const QString &typeConnexion) {
  // Like its siblings below, this only pairs the web criterion with the matching SQL search and
  // gives its own name for the error line. The two must name the same criterion, or the modes
  // would answer differently.
  return interroger("dbReadFilmsParTitre", Critere::Titre, SqlForms::Recherche::Titre, saisie,
                    count, offset, nbRows, typeConnexion);
}

ResultatRequete dbReadFilmsParActeur(const QString &saisie, bool count, const QString &offset,
                                     const QString &nbRows, const QString &typeConnexion) {
  return interroger("dbReadFilmsParActeur", Critere::Acteur, SqlForms::Recherche::Acteur, saisie,
                    count, offset, nbRows, typeConnexion);
}

ResultatRequete dbReadFilmsParDirecteur(const QString &saisie, bool count, const QString &offset,
                                        const QString &nbRows, const QString &typeConnexion) {
  return interroger("dbReadFilmsParDirecteur", Critere::Directeur, SqlForms::Recherche::Directeur,
                    saisie, count, offset, nbRows, typeConnexion);
}

ResultatRequete dbReadFilmsParGenre(const QString &saisie, bool count, const QString &offset,
                                    const QString &nbRows, const QString &typeConnexion) {
  return interroger("dbReadFilmsParGenre", Critere::Genre, SqlForms::Recherche::Genre, saisie,
                    count, offset, nbRows, typeConnexion);
}

ResultatRequete dbReadFilmsParDate(const QString &saisie, bool count, const QString &offset,
                                   const QString &nbRows, const QString &typeConnexion) {
  return interroger("dbReadFilmsParDate", Critere::DateDeSortie, SqlForms::Recherche::DateDeSortie,
                    saisie, count, offset, nbRows, typeConnexion);
}

ResultatRequete dbReadFilmsParDateDajout(const QString &, bool count, const QString &offset,
                                         const QString &nbRows, const QString &typeConnexion) {
  // The caller's text is replaced by an empty one, so it cannot influence the result in either
  // mode.
  return interroger("dbReadFilmsParDateDajout", Critere::DateDajout,
                    SqlForms::Recherche::DateDajout, QString(), count, offset, nbRows,
                    typeConnexion);
}

ResultatRequete dbReadFilmsParAnnee(const QString &saisie, bool count, const QString &offset,
                                    const QString &nbRows, const QString &typeConnexion) {
  // The empty criterion is what makes interroger return at once in web mode.
  return interroger("dbReadFilmsParAnnee", QString(), SqlForms::Recherche::Annee, saisie, count,
                    offset, nbRows, typeConnexion);
}

ResultatRequete dbReadFilmsEnDoublon(const QString &, bool count, const QString &offset,
                                     const QString &nbRows, const QString &typeConnexion) {
  return interroger("dbReadFilmsEnDoublon", QString(), SqlForms::Recherche::Doublons, QString(),
                    count, offset, nbRows, typeConnexion);
}

Film dbReadFilmsParRowid(qint64 rowId, Db::Executor &cursor) {
  // Takes no connection of its own and catches nothing: the caller keeps its Bail alive during the
  // call and handles the failure.
  return SqlForms::lireFilmParRowid(cursor, rowId, racineUrlAffiche());
}

std::optional<Film> dbReadDetailFilm(const Film &film) {
  // A film without a server id is sent with an empty one, along with its numeroTmdb. The criterion
  // is "LAST" and typeDemande stays empty.
  ResultatRequete r = dbReadFilmsWbs(kLast, film.dbRowId.value_or(QString()), false, QString(),
                                     QString(), QString(), film.numeroTmdb);
  if (r.films.isEmpty()) return std::nullopt;
  // Returns a copy, since the shared film belongs to the local result.
  return *r.films.first();
}

bool dbCompleterFilm(Film &film) {
  // Empty genres are taken as the sign of an incomplete record. A film that has none on the server
  // either is therefore asked for again at each call.
  if (!wbsConnexion() || !film.genres.isEmpty()) return false;
  if (!film.dbRowId || film.dbRowId->isEmpty()) return false;  // not on the server
  const std::optional<Film> complet = dbReadDetailFilm(film);
  if (!complet) return false;
  // Only these four lists are overwritten; the film's other fields keep their values. A throw or
  // an empty answer comes before this point and leaves the film untouched.
  film.genres = complet->genres;
  film.acteurs = complet->acteurs;
  film.directeurs = complet->directeurs;
  film.liens = complet->liens;
  return true;
}

}  // namespace DB_MYSQL
