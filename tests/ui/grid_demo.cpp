// Shows the film page with twelve cards and saves a picture of the window:
//   grid_demo out.png
#include "GrilleFixture.h"
#include "WindowFixture.h"
#include "net/HttpClient.h"
#include "ui/Grille.h"
#include "ui/Startup.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QApplication app(argc, argv);
  const QString sortie = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("grille.png");
  Resources::setDossier(QStringLiteral(TARVEL_BUILD_RESOURCES));
  Startup::appliquerStyle(app);
  Mode mode;
  mode.plateForme = QStringLiteral("MAC");
  std::unique_ptr<MainWindow> window = creerFenetre(mode);
  window->versionAffichee->setText(QStringLiteral(" Version 0.30 P "));
  QTemporaryDir dossier;
  FilmList films = filmsAvecAffiches(dossier, 12);
  films[1]->titre = QStringLiteral("Un titre bien trop long pour la carte");
  films[4]->inPlaylist = true;
  displayFilms(films, true);
  window->resize(1180, 820);
  QTimer::singleShot(300, [&] {
    // The second card under the mouse: its poster at full opacity.
    if (auto *poster = window->findChild<QLabel *>(QStringLiteral("film1"))) {
      QEvent enter(QEvent::Enter);
      QCoreApplication::sendEvent(poster, &enter);
    }
    window->grab().save(sortie);
    app.quit();
  });
  return app.exec();
}
