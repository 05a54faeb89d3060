#pragma once
// The catalogue's generation: one number in the database, raised after every
// committed change of what a catalogue answer shows (films, their lists and
// links, a link's state). Every server instance keys the answers it keeps by
// the number it read for the request, so that a write made anywhere (another
// instance, an administration command, the client's direct mode) makes every
// kept answer stale at once. A replica that has reached the primary's number
// has applied every write the primary had counted.

#include "db/Database.h"

namespace SqlForms {

// One primary-key read.
qint64 lireGeneration(Db::Executor &db);

// One autocommitted statement, after the change is committed: the row is hot,
// and a long transaction holding it would hold up every other writer.
void avancerGeneration(Db::Executor &db);

// Whether the database has the table: a database laid out as documented,
// which the client's direct mode may write to, does not.
bool generationPresente(Db::Executor &db);

}  // namespace SqlForms
