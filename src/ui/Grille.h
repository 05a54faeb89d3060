#pragma once
// The film grid of the film page: the displayed films `dFilms` as cards in
// `movieGrid`, five to a row, and the purges that empty the grid, the detail
// view and the list. Everything is found through the window by object name.

#include "core/FilmRecord.h"

#include <QPoint>
#include <QString>

#include <functional>

class gFilm;

// Turns a block of films into cards. Not cumulative: the grid and the list
// are replaced by the block. Cumulative: the block is appended and the whole
// list is laid out again. An empty block empties the grid only when not
// cumulative, and keeps the list. With focus the film page becomes current.
void displayFilms(const FilmList &bloc, bool focus);

// Closes the detail view: its layout, its page, and the displayed index.
void purgeVueGdetailFilm();
// Removes the new-release strip and every card; the list stays.
void purgeVueGfilms();
// Stops the new-release cycle, removes strip and cards and empties the list.
// The detail view stays.
void purgeVueFilmsEtDatas();
// The same, and first closes the detail view when it shows a film.
void purgeVueFilmsEtDetailEtDatas();

// Row (x) and column (y) of card i.
QPoint positionGrilleSurNumeroFilm(int i);

// Where the film sits in dFilms, by identity: `indice` when that slot holds
// the film, else the film's first place, else -1. Indexes kept by a view go
// stale when cards are removed or another page is shown.
int positionDansDFilms(const FilmPtr &film, int indice);

// Card i, or nullptr when there is none.
gFilm *carteFilm(int i);
// Card i's playlist mark and flag; nothing when the card does not exist.
void setMarquePlaylist(int i, bool inPlaylist);

// Takes film i out of the view (never out of a store): the cards are laid
// out again without it, and the detail view closes when it showed it.
// Refused while a playlist worker runs, since it walks the list by index.
void retirerFilmDeLaVue(int i);

// Keyboard focus on card i's poster, scrolled into view; nothing when there
// is no such card.
void focaliserCarte(int i);
// Scrolls the film page so that card i shows whole.
void montrerCarte(int i);
// Moves the focus from card i by an arrow key: Left and Right wrap to the
// row before or after and, at the first or last card of a search's page,
// bring the page before or after as the detail view's arrows do; Up and
// Down keep the column, or reach the last card of a shorter last row.
void deplacerFocusCarte(int i, int touche);

// Filled by the views and workers that come later.
// Opens the detail view: film, index in dFilms, kind ("display"...), focus.
inline std::function<void(const FilmPtr &, int, const QString &, bool)> displayTabDetailFilm;
// Starts the playlist worker: operation kind, poster upload, index in
// dFilms, former title, former date. False when it could not be started
// (the starter writes the console line).
inline std::function<bool(const QString &, bool, int, const QString &, const QString &)>
    demarrerPlaylist;
