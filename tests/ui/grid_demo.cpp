// Shows the film page with cards and saves a picture of the window:
//   grid_demo out.png              twelve cards, the second one hovered
//   grid_demo out.png 60 cumul     sixty cards shown by pages of 20 in
//                                  cumulative mode; also saves the whole
//                                  grid as out-grille.png
//   grid_demo out.png 12 clavier   twelve cards, the keyboard focus taken
//                                  by Tab from the search and moved by the
//                                  arrows Right x6 and Up: card 1 framed
#include "GrilleFixture.h"
#include "WindowFixture.h"
#include "net/HttpClient.h"
#include "ui/Grille.h"
#include "ui/Startup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QApplication app(argc, argv);
  const QString sortie = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("grille.png");
  const int n = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 12;
  const bool cumul = argc > 3 && QString::fromLocal8Bit(argv[3]) == QLatin1String("cumul");
  const bool clavier = argc > 3 && QString::fromLocal8Bit(argv[3]) == QLatin1String("clavier");
  Resources::setDossier(QStringLiteral(TARVEL_BUILD_RESOURCES));
  Startup::appliquerStyle(app);
  Mode mode;
  mode.plateForme = QStringLiteral("MAC");
  std::unique_ptr<MainWindow> window = creerFenetre(mode);
  window->versionAffichee->setText(QStringLiteral(" Version 0.30 P "));
  QTemporaryDir dossier;
  FilmList films = filmsAvecAffiches(dossier, n);
  films[1]->titre = QStringLiteral("Un titre bien trop long pour la carte");
  films[4]->inPlaylist = true;
  window->resize(1180, 820);
  if (cumul) {
    window->show();
    Globals::cumulDesRecherches = true;
    for (int debut = 0; debut < films.size(); debut += 20) {
      displayFilms(films.mid(debut, 20), true);
      QCoreApplication::processEvents();
    }
  } else {
    displayFilms(films, true);
  }
  if (clavier) {
    window->show();
    QApplication::setActiveWindow(window.get());
    QCoreApplication::processEvents();
  }
  // The keys as a user types them: to the widget that has the focus.
  auto taper = [](Qt::Key touche) {
    QWidget *cible = QApplication::focusWidget();
    if (!cible) return;
    QKeyEvent appui(QEvent::KeyPress, touche, Qt::NoModifier);
    QCoreApplication::sendEvent(cible, &appui);
    QKeyEvent relache(QEvent::KeyRelease, touche, Qt::NoModifier);
    QCoreApplication::sendEvent(cible, &relache);
  };
  QTimer::singleShot(300, [&] {
    if (clavier) {
      window->saisie->setFocus();
      for (Qt::Key touche : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right,
                             Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Up})
        taper(touche);
      QCoreApplication::processEvents();
    }
    // The second card under the mouse: its poster at full opacity.
    if (!cumul && !clavier)
      if (auto *poster = window->findChild<QLabel *>(QStringLiteral("film1"))) {
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(poster, &enter);
      }
    window->grab().save(sortie);
    if (cumul)
      if (auto *zone = window->findChild<QScrollArea *>(QStringLiteral("scrollAreaF")))
        zone->widget()->grab().save(
            QString(sortie).replace(QLatin1String(".png"), QLatin1String("-grille.png")));
    app.quit();
  });
  return app.exec();
}
