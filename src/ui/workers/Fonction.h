#pragma once
// The generic worker: one action per run. Without a connection it does
// nothing but finish; a failure writes the store error line and the run
// still finishes. It sends no progress message.

#include "core/FilmRecord.h"
#include "net/Smtp.h"
#include "ui/workers/Worker.h"

#include <memory>

namespace Workers {

// What the generic worker is asked to do, kept by the window for the
// finished handler.
struct ActionFonction {
  QString action;  // "lireFondEcran" or "ouvrirSmtp"
  // "lireFondEcran": the film whose backdrop is read, and the detail tab's
  // index when the read was asked for.
  FilmPtr film;
  int dFilmsIndexDisplayed = -1;
  // "ouvrirSmtp": where the worker leaves the connection it opened, read by
  // the main thread once the worker has finished; the mailbox opening that
  // asked for it, so that a connection opened for a mailbox closed or
  // reopened meanwhile is dropped.
  std::shared_ptr<std::unique_ptr<Smtp::Connexion>> connexionSmtp;
  quint64 ouvertureMessagerie = 0;
};

class fonction : public Worker {
  Q_OBJECT
 public:
  explicit fonction(ActionFonction action);

 protected:
  void travailler() override;
  QString lieu() const override;

 private:
  void lireFondEcran();
  void ouvrirSmtp();
  ActionFonction action_;
};

}  // namespace Workers
