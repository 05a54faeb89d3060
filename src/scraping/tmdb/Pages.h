#pragma once
// Reading TMDB pages: plain functions from the bytes of a page to what it
// holds, with no network. The fetching lives in Tmdb.cpp. Class values
// follow classMatches (net/HtmlDocument.h).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace Tmdb {

// What a film page holds, each item read on its own: an item the page lacks
// is absent, so that the caller keeps its default and names it.
struct PageFilm {
  std::optional<QString> titre;
  std::optional<QString> date;   // characters 10 to 19 of the release text
  std::optional<QString> duree;  // characters 10 to 15 of the runtime text
  std::optional<QString> synopsis;
  std::optional<QStringList> genres;
  std::optional<QString> affiche;  // the poster's address, "_filter(blur)" removed
  std::optional<QStringList> directeurs;
  std::optional<QStringList> acteurs;
};

PageFilm lirePageFilm(const QByteArray &html);

// The backdrop addresses of a backdrop page in page order; `echec` names the
// first backdrop that could not be read (those before it are kept).
struct FondsEcran {
  QStringList adresses;
  QString echec;
};
FondsEcran lireFondsEcran(const QByteArray &html);

// The language query every page is asked with.
extern const QString kLangue;

// The film page and its backdrop page for an address typed without or with
// the language query.
QString adressePage(const QString &adresse);
QString adresseFondsEcran(const QString &adresse);

// The first run of digits in the address's path (a host such as 127.0.0.1
// is not the film); empty when there is none.
QString numeroTmdb(const QString &adresse);

}  // namespace Tmdb
