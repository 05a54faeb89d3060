#pragma once
// TMDB played on 127.0.0.1 for the import tests: film pages and backdrop
// pages from tests/scraping/fixtures/tmdb/ ("{{SITE}}" becomes the server's
// address), the posters as JPEG drawn at start. Header only: the including
// test defines TARVEL_SOURCE_DIR.

#include "support/TestHttpsServer.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>

#include <memory>

class SiteTmdb {
 public:
  static constexpr const char *kFilm = "/movie/550-fight-club";
  // The poster as the page names it, and the address it must be asked at.
  static constexpr const char *kAfficheFloue =
      "/t/p/w300_and_h450_bestv2_filter(blur)/pB8BM7pdSp6B6Ih7QZ4DrQ3PmJK.jpg";
  static constexpr const char *kAffiche =
      "/t/p/w300_and_h450_bestv2/pB8BM7pdSp6B6Ih7QZ4DrQ3PmJK.jpg";
  static constexpr int kLargeur = 300;  // a tall poster: scaled by its height
  static constexpr int kHauteur = 600;

  explicit SiteTmdb(const TestCa *ca = nullptr) : serveur_(std::make_unique<TestHttpsServer>(ca)) {}

  static QByteArray fixture(const QString &nom) {
    QFile f(QStringLiteral(TARVEL_SOURCE_DIR "/tests/scraping/fixtures/tmdb/") + nom);
    if (!f.open(QIODevice::ReadOnly)) qFatal("fixture %s missing", qPrintable(nom));
    return f.readAll();
  }

  static QByteArray jpeg(const QColor &haut, const QColor &bas, int largeur, int hauteur) {
    QImage image(largeur, hauteur, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, largeur, hauteur / 2, haut);
    p.fillRect(0, hauteur / 2, largeur, hauteur - hauteur / 2, bas);
    p.end();
    QByteArray octets;
    QBuffer b(&octets);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "JPG", 90);
    return octets;
  }

  bool demarrer() {
    if (!serveur_->start()) return false;
    ajouterFilm(kFilm, fixture(QStringLiteral("film.html")));
    ajouterImage(kAffiche, jpeg(QColor(200, 40, 40), QColor(30, 60, 200), kLargeur, kHauteur));
    // The blurred picture exists too: only the recorded request tells them apart.
    ajouterImage(kAfficheFloue, jpeg(Qt::gray, Qt::gray, kLargeur, kHauteur));
    return true;
  }

  QString url() const { return serveur_->baseUrl(); }
  TestHttpsServer &serveur() { return *serveur_; }

  // A film page at `chemin` and its backdrop page (the fixture's unless given).
  void ajouterFilm(const QString &chemin, const QByteArray &page,
                   const QByteArray &fonds = fixture(QStringLiteral("fonds.html"))) {
    ajouterPage(chemin, page);
    ajouterPage(chemin + QStringLiteral("/images/backdrops"), fonds);
  }

  void ajouterPage(const QString &chemin, const QByteArray &page) {
    QByteArray corps = page;
    corps.replace("{{SITE}}", url().toUtf8());
    const QByteArray cle = chemin.toUtf8();
    serveur_->route(cle, [this, corps, cle](const TestRequest &) {
      TestResponse r{200, corps};
      r.contentType = "text/html; charset=utf-8";
      r.stallMs = attente(cle);
      return r;
    });
  }

  void ajouterImage(const QString &chemin, const QByteArray &octets) {
    TestResponse r{200, octets};
    r.contentType = "image/jpeg";
    serveur_->route(chemin.toUtf8(), r);
  }

  // The page at `chemin` answers its headers, then stays silent for `ms`.
  void ralentir(const QString &chemin, int ms) {
    QMutexLocker lock(&mutex_);
    attentes_[chemin.toUtf8()] = ms;
  }

  QVector<TestRequest> requetes(const QByteArray &chemin) const {
    QVector<TestRequest> out;
    for (const TestRequest &r : serveur_->requests())
      if (r.path == chemin) out << r;
    return out;
  }

 private:
  int attente(const QByteArray &chemin) {
    QMutexLocker lock(&mutex_);
    return attentes_.value(chemin, 0);
  }

  std::unique_ptr<TestHttpsServer> serveur_;
  QMutex mutex_;
  QMap<QByteArray, int> attentes_;
};
