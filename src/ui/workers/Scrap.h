#pragma once
// The scraping worker: in editor mode a catalogue-site search or a TMDB
// import ("Tmdb Import"), whose films go to
// Globals::filmsDerequeteThreadingScraped for scrapingFinished, or the
// unattended full scrape ("Full"); in standard mode the new-release strip.

#include "ui/workers/Worker.h"

namespace Workers {

class scrap : public Worker {
  Q_OBJECT
 public:
  // Built on the main thread: the mode and the strip's flag are read here.
  scrap(const QString &critere, const QString &saisie);

 protected:
  void travailler() override;
  QString lieu() const override;

 private:
  // The new-release loop of the strip; nothing runs here yet.
  void boucleNouveautes();

  QString critere_;
  QString saisie_;
  bool editeur_;
  bool nouveautes_;
};

}  // namespace Workers
