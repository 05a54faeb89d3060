/*
 * Plays a film site from a table held in memory. demarrer() renders posters and film pages once
 * and routes them as fixed answers, while a listing page is rendered for each request. A listing
 * request is turned into a decoded key, looked up among the registered lists, then tried as a free
 * title search, and otherwise gets a 404. Film indexes tie the parts together: page addresses,
 * posters and stream ids derive from them. The mutex guards the lists, delays and flags, which may
 * change while handlers run; the films are read without it, so they have to be complete before
 * demarrer().
 */
#include "support/SiteCatalogue.h"

#include "support/TestCa.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPainter>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <mutex>

namespace {

const int kFilmsParPage = 30;

// Lower-case ASCII without accents: film addresses and the free title search.
QString plier(const QString &texte) {
  // Form KD splits an accented letter into its base letter and a combining mark, and the ASCII
  // filter drops the mark: "Été" gives "ete". A character without an ASCII decomposition, such as
  // "œ", disappears.
  QString out;
  for (const QChar c : texte.normalized(QString::NormalizationForm_KD))
    if (c.unicode() < 128) out += c.toLower();
  return out;
}

// Each character other than a letter or digit gives its own hyphen, without merging: "Oui, l'été"
// gives "oui--l-ete".
QString slug(const QString &titre) {
  QString out;
  for (const QChar c : plier(titre)) out += c.isLetterOrNumber() ? c : QLatin1Char('-');
  return out;
}

QString esc(const QString &texte) { return texte.toHtmlEscaped(); }

// A name as the site writes it in its addresses: unaccented, blanks encoded.
QString nomAdresse(const QString &nom) {
  // Keeps the case, unlike plier(): "Comédie Noire" gives "Comedie%20Noire". Blanks are the one
  // character encoded here.
  QString out;
  for (const QChar c : nom.normalized(QString::NormalizationForm_KD))
    if (c.unicode() < 128) out += c;
  return out.replace(QLatin1Char(' '), QLatin1String("%20"));
}

// The form a request is compared in: path and query percent-decoded.
QString normaliser(const QString &adresse) {
  // The split comes before the decoding, so an encoded "%3F" in the path is not taken for the
  // start of the query.
  const int q = adresse.indexOf(QLatin1Char('?'));
  if (q < 0) return QUrl::fromPercentEncoding(adresse.toUtf8());
  QByteArray query = adresse.mid(q + 1).toUtf8();
  // Done before decoding, so that "+" reads as a blank while an encoded "%2B" stays a plus:
  // "k=la+nuit" and "k=la%20nuit" give the same key.
  query.replace('+', ' ');
  return QUrl::fromPercentEncoding(adresse.left(q).toUtf8()) + QLatin1Char('?') +
         QUrl::fromPercentEncoding(query);
}

// Has to build the same form as normaliser(), because the two results are compared as plain
// strings.
QString cleRequete(const TestRequest &r) {
  // The server hands the path already decoded.
  QString cle = QString::fromUtf8(r.path);
  if (!r.query.isEmpty()) {
    QByteArray query = r.query;
    query.replace('+', ' ');
    cle += QLatin1Char('?') + QUrl::fromPercentEncoding(query);
  }
  return cle;
}

// Listings are routed by path alone, so "/films/search?k=nuit" is routed as "/films/search" and
// the handler tells the queries apart.
QString cheminSeul(const QString &adresse) {
  const int q = adresse.indexOf(QLatin1Char('?'));
  return QUrl::fromPercentEncoding((q < 0 ? adresse : adresse.left(q)).toUtf8());
}

TestResponse html(const QByteArray &corps, int statut = 200) {
  TestResponse r{statut, corps};
  r.contentType = "text/html; charset=utf-8";
  return r;
}

QByteArray jpeg(const QImage &image) {
  QByteArray octets;
  QBuffer buffer(&octets);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 85);
  return octets;
}

// Text needs a GUI application (fonts); without one the poster is only colours.
bool peutEcrire() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()); }

QByteArray dessinerAffiche(int numero, const QString &titre) {
  QImage image(200, 300, QImage::Format_RGB32);
  // 47 and 360 share no factor, so a hue comes back only after 360 films. Film 8 gets 376 % 360 =
  // 16.
  const QColor fond = QColor::fromHsv((numero * 47) % 360, 160, 170);
  image.fill(fond);
  QPainter p(&image);
  p.fillRect(0, 220, 200, 80, fond.darker(180));
  p.fillRect(20, 20, 160, 180, fond.lighter(130));
  if (peutEcrire()) {
    QFont f = p.font();
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(8, 226, 184, 68), Qt::AlignCenter | Qt::TextWordWrap, titre);
  }
  p.end();
  return jpeg(image);
}

QByteArray dessinerPlaceholder() {
  QImage image(200, 300, QImage::Format_RGB32);
  image.fill(QColor(90, 90, 90));
  QPainter p(&image);
  p.setPen(QPen(QColor(200, 200, 200), 10));
  p.drawLine(30, 60, 170, 240);
  p.drawLine(170, 60, 30, 240);
  p.end();
  return jpeg(image);
}

}  // namespace

// State and rendering behind the public class. It reaches the films and the server through `site`,
// so it cannot outlive its owner.
struct SiteCatalogue::Impl {
  struct Liste {
    QString adresse;
    // Film indexes page by page; element 0 is page 1.
    QVector<QVector<int>> pages;
  };

  explicit Impl(SiteCatalogue *s) : site(s) {}

  SiteCatalogue *site;
  mutable std::mutex mutex;  // lists and slow pages may change while serving
  QVector<Liste> listes;
  QHash<QString, int> lenteurs;  // normalised page address → ms
  bool rechercheLibre = false;
  bool demarre = false;
  QSet<QByteArray> chemins;  // paths routed to the listing handler

  // Built by demarrer(), read-only afterwards.
  QVector<QByteArray> affiches;
  QByteArray placeholder;
  QHash<QString, QString> flux;  // data-ids → stream address

  // Film 3, link 1 gives "70301". A film has a span of 100 ids, so a hundred and first link would
  // take the first id of the next film.
  static QString idFlux(int film, int lien) { return QString::number(70000 + film * 100 + lien); }
  // The index in the address keeps two films of the same title apart.
  static QString lienFilm(int film, const QString &titre) {
    return QStringLiteral("/film/%1-%2.html").arg(film).arg(slug(titre));
  }
  static QString adressePage(const QString &adresse, int page) {
    return adresse + QString::number(page);
  }

  // Call with the mutex held: it guards `chemins`, and as a std::mutex it cannot be locked again
  // here. The bare address is routed along with the pages, so 0 pages still routes one path.
  void router(const QString &adresse, int nbPages) {
    // A set, because the pages of an address with a query all reduce to the same path.
    QSet<QByteArray> voulus{cheminSeul(adresse).toUtf8()};
    for (int p = 1; p <= nbPages; ++p) voulus << cheminSeul(adressePage(adresse, p)).toUtf8();
    for (const QByteArray &chemin : voulus) {
      // Two lists may share a path, as title searches do; one handler serves them both.
      if (chemins.contains(chemin)) continue;
      chemins << chemin;
      site->serveur_->route(chemin, [this](const TestRequest &r) { return repondreListe(r); });
    }
  }

  // The listing and page a request names; false when none.
  bool trouverListe(const QString &cle, Liste *liste, int *page) const {
    // The match is copied out under the lock, so the caller can render it while another thread
    // adds lists.
    std::lock_guard<std::mutex> lock(mutex);
    // Lists are tried in the order they were added, and the first that matches wins.
    for (const Liste &l : listes) {
      for (int p = 1; p <= l.pages.size(); ++p) {
        if (cle == normaliser(adressePage(l.adresse, p))) {
          *liste = l;
          *page = p;
          return true;
        }
      }
      // The address without a number stands for page 1, even for a list that has no pages.
      if (cle == normaliser(l.adresse)) {
        *liste = l;
        *page = 1;
        return true;
      }
    }
    return false;
  }

  // 65 films make pages of 30, 30 and 5, as mid() cuts the last one short. No films make no pages.
  QVector<QVector<int>> paginer(const QVector<int> &films) const {
    QVector<QVector<int>> pages;
    for (int i = 0; i < films.size(); i += kFilmsParPage) pages << films.mid(i, kFilmsParPage);
    return pages;
  }

  // Both sides are folded, so "ÉTÉ" finds "L'été". An empty text matches every film. The result
  // follows the order of the film table.
  QVector<int> titresContenant(const QString &texte) const {
    QVector<int> out;
    const QString cherche = plier(texte);
    for (int i = 0; i < site->films_.size(); ++i)
      if (plier(site->films_.at(i).titre).contains(cherche)) out << i;
    return out;
  }

  // "k=" + text + page: the trailing digit is the page when that reading
  // finds films, else the whole text is searched and page 1 shown.
  bool rechercheTitre(const QString &cle, Liste *liste, int *page) const {
    static const QString debut = QStringLiteral("/films/search?k=");
    {
      // Held just long enough to read the flag; the search itself uses the films, which no longer
      // change once serving.
      std::lock_guard<std::mutex> lock(mutex);
      if (!rechercheLibre) return false;
    }
    if (!cle.startsWith(debut)) return false;
    const QString texte = cle.mid(debut.size());
    // With 45 titles containing "nuit", "nuit2" shows page 2 of "nuit". With 20 there is a single
    // page, so "nuit2" itself is searched. One digit is read at most: "nuit12" is tried as page 2
    // of "nuit1".
    if (!texte.isEmpty() && texte.back().isDigit()) {
      const QString sans = texte.chopped(1);
      const int p = texte.back().digitValue();
      const QVector<QVector<int>> pages = paginer(titresContenant(sans));
      // Page 0 does not exist, so a text ending in 0 is searched whole.
      if (p >= 1 && p <= pages.size()) {
        *liste = Liste{debut + sans, pages};
        *page = p;
        return true;
      }
    }
    *liste = Liste{debut + texte, paginer(titresContenant(texte))};
    *page = 1;
    // A search that finds nothing still succeeds, with zero pages: the answer is an empty listing
    // and not a 404.
    return true;
  }

  TestResponse repondreListe(const TestRequest &r) const {
    const QString cle = cleRequete(r);
    Liste liste;
    int page = 0;
    // Registered lists come first, so a test can fix the result of one search while free search is
    // on.
    if (!trouverListe(cle, &liste, &page) && !rechercheTitre(cle, &liste, &page))
      return html("<html><body><h1>Page introuvable</h1></body></html>", 404);
    TestResponse out = html(rendreListe(liste, page));
    // Locked only now, since both lookups above take the same mutex themselves.
    std::lock_guard<std::mutex> lock(mutex);
    out.stallMs = lenteurs.value(cle, 0);
    return out;
  }

  // Both titles are escaped here, so callers pass plain text. One arg() call with both values
  // substitutes in a single pass, so a "%2" inside a title is left alone.
  QString entete(const QString &titre, const QString &ogTitle) const {
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<title>%1 - FilmsEtVideos</title>\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
               "<meta property=\"og:site_name\" content=\"FilmsEtVideos\">\n"
               "<meta property=\"og:title\" content=\"%2\">\n"
               "<link rel=\"stylesheet\" href=\"/css/semantic.min.css\">\n</head>\n<body>\n"
               "<div class=\"ui fixed inverted menu\"><div class=\"ui container\">"
               "<a class=\"header item\" href=\"/\">FilmsEtVideos</a>"
               "<a class=\"item\" href=\"/films/?filter=year&amp;start=1\">Films</a>"
               "<a class=\"item\" href=\"/films/genre/recemment-ajoute\">Nouveautés</a>"
               "<div class=\"right menu\"><div class=\"item\"><div class=\"ui icon input\">"
               "<input type=\"text\" placeholder=\"Rechercher...\"></div></div></div>"
               "</div></div>\n")
        .arg(esc(titre), esc(ogTitle));
  }

  QString pied() const {
    // Three bare "content" blocks close every page.
    return QStringLiteral(
        "<div class=\"ui inverted vertical footer segment\"><div class=\"ui container\">"
        "<div class=\"content\"><a href=\"/apropos\">À propos</a></div>"
        "<div class=\"content\"><a href=\"/contact\">Contact</a></div>"
        "<div class=\"content\"><p>© 2026 FilmsEtVideos — tous droits réservés</p></div>"
        "</div></div>\n<script src=\"/js/semantic.min.js\"></script>\n</body>\n</html>\n");
  }

  QByteArray rendreListe(const Liste &liste, int page) const {
    QString h = entete(QStringLiteral("Films"), QStringLiteral("Films en streaming"));
    h += QStringLiteral("<div class=\"ui main container\">\n<h2 class=\"ui header\">Films</h2>\n");
    const int nb = liste.pages.size();
    // A page outside the list gives an empty grid. This is the case of page 1 of a search without
    // results.
    const QVector<int> films = page >= 1 && page <= nb ? liste.pages.at(page - 1) : QVector<int>();
    h += QStringLiteral("<div class=\"ui four stackable doubling grid\">\n");
    for (int i : films) {
      // The card shows the year alone, the last four characters of the date: "12/03/2021" gives
      // "2021".
      const FilmSite &f = site->films_.at(i);
      const QString lien = esc(lienFilm(i, f.titre));
      h += QStringLiteral(
               "<div class=\"column\"><div class=\"ui special cards\"><div class=\"card\">"
               "<div class=\"blurring dimmable image\"><div class=\"ui dimmer\">"
               "<div class=\"content\"><div class=\"center\"><a class=\"ui inverted button\" "
               "href=\"%1\">Voir</a></div></div></div>"
               "<img src=\"/thumbs/%2.jpg\" alt=\"%3\"></div>"
               "<div class=\"content\"><a class=\"header\" href=\"%1\">%3</a>"
               "<div class=\"meta\"><span class=\"date\">%4</span></div></div>"
               "</div></div></div>\n")
               .arg(lien, esc(f.numeroTmdb), esc(f.titre), esc(f.date.right(4)));
    }
    h += QStringLiteral("</div>\n");
    // The second-to-last link names the last page; a single page has one link.
    h += QStringLiteral("<div class=\"ui pagination menu\">");
    if (nb == 1) {
      h += QStringLiteral("<a class=\"active item\" href=\"%1\">1</a>")
               .arg(esc(adressePage(liste.adresse, 1)));
    } else if (nb > 1) {
      QVector<int> montrees;
      // Pages 1 to 5, then the last one. For 8 pages the links are 1 2 3 4 5 ... 8 »; on page 6 or
      // 7 none of them is marked active.
      for (int p = 1; p <= qMin(nb, 5); ++p) montrees << p;
      if (nb > 5) montrees << nb;
      for (int p : montrees) {
        // With 6 pages the last link follows 5 directly, so the dots appear from 7 pages on.
        if (p == nb && nb > 6) h += QStringLiteral("<div class=\"disabled item\">...</div>");
        h += QStringLiteral("<a class=\"%1item\" href=\"%2\">%3</a>")
                 .arg(p == page ? QStringLiteral("active ") : QString(),
                      esc(adressePage(liste.adresse, p)), QString::number(p));
      }
      // The arrow is written on the last page too, where it points to that same page, so the last
      // page number keeps its place just before it.
      h += QStringLiteral("<a class=\"item\" href=\"%1\">»</a>")
               .arg(esc(adressePage(liste.adresse, qMin(page + 1, nb))));
    }
    h += QStringLiteral("</div>\n</div>\n");
    h += pied();
    return h.toUtf8();
  }

  // The four values go through one arg() call, which substitutes in a single pass. In chained
  // calls the "%20" of an address would be read as a place marker. No names give an empty string.
  static QString liensDe(const QStringList &noms, const QString &base, const QString &fin) {
    QStringList out;
    for (const QString &n : noms)
      out << QStringLiteral("<a href=\"%1%2%3\">%4</a>").arg(base, esc(nomAdresse(n)), fin, esc(n));
    return out.join(QStringLiteral(", "));
  }

  // Takes no lock, because it reads nothing but the film table. `i` must be a valid index.
  QByteArray rendreFilm(int i) const {
    const FilmSite &f = site->films_.at(i);
    QString h = entete(QStringLiteral("Regarder %1 en streaming").arg(f.titre), f.titre);
    h += QStringLiteral("<div class=\"ui main container\">\n<div class=\"ui stackable grid\">\n");
    h += QStringLiteral(
             "<div class=\"five wide column\"><img class=\"ui rounded image\" "
             "src=\"/thumbs/%1.jpg\" alt=\"%2\"></div>\n")
             .arg(esc(f.numeroTmdb), esc(f.titre));
    h += QStringLiteral("<div class=\"eleven wide column\">\n");
    h +=
        QStringLiteral("<h1 class=\"ui header\">%1 (%2)</h1>\n").arg(esc(f.titre), f.date.right(4));
    h += QStringLiteral("<div class=\"ui label\">Qualité : HD</div>\n");
    // The first fact block ends with the running time, nothing after it.
    h += QStringLiteral("<div class=\"her\">Sortie : %1 | Durée : %2</div>\n")
             .arg(esc(f.date), esc(f.duree));
    h += QStringLiteral("<div class=\"her genres\">Genres : %1</div>\n")
             .arg(liensDe(f.genres, QStringLiteral("/films/genre/"), QStringLiteral("/")));
    h += QStringLiteral(
        "<div class=\"her\">Pays : <a href=\"/films/pays/france/\">France</a></div>\n"
        "<div class=\"note\">Note : 7,4/10</div>\n"
        "<div class=\"her langue\">Langues : <a href=\"#vf\">VF</a>, "
        "<a href=\"#vostfr\">VOSTFR</a></div>\n");
    h += QStringLiteral("<div class=\"her\">Réalisateur : %1</div>\n")
             .arg(liensDe(f.directeurs, QStringLiteral("/films/director/"), QStringLiteral("/0")));
    h += QStringLiteral(
        "<div class=\"her\">Ajouté : <a href=\"/films/genre/recemment-ajoute\">"
        "récemment</a></div>\n");
    h += QStringLiteral("</div>\n</div>\n");

    h += QStringLiteral(
        "<div class=\"ui segment\"><h3 class=\"ui header\">Acteurs</h3>"
        "<div class=\"her scrolling-wrapper1\">");
    for (const QString &a : f.acteurs)
      h += QStringLiteral("<a class=\"card\" href=\"/films/castings/%1/0\">%2</a>")
               .arg(esc(nomAdresse(a)), esc(a));
    h += QStringLiteral("<a class=\"card plus\" href=\"#casting\">Voir plus</a></div></div>\n");

    h += QStringLiteral(
             "<div class=\"ui segment\"><h3 class=\"ui header\">Synopsis</h3>"
             "<p>%1</p></div>\n")
             .arg(esc(f.synopsis));

    // The trailer button carries id 0, which idFlux() cannot produce since its ids start at 70000,
    // so asking for its stream gets a 404.
    h += QStringLiteral(
        "<div class=\"ui segment\"><h3 class=\"ui header\">Lecteurs</h3>"
        "<div class=\"ui button red small btF\" data-ids=\"0\">Bande-annonce</div>");
    // Buttons and descriptions are written from the same list in the same order, and position is
    // what pairs them. The trailer has no description, so there is one button more.
    for (int l = 0; l < f.liens.size(); ++l)
      h +=
          QStringLiteral("<div class=\"ui button blue small btF\" data-ids=\"%1\">Lecteur %2</div>")
              .arg(idFlux(i, l))
              .arg(l + 1);
    h += QStringLiteral("</div>\n<div class=\"ui divided items\">");
    // A description's text ends with the date and nine more characters.
    for (const Lien &l : f.liens)
      h += QStringLiteral(
               "<div class=\"item\"><div class=\"content\"><div class=\"header\">Site : %1</div>"
               "<div class=\"meta\">Ajouté le %2</div><div class=\"extra\"> - VOSTFR</div>"
               "</div></div>")
               .arg(esc(l.nomPlayer), esc(l.date));
    h += QStringLiteral("</div>\n");
    h += QStringLiteral(
        "<div class=\"ui styled accordion\"><div class=\"title\">Un lien ne marche pas ?</div>"
        "<div class=\"content active\"><p>Essayez un autre lecteur.</p></div></div>\n"
        "</div>\n");
    h += pied();
    return h.toUtf8();
  }
};

// Impl receives `this` before the server and the films are constructed, so its constructor may
// store the pointer but not use it.
SiteCatalogue::SiteCatalogue(const TestCa *ca)
    : d(std::make_unique<Impl>(this)), serveur_(std::make_unique<TestHttpsServer>(ca)) {}

// Members are destroyed in reverse order, the films before the server, so the server cannot be
// left to stop in its own destructor.
SiteCatalogue::~SiteCatalogue() {
  // The handlers reach the films: stop serving first.
  serveur_->stop();
}

void SiteCatalogue::ajouterFilm(const FilmSite &film) { films_ << film; }

void SiteCatalogue::ajouterListe(const QString &adresse, const QVector<QVector<int>> &pages) {
  std::lock_guard<std::mutex> lock(d->mutex);
  d->listes << Impl::Liste{adresse, pages};
  // Before the start the list just waits, and demarrer() routes it. Afterwards it is served at
  // once.
  if (d->demarre) d->router(adresse, pages.size());
}

void SiteCatalogue::ralentirPage(const QString &adresse, int page, int ms) {
  std::lock_guard<std::mutex> lock(d->mutex);
  // Kept in the same form as a request key, so the handler finds it however the client encodes the
  // address. A second call for the page replaces the delay.
  d->lenteurs.insert(normaliser(Impl::adressePage(adresse, page)), ms);
}

void SiteCatalogue::activerRechercheLibre() {
  std::lock_guard<std::mutex> lock(d->mutex);
  d->rechercheLibre = true;
  // With 0 pages only "/films/search" is routed; the handler reads the page from the query.
  if (d->demarre) d->router(QStringLiteral("/films/search?k="), 0);
}

bool SiteCatalogue::demarrer(quint16 port) {
  d->placeholder = dessinerPlaceholder();
  // Emptied so that poster i belongs to film i if this runs again.
  d->affiches.clear();
  for (int i = 0; i < films_.size(); ++i) d->affiches << dessinerAffiche(i, films_.at(i).titre);

  TestResponse placeholder{200, d->placeholder};
  placeholder.contentType = "image/jpeg";
  serveur_->route("/thumbs/noThumbs.jpg", placeholder);
  for (int i = 0; i < films_.size(); ++i) {
    const FilmSite &f = films_.at(i);
    TestResponse affiche{200, d->affiches.at(i)};
    affiche.contentType = "image/jpeg";
    // The poster was drawn all the same, which keeps the indexes aligned; only the answer changes.
    if (f.afficheManquante) affiche = html("<html><body>404 Not Found</body></html>", 404);
    serveur_->route(QStringLiteral("/thumbs/%1.jpg").arg(f.numeroTmdb).toUtf8(), affiche);

    TestResponse page =
        f.pageEnPanne ? html("<html><body><h1>500 Internal Server Error</h1></body></html>", 500)
                      : html(d->rendreFilm(i));
    serveur_->route(Impl::lienFilm(i, f.titre).toUtf8(), page);
    // A link without address has a button whose stream answers 404.
    for (int l = 0; l < f.liens.size(); ++l)
      if (!f.liens.at(l).adresse.isEmpty())
        d->flux.insert(Impl::idFlux(i, l), f.liens.at(l).adresse);
  }
  // Reads the stream table without a lock: it is filled above, before the server starts.
  serveur_->route("/config/function.php", [this](const TestRequest &r) {
    const QString id =
        QUrlQuery(QString::fromUtf8(r.query)).queryItemValue(QStringLiteral("bandeF"));
    // Reached by a request without "bandeF", an unknown id, or a link with an empty address.
    if (!d->flux.contains(id)) return TestResponse(404, "introuvable");
    const QJsonObject json{{QStringLiteral("iframe"), d->flux.value(id)}};
    TestResponse out{200, QJsonDocument(json).toJson(QJsonDocument::Compact)};
    out.contentType = "application/json";
    return out;
  });

  {
    // The flag and the routing change under one lock, so a list added from another thread
    // meanwhile is routed either here or by ajouterListe().
    std::lock_guard<std::mutex> lock(d->mutex);
    d->demarre = true;
    for (const Impl::Liste &l : d->listes) d->router(l.adresse, l.pages.size());
    if (d->rechercheLibre) d->router(QStringLiteral("/films/search?k="), 0);
  }
  return serveur_->start(port);
}

QString SiteCatalogue::url() const { return serveur_->baseUrl(); }

int SiteCatalogue::requetes(const QString &cheminEtRequete) const {
  // Both sides are normalised, so a request counts whether its blanks came as "+" or "%20".
  const QString voulu = normaliser(cheminEtRequete);
  int n = 0;
  for (const TestRequest &r : serveur_->requests()) n += cleRequete(r) == voulu ? 1 : 0;
  return n;
}

QByteArray SiteCatalogue::pageListe(const QString &adresse, int page) const {
  Impl::Liste liste;
  int trouvee = 0;
  // The same lookups in the same order as repondreListe(), without going through the server, so it
  // works before demarrer(). Empty when no page matches.
  if (!d->trouverListe(normaliser(Impl::adressePage(adresse, page)), &liste, &trouvee) &&
      !d->rechercheTitre(normaliser(Impl::adressePage(adresse, page)), &liste, &trouvee))
    return {};
  return d->rendreListe(liste, trouvee);
}

// Rendered from the table even for a film whose page is set to answer 500.
QByteArray SiteCatalogue::pageFilm(int film) const { return d->rendreFilm(film); }
