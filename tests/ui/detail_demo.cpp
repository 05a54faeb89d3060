// Shows the detail tab on a film with links over a backdrop and saves a
// picture of the window:  detail_demo out.png [editeur]
#include "GrilleFixture.h"
#include "WindowFixture.h"
#include "net/HttpClient.h"
#include "ui/DetailFilm.h"
#include "ui/Grille.h"
#include "ui/Startup.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

// Opens the detail tab on one made-up film and saves the window as a picture. The window is
// created first, then three films with drawn posters, of which the second is filled in completely
// (texts, three links, backdrop) before the grid and the detail tab are displayed. The picture is
// taken by a timer once the event loop runs, and the same timer ends the program.
int main(int argc, char **argv) {
  Http::GlobalInit http;
  QApplication app(argc, argv);
  const QString sortie = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("detail.png");
  // creerFenetre sets this folder again; it is set here too so that it is already current when the
  // style is applied.
  Resources::setDossier(QStringLiteral(TARVEL_BUILD_RESOURCES));
  Startup::appliquerStyle(app);
  Mode mode;
  mode.plateForme = QStringLiteral("MAC");
  mode.editeur = argc > 2 && QLatin1String(argv[2]) == QLatin1String("editeur");
  std::unique_ptr<MainWindow> window = creerFenetre(mode);
  QTemporaryDir dossier;
  // Must come after creerFenetre, which would point the resource folder back at the build. dossier
  // has to live until the picture is taken, since the posters are in it.
  FilmList films = filmsAvecAffiches(dossier, 3);
  Film &f = *films[1];
  f.titre = QStringLiteral("Le Voyage Immobile");
  f.duree = QStringLiteral("1h 52m");
  f.synopsis = QStringLiteral(
      "Un cartographe à la retraite reçoit une carte d'un pays qui n'existe pas et "
      "décide de la vérifier, rue après rue, sans quitter sa ville.");
  f.acteurs = QStringList{QStringLiteral("Ana Lumière"), QStringLiteral("Paul Vasseur"),
                          QStringLiteral("Inès Karam")};
  f.directeurs = QStringList{QStringLiteral("Claire Montel")};
  f.genres = QStringList{QStringLiteral("Drame"), QStringLiteral("Aventure")};
  // Three links with the middle one marked "Oui" in lienMort, so the picture shows both states.
  for (auto [player, mort] : {std::pair{"Lecteur Un", "Non"}, std::pair{"Lecteur Deux", "Oui"},
                              std::pair{"Lecteur Trois", "Non"}}) {
    Lien l;
    l.urlLien = QStringLiteral("https://127.0.0.1:9/") + QLatin1String(player);
    l.nomPlayer = QLatin1String(player);
    l.dateAjout = QStringLiteral("2024-05-02 21:14:00");
    l.lienMort = QLatin1String(mort);
    f.liens << l;
  }
  QImage fond(1280, 720, QImage::Format_RGB32);
  QPainter p(&fond);
  QLinearGradient g(0, 0, 1280, 720);
  g.setColorAt(0, QColor(30, 90, 160));
  g.setColorAt(1, QColor(200, 120, 40));
  p.fillRect(fond.rect(), g);
  p.end();
  f.picFondEcran = fond;
  displayFilms(films, true);
  window->resize(1180, 820);
  displayTabDetailFilm(films[1], 1, QStringLiteral("display"), true);
  // The timer can only fire inside app.exec(), so the references it captures to main's locals are
  // still valid.
  QTimer::singleShot(300, [&] {
    window->grab().save(sortie);
    app.quit();
  });
  return app.exec();
}
