#pragma once
// A synthetic server catalogue, for "tarvel-server generate" and the
// benchmarks: French-looking unique titles, release dates (about 2%
// unreadable), genres, a few thousand actors, directors and links. The same
// seed gives the same catalogue.

#include "db/Database.h"

// Creates the schema when missing and adds `nbFilms` films in one transaction,
// the suggestions' index rebuilt with them.
// Titles containing "nuit" and actors named "Martin" are common, for searches.
void remplirCatalogue(Db::Executor &db, int nbFilms, unsigned seed);
