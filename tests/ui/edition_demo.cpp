// Shows the detail tab as the editor's film form, with one manual link row,
// and saves a picture of the window:
//   edition_demo out.png
#include "GrilleFixture.h"
#include "WindowFixture.h"
#include "net/HttpClient.h"
#include "ui/DetailEdition.h"
#include "ui/DetailFilm.h"
#include "ui/Grille.h"
#include "ui/Startup.h"

#include <QApplication>
#include <QTimer>

// Opens the detail tab in "edit" mode on a completed film, in a window created with the editor
// right, and saves a picture of it. The film and its single link are filled in before the tab is
// displayed, and the manual link row is asked for afterwards. A timer takes the picture once the
// event loop runs, then quits.
int main(int argc, char **argv) {
  Http::GlobalInit http;
  QApplication app(argc, argv);
  const QString sortie = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("edition.png");
  Resources::setDossier(QStringLiteral(TARVEL_BUILD_RESOURCES));
  Startup::appliquerStyle(app);
  Mode mode;
  mode.editeur = true;
  std::unique_ptr<MainWindow> window = creerFenetre(mode);
  QTemporaryDir dossier;
  // Called after creerFenetre, because both set the resource folder and the one with the drawn
  // posters must win.
  FilmList films = filmsAvecAffiches(dossier, 3);
  installerDetailFilm();
  // A shared pointer: what is written through film also changes the entry in films.
  const FilmPtr film = films[1];
  film->titre = QStringLiteral("Casque d'or");
  film->date = QStringLiteral("16/04/1952");
  film->duree = QStringLiteral("1h 36min");
  film->synopsis = QStringLiteral("Paris, 1898. Marie, dite Casque d'or, rencontre Manda.");
  film->acteurs = QStringList{"Simone Signoret", "Serge Reggiani", "Claude Dauphin"};
  film->directeurs = QStringList{"Jacques Becker"};
  film->genres = QStringList{"Drame", "Romance"};
  film->numeroTmdb = QStringLiteral("43342");
  film->urlTmdb = QStringLiteral("https://tmdb.example/movie/43342");
  Lien lien;
  lien.urlLien = QStringLiteral("https://player.test/e/1");
  lien.nomPlayer = QStringLiteral("player.test");
  lien.dateAjout = QStringLiteral("2024-03-05 07:08:09");
  lien.lienMort = QStringLiteral("Non");
  film->liens = {lien};
  // displayFilms is not called here, so the current film list is set by hand before the tab opens.
  Globals::dFilms = films;
  displayTabDetailFilm(film, 1, QStringLiteral("edit"), true);
  moreLinksEdition(film);
  window->resize(1180, 820);
  QTimer::singleShot(300, [&] {
    window->grab().save(sortie);
    app.quit();
  });
  return app.exec();
}
