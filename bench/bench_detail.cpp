// Opening the film detail tab in the real window (offscreen, no server: the
// probe address is empty, so the tab neither completes the record nor fetches
// a backdrop) on records of growing size, beside a normal film measured in the
// same run:
//  - reference: 3 actors, 1 director, 2 genres, 3 links;
//  - 10^5 actors (the rest as the reference);
//  - 10^5 actors, directors, genres and links.
// One opening is: the record decoded from its JSON bytes (as a detail call
// answers), the tab built from scratch, the events processed and the window
// painted (grab), so that the layout of every widget the tab made is paid.
// The refresh in place (arrow keys onto a film of the same kind) is timed the
// same way. Prints min / median / max in ms over the repetitions and the
// ratio of the medians, then the JSON decoding alone at two sizes (a tenfold
// record should take about ten times as long); judges nothing.
// Option: --reps=N (default 7).

#include "WindowFixture.h"
#include "core/FilmJson.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "ui/DetailFilm.h"
#include "ui/Grille.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace {

Lien lien(int k) {
  Lien l;
  l.urlLien = QStringLiteral("https://lecteur.example/e/%1").arg(k);
  l.nomPlayer = QStringLiteral("Lecteur");
  l.dateAjout = QStringLiteral("2024-01-02 10:00:00");
  l.lienMort = QStringLiteral("Non");
  return l;
}

Film film(int acteurs, int autres) {
  Film f;
  f.titre = QStringLiteral("Traverse");
  f.date = QStringLiteral("15/03/2001");
  f.duree = QStringLiteral("1h 30m");
  f.fichierAffiche = QStringLiteral("noThumbs.jpg");
  f.synopsis = QStringLiteral("Une histoire.");
  for (int k = 0; k < acteurs; ++k)
    f.acteurs << QStringLiteral("Acteur %1").arg(k, 6, 10, QLatin1Char('0'));
  const int n = qMax(autres, 1);
  for (int k = 0; k < n; ++k) {
    f.directeurs << QStringLiteral("Réalisatrice %1").arg(k);
    f.genres << QStringLiteral("Genre %1").arg(k);
    f.liens << lien(k);
  }
  return f;
}

struct Mesure {
  std::vector<double> ms;
  double median() const {
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  }
  double min() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
  double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

void attendreCalme() {
  for (int k = 0; k < 3; ++k) {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
}

// One opening of `octets`; `ouvert` opens the tab on the decoded record.
double ouvrir(MainWindow &w, const QByteArray &octets,
              const std::function<void(const FilmPtr &)> &ouvert, double *decodage,
              double *construction = nullptr) {
  QElapsedTimer t;
  t.start();
  std::optional<Film> f = filmFromJsonBytes(octets);
  if (!f) {
    std::fprintf(stderr, "record illisible\n");
    std::exit(1);
  }
  const FilmPtr record = std::make_shared<Film>(std::move(*f));
  if (decodage) *decodage = t.nsecsElapsed() / 1e6;
  ouvert(record);
  if (construction) *construction = t.nsecsElapsed() / 1e6;
  QApplication::processEvents();
  w.grab();
  return t.nsecsElapsed() / 1e6;
}

void ligne(const char *nom, const Mesure &m) {
  std::printf("%-52s min %9.1f  median %9.1f  max %9.1f ms\n", nom, m.min(), m.median(), m.max());
}

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  int reps = 7;
  for (int i = 1; i < argc; ++i)
    if (qstrncmp(argv[i], "--reps=", 7) == 0) reps = qMax(1, atoi(argv[i] + 7));

  Settings::setCurrent(Settings());  // no probe: the tab stays offline
  Globals::donneesUtilisateurOk = true;
  Globals::donneesVersionEtRacineUrlAfficheEtImageOk = true;
  std::unique_ptr<MainWindow> w = creerFenetre(Mode{});
  w->resize(1280, 800);
  w->show();
  attendreCalme();

  struct Cas {
    const char *nom;
    QByteArray octets;
    Mesure neuf, rafraichi, decodage, construction;
  };
  std::vector<Cas> cas;
  cas.push_back({"reference: normal film", filmToJsonBytes(film(3, 2)), {}, {}, {}, {}});
  cas.push_back({"10^5 actors", filmToJsonBytes(film(100000, 2)), {}, {}, {}, {}});
  cas.push_back({"10^5 actors, directors, genres, links",
                 filmToJsonBytes(film(100000, 100000)),
                 {},
                 {},
                 {},
                 {}});
  const QByteArray normal = cas[0].octets;

  const auto neuf = [](const FilmPtr &f) {
    purgeVueGdetailFilm();
    attendreCalme();
    ouvrirTabDetailFilm(f, 0, QStringLiteral("display"), true);
  };
  const auto rafraichi = [](const FilmPtr &f) {
    ouvrirTabDetailFilm(f, 0, QStringLiteral("display"), true);
  };
  // Warm-up: icons, style sheet, fonts.
  ouvrir(*w, normal, neuf, nullptr);
  for (int r = 0; r < reps; ++r) {
    for (Cas &c : cas) {
      purgeVueGdetailFilm();
      attendreCalme();
      double decodage = 0, construction = 0;
      // The purge is outside the figure: `neuf` purges an empty tab list.
      c.neuf.ms.push_back(ouvrir(*w, c.octets, neuf, &decodage, &construction));
      c.decodage.ms.push_back(decodage);
      c.construction.ms.push_back(construction);
      // Refresh in place: from the normal film onto this one.
      ouvrir(*w, normal, rafraichi, nullptr);
      attendreCalme();
      c.rafraichi.ms.push_back(ouvrir(*w, c.octets, rafraichi, nullptr));
      attendreCalme();
    }
  }

  std::printf("detail tab opening, %d repetitions (record bytes: %d / %d / %d)\n", reps,
              int(cas[0].octets.size()), int(cas[1].octets.size()), int(cas[2].octets.size()));
  for (const Cas &c : cas) {
    std::printf("%s\n", c.nom);
    ligne("  JSON decoding", c.decodage);
    ligne("  new tab: decoding + widgets built (no layout yet)", c.construction);
    ligne("  new tab (decoding + build + layout + paint)", c.neuf);
    ligne("  refresh in place (decoding included)", c.rafraichi);
  }
  for (size_t k = 1; k < cas.size(); ++k)
    std::printf("ratio %s / reference: new tab %.1f, refresh %.1f\n", cas[k].nom,
                cas[k].neuf.median() / cas[0].neuf.median(),
                cas[k].rafraichi.median() / cas[0].rafraichi.median());

  // Decoding alone at two sizes: linear when the time grows like the size.
  std::printf("JSON decoding alone, median of %d\n", reps);
  for (auto [acteurs, autres] :
       {std::pair{10000, 2}, std::pair{100000, 2}, std::pair{0, 10000}, std::pair{0, 100000}}) {
    const QByteArray octets = filmToJsonBytes(film(acteurs, autres));
    Mesure m;
    for (int r = 0; r < reps; ++r) {
      QElapsedTimer t;
      t.start();
      const bool lu = filmFromJsonBytes(octets).has_value();
      m.ms.push_back(t.nsecsElapsed() / 1e6);
      if (!lu) return 1;
    }
    std::printf("  %6d actors, %6d directors/genres/links (%8d bytes): median %8.1f ms\n", acteurs,
                qMax(autres, 1), int(octets.size()), m.median());
  }
  w.reset();
  return 0;
}
