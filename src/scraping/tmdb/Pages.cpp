/*
 * Turns downloaded TMDB pages into plain values and builds the addresses those pages are asked at.
 * The film reader looks up each item separately, so one missing element leaves the others
 * readable, while the backdrop reader stops at its first unreadable card. The address helpers drop
 * the language query before adding it, so typed and stored addresses give the same result.
 */
#include "scraping/tmdb/Pages.h"

#include "net/HtmlDocument.h"

#include <QRegularExpression>
#include <QUrl>

namespace Tmdb {

// The extern declaration in the header gives this constant external linkage; without it, a const
// at namespace level would be private to this file.
const QString kLangue = QStringLiteral("?language=fr-FR");

namespace {

// Characters `de` to `a` (counted from 1) of a text, fewer when it is short;
// absent when nothing is left.
std::optional<QString> tranche(const HtmlElement &e, int de, int a) {
  if (e.isNull()) return std::nullopt;
  // mid() counts from 0, so 10 to 19 becomes mid(9, 10): a text of 12 characters yields its last
  // 3, one of 9 yields nothing.
  const QString t = e.text().mid(de - 1, a - de + 1);
  if (t.isEmpty()) return std::nullopt;
  return t;
}

std::optional<QString> texte(const HtmlElement &e) {
  // Only a missing element is absent; one that is there but blank gives an empty string.
  if (e.isNull()) return std::nullopt;
  return e.text().trimmed();
}

// The first <a> of the first <p>: how crew and cast cards name a person.
HtmlElement nomDeCarte(const HtmlElement &carte) { return carte.find("p").find("a"); }

}  // namespace

PageFilm lirePageFilm(const QByteArray &html) {
  const HtmlDocument doc(html);
  PageFilm page;
  page.titre = texte(doc.find("section", "header poster").find("h2").find("a"));
  page.date = tranche(doc.find("span", "release"), 10, 19);
  page.duree = tranche(doc.find("span", "runtime"), 10, 15);
  page.synopsis = texte(doc.find("div", "overview").find("p"));

  const HtmlElement genres = doc.find("span", "genres");
  if (!genres.isNull()) {
    QStringList noms;
    for (const HtmlElement &a : genres.findAll("a")) noms << a.text().trimmed();
    page.genres = noms;
  }

  const QVector<HtmlElement> images = doc.findAll("img");
  if (images.size() >= 2) {
    QString src = images.at(1).attribute("src").trimmed();
    src.remove(QStringLiteral("_filter(blur)"));
    if (!src.isEmpty()) page.affiche = src;
  }

  QStringList directeurs;
  for (const HtmlElement &li : doc.findAll("li", "profile")) {
    const QVector<HtmlElement> p = li.findAll("p");
    // The size test comes first because at(1) requires a second paragraph, the one searched for
    // the job.
    if (p.size() < 2 || !p.at(1).text().contains(QLatin1String("Director"))) continue;
    const HtmlElement nom = p.at(0).find("a");
    if (!nom.isNull()) directeurs << nom.text().trimmed();
  }
  // Set even when no director was found, so this item is never absent, unlike the genres and the
  // cast.
  page.directeurs = directeurs;

  const HtmlElement distribution = doc.find("ol", "people scroller");
  if (!distribution.isNull()) {
    QStringList acteurs;
    for (const HtmlElement &li : distribution.findAll("li", "card")) {
      const HtmlElement nom = nomDeCarte(li);
      if (!nom.isNull()) acteurs << nom.text().trimmed();
    }
    page.acteurs = acteurs;
  }
  return page;
}

FondsEcran lireFondsEcran(const QByteArray &html) {
  const HtmlDocument doc(html);
  FondsEcran fonds;
  const QVector<HtmlElement> cartes = doc.findAll("li", "card compact ok");
  for (int i = 0; i < cartes.size(); ++i) {
    const QString href =
        cartes.at(i).find("div", "relative flex image_content").find("a").attribute("href");
    if (href.isEmpty()) {
      fonds.echec = QStringLiteral("fond d'écran %1 sans adresse").arg(i + 1);
      break;
    }
    fonds.adresses << href;
  }
  return fonds;
}

QString adressePage(const QString &adresse) {
  QString a = adresse;
  a.remove(kLangue);
  return a + kLangue;
}

QString adresseFondsEcran(const QString &adresse) {
  QString a = adresse;
  a.remove(kLangue);
  return a + QStringLiteral("/images/backdrops") + kLangue;
}

QString numeroTmdb(const QString &adresse) {
  static const QRegularExpression chiffres(QStringLiteral("[0-9]+"));
  const QUrl url(adresse);
  // A text without a host is searched whole: "/movie/550-fight-club" gives 550.
  const QString chemin = url.host().isEmpty() ? adresse : url.path();
  return chiffres.match(chemin).captured(0);
}

}  // namespace Tmdb
