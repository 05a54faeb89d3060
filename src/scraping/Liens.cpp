/*
 * Gathers extra streaming links for one film from two HTTP sources and turns what they give into
 * Lien records. getMoreLinks drives the work: the Sflix search page is fetched by title slug,
 * parsed into candidates and filtered by year and title, then the embed address is added when the
 * TMDB number is numeric. An HTTP failure in either half yields an empty list, and standard
 * exceptions are caught per source, so a failing source does not cost the links of the other.
 * Nothing is kept between calls.
 */
#include "scraping/Liens.h"

#include "core/Settings.h"
#include "net/HtmlDocument.h"
#include "net/HttpClient.h"
#include "net/Transliteration.h"
#include "scraping/Recherche.h"

#include <QDateTime>
#include <QUrl>

#include <exception>

namespace Movie_Search {

namespace {

const QString kSflix = QStringLiteral("sflix");
const QString kFrembed = QStringLiteral("frembed");

Lien nouveauLien(const QString &url, const QString &nomPlayer) {
  Lien lien;
  lien.urlLien = url;
  lien.dateAjout = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  lien.lienMort = QStringLiteral("Non");
  lien.nomPlayer = nomPlayer;
  return lien;
}

}  // namespace

// Films read before the incomplete one stay in `out` when this returns false, so the caller must
// ignore `out` then. A page without any film item returns true with nothing added, which is a
// normal empty result and not a layout problem.
bool lireCandidatsSflix(const QByteArray &page, QVector<CandidatSflix> &out) {
  const HtmlDocument doc(page);
  for (const HtmlElement &item : doc.findAll(QStringLiteral("div"), QStringLiteral("flw-item"))) {
    const HtmlElement annee = item.find(QStringLiteral("span"), QStringLiteral("fdi-item"));
    const HtmlElement nom = item.find(QStringLiteral("h2"), QStringLiteral("film-name"));
    // nom is not tested on its own: a missing h2 is expected to show up as a null link in the test
    // below.
    const HtmlElement a = nom.find(QStringLiteral("a"));
    if (annee.isNull() || a.isNull() || !a.hasAttribute(QStringLiteral("title")) ||
        !a.hasAttribute(QStringLiteral("href")))
      return false;
    out.append({annee.text(), Transliteration::toAscii(a.attribute(QStringLiteral("title"))),
                a.attribute(QStringLiteral("href"))});
  }
  return true;
}

QString slugSflix(const QString &titre) {
  QString slug = titre;
  // Each blank becomes its own hyphen before the punctuation goes, so "Mission: Impossible" gives
  // "mission-impossible" but "A : B" gives "a--b".
  slug.replace(QLatin1Char(' '), QLatin1Char('-'));
  for (const QChar c : {QChar(u'\''), QChar(u':'), QChar(u'!'), QChar(u',')}) slug.remove(c);
  return Transliteration::toAscii(slug).toLower();
}

bool numeroTmdbValide(const QString &numeroTmdb) {
  if (numeroTmdb.isEmpty()) return false;
  // The range test is used rather than QChar::isDigit, which also accepts digits of other scripts;
  // the number is put into an address unencoded.
  for (const QChar c : numeroTmdb)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

QVector<Lien> getlinksScrapingSflixParTitre(const QString &titre, const QString &annee,
                                            const ProgressSignal &progressSignal) {
  QVector<Lien> liens;
  const QString site = Settings::current()->sflixUrl;
  // Encoded so that a title cannot step out of the search path ("?", "#", "/").
  const QString adresse = site + QStringLiteral("/search/") +
                          QString::fromLatin1(QUrl::toPercentEncoding(slugSflix(titre)));
  const HttpResponse r = Http::get(adresse, UserAgent::Navigateur);
  if (!r.ok()) return liens;

  QVector<CandidatSflix> candidats;
  if (!lireCandidatsSflix(r.body, candidats)) {
    const QString message =
        QStringLiteral("titre : ") + titre + QStringLiteral(" -> pas de liens supplémentaires");
    if (progressSignal)
      progressSignal(message);
    else
      printConsole(message);
    return liens;
  }
  // The searched title must contain the candidate's, not the reverse: a search for "Alien Romulus"
  // accepts a candidate "Alien" of the same year, while a search for "Alien" refuses "Alien
  // Romulus". Both sides are compared as lower-case ASCII.
  const QString cherche = Transliteration::toAscii(titre).toLower();
  for (const CandidatSflix &c : std::as_const(candidats)) {
    // An untitled candidate would be "contained" in every title.
    if (c.titre.isEmpty() || c.annee != annee) continue;
    if (cherche.contains(c.titre.toLower())) liens.append(nouveauLien(site + c.href, kSflix));
  }
  return liens;
}

QVector<Lien> getDynamiquesLinks(const QString &numeroTmdb) {
  QVector<Lien> liens;
  if (!numeroTmdbValide(numeroTmdb)) return liens;
  const QString adresse =
      Settings::current()->embedUrl + QStringLiteral("/api/film.php?id=") + numeroTmdb;
  const HttpResponse r = Http::get(adresse, UserAgent::Navigateur);
  // Only a missing answer is reported; an answer with an error status falls through to an empty
  // list without a message.
  if (!r.answered) {
    printConsole(QStringLiteral("Erreur sur Liens dynamiques") + r.description());
    return liens;
  }
  // The body is not read: a successful answer is enough, and the queried address itself becomes
  // the link.
  if (r.ok()) liens.append(nouveauLien(adresse, kFrembed));
  return liens;
}

QVector<Lien> getMoreLinks(const QString &titre, const QString &date, const QString &numeroTmdb,
                           const ProgressSignal &progressSignal) {
  QVector<Lien> liens;
  try {
    // "25/12/2020" gives "2020", which is compared as text with the year shown on the page.
    liens += getlinksScrapingSflixParTitre(titre, date.right(4), progressSignal);
  } catch (const std::exception &) {
    // Sflix then simply contributes nothing.
  }
  if (numeroTmdbValide(numeroTmdb)) {
    try {
      liens += getDynamiquesLinks(numeroTmdb);
    } catch (const std::exception &e) {
      printConsole(QStringLiteral("Erreur sur Liens dynamiques") +
                   QString::fromLocal8Bit(e.what()));
    }
  }
  return liens;
}

}  // namespace Movie_Search
