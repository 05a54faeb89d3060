#pragma once
// Posters of the displayed films, kept in the poster folder "AfficheDuFilm/"
// of the resource folder, and programme pictures read from the poster root.
// A poster is downloaded once; later displays read the local file.

#include "core/FilmRecord.h"

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>

namespace Movie_Search {

// A worker's text signal; empty when the caller is the main thread, whose
// failures then go to the console.
using ProgressSignal = std::function<void(const QString &)>;

// Poster root received from the server; every poster and programme picture
// address is this root followed directly by the file name.
void setRacineUrlAffiche(const QString &url);
QString racineUrlAffiche();

// True when a name from the server or a scraped page can name a file of the
// poster folder: not empty, no path separator or drive colon, no leading dot
// (so neither "." nor ".."), no control character.
bool nomDeFichierSimple(const QString &name);

// The film's poster, or a null pixmap when it cannot be had (the caller then
// shows the placeholder). Main thread only.
QPixmap getPicDeFilm(const Film &film, const ProgressSignal &progressSignal = {});

// The same poster as an image, decoded straight at `taille` (aspect ratio
// ignored) when one is given: a JPEG is then decoded at a fraction of its
// size, far cheaper than decoding it whole and scaling. Safe on any thread.
QImage imageDeFilm(const Film &film, const QSize &taille = QSize(),
                   const ProgressSignal &progressSignal = {});

// Decodes picture bytes or a picture file at `taille` (whole when not valid).
QImage decoderImage(const QByteArray &octets, const QSize &taille = QSize());
QImage decoderImage(const QString &chemin, const QSize &taille = QSize());

// Path of the film's poster file in the poster folder (the name unchecked).
QString cheminAffiche(const QString &fichierAffiche);

// Called for each poster file that is there after saveAffichesFromDb: the
// film, the file's path, and the bytes when they were just downloaded (empty
// when the file was already there), so that nobody reads them back.
using AfficheRecue =
    std::function<void(const Film &, const QString &chemin, const QByteArray &telecharges)>;

// Makes sure every film of the list has its poster file; one failure does not
// stop the others. Safe on a worker thread: nothing is loaded as a pixmap.
void saveAffichesFromDb(const FilmList &films, const ProgressSignal &progressSignal = {},
                        const AfficheRecue &recue = {});

// A programme's picture, never cached on disk; null when there is none, when
// it cannot be had or when it is empty. Main thread only.
QPixmap getPicDeProgramme(const QString &fichierImage);

}  // namespace Movie_Search
