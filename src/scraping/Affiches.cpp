/*
 * Fetches film posters and programme pictures from one root address and decodes them, keeping
 * posters as local files. A name must pass nomDeFichierSimple before anything is fetched;
 * assurerFichier then downloads a missing poster and lire decodes it. Failures travel as text,
 * empty meaning success, and end in signaler or, for programme pictures, in
 * Reporting::printErreur. The root is the one variable shared between threads, and it has to be
 * set before the first fetch because addresses are built from it at call time.
 */
#include "scraping/Affiches.h"

#include "core/ImageFile.h"
#include "core/Reporting.h"
#include "core/Resources.h"
#include "net/HttpClient.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>

namespace Movie_Search {

namespace {

// The closing slash is needed: cheminAffiche appends the name directly, so "a.jpg" gives
// "AfficheDuFilm/a.jpg".
const QString kDossier = QStringLiteral("AfficheDuFilm/");

QMutex gRacineMutex;
QString gRacine;  // guarded by gRacineMutex: workers read it

QString refus(const QString &name) {
  return QStringLiteral("nom de fichier refusé : « ") + name + QStringLiteral(" »");
}

// Step 3 of a poster: download it when no file of that name is there yet;
// the bytes downloaded go to `telecharges`. Empty text on success.
QString assurerFichier(const QString &url, const QString &path, QByteArray *telecharges = nullptr) {
  if (fileExists(path)) return QString();
  const HttpResponse r = Http::getImage(url);
  if (!r.ok()) return r.description();
  const QString failure = ImageFile::enregistrer(r.body, path);
  // Bytes are handed over only once the file is written, so a failed write yields its text and no
  // bytes.
  if (failure.isEmpty() && telecharges) *telecharges = r.body;
  return failure;
}

QImage lire(QImageReader &reader, const QSize &taille) {
  // The size must be set before read() to affect decoding; a default QSize() is -1 by -1, hence
  // not valid, and keeps the picture's own size.
  if (taille.isValid()) reader.setScaledSize(taille);
  return reader.read();
}

void signaler(const QString &url, const QString &failure, const ProgressSignal &progress) {
  const QString line = QStringLiteral("url: ") + url + QStringLiteral(" erreur =") + failure;
  if (progress)
    progress(line);
  else
    Reporting::printConsole(line);
}

}  // namespace

void setRacineUrlAffiche(const QString &url) {
  QMutexLocker lock(&gRacineMutex);
  gRacine = url;
}

QString racineUrlAffiche() {
  // The lock lasts until the returned copy is made, so a concurrent setRacineUrlAffiche cannot
  // change the string halfway.
  QMutexLocker lock(&gRacineMutex);
  return gRacine;
}

bool nomDeFichierSimple(const QString &name) {
  if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) return false;
  for (const QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
        c.category() == QChar::Other_Control)
      return false;
  return true;
}

QImage decoderImage(const QByteArray &octets, const QSize &taille) {
  QBuffer buffer;
  buffer.setData(octets);
  // The reader pulls from this device, so it must be open first and outlive the reader.
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return lire(reader, taille);
}

QImage decoderImage(const QString &chemin, const QSize &taille) {
  QImageReader reader(chemin);
  return lire(reader, taille);
}

QString cheminAffiche(const QString &fichierAffiche) {
  return resource_path(kDossier + fichierAffiche);
}

QImage imageDeFilm(const Film &film, const QSize &taille, const ProgressSignal &progressSignal) {
  // Built before the name check so that a refusal can quote the address; nothing is requested for
  // a refused name.
  const QString url = racineUrlAffiche() + film.fichierAffiche;
  if (!nomDeFichierSimple(film.fichierAffiche)) {
    signaler(url, refus(film.fichierAffiche), progressSignal);
    return QImage();
  }
  // This branch works from memory: the poster folder is neither read nor written.
  if (film.afficheSurUrl) {
    const HttpResponse r = Http::getImage(url);
    QImage pic;
    if (!r.ok())
      signaler(url, r.description(), progressSignal);
    else if ((pic = decoderImage(r.body, taille)).isNull())
      signaler(url, QStringLiteral("ce n'est pas une image"), progressSignal);
    return pic;
  }
  const QString path = cheminAffiche(film.fichierAffiche);
  QByteArray telecharges;
  const QString failure = assurerFichier(url, path, &telecharges);
  if (!failure.isEmpty()) {
    signaler(url, failure, progressSignal);
    return QImage();
  }
  // Empty bytes mean the file was already there, so it is decoded from disk.
  const QImage pic =
      telecharges.isEmpty() ? decoderImage(path, taille) : decoderImage(telecharges, taille);
  if (pic.isNull()) signaler(url, QStringLiteral("fichier d'affiche illisible"), progressSignal);
  return pic;
}

QPixmap getPicDeFilm(const Film &film, const ProgressSignal &progressSignal) {
  return QPixmap::fromImage(imageDeFilm(film, QSize(), progressSignal));
}

void saveAffichesFromDb(const FilmList &films, const ProgressSignal &progressSignal,
                        const AfficheRecue &recue) {
  // Read once, so the whole list uses the same root even if it is replaced meanwhile.
  const QString racine = racineUrlAffiche();
  for (const FilmPtr &film : films) {
    if (!film) continue;
    const QString url = racine + film->fichierAffiche;
    const QString path = cheminAffiche(film->fichierAffiche);
    // Declared inside the loop so that one film's bytes never reach the callback of the next.
    QByteArray telecharges;
    // cheminAffiche does not check the name, so the test must come before assurerFichier touches
    // the path.
    const QString failure = nomDeFichierSimple(film->fichierAffiche)
                                ? assurerFichier(url, path, recue ? &telecharges : nullptr)
                                : refus(film->fichierAffiche);
    if (!failure.isEmpty())
      signaler(url, failure, progressSignal);
    else if (recue)
      recue(*film, path, telecharges);
  }
}

QPixmap getPicDeProgramme(const QString &fichierImage) {
  if (fichierImage.isEmpty()) return QPixmap();  // no picture yet
  QString failure;
  QPixmap pic;
  if (!nomDeFichierSimple(fichierImage)) {
    failure = refus(fichierImage);
  } else {
    const HttpResponse r = Http::getImage(racineUrlAffiche() + fichierImage);
    if (!r.ok())
      failure = r.description();
    else if (!pic.loadFromData(r.body))
      failure = QStringLiteral("ce n'est pas une image");
  }
  if (!failure.isEmpty()) {
    Reporting::printErreur(failure, QStringLiteral("getPicDeProgramme"));
    return QPixmap();
  }
  // A picture of zero width or height counts as none.
  if (pic.width() * pic.height() == 0) return QPixmap();
  return pic;
}

}  // namespace Movie_Search
