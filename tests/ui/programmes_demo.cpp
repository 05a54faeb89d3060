// Saves pictures of the three programme pages:  programmes_demo DOSSIER
// (auProgramme.png, mesFiches.png, maFiche.png, the last in the edit kind).
#include "GrilleFixture.h"
#include "WindowFixture.h"
#include "net/HttpClient.h"
#include "ui/Startup.h"
#include "ui/programmes/GProgramme.h"
#include "ui/programmes/GTables.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTabWidget>

// Builds one window around three sample films and a programme record, shows the programme pages in
// it one after another and saves a picture of each into the directory given as first argument, or
// the current one. The films, the record and its picture are filled in before the first page is
// displayed. All pages are grabbed from the same window, so each photo has to follow its own
// display call directly. The last page works on the global copy of the record, not on the local
// one.
int main(int argc, char **argv) {
  Http::GlobalInit http;
  QApplication app(argc, argv);
  const QDir sortie(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
  Resources::setDossier(QStringLiteral(TARVEL_BUILD_RESOURCES));
  Startup::appliquerStyle(app);
  Mode mode;
  mode.cineMenuAuteur = true;
  std::unique_ptr<MainWindow> window = creerFenetre(mode);
  QTemporaryDir dossier;
  FilmList films = filmsAvecAffiches(dossier, 3);
  const char *titres[] = {"Le Voyage Immobile", "Les Heures Claires", "Sous la Digue"};
  for (int i = 0; i < 3; ++i) {
    Film &f = *films[i];
    f.titre = QLatin1String(titres[i]);
    // The index becomes the last digit of the minutes: 1h 40m, 1h 41m and 1h 42m.
    f.duree = QStringLiteral("1h 4%1m").arg(i);
    f.synopsis = QStringLiteral(
        "Un cartographe à la retraite reçoit une carte d'un pays qui n'existe pas et "
        "décide de la vérifier, rue après rue, sans quitter sa ville.");
    // The third film keeps whatever names and genres the fixture gave it.
    if (i != 2) {
      f.acteurs = QStringList{QStringLiteral("Ana Lumière"), QStringLiteral("Paul Vasseur")};
      f.directeurs = QStringList{QStringLiteral("Claire Montel")};
      f.genres = QStringList{QStringLiteral("Drame"), QStringLiteral("Aventure")};
    }
  }
  QImage pic(600, 180, QImage::Format_RGB32);
  QPainter p(&pic);
  QLinearGradient g(0, 0, 600, 180);
  g.setColorAt(0, QColor(30, 90, 160));
  g.setColorAt(1, QColor(200, 120, 40));
  p.fillRect(pic.rect(), g);
  // Painting has to be finished before the image is assigned to the record, since QImage shares
  // its pixels between copies.
  p.end();

  FicheMenu fiche = FicheMenu::modele(QStringLiteral("Demo"));
  fiche.titreAuProgramme = QStringLiteral("Villes imaginaires");
  fiche.descriptionAuProgramme =
      QStringLiteral("Trois films où l'on voyage sans partir : cartes, digues et heures claires.");
  fiche.picProgramme = pic;
  for (int i = 0; i < 3; ++i) fiche.filmsAuProgramme.append({films[i], "descriptionFilm", i});
  window->resize(1180, 820);
  window->show();

  // Pending layout and paint events are run first; without that the grab could still show the page
  // half laid out.
  auto photo = [&](const QString &nom) {
    app.processEvents();
    window->grab().save(sortie.filePath(nom));
  };
  displayAuProgramme(fiche, QStringLiteral("display"), true);
  photo(QStringLiteral("auProgramme.png"));
  displayMesFiches({{"12", "2026-12-01 10:00:00", "Oui", "Villes imaginaires"},
                    {"15", "2026-12-10 18:30:00", "En attente", "Les fleuves"},
                    {"16", "2026-12-12 09:12:00", "En attente", "Thème proposé"}},
                   true);
  photo(QStringLiteral("mesFiches.png"));
  Globals::ficheMenu = fiche;
  // The picture is cleared on the global copy alone; fiche keeps its own.
  Globals::ficheMenu.picProgramme = QImage();
  displayMaFiche(Globals::ficheMenu, QStringLiteral("edit"), true);
  photo(QStringLiteral("maFiche.png"));
  return 0;
}
