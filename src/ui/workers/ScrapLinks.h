#pragma once
// The link-harvest worker: asks the link sources for one film and leaves
// what they yield in Globals::newLinks for linksFinished, which compares
// them with the film's known links.

#include "ui/workers/Worker.h"

namespace Workers {

class scrapLinks : public Worker {
  Q_OBJECT
 public:
  // The film's title, release date "dd/mm/yyyy" and TMDB number, copied on
  // the main thread.
  scrapLinks(const QString &titre, const QString &date, const QString &numeroTmdb);

 protected:
  void travailler() override;
  QString lieu() const override;

 private:
  QString titre_;
  QString date_;
  QString numeroTmdb_;
};

}  // namespace Workers
