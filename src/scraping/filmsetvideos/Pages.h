#pragma once
// Reading the catalogue site's pages: plain functions from the bytes of a
// page to what it holds, with no network. The fetching and pacing live in
// Scraper.cpp. Class values follow classMatches (net/HtmlDocument.h).

#include "core/FilmRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace FilmsEtVideos {

// A film card of a listing page: the film page's and the poster's
// site-relative addresses, as written in the page.
struct Carte {
  QString lienFilm;  // the first <a>'s href
  QString image;     // the first <img>'s src, "/thumbs/550.jpg"
};

// The listing's number of pages, from its pagination block: the
// second-to-last link when there are several, else the only one; the first
// run of digits of its href. Absent when there is no block, no link in it, or
// no digit in the chosen link.
std::optional<int> nombreDePages(const QByteArray &html);

// The film cards, in page order.
QVector<Carte> cartes(const QByteArray &html);

// The poster name and TMDB number of a card's image source: "/thumbs/550.jpg"
// gives "550.jpg" and "550". Absent when the source does not start with
// "/thumbs/" or the name is not a plain file name (Movie_Search::nomDeFichierSimple).
struct Affiche {
  QString fichier;     // "550.jpg"
  QString numeroTmdb;  // "550"
};
std::optional<Affiche> afficheDeCarte(const QString &image);

// One player description: the link's date and the player's name.
struct Lecteur {
  QString date;  // 19 characters, "yyyy-mm-dd hh:mm:ss" on the site
  QString nom;   // the "header" text without its leading "Site : "
};

// What a film page holds.
struct PageFilm {
  QString titre;              // og:title
  QString date;               // "dd/mm/yyyy", from the first fact block
  QString duree;              // the first fact block's last 9 characters
  QStringList genres;         // links of the second fact block
  QStringList directeurs;     // links of the fifth fact block
  QStringList acteurs;        // actor links but the last
  QString synopsis;           // the first <p>
  QStringList idsFlux;        // data-ids of the stream buttons, in order
  QVector<Lecteur> lecteurs;  // player descriptions but the last three, in order
};

// Throws StoreError naming what is missing when the page lacks the facts
// block or its first fact block has no colon.
PageFilm lirePageFilm(const QByteArray &html);

// The `iframe` member of a stream answer; absent when the text is not a JSON
// object with a text `iframe`.
std::optional<QString> adresseFlux(const QByteArray &reponse);

// The i-th address with the i-th description, `lienMort` "Non". Throws
// StoreError when there are fewer descriptions than addresses.
QVector<Lien> apparierLiens(const QStringList &adresses, const QVector<Lecteur> &lecteurs);

}  // namespace FilmsEtVideos
