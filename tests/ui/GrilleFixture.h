#pragma once
// Films with posters for the grid: a temporary resource folder holding the
// build's interface pictures and one drawn poster per film, so that nothing
// is written into the build's resource folder and no poster is downloaded.

#include "core/FilmRecord.h"
#include "core/Resources.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

// Copies the pictures of the build's resource folder into `dossier`, makes it
// the resource folder, and draws a poster for each of `n` films.
inline FilmList filmsAvecAffiches(const QTemporaryDir &dossier, int n) {
  const QDir build(QStringLiteral(TARVEL_BUILD_RESOURCES));
  const QDir cible(dossier.path());
  for (const char *sous : {"images", "AfficheDuFilm"}) {
    cible.mkpath(QLatin1String(sous));
    const QDir source(build.filePath(QLatin1String(sous)));
    for (const QString &f : source.entryList(QDir::Files))
      QFile::copy(source.filePath(f), cible.filePath(QLatin1String(sous) + '/' + f));
  }
  Resources::setDossier(dossier.path());

  FilmList films;
  for (int i = 0; i < n; ++i) {
    auto film = std::make_shared<Film>();
    film->titre = QStringLiteral("Film numéro %1").arg(i);
    film->date = QStringLiteral("01/0%1/19%2").arg(1 + i % 9).arg(50 + i);
    film->fichierAffiche = QStringLiteral("affiche%1.png").arg(i);
    film->dbRowId = QString::number(100 + i);
    QImage poster(300, 450, QImage::Format_RGB32);
    poster.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
    QPainter p(&poster);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(120);
    p.setFont(font);
    p.drawText(poster.rect(), Qt::AlignCenter, QString::number(i));
    p.end();
    poster.save(cible.filePath(QStringLiteral("AfficheDuFilm/") + film->fichierAffiche));
    films << film;
  }
  return films;
}
