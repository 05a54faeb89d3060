/*
 * Builds a film record from a TMDB address by fetching the film page, then its backdrop page, then
 * the poster picture. Page items pass through a helper that fills the field or reports the gap, so
 * the record stays usable after partial failures. Only a failed film page ends the import early.
 * The separate backdrop listing uses the same address rules but returns every address read, where
 * the import keeps just the first.
 */
#include "scraping/tmdb/Tmdb.h"

#include "core/ImageFile.h"
#include "core/Reporting.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "scraping/Affiches.h"
#include "scraping/tmdb/Pages.h"

#include <QBuffer>
#include <QImage>
#include <QUrl>

namespace Movie_Search {

namespace {

const QString kLieuImport = QStringLiteral("searchScrapingTmdb");
const QString kLieuFonds = QStringLiteral("searchScrapingTmbdFondsEcran");
constexpr int kLargeurAffiche = 220;
constexpr int kHauteurAffiche = 330;

void manquant(const QString &item) {
  Reporting::printErreur(QStringLiteral("élément absent de la page Tmdb : ") + item, kLieuImport);
}

// An absent value leaves the field untouched, so whatever default the caller put there survives.
template <class T>
void prendre(const std::optional<T> &valeur, T &champ, const char *item) {
  if (valeur)
    champ = *valeur;
  else
    manquant(QString::fromLatin1(item));
}

// The poster's address may be written relative to the page.
QString adresseAbsolue(const QString &adresse, const QString &page) {
  const QUrl url(adresse);
  if (!url.scheme().isEmpty()) return adresse;
  return QUrl(page).resolved(url).toString();
}

// Downloads, scales and saves the poster; the file name on success, else
// what went wrong in `echec`.
QString enregistrerAffiche(const QString &adresse, QString &echec) {
  // Without a slash lastIndexOf gives -1, so the whole address is the name. It is checked before
  // the download because it becomes a file name in the poster folder.
  const QString nom = adresse.mid(adresse.lastIndexOf(QLatin1Char('/')) + 1);
  if (!nomDeFichierSimple(nom)) {
    echec = QStringLiteral("nom d'affiche refusé : ") + nom;
    return QString();
  }
  // Pictures are asked without the browser identity, like every poster.
  const HttpResponse r = Http::getImage(adresse);
  if (!r.ok()) {
    echec = QStringLiteral("url: ") + adresse + QStringLiteral(" erreur =") + r.description();
    return QString();
  }
  const QImage image = decoderImage(r.body);
  if (image.isNull()) {
    echec = QStringLiteral("url: ") + adresse + QStringLiteral(" erreur =ce n'est pas une image");
    return QString();
  }
  // Fits the picture inside the box without distortion, enlarging small ones too: 500 x 750
  // becomes 220 x 330, and 1000 x 1000 becomes 220 x 220.
  const QImage reduite =
      image.scaled(kLargeurAffiche, kHauteurAffiche, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // Lossless here: the writer puts it in the format of the name's extension.
  QByteArray octets;
  QBuffer tampon(&octets);
  tampon.open(QIODevice::WriteOnly);
  if (!reduite.save(&tampon, "PNG")) {
    echec = QStringLiteral("affiche impossible à encoder : ") + nom;
    return QString();
  }
  // An empty text from the writer means success; callers can therefore test the returned name
  // alone.
  echec = ImageFile::enregistrer(octets, cheminAffiche(nom));
  return echec.isEmpty() ? nom : QString();
}

}  // namespace

QString adresseTmdb(const QString &saisie) {
  const QString texte = saisie.trimmed();
  if (texte.startsWith(QLatin1Char('/'))) return Settings::current()->tmdbUrl + texte;
  return texte;
}

Film searchScrapingTmdb(const QString &url) {
  const QString adresse = adresseTmdb(url);
  const QString page = Tmdb::adressePage(adresse);

  // The defaults of a new film, with no genre at all.
  Film film = Film::blank();
  film.genres.clear();
  film.urlTmdb = page;
  // Filled before any download, so that a record returned after a failed fetch still carries its
  // address and number.
  film.numeroTmdb = Tmdb::numeroTmdb(page);
  if (film.numeroTmdb.isEmpty())
    Reporting::printInfoMessage(Composant::MovieSearch, QStringLiteral("Url non reconnue"));

  const HttpResponse r = Http::get(page, UserAgent::Navigateur);
  if (!r.ok()) {
    Reporting::printConsole(QStringLiteral("Accès au site Tmdb impossible ...."));
    return film;
  }

  const Tmdb::PageFilm lu = Tmdb::lirePageFilm(r.body);
  prendre(lu.titre, film.titre, "titre");
  prendre(lu.date, film.date, "date de sortie");
  prendre(lu.duree, film.duree, "durée");
  prendre(lu.synopsis, film.synopsis, "synopsis");
  prendre(lu.genres, film.genres, "genres");
  // Held apart from the record, which receives a file name only once the poster has been saved.
  QString affiche;
  prendre(lu.affiche, affiche, "affiche");
  prendre(lu.directeurs, film.directeurs, "directeurs");
  prendre(lu.acteurs, film.acteurs, "acteurs");

  // A backdrop page that fails does not cost the film its poster.
  const HttpResponse fonds = Http::get(Tmdb::adresseFondsEcran(adresse), UserAgent::Navigateur);
  if (!fonds.ok()) {
    Reporting::printErreur(fonds.description(), kLieuImport);
  } else {
    // The failure text is not needed here: an unreadable first card leaves the list empty and is
    // reported as missing, and later cards do not matter.
    const Tmdb::FondsEcran lus = Tmdb::lireFondsEcran(fonds.body);
    if (!lus.adresses.isEmpty())
      film.urlFondEcran = lus.adresses.first();
    else
      manquant(QStringLiteral("fond d'écran"));
  }

  if (!affiche.isEmpty()) {
    QString echec;
    const QString nom = enregistrerAffiche(adresseAbsolue(affiche, page), echec);
    if (!nom.isEmpty())
      film.fichierAffiche = nom;
    else
      Reporting::printErreur(echec, kLieuImport);
  }
  return film;
}

QStringList searchScrapingTmbdFondsEcran(const QString &url) {
  const HttpResponse r =
      Http::get(Tmdb::adresseFondsEcran(adresseTmdb(url)), UserAgent::Navigateur);
  if (!r.ok()) {
    Reporting::printErreur(r.description(), kLieuFonds);
    return {};
  }
  const Tmdb::FondsEcran fonds = Tmdb::lireFondsEcran(r.body);
  // Reported without giving up the list: if the third card fails, the first two addresses are
  // still returned.
  if (!fonds.echec.isEmpty()) Reporting::printErreur(fonds.echec, kLieuFonds);
  return fonds.adresses;
}

}  // namespace Movie_Search
