#include "scraping/Affiches.h"

#include "core/ImageFile.h"
#include "core/Reporting.h"
#include "core/Resources.h"
#include "net/HttpClient.h"

#include <QMutex>
#include <QMutexLocker>

namespace Movie_Search {

namespace {

const QString kDossier = QStringLiteral("AfficheDuFilm/");

QMutex gRacineMutex;
QString gRacine;  // guarded by gRacineMutex: workers read it

QString refus(const QString &name) {
  return QStringLiteral("nom de fichier refusé : « ") + name + QStringLiteral(" »");
}

// Step 3 of a poster: download it when no file of that name is there yet.
// Empty text on success.
QString assurerFichier(const QString &url, const QString &path) {
  if (fileExists(path)) return QString();
  const HttpResponse r = Http::get(url);
  if (!r.ok()) return r.description();
  return ImageFile::enregistrer(r.body, path);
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

QPixmap getPicDeFilm(const Film &film, const ProgressSignal &progressSignal) {
  const QString url = racineUrlAffiche() + film.fichierAffiche;
  if (!nomDeFichierSimple(film.fichierAffiche)) {
    signaler(url, refus(film.fichierAffiche), progressSignal);
    return QPixmap();
  }
  if (film.afficheSurUrl) {
    const HttpResponse r = Http::get(url);
    QPixmap pic;
    if (!r.ok())
      signaler(url, r.description(), progressSignal);
    else if (!pic.loadFromData(r.body))
      signaler(url, QStringLiteral("ce n'est pas une image"), progressSignal);
    return pic;
  }
  const QString path = resource_path(kDossier + film.fichierAffiche);
  const QString failure = assurerFichier(url, path);
  if (!failure.isEmpty()) {
    signaler(url, failure, progressSignal);
    return QPixmap();
  }
  QPixmap pic(path);
  if (pic.isNull()) signaler(url, QStringLiteral("fichier d'affiche illisible"), progressSignal);
  return pic;
}

void saveAffichesFromDb(const FilmList &films, const ProgressSignal &progressSignal) {
  const QString racine = racineUrlAffiche();
  for (const FilmPtr &film : films) {
    if (!film) continue;
    const QString url = racine + film->fichierAffiche;
    const QString failure =
        nomDeFichierSimple(film->fichierAffiche)
            ? assurerFichier(url, resource_path(kDossier + film->fichierAffiche))
            : refus(film->fichierAffiche);
    if (!failure.isEmpty()) signaler(url, failure, progressSignal);
  }
}

QPixmap getPicDeProgramme(const QString &fichierImage) {
  if (fichierImage.isEmpty()) return QPixmap();  // no picture yet
  QString failure;
  QPixmap pic;
  if (!nomDeFichierSimple(fichierImage)) {
    failure = refus(fichierImage);
  } else {
    const HttpResponse r = Http::get(racineUrlAffiche() + fichierImage);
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
