#pragma once
// Posters of the displayed films, kept in the poster folder "AfficheDuFilm/"
// of the resource folder, and programme pictures read from the poster root.
// A poster is downloaded once; later displays read the local file.

#include "core/FilmRecord.h"

#include <QPixmap>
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

// Makes sure every film of the list has its poster file; one failure does not
// stop the others. Safe on a worker thread: nothing is loaded as a pixmap.
void saveAffichesFromDb(const FilmList &films, const ProgressSignal &progressSignal = {});

// A programme's picture, never cached on disk; null when there is none, when
// it cannot be had or when it is empty. Main thread only.
QPixmap getPicDeProgramme(const QString &fichierImage);

}  // namespace Movie_Search
