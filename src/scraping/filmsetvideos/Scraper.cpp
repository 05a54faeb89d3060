/*
 * Scrapes the catalogue site over HTTP, either for one search or in a long-running cycle that
 * stores the year listing on the server. A search turns its criterion into addresses, reads the
 * page count, then walks the listing pages; every card leads to a poster download, a film page and
 * one request per stream button before a Film is built. The full cycle draws pages not yet done,
 * stores their films, journals them and waits. Clock, sleep and random draw come from a
 * replaceable TempsScraping guarded by a mutex, and the shared stop flag is polled between steps
 * so that both can end early.
 */
#include "scraping/filmsetvideos/Scraper.h"

#include "core/Criteres.h"
#include "core/ImageFile.h"
#include "core/Settings.h"
#include "core/StoreError.h"
#include "net/HttpClient.h"
#include "net/Transliteration.h"
#include "remote/DbMysqlFilms.h"
#include "scraping/Recherche.h"
#include "scraping/ScrapingState.h"
#include "scraping/filmsetvideos/Pages.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <iterator>

namespace Movie_Search {

namespace {

const QString kPlaceholder = QStringLiteral("/thumbs/noThumbs.jpg");
const QString kListeParAnnee = QStringLiteral("/films/?filter=year&start=");
const QString kListeParAjout = QStringLiteral("/films/?filter=date&start=");
constexpr int kPause = 50;  // ms before most requests: the site is read slowly
constexpr int kFilmsParPage = 30;
constexpr int kPagesDuSite = 998;
constexpr int kAttentes[] = {3600, 6000, 3000, 2000, 4000, 600, 1000};  // seconds

QMutex gTempsMutex;
TempsScraping gTemps;  // guarded by gTempsMutex: set by tests, read by the worker

// Sleeps in short slices so that a stop request (the window closing) ends a
// long wait at once.
void dormirReel(int ms) {
  QElapsedTimer ecoule;
  ecoule.start();
  while (!stopScrapingSignal()) {
    // The remainder is measured from the start, so oversleeping in one slice does not add up. A
    // wait of 250 ms is cut into about 100, 100 and 50, which bounds the delay before a stop is
    // noticed to roughly one slice.
    const qint64 reste = ms - ecoule.elapsed();
    if (reste <= 0) return;
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(reste, 100)));
  }
}

// Takes a copy under the lock and fills its empty members with the real clock, sleep and draw.
// Callers then use the copy without the mutex; holding it during a sleep would block
// setTempsScraping for the whole wait.
TempsScraping temps() {
  TempsScraping t;
  {
    QMutexLocker lock(&gTempsMutex);
    t = gTemps;
  }
  if (!t.dormir) t.dormir = dormirReel;
  if (!t.maintenant) t.maintenant = [] { return QDateTime::currentDateTime(); };
  if (!t.tirage)
    t.tirage = [](int bas, int haut) {
      // bounded excludes its upper limit, so haut + 1 makes haut itself possible.
      return static_cast<int>(QRandomGenerator::global()->bounded(bas, haut + 1));
    };
  return t;
}

void pause() { temps().dormir(kPause); }

void dire(const ProgressSignal &progress, const QString &message) {
  if (progress)
    progress(message);
  else
    printConsole(message);
}

QString texteDe(const std::exception &e) { return QString::fromUtf8(e.what()); }

QString site() { return Settings::current()->catalogueSiteUrl; }

HttpResponse lire(const QString &url) { return Http::get(url, UserAgent::Navigateur); }

// A page the readers can work on: the site answers HTML; anything else (an
// error page of a proxy, a file) is not read as one.
bool estHtml(const HttpResponse &r) {
  // "Text/HTML; charset=utf-8" is reduced to "text/html" before the comparison. Without a content
  // type, the body is accepted when its first non-blank character is "<".
  QByteArray type = r.contentType.toLower();
  const int pointVirgule = type.indexOf(';');
  if (pointVirgule >= 0) type.truncate(pointVirgule);
  type = type.trimmed();
  if (type.isEmpty()) return r.body.trimmed().startsWith('<');
  return type == "text/html" || type == "application/xhtml+xml";
}

QString pasHtml(const QString &url) { return QStringLiteral("la page n'est pas du HTML : ") + url; }

// The search text goes into addresses as typed (once prepared); only what
// would change the address's meaning is encoded.
QString dansChemin(const QString &texte) {
  return QString::fromLatin1(QUrl::toPercentEncoding(texte, "!$&()*+,;=:@"));
}
// Here "/" and "?" may stay, but "&", "=", "+" and "#" are encoded: "a&b" becomes "a%26b" and does
// not start a second parameter.
QString dansRequete(const QString &texte) {
  return QString::fromLatin1(QUrl::toPercentEncoding(texte, "!$'()*,;:@/?"));
}

// "L'Atalante, film" becomes "L Atalante film". Apostrophes are replaced after the
// transliteration, so one produced by that step is caught as well.
QString preparer(const QString &search) {
  QString texte = search;
  texte.remove(QLatin1Char(','));
  texte = Transliteration::toAscii(texte);
  texte.replace(QLatin1Char('\''), QLatin1Char(' '));
  return texte;
}

// The poster bytes when they decode as a picture.
bool telechargerAffiche(const QString &url, QByteArray &octets, QString &echec) {
  pause();
  const HttpResponse r = lire(url);
  if (!r.ok()) {
    echec = r.description();
    return false;
  }
  if (decoderImage(r.body).isNull()) {
    echec = QStringLiteral("ce n'est pas une image");
    return false;
  }
  octets = r.body;
  return true;
}

// Saves the card's poster, or the site's placeholder under the card's name;
// gives the address the saved picture came from.
QString enregistrerAffiche(const QString &url, const QString &fichier,
                           const ProgressSignal &progress) {
  QByteArray octets;
  QString echec;
  QString source = url;
  if (!telechargerAffiche(source, octets, echec)) {
    // The placeholder is fetched again for each film that needs it and stored under that film's
    // file name, so the record's fichierAffiche stays usable. If this also fails, the film is kept
    // without a new file, and the message gives the second failure.
    source = site() + kPlaceholder;
    if (!telechargerAffiche(source, octets, echec)) {
      dire(progress, QStringLiteral("url: ") + source + QStringLiteral(" erreur =") + echec);
      return source;
    }
  }
  echec = ImageFile::enregistrer(octets, cheminAffiche(fichier));
  if (!echec.isEmpty())
    dire(progress, QStringLiteral("url: ") + source + QStringLiteral(" erreur =") + echec);
  return source;
}

// The result holds just the addresses obtained, while obtenue keeps one flag per id. If the second
// of three ids fails, there are two addresses and the flags are true, false, true, which lets the
// caller find the matching descriptions.
QStringList adressesDeFlux(const QStringList &ids, QVector<bool> &obtenue,
                           const ProgressSignal &progress) {
  QStringList adresses;
  obtenue.fill(false, ids.size());
  for (int i = 0; i < ids.size(); ++i) {
    pause();
    const HttpResponse r =
        lire(site() + QStringLiteral("/config/function.php?bandeF=") + dansRequete(ids[i]));
    // A failed request leaves its flag false and is skipped silently; an answer that cannot be
    // read is reported below.
    if (!r.ok()) continue;
    if (const std::optional<QString> adresse = FilmsEtVideos::adresseFlux(r.body)) {
      adresses << *adresse;
      obtenue[i] = true;
    } else {
      dire(progress, QStringLiteral("Réponse de flux illisible : ") + ids[i]);
    }
  }
  return adresses;
}

// Each address with the description of its own button: a stream that gave
// nothing must not shift the player names of the next ones. A page with
// fewer descriptions than buttons is paired in order (and fails when it has
// fewer descriptions than addresses).
QVector<Lien> liensDuFilm(const FilmsEtVideos::PageFilm &page, const ProgressSignal &progress) {
  QVector<bool> obtenue;
  const QStringList adresses = adressesDeFlux(page.idsFlux, obtenue, progress);
  if (page.lecteurs.size() < page.idsFlux.size())
    return FilmsEtVideos::apparierLiens(adresses, page.lecteurs);
  QVector<FilmsEtVideos::Lecteur> lecteurs;
  // With flags true, false, true, descriptions 0 and 2 are kept and line up with addresses 0 and
  // 1.
  for (int i = 0; i < obtenue.size(); ++i)
    if (obtenue[i]) lecteurs << page.lecteurs[i];
  return FilmsEtVideos::apparierLiens(adresses, lecteurs);
}

// One card into a film record; null when the film is skipped.
FilmPtr filmDeCarte(const FilmsEtVideos::Carte &carte, const QString &idJournal,
                    const ProgressSignal &progress) {
  const std::optional<FilmsEtVideos::Affiche> affiche = FilmsEtVideos::afficheDeCarte(carte.image);
  if (!affiche || carte.lienFilm.isEmpty()) {
    dire(progress, QStringLiteral("Carte de film illisible : ") + carte.image);
    return nullptr;
  }
  const QString urlAffiche = enregistrerAffiche(site() + carte.image, affiche->fichier, progress);

  const QString urlFilm = site() + carte.lienFilm;
  const HttpResponse r = lire(urlFilm);
  if (!r.ok()) return nullptr;
  if (!estHtml(r)) {
    dire(progress, pasHtml(urlFilm));
    return nullptr;
  }
  const FilmsEtVideos::PageFilm page = FilmsEtVideos::lirePageFilm(r.body);
  dire(progress, QStringLiteral("Titre : ") + page.titre);

  auto film = std::make_shared<Film>();
  film->liens = liensDuFilm(page, progress);
  film->titre = page.titre;
  film->idJournal = idJournal;
  film->date = page.date;
  film->duree = page.duree;
  film->numeroTmdb = affiche->numeroTmdb;
  film->synopsis = page.synopsis;
  film->fichierAffiche = affiche->fichier;
  film->urlAffiche = urlAffiche;
  film->genres = page.genres;
  film->directeurs = page.directeurs;
  film->acteurs = page.acteurs;
  return film;
}

// Newest first by year, keeping page order within a year. False when a date
// has no readable year: the list is then left as it is.
bool classerParAnnee(FilmList &films) {
  // Years are worked out before sorting, so an unreadable one is found while the list is still
  // untouched. The raw pointers are valid keys because the list keeps the films alive.
  QHash<const Film *, int> annees;
  for (const FilmPtr &film : std::as_const(films)) {
    const QString annee = film->annee();
    bool ok = annee.size() == 4;
    // The digits are tested one by one because toInt alone would accept a text such as "-123".
    for (const QChar c : annee) ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!ok) return false;
    annees.insert(film.get(), annee.toInt());
  }
  // Years 2019, 2021, 2019 become 2021 followed by the two 2019 films in their former order, which
  // a plain std::sort would not guarantee.
  std::stable_sort(films.begin(), films.end(), [&](const FilmPtr &a, const FilmPtr &b) {
    return annees.value(a.get()) > annees.value(b.get());
  });
  return true;
}

// Both addresses are relative to the site. premiere is requested as it stands to learn the number
// of pages; base gets the page number appended directly, with no separator added.
struct Adresses {
  QString premiere;
  QString base;
  bool limitee;  // broad criteria: only the newest pages are read
};

// The two date criteria ignore the text and use fixed listings. An unknown criterion gives
// nullopt, so the search ends before any request.
std::optional<Adresses> adressesDuCritere(const QString &typeSearch, const QString &texte) {
  if (typeSearch == Critere::DateDeSortie) return Adresses{kListeParAnnee, kListeParAnnee, true};
  if (typeSearch == Critere::Titre) {
    const QString a = QStringLiteral("/films/search?k=") + dansRequete(texte);
    return Adresses{a, a, false};
  }
  if (typeSearch == Critere::Acteur) {
    const QString a = QStringLiteral("/films/castings/") + dansChemin(texte) + QStringLiteral("/0");
    return Adresses{a, a, false};
  }
  if (typeSearch == Critere::Directeur) {
    const QString a = QStringLiteral("/films/director/") + dansChemin(texte) + QStringLiteral("/0");
    return Adresses{a, a, false};
  }
  if (typeSearch == Critere::Genre) {
    const QString a = QStringLiteral("/films/genre/") + dansChemin(texte) + QLatin1Char('/');
    return Adresses{a, a, true};
  }
  // This is the one criterion whose page count is read from a different address than its numbered
  // pages.
  if (typeSearch == Critere::DateDajout)
    return Adresses{QStringLiteral("/films/genre/recemment-ajoute"), kListeParAjout, true};
  return std::nullopt;
}

// One page of the year listing in a full-scrape cycle: its films stored on
// the server and the page written in the journal. False when a stop request
// cut the page short: it is then not recorded as done.
bool scraperPageFull(int numero, const QString &nomSite, const ProgressSignal &progress) {
  dire(progress, QStringLiteral("Début scraping page: ") + QString::number(numero));
  // Taken before the page is read, so the journal carries the start time and not the time of
  // writing.
  const QDateTime debut = temps().maintenant();
  const QString url = site() + kListeParAnnee + QString::number(numero);
  FilmList films = pageScrapingFilmsEtVideos(url, QString(), progress);
  // A stop makes the page reader return the films it has so far, so the flag must be tested before
  // storing; otherwise a partial page would be journaled as complete.
  if (stopScrapingSignal()) return false;
  // Films go in before the journal entry: if storing one throws, the page is not journaled as
  // done.
  for (const FilmPtr &film : std::as_const(films)) DB_MYSQL::dbAddFilm(*film, QString());
  DB_MYSQL::dbAddJournal({url, nomSite, QStringLiteral("full"),
                          QStringLiteral("Page:") + QString::number(numero) +
                              QStringLiteral(" : ") + QString::number(films.size()) +
                              QStringLiteral(" films"),
                          debut.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
  return true;
}

// Draws until it meets a page not in faites. At least one page of the range must be missing from
// the set, or the loop does not end; the caller checks this first.
int tirerPage(const QSet<int> &faites) {
  const TempsScraping t = temps();
  int page = 0;
  do {
    page = t.tirage(1, kPagesDuSite + 1);
  } while (faites.contains(page));
  return page;
}

}  // namespace

// Applies from the next call to temps(); code already holding a copy, such as a wait in progress,
// keeps the old functions.
void setTempsScraping(const TempsScraping &t) {
  QMutexLocker lock(&gTempsMutex);
  gTemps = t;
}

int searchScrapingFilmsEtVideosGetNbFilmsRequete(int nbPages, const QString &url) {
  pause();
  const QString adresse = url + QString::number(nbPages);
  const HttpResponse r = lire(adresse);
  if (!r.ok())
    throw StoreError(r.answered ? adresse + QStringLiteral(" : statut ") + QString::number(r.status)
                                : r.description());
  if (!estHtml(r)) throw StoreError(pasHtml(adresse));
  // Pages before the last are taken as full and only the last is counted: 3 pages with 12 cards on
  // the last give 2 * 30 + 12 = 72.
  return (nbPages - 1) * kFilmsParPage + FilmsEtVideos::cartes(r.body).size();
}

FilmList pageScrapingFilmsEtVideos(const QString &url, const QString &idJournal,
                                   const ProgressSignal &progressSignal) {
  FilmList films;
  pause();
  const HttpResponse r = lire(url);
  // No answer is an exception, while an answer with an error status is an empty list, so callers
  // see the two cases differently.
  if (!r.answered) throw StoreError(r.description());
  if (!r.ok()) return films;
  if (!estHtml(r)) throw StoreError(pasHtml(url));
  const QVector<FilmsEtVideos::Carte> cartes = FilmsEtVideos::cartes(r.body);
  dire(progressSignal,
       QStringLiteral("Nombre de films de la page: ") + QString::number(cartes.size()));
  for (const FilmsEtVideos::Carte &carte : cartes) {
    // A stop ends the loop but still returns the films read so far, so an incomplete list looks
    // like a normal result unless the caller tests the flag.
    if (stopScrapingSignal()) break;
    if (FilmPtr film = filmDeCarte(carte, idJournal, progressSignal)) films << film;
  }
  dire(progressSignal, QStringLiteral("Scraping page terminé."));
  return films;
}

FilmList searchScrapingFilmsEtVideos(const QString &typeSearch, const QString &search,
                                     const ProgressSignal &progressSignal) {
  FilmList films;
  const std::optional<Adresses> adresses = adressesDuCritere(typeSearch, preparer(search));
  if (!adresses) {
    printConsole(QStringLiteral("Pas encore traité"));
    return films;
  }
  const QString racine = site();
  try {
    pause();
    const QString premiere = racine + adresses->premiere;
    const HttpResponse r = lire(premiere);
    if (!r.ok()) {
      dire(progressSignal, QStringLiteral("Accès au site de scraping impossible ...."));
      return films;
    }
    if (!estHtml(r)) throw StoreError(pasHtml(premiere));
    const std::optional<int> annoncees = FilmsEtVideos::nombreDePages(r.body);
    if (!annoncees || *annoncees < 1) {
      dire(progressSignal, QStringLiteral("Scraping terminé : pas de résultats"));
      return films;
    }
    int nbPages = *annoncees;
    dire(progressSignal,
         QStringLiteral("Nombre de pages web trouvées : ") + QString::number(nbPages));
    // A broad criterion with 3 pages is still read in full, but with 4 or more it drops to 2 pages
    // of 30 films.
    if (nbPages > 3 && adresses->limitee) {
      nbPages = 2;
      dire(progressSignal, QStringLiteral("Au vu du nombre, limitation aux 60 plus récents"));
    }
    const QString base = racine + adresses->base;
    // This needs the final nbPages, after the limit. If it throws, the outer handler ends the
    // search before any listing page is scraped.
    const int nbFilms = searchScrapingFilmsEtVideosGetNbFilmsRequete(nbPages, base);
    dire(progressSignal, QStringLiteral("Nombre de films trouvés : ") + QString::number(nbFilms));

    for (int page = 1; page <= nbPages && !stopScrapingSignal(); ++page) {
      // The inner handler confines a failure to its page: it is reported and the loop goes on with
      // the next one.
      try {
        films += pageScrapingFilmsEtVideos(base + QString::number(page), QString(), progressSignal);
      } catch (const std::exception &e) {
        dire(progressSignal, QStringLiteral("Erreur ou Time out d'accès à la page") + texteDe(e));
      }
    }
  } catch (const std::exception &e) {
    dire(progressSignal, QStringLiteral("Erreur accès au site ") + texteDe(e));
    return films;
  }
  // A date without a readable year costs the ordering, not the result: the films are returned in
  // page order.
  if (!classerParAnnee(films))
    dire(progressSignal, QStringLiteral("Erreur de classement par date de sortie"));
  return films;
}

void fullScrapingFilmsEtVideosPerYear(const ProgressSignal &progressSignal) {
  try {
    while (!stopScrapingSignal()) {
      // Done pages are read from the server again on each round instead of being tracked in
      // memory.
      const QStringList faites = DB_MYSQL::dbReadPagesFullScrapedFilmsEtVideos();
      if (faites.size() == kPagesDuSite) return;
      QSet<int> dejaFaites;
      // A text that is not a number becomes 0, which lies outside the range checked below and so
      // marks no page as done.
      for (const QString &page : faites) dejaFaites.insert(page.toInt());
      // Every page that can be drawn is done: a draw would never end.
      bool resteUnePage = false;
      // The upper bound must stay equal to the one used in tirerPage: this loop proves that a draw
      // can succeed.
      for (int page = 1; page <= kPagesDuSite + 1 && !resteUnePage; ++page)
        resteUnePage = !dejaFaites.contains(page);
      if (!resteUnePage) return;

      const int premiere = tirerPage(dejaFaites);
      const int seconde = dejaFaites.contains(premiere + 1) ? tirerPage(dejaFaites) : premiere + 1;
      // Both figures are estimates from full pages: 100 pages done shows 3000 films out of 998 *
      // 30 = 29940.
      dire(progressSignal, QStringLiteral("Full scraping :") +
                               QString::number(faites.size() * kFilmsParPage) +
                               QStringLiteral(" films obtenus sur ") +
                               QString::number(kPagesDuSite * kFilmsParPage));

      const std::shared_ptr<const Settings> reglages = Settings::current();
      // false means a stop request, so the whole cycle ends here without the closing message or
      // the wait.
      if (!scraperPageFull(premiere, reglages->fullScrapeSiteName, progressSignal)) return;
      if (!scraperPageFull(seconde, reglages->catalogueSiteName, progressSignal)) return;
      const TempsScraping t = temps();
      dire(progressSignal, QStringLiteral("Pages Full scrapées: ") + QString::number(premiere) +
                               QLatin1Char(',') + QString::number(seconde) + QStringLiteral(" A:") +
                               t.maintenant().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));

      const int nbAttentes = static_cast<int>(std::size(kAttentes));
      // The draw function can be replaced, so its result is clamped to the valid indexes, 0 to 6
      // for the seven waits, before it is used on the array.
      const int attente = kAttentes[std::clamp(t.tirage(0, nbAttentes - 1), 0, nbAttentes - 1)];
      dire(progressSignal,
           QStringLiteral("Attente de: ") + QString::number(attente) + QStringLiteral(" secondes"));
      // Seconds become milliseconds; the longest wait, 6000 s, is 6,000,000 ms and fits in an int.
      // With the default sleep, a stop request cuts the wait short and the loop condition then
      // ends the cycle.
      t.dormir(attente * 1000);
    }
  } catch (const std::exception &e) {
    // A standard exception from a page or the server ends the full scrape after this message;
    // nothing is retried within this call.
    dire(progressSignal, texteDe(e));
  }
}

}  // namespace Movie_Search
