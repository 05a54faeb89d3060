#pragma once
// A store call of a view run on a thread of its own, its result handed back
// to the main thread; a view gone by then gets nothing. Threads still
// running when the application ends are waited for, so that none outlives
// the stores it calls.

#include <QCoreApplication>
#include <QObject>
#include <QSet>
#include <QThread>

#include <memory>
#include <utility>

namespace HorsFil {

// Main thread only.
inline QSet<QThread *> &enCours() {
  static QSet<QThread *> threads;
  return threads;
}

inline void attendreTout() {
  const QSet<QThread *> threads = std::exchange(enCours(), {});
  for (QThread *t : threads) {
    t->wait();
    delete t;
  }
}

template <typename Resultat, typename Travail, typename Suite>
void lancer(QObject *contexte, Travail travail, Suite suite) {
  static const bool attente = [] {
    qAddPostRoutine(attendreTout);
    return true;
  }();
  Q_UNUSED(attente)
  auto resultat = std::make_shared<Resultat>();
  QThread *t = QThread::create([resultat, travail] { *resultat = travail(); });
  enCours().insert(t);
  QObject::connect(t, &QThread::finished, contexte, [resultat, suite] { suite(*resultat); });
  QObject::connect(t, &QThread::finished, t, [t] {
    enCours().remove(t);
    t->deleteLater();
  });
  t->start();
}

}  // namespace HorsFil
