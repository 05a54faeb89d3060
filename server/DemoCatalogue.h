#pragma once
// The demo catalogue: public-domain films with drawn posters, the two
// information texts, a published programme, the administrator, the local
// mail account and the version rows, read from the data files of
// server/demo and loaded into a server database whose schema exists.

#include "core/FilmRecord.h"
#include "db/Database.h"

#include <QString>

struct DemoOptions {
  QString posterDir;      // folder where the posters are drawn
  QString posterRootUrl;  // poster root of the version rows, e.g. "http://127.0.0.1:8080/affiches/"
  QString imageRootUrl;   // image root of the version rows
};

// What one load added.
struct DemoBilan {
  int films = 0;     // films new to the catalogue
  int affiches = 0;  // posters drawn
};

// Folder of the data files: TARVEL_DEMO_DIR when set, else the repository's server/demo.
QString dossierDemo();

// The films of films.json in that folder; throws StoreError naming the fault.
FilmList lireFilmsDemo(const QString &dossier);

// Loads the demo. Every data file is checked before anything is written;
// rows already present are left as they are, so a second load adds nothing,
// and a poster file that exists is not drawn again. Throws StoreError for
// bad data or an unwritable poster folder, Db::DbError for the database.
// Run it in a transaction: it writes row by row.
DemoBilan chargerDemo(Db::Executor &db, const DemoOptions &o);
