/*
 * Turns the raw bytes of the catalogue site's pages and stream answers into plain structures,
 * without network access or shared state. A listing page yields its page count and cards, a card's
 * image yields the poster name and TMDB number, and a film page yields a PageFilm whose stream ids
 * and player descriptions are parallel lists in page order. The addresses obtained for those ids
 * are then joined by index with the descriptions in apparierLiens. Optional pieces come back empty
 * or absent, while missing essentials of a film page throw StoreError.
 */
#include "scraping/filmsetvideos/Pages.h"

#include "core/JsonStrict.h"
#include "core/StoreError.h"
#include "net/HtmlDocument.h"
#include "scraping/Affiches.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace FilmsEtVideos {

namespace {

const QString kThumbs = QStringLiteral("/thumbs/");
const QString kSite = QStringLiteral("Site : ");

// Names are shown and stored: the blanks around a link's text are markup.
QStringList textesDesLiens(const HtmlElement &bloc) {
  QStringList out;
  for (const HtmlElement &a : bloc.findAll(QStringLiteral("a"))) out << a.text().trimmed();
  return out;
}

// The player descriptions carry the bare class "content"; "content active"
// and the like belong to other parts of the page.
bool classeExactementContent(const HtmlElement &div) {
  return div.attribute(QStringLiteral("class"))
             .split(QRegularExpression(QStringLiteral("[ \t\n\f\r]+")), Qt::SkipEmptyParts) ==
         QStringList{QStringLiteral("content")};
}

// text[size-debutDepuisFin, size-finDepuisFin), clamped like a slice.
QString tranche(const QString &text, int debutDepuisFin, int finDepuisFin) {
  const int debut = qMax(0, text.size() - debutDepuisFin);
  const int fin = qMax(0, text.size() - finDepuisFin);
  return fin > debut ? text.mid(debut, fin - debut) : QString();
}

}  // namespace

std::optional<int> nombreDePages(const QByteArray &html) {
  const HtmlDocument doc(html);
  const HtmlElement bloc = doc.find(QStringLiteral("div"), QStringLiteral("ui pagination menu"));
  if (bloc.isNull()) return std::nullopt;
  const QVector<HtmlElement> liens = bloc.findAll(QStringLiteral("a"));
  if (liens.isEmpty()) return std::nullopt;
  const HtmlElement choisi = liens.size() > 1 ? liens.at(liens.size() - 2) : liens.first();
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("[0-9]+")).match(choisi.attribute(QStringLiteral("href")));
  if (!m.hasMatch()) return std::nullopt;
  bool ok = false;
  // A run of digits too large for an int fails here and counts as no page number.
  const int n = m.captured().toInt(&ok);
  if (!ok) return std::nullopt;
  return n;
}

QVector<Carte> cartes(const QByteArray &html) {
  const HtmlDocument doc(html);
  QVector<Carte> out;
  for (const HtmlElement &div :
       doc.findAll(QStringLiteral("div"), QStringLiteral("ui special cards"))) {
    // No card is dropped here, even when its link or image is missing; the scraper rejects
    // unusable cards and reports them.
    Carte c;
    c.lienFilm = div.find(QStringLiteral("a")).attribute(QStringLiteral("href"));
    c.image = div.find(QStringLiteral("img")).attribute(QStringLiteral("src"));
    out << c;
  }
  return out;
}

std::optional<Affiche> afficheDeCarte(const QString &image) {
  if (!image.startsWith(kThumbs)) return std::nullopt;
  const QString fichier = image.mid(kThumbs.size());
  // The name becomes a file of the poster folder.
  if (!Movie_Search::nomDeFichierSimple(fichier)) return std::nullopt;
  Affiche a;
  a.fichier = fichier;
  a.numeroTmdb = fichier;
  // The suffix test is case-sensitive: "550.jpg" gives "550", while a name with another ending is
  // kept whole as the number.
  if (a.numeroTmdb.endsWith(QLatin1String(".jpg"))) a.numeroTmdb.chop(4);
  return a;
}

PageFilm lirePageFilm(const QByteArray &html) {
  const HtmlDocument doc(html);
  const HtmlElement faits = doc.find(QStringLiteral("div"), QStringLiteral("eleven wide column"));
  if (faits.isNull())
    throw StoreError(QStringLiteral("page de film sans bloc \"eleven wide column\""));
  const QVector<HtmlElement> blocs = faits.findAll(QStringLiteral("div"), QStringLiteral("her"));
  if (blocs.isEmpty()) throw StoreError(QStringLiteral("page de film sans bloc \"her\""));
  // Date and duration are cut from this one text by position, so a change in its layout alters
  // both fields without raising an error, as long as a colon remains.
  const QString premier = blocs.first().text();
  const int deuxPoints = premier.indexOf(QLatin1Char(':'));
  if (deuxPoints < 0)
    throw StoreError(QStringLiteral("page de film sans date de sortie (pas de « : »)"));

  PageFilm p;
  // Skips the colon and the one character after it: in "Sortie : 12/05/2020" the colon is at index
  // 7, so the ten characters start at index 9.
  p.date = premier.mid(deuxPoints + 2, 10);
  p.duree = premier.right(9);
  // Genres and directors are found by block position. A page with fewer blocks leaves these lists
  // empty and is still accepted.
  if (blocs.size() > 1) p.genres = textesDesLiens(blocs.at(1));
  if (blocs.size() > 4) p.directeurs = textesDesLiens(blocs.at(4));
  p.titre = doc.findByAttribute(QStringLiteral("meta"), QStringLiteral("property"),
                                QStringLiteral("og:title"))
                .attribute(QStringLiteral("content"));
  p.acteurs =
      textesDesLiens(doc.find(QStringLiteral("div"), QStringLiteral("her scrolling-wrapper1")));
  // The last actor link opens the full cast, it names nobody.
  if (!p.acteurs.isEmpty()) p.acteurs.removeLast();
  p.synopsis = doc.find(QStringLiteral("p")).text().trimmed();

  // Page order matters: the i-th id is later matched with the i-th entry of lecteurs.
  for (const HtmlElement &b :
       doc.findAll(QStringLiteral("div"), QStringLiteral("ui button blue small btF")))
    p.idsFlux << b.attribute(QStringLiteral("data-ids"));

  QVector<HtmlElement> descriptions;
  for (const HtmlElement &div : doc.findAll(QStringLiteral("div")))
    if (classeExactementContent(div)) descriptions << div;
  // The last three "content" blocks close the page, they describe no player.
  for (int i = 0; i < descriptions.size() - 3; ++i) {
    const HtmlElement &d = descriptions.at(i);
    Lecteur l;
    // The date is found by counting back from the end of the block's text: it stops 9 characters
    // before the end and is 19 characters long.
    l.date = tranche(d.text(), 28, 9);
    l.nom = d.find(QStringLiteral("div"), QStringLiteral("header")).text().trimmed();
    if (l.nom.startsWith(kSite)) l.nom = l.nom.mid(kSite.size());
    p.lecteurs << l;
  }
  return p;
}

std::optional<QString> adresseFlux(const QByteArray &reponse) {
  // Unreadable JSON becomes a null document, so the object test below covers both a parse failure
  // and a wrong top-level type.
  const QJsonDocument doc = JsonStrict::lire(reponse, nullptr).value_or(QJsonDocument());
  if (!doc.isObject()) return std::nullopt;
  const QJsonValue v = doc.object().value(QStringLiteral("iframe"));
  if (!v.isString()) return std::nullopt;
  const QString adresse = v.toString();
  // The address is opened in the browser: nothing but a web address.
  const QUrl url(adresse, QUrl::StrictMode);
  const QString schema = url.scheme().toLower();
  // The host and scheme tests also refuse relative addresses and ones such as "//host/x", which
  // have no scheme. The text returned is the one received, not a form rebuilt by QUrl.
  if (!url.isValid() || url.host().isEmpty() ||
      (schema != QLatin1String("http") && schema != QLatin1String("https")))
    return std::nullopt;
  return adresse;
}

QVector<Lien> apparierLiens(const QStringList &adresses, const QVector<Lecteur> &lecteurs) {
  // Descriptions beyond the last address are ignored, and no addresses at all gives an empty list.
  // Too few would leave an address without a date and player name, hence the exception.
  if (lecteurs.size() < adresses.size())
    throw StoreError(QStringLiteral("%1 liens pour %2 descriptions de lecteur")
                         .arg(adresses.size())
                         .arg(lecteurs.size()));
  QVector<Lien> out;
  out.reserve(adresses.size());
  for (int i = 0; i < adresses.size(); ++i) {
    Lien l;
    l.urlLien = adresses.at(i);
    l.dateAjout = lecteurs.at(i).date;
    l.nomPlayer = lecteurs.at(i).nom;
    l.lienMort = QStringLiteral("Non");
    out << l;
  }
  return out;
}

}  // namespace FilmsEtVideos
