#pragma once
// The editor's film form in the detail tab and the tab's text-size command.
// Free functions on the film record and its index in dFilms; the form's
// widgets are found by object name through the window, so that they work
// whatever class builds the tab.

#include "core/FilmRecord.h"

#include <QString>

class QWidget;

// Edit button ("display" kind, editor mode): the tab is built anew as the form.
void editer(const FilmPtr &film, int index);

// More-links button of the form: a pending link and its row "gLienManuel" + n
// in the link list `blocLienDetail`.
void moreLinksEdition(const FilmPtr &film);

// Delete button of a manual row: the pending link n is marked dead, the row goes.
void corbeilleLienManuel(const FilmPtr &film, const QString &rowName, int n);

// Click on the form's poster: a file of the poster folder, chosen in a
// dialog opened on `parentLabel`.
void changeImage(const FilmPtr &film, QWidget *parentLabel);
// What the dialog's answer does; a file outside the poster folder is refused
// with a notice. True when the record took it.
bool appliquerAfficheChoisie(const FilmPtr &film, const QString &chemin);

// "Valider": the typed values into the record, then the server save when the
// film is stored, or the tab rebuilt for display when it is not.
void valider(const FilmPtr &film, int index);

// "Annuler": pending links dropped, the tab rebuilt for display.
void annuler(const FilmPtr &film, int index);

// Text-size command: next size of the cycle, kept in the local store and
// applied to the detail texts.
void ChoisirFontSize();
