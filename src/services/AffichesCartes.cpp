#include "services/AffichesCartes.h"

#include "services/Services.h"

#include <QCache>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>

namespace AffichesCartes {

namespace {

// About 12 MB: two pages of 30 and more. A card keeps its own rounded copy,
// so the cache only saves decoding again.
constexpr int kCoutMaximal = 12 * 1024 * 1024;

QMutex gMutex;
QCache<QString, QImage> gImages(kCoutMaximal);  // guarded by gMutex

// A poster file is named once and kept, but a poster replaced under the same
// name must not show the former picture: its size and date are in the key.
QString cle(const QString &chemin) {
  struct stat info {};
  if (::stat(QFile::encodeName(chemin).constData(), &info) != 0) return QString();
  return chemin + QLatin1Char('|') + QString::number(qint64(info.st_size)) + QLatin1Char('|') +
         QString::number(qint64(info.st_mtim.tv_sec)) + QLatin1Char('.') +
         QString::number(qint64(info.st_mtim.tv_nsec));
}

void garder(const QString &cle, const QImage &image) {
  if (cle.isEmpty() || image.isNull()) return;
  QMutexLocker lock(&gMutex);
  gImages.insert(cle, new QImage(image), int(image.sizeInBytes()));
}

QImage gardee(const QString &cle) {
  if (cle.isEmpty()) return QImage();
  QMutexLocker lock(&gMutex);
  const QImage *image = gImages.object(cle);
  return image ? *image : QImage();
}

// The placeholder at card size, kept like a poster.
QImage remplacant() {
  const QString chemin = getImage(QStringLiteral("AfficheDuFilm/noThumbs.jpg"));
  const QString k = cle(chemin);
  QImage image = gardee(k);
  if (image.isNull()) {
    image = Movie_Search::decoderImage(chemin, kTaille);
    garder(k, image);
  }
  return image;
}

}  // namespace

void preparer(const FilmList &films, const Movie_Search::ProgressSignal &progressSignal) {
  Movie_Search::saveAffichesFromDb(
      films, progressSignal,
      [](const Film &, const QString &chemin, const QByteArray &telecharges) {
        const QString k = cle(chemin);
        if (k.isEmpty() || !gardee(k).isNull()) return;
        garder(k, telecharges.isEmpty() ? Movie_Search::decoderImage(chemin, kTaille)
                                        : Movie_Search::decoderImage(telecharges, kTaille));
      });
}

QImage carte(const Film &film, qreal opacite) {
  // A poster read from its address is kept under that address, so that the
  // hover look does not download it again.
  const auto cleDuFilm = [&film] {
    if (!Movie_Search::nomDeFichierSimple(film.fichierAffiche)) return QString();
    return film.afficheSurUrl ? Movie_Search::racineUrlAffiche() + film.fichierAffiche
                              : cle(Movie_Search::cheminAffiche(film.fichierAffiche));
  };
  QImage image = gardee(cleDuFilm());
  if (image.isNull()) {
    image = Movie_Search::imageDeFilm(film, kTaille);
    garder(cleDuFilm(), image);  // the file may exist only now
  }
  if (image.isNull()) image = remplacant();
  return imageRounded(image, kRayon, opacite);
}

void vider() {
  QMutexLocker lock(&gMutex);
  gImages.clear();
}

}  // namespace AffichesCartes
