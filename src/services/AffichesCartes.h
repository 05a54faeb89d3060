#pragma once
// Posters at the size of a grid card, decoded once: the query worker prepares
// those of the page it fetched, so that building the cards on the main thread
// only rounds them. Kept by file (name, size and date), a few pages' worth.

#include "core/FilmRecord.h"
#include "scraping/Affiches.h"

#include <QImage>
#include <QSize>

namespace AffichesCartes {

// The poster area of a card.
constexpr QSize kTaille(127, 190);
constexpr qreal kRayon = 10;

// saveAffichesFromDb for the films, and their posters decoded at card size
// and kept, from the bytes just downloaded or from their files. Any thread.
void preparer(const FilmList &films, const Movie_Search::ProgressSignal &progressSignal = {});

// The card look of the film's poster: rounded, at the opacity; from the kept
// picture when there is one, else fetched as getPicDeFilm does (failures on
// the console); the placeholder when there is none.
QImage carte(const Film &film, qreal opacite);

// Forgets every kept picture.
void vider();

}  // namespace AffichesCartes
