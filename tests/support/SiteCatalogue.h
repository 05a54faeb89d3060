#pragma once
// A small film-catalogue site on 127.0.0.1 for the scraper's tests, the
// benchmarks and the rehearsals: listing pages (pagination block and film
// cards), film pages (fact blocks, actors, synopsis, stream buttons, player
// descriptions), "/config/function.php" answering the stream addresses in
// JSON, "/thumbs/" posters and the placeholder "/thumbs/noThumbs.jpg". Pages
// are written from a table of films, so a test knows the records to expect.

#include "support/TestHttpsServer.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class TestCa;

class SiteCatalogue {
 public:
  struct Lien {
    QString nomPlayer;  // shown as "Site : " + name
    QString date;       // "yyyy-mm-dd hh:mm:ss"
    QString adresse;    // the stream address answered by function.php; empty: 404
  };
  struct FilmSite {
    QString titre;
    QString date;   // "dd/mm/yyyy"
    QString duree;  // 9 characters, "1h 45min "-like as the site writes it
    QString numeroTmdb;
    QStringList genres, directeurs, acteurs;
    QString synopsis;
    QVector<Lien> liens;
    bool afficheManquante = false;  // "/thumbs/<n>.jpg" answers 404
    bool pageEnPanne = false;       // the film page answers 500
  };

  // With a CA the site speaks HTTPS with the CA's server certificate.
  explicit SiteCatalogue(const TestCa *ca = nullptr);
  ~SiteCatalogue();

  // The films, numbered from 0 in this order. Call before demarrer().
  void ajouterFilm(const FilmSite &film);
  const QVector<FilmSite> &films() const { return films_; }

  // A listing: its address without page number (as the scraper's first
  // address, e.g. "/films/genre/drame/" or "/films/search?k=nuit") and, per
  // page, the indexes of the films it shows. Page p (from 1) answers at the
  // address followed directly by p; the address alone answers page 1. The
  // pagination block announces pages.size() pages.
  void ajouterListe(const QString &adresse, const QVector<QVector<int>> &pages);
  // That page (address + number; the bare address is not slowed) waits `ms`
  // after its headers before its body.
  void ralentirPage(const QString &adresse, int page, int ms);

  // Title searches for any text ("/films/search?k=" + text + page): the films
  // whose ASCII-folded lower-case title contains the text, 30 to a page. Lists
  // added with ajouterListe take precedence. For the rehearsal program.
  void activerRechercheLibre();

  // Port 0 takes a free port.
  bool demarrer(quint16 port = 0);
  QString url() const;  // "https://127.0.0.1:PORT", no trailing slash
  TestHttpsServer &serveur() { return *serveur_; }
  // Requests received for a path with its query, e.g. "/films/genre/drame/2".
  int requetes(const QString &cheminEtRequete) const;

  // The page bytes as the site serves them (for parser tests on fixtures).
  QByteArray pageListe(const QString &adresse, int page) const;
  QByteArray pageFilm(int film) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
  std::unique_ptr<TestHttpsServer> serveur_;
  QVector<FilmSite> films_;
};
