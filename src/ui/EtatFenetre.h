#pragma once
// The window's size, place and splitter positions, kept between runs in
// "tarvel-vadi/fenetre.ini" of the user's configuration folder (apart from the
// settings file, which the user edits by hand).

#include <QString>

class QSplitter;
class QWidget;

namespace EtatFenetre {

// The file the state is kept in.
QString chemin();

// Before the window shows: its last geometry (Qt brings a geometry that lies
// off every screen back onto one) and the kept splitter positions.
void restaurer(QWidget *fenetre);

// The geometry and the position of every named splitter, the window's own and
// those of the views already closed.
void enregistrer(QWidget *fenetre);

// A splitter of a view built later (views are rebuilt by their commands):
// gets its kept position now and keeps its moves for the next save. It must
// bear an object name and hold its widgets already.
void suivre(QSplitter *separation);

}  // namespace EtatFenetre
