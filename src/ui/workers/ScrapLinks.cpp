#include "ui/workers/ScrapLinks.h"

#include "core/Globals.h"
#include "scraping/Liens.h"

namespace Workers {

scrapLinks::scrapLinks(const QString &titre, const QString &date, const QString &numeroTmdb)
    : titre_(titre), date_(date), numeroTmdb_(numeroTmdb) {}

QString scrapLinks::lieu() const { return QStringLiteral("scrapLinks"); }

void scrapLinks::travailler() {
  emit progress(QStringLiteral("Recherche De nouveaux Liens"));
  // Read by the main thread only after this worker's thread has finished.
  Globals::newLinks = Movie_Search::getMoreLinks(titre_, date_, numeroTmdb_,
                                                 [this](const QString &m) { emit progress(m); });
}

}  // namespace Workers
