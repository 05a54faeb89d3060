// Browsing in the real window against the reference server (HTTPS on
// loopback, SQLite, 30,000 generated films with real 300x450 JPEG posters):
//  a) Return in the search field ("Titre", "nuit") until the 20th card is
//     built and laid out, posters cached; beside the floor: the count and page
//     calls on one kept-alive connection, then 20 posters decoded and scaled
//     to card size;
//  b) the same with the poster folder emptied first; the floor adds the 20
//     poster GETs;
//  c) cumulative display of 15 pages of 20 (blocks fetched beforehand, so the
//     figure is the grid's own), beside a plain grid of lean cards;
//  d) resident memory and heap after 300 cards, and per card, beside the lean
//     card; each side in a child process (this program with --memoire=...),
//     which shows the window without any server.
// Prints min / median / max over the repetitions; judges nothing.
// Options: --reps=N (default 5), --only=abcd (phases to run, e.g. --only=c).
// Profiling: with BENCH_PERF_CTL naming the control FIFO of
// `perf record -D -1 --control=fifo:FIFO`, only the product's timed runs of
// phases a to c are recorded.

#include "WindowFixture.h"
#include "core/Criteres.h"
#include "core/FilmJson.h"
#include "core/Globals.h"
#include "core/Resources.h"
#include "local/DbSqlite.h"
#include "net/HttpClient.h"
#include "remote/DbMysql.h"
#include "remote/WebService.h"
#include "scraping/Affiches.h"
#include "scraping/Recherche.h"
#include "server/CatalogueGenerator.h"
#include "server/DemoPosters.h"
#include "support/ReferenceServer.h"
#include "ui/GFilm.h"
#include "ui/Grille.h"
#include "ui/MainWindow.h"
#include "ui/ReportingUi.h"
#include "ui/Startup.h"
#include "ui/Tabs.h"
#include "ui/UiGlobals.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr int kFilms = 30000;
constexpr int kParPage = 20;
constexpr int kPages = 15;
constexpr int kPostersDistincts = 40;
constexpr int kLargeur = 127;
constexpr int kHauteur = 190;
constexpr int kAttenteMaxMs = 30000;
const QString kUtilisateur = QStringLiteral("BancGrille");
const QString kSaisie = QStringLiteral("nuit");

// ---- figures ------------------------------------------------------------------

struct Serie {
  std::vector<double> ms;
  double min() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
  double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
  double mediane() const {
    if (ms.empty()) return 0;
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
};

double depuis(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

void ligne(const char *quoi, const Serie &s, const char *unite = "ms") {
  std::printf("   %-34s %9.1f / %9.1f / %9.1f %s\n", quoi, s.min(), s.mediane(), s.max(), unite);
}

void rapport(const char *titre, const Serie &produit, const Serie &reference, const char *but) {
  std::printf("%s   (min / median / max, %zu runs)\n", titre, produit.ms.size());
  ligne("product", produit);
  ligne("reference", reference);
  const double r = reference.mediane() > 0 ? produit.mediane() / reference.mediane() : 0;
  std::printf("   ratio of medians %.2fx   goal %s\n\n", r, but);
  std::fflush(stdout);
}

long vmRssKo() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray &l : f.readAll().split('\n'))
    if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ').value(0).toLong();
  return 0;
}

struct Memoire {
  long rssKo = 0;
  double tasKo = 0;
  static Memoire maintenant() { return {vmRssKo(), double(mallinfo2().uordblks) / 1024.0}; }
};

// ---- event loop -----------------------------------------------------------------

// Runs the event loop until `fait` holds; false after kAttenteMaxMs.
bool attendre(const std::function<bool()> &fait) {
  QElapsedTimer t;
  t.start();
  QTimer reveil;  // wakes the loop so that the deadline is seen
  reveil.start(5);
  while (!fait()) {
    if (t.elapsed() > kAttenteMaxMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Deletes what deleteLater left behind: no event loop runs at this level.
void vider() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A card is in place once the grid has set its geometry and its poster shows.
bool enPlace(QLayout *carte) {
  if (!carte || !carte->geometry().isValid() || carte->geometry().isEmpty()) return false;
  QLayoutItem *premier = carte->count() ? carte->itemAt(0) : nullptr;
  QWidget *affiche = premier ? premier->widget() : nullptr;
  return affiche && affiche->isVisible();
}

bool carteEnPlace(int i, const FilmPtr &film) {
  gFilm *c = carteFilm(i);
  return c && c->film() == film && enPlace(c);
}

// Switches a `perf record --control` on and off around the product's runs.
void perf(const char *commande) {
  static const QByteArray fifo = qgetenv("BENCH_PERF_CTL");
  if (fifo.isEmpty()) return;
  QFile f(QString::fromLocal8Bit(fifo));
  if (f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) f.write(QByteArray(commande) + '\n');
}

// ---- files ------------------------------------------------------------------------

void copierDossier(const QString &source, const QString &cible) {
  QDir(cible).mkpath(QStringLiteral("."));
  QDirIterator it(source, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    const QString rel = QDir(source).relativeFilePath(f);
    QDir(cible).mkpath(QFileInfo(rel).path());
    QFile::copy(f, QDir(cible).filePath(rel));
  }
}

// The poster folder back to its placeholder alone.
void viderAffiches() {
  const QDir d(resource_path(QStringLiteral("AfficheDuFilm")));
  for (const QString &f : d.entryList(QDir::Files))
    if (f != QLatin1String("noThumbs.jpg")) QFile::remove(d.filePath(f));
}

// ---- the reference calls -------------------------------------------------------------

class Plancher {
 public:
  Plancher(const QString &wbs, const QString &racine, const QString &secret)
      : wbs_(wbs), racine_(racine), secret_(secret) {}

  HttpResponse appel(bool count, int offset) const {
    HttpRequest r;
    r.url = wbs_;
    r.method = HttpRequest::Method::Post;
    r.encoding = HttpRequest::Encoding::Form;
    r.userAgent = UserAgent::Navigateur;
    r.basicAuth = true;
    r.user = kUtilisateur;
    r.password = secret_;
    r.fields = {{QStringLiteral("critere"), Critere::Titre},
                {QStringLiteral("saisie"), kSaisie},
                {QStringLiteral("count"), count ? QStringLiteral("Oui") : QStringLiteral("Non")},
                {QStringLiteral("offset"), count ? QString() : QString::number(offset)},
                {QStringLiteral("nbRows"), count ? QString() : QString::number(kParPage)},
                {QStringLiteral("typeDemande"), QStringLiteral("FIRST")},
                {QStringLiteral("tmdb"), QString()}};
    return Http::send(r);
  }

  FilmList page(int offset) const {
    const HttpResponse r = appel(false, offset);
    return filmsFromJsonBytes(r.body).value_or(FilmList());
  }

  // Count, page, then the 20 posters decoded and scaled; from the poster
  // folder, or downloaded. Returns the number of posters obtained.
  int tour(bool telecharger) const {
    const HttpResponse n = appel(true, 0);
    if (n.status != 200) return -1;
    const FilmList films = page(0);
    int obtenues = 0;
    for (const FilmPtr &f : films) {
      QImage image;
      if (telecharger)
        image = QImage::fromData(Http::get(racine_ + f->fichierAffiche).body);
      else
        image = QImage(resource_path(QStringLiteral("AfficheDuFilm/") + f->fichierAffiche));
      const QImage carte =
          image.scaled(kLargeur, kHauteur, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      if (!carte.isNull()) ++obtenues;
    }
    return obtenues;
  }

 private:
  QString wbs_;
  QString racine_;
  QString secret_;
};

// ---- the lean card grid -----------------------------------------------------------------

// Poster label, two text labels and three icon buttons per card, appended to
// a plain grid of five columns in a scroll area like the film page's.
class GrilleLegere {
 public:
  GrilleLegere() {
    auto *contenu = new QWidget;
    auto *colonne = new QVBoxLayout(contenu);
    grille_ = new QGridLayout;
    for (int c = 0; c < 5; ++c) {
      grille_->setColumnStretch(c, 1);
      grille_->setColumnMinimumWidth(c, kLargeur);
    }
    colonne->addLayout(grille_);
    colonne->addStretch();
    zone_.setWidgetResizable(true);
    zone_.setWidget(contenu);
    zone_.resize(1180, 820);
    for (const char *nom : {"images/corbeille_blanc_pur.png", "images/play_blanc_pur_bis_48x48.png",
                            "images/checkbox_vide_blanc_pur_48x48.png"})
      icones_ << QIcon(resource_path(QLatin1String(nom)));
  }

  void montrer() { zone_.show(); }
  void cacher() { zone_.hide(); }

  void vider() {
    while (QLayoutItem *item = grille_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    derniere_ = nullptr;
    n_ = 0;
  }

  void ajouter(const FilmList &bloc) {
    for (const FilmPtr &f : bloc) {
      // Built whole before it joins the grid: the card shows its children at once.
      auto *carte = new QWidget;
      auto *colonne = new QVBoxLayout(carte);
      colonne->setContentsMargins(0, 0, 0, 0);
      colonne->setSpacing(1);
      auto *affiche = new QLabel;
      affiche->setFixedSize(kLargeur, kHauteur);
      QImageReader lecteur(resource_path(QStringLiteral("AfficheDuFilm/") + f->fichierAffiche));
      lecteur.setScaledSize(QSize(kLargeur, kHauteur));
      affiche->setPixmap(QPixmap::fromImage(lecteur.read()));
      colonne->addWidget(affiche);
      for (const QString &t : {f->titre.left(14), f->date}) {
        auto *l = new QLabel(t);
        l->setAlignment(Qt::AlignCenter);
        l->setFixedSize(kLargeur, 15);
        colonne->addWidget(l);
      }
      auto *boutons = new QHBoxLayout;
      boutons->setSpacing(0);
      for (const QIcon &icone : std::as_const(icones_)) {
        auto *b = new QPushButton;
        b->setFixedSize(19, 19);
        b->setIcon(icone);
        b->setIconSize(QSize(13, 13));
        boutons->addWidget(b);
      }
      colonne->addLayout(boutons);
      grille_->addWidget(carte, n_ / 5, n_ % 5, Qt::AlignHCenter | Qt::AlignTop);
      derniere_ = carte;
      ++n_;
    }
  }

  bool derniereEnPlace() const {
    return derniere_ && derniere_->isVisible() && derniere_->geometry().topLeft() != QPoint(0, 0);
  }

 private:
  QScrollArea zone_;
  QGridLayout *grille_ = nullptr;
  QList<QIcon> icones_;
  QWidget *derniere_ = nullptr;
  int n_ = 0;
};

// ---- set-up ---------------------------------------------------------------------------------

std::unique_ptr<MainWindow> creerFenetre(const QString &dossierLocal) {
  DB_SQLITE::ouvrirDb(QDir(dossierLocal).filePath(QStringLiteral("vodorirurerev.db")));
  Globals::editeur = false;
  Globals::plateForme = QStringLiteral("WIN");
  DB_MYSQL::setWbsConnexion(true);
  Globals::cacheActif = true;
  return construireFenetre();
}

// Real posters on the server for every film of the first pages: a few dozen
// drawn pictures, reused under each film's file name.
bool deposerAffiches(const Plancher &plancher, const QString &dossierServeur,
                     std::vector<FilmList> &pages) {
  QTemporaryDir atelier;
  QList<QByteArray> images;
  for (int k = 0; k < kPostersDistincts; ++k) {
    const QString chemin = atelier.filePath(QStringLiteral("%1.jpg").arg(k));
    if (!dessinerAffiche(QStringLiteral("Affiche de banc %1").arg(k), QString::number(1950 + k),
                         chemin))
      return false;
    QFile f(chemin);
    f.open(QIODevice::ReadOnly);
    images << f.readAll();
  }
  int n = 0;
  for (int p = 0; p < kPages; ++p) {
    pages.push_back(plancher.page(p * kParPage));
    if (pages.back().size() != kParPage) return false;
    for (const FilmPtr &film : pages.back()) {
      QFile f(QDir(dossierServeur).filePath(film->fichierAffiche));
      if (!f.open(QIODevice::WriteOnly)) return false;
      f.write(images.at(n++ % kPostersDistincts));
    }
  }
  std::fprintf(stderr, "%d posters of %d bytes on average on the server\n", n,
               int(std::accumulate(images.begin(), images.end(), 0,
                                   [](int s, const QByteArray &b) { return s + b.size(); }) /
                   images.size()));
  return true;
}

// One side of the memory figure: the window in cumulative mode (or the lean
// grid) shown, then 15 pages of cards. Prints resident and heap kilobytes,
// before and after.
int mesurerMemoire(QApplication &app, const QString &cote, const QString &ressources,
                   const QString &fichierFilms) {
  Resources::setDossier(ressources);
  QFile f(fichierFilms);
  f.open(QIODevice::ReadOnly);
  const FilmList films = filmsFromJsonBytes(f.readAll()).value_or(FilmList());
  if (films.size() != kPages * kParPage) return 1;
  Startup::appliquerStyle(app);
  QTemporaryDir local;
  std::unique_ptr<MainWindow> w;
  std::unique_ptr<GrilleLegere> legere;
  if (cote == QLatin1String("produit")) {
    w = creerFenetre(local.path());
    w->resize(1180, 820);
    w->show();
    w->cumulRequete();
    if (!Globals::cumulDesRecherches) w->cumulRequete();
    if (!QTest::qWaitForWindowExposed(w.get())) return 1;
  } else {
    legere = std::make_unique<GrilleLegere>();
    legere->montrer();
  }
  QTest::qWait(50);
  vider();
  const Memoire avant = Memoire::maintenant();
  for (int p = 0; p < kPages; ++p) {
    const FilmList bloc = films.mid(p * kParPage, kParPage);
    bool ok;
    if (w) {
      displayFilms(bloc, p == 0);
      ok = attendre([&] { return carteEnPlace(p * kParPage + kParPage - 1, bloc.last()); });
    } else {
      legere->ajouter(bloc);
      ok = attendre([&] { return legere->derniereEnPlace(); });
    }
    if (!ok) return 1;
  }
  const Memoire apres = Memoire::maintenant();
  std::printf("%ld %ld %.1f %.1f\n", avant.rssKo, apres.rssKo, avant.tasKo, apres.tasKo);
  std::fflush(stdout);
  std::_Exit(0);  // the figures are out; the teardown would only cost time
}

int affichesServies(ReferenceServer &serveur) {
  int n = 0;
  for (const QString &l : serveur.lignesJournal())
    if (l.contains(QLatin1String("GET /affiches/"))) ++n;
  return n;
}

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 4 && QByteArray(argv[1]).startsWith("--memoire=")) {
    Http::GlobalInit http;
    QApplication app(argc, argv);
    return mesurerMemoire(app, QString::fromLocal8Bit(argv[1]).mid(10),
                          QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  }
  int reps = 5;
  QString phases = QStringLiteral("abcd");
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if (a.startsWith(QLatin1String("--reps="))) reps = qMax(1, a.mid(7).toInt());
    if (a.startsWith(QLatin1String("--only="))) phases = a.mid(7);
  }
  const auto phase = [&](char c) { return phases.contains(QLatin1Char(c)); };

  QTemporaryDir dossier;  // resources, local database and settings of this run
  qputenv("TARVEL_SETTINGS",
          QDir(dossier.path()).filePath(QStringLiteral("none.ini")).toLocal8Bit());
  Http::GlobalInit http;
  QApplication app(argc, argv);

  // A copy of the build's resource folder: runs never write into the build.
  const QString ressources = QDir(dossier.path()).filePath(QStringLiteral("resources"));
  const QString build = QCoreApplication::applicationDirPath() + QStringLiteral("/../resources");
  for (const char *sous : {"images", "AfficheDuFilm"})
    copierDossier(QDir(build).filePath(QLatin1String(sous)),
                  QDir(ressources).filePath(QLatin1String(sous)));
  for (const char *f : {"styles.qss", "mainwindow.ui"})
    QFile::copy(QDir(build).filePath(QLatin1String(f)),
                QDir(ressources).filePath(QLatin1String(f)));
  if (!QFile::exists(QDir(ressources).filePath(QStringLiteral("AfficheDuFilm/noThumbs.jpg")))) {
    std::fprintf(stderr, "no resource folder at %s (build tarvel_images)\n", qPrintable(build));
    return 1;
  }
  Resources::setDossier(ressources);

  TestCa ca;
  if (!ca.ok()) {
    std::fprintf(stderr, "%s\n", qPrintable(ca.error()));
    return 1;
  }
  auto serveur = ReferenceServer::demarrer(ca, QStringLiteral("sqlite"));
  if (!serveur) return 1;
  QElapsedTimer chrono;
  chrono.start();
  remplirCatalogue(serveur->db(), kFilms, 2024);
  std::fprintf(stderr, "%d films generated in %.1f s\n", kFilms, chrono.elapsed() / 1000.0);
  serveur->installer(ca);
  serveur->ajouterUtilisateur(kUtilisateur, QStringLiteral("STD"));
  const QString secret(64, QLatin1Char('b'));
  DB_MYSQL::Wbs::setIdentifiant(kUtilisateur, secret);
  Globals::idUtilisateur = kUtilisateur;
  Globals::donneesUtilisateurOk = true;
  Globals::donneesVersionEtRacineUrlAfficheEtImageOk = true;
  Globals::charteAcceptee = true;
  const QString racine = serveur->publicUrl() + QStringLiteral("/affiches/");
  DB_MYSQL::setRacineUrlAffiche(racine);
  Movie_Search::setRacineUrlAffiche(racine);

  const Plancher plancher(serveur->baseUrl() + QStringLiteral("wbs.php"), racine, secret);
  const HttpResponse total = plancher.appel(true, 0);
  std::vector<FilmList> pages;
  if (total.status != 200 || !deposerAffiches(plancher, serveur->posterDir(), pages)) {
    std::fprintf(stderr, "the reference server did not answer as expected (%d %s)\n", total.status,
                 total.body.left(200).constData());
    return 1;
  }

  QFile charge(QStringLiteral("/proc/loadavg"));
  charge.open(QIODevice::ReadOnly);
  std::printf(
      "bench_grid: %d generated films, \"%s\" \"%s\" finds %s films; %d runs each; "
      "load average %s\n",
      kFilms, qPrintable(Critere::Titre), qPrintable(kSaisie), total.body.trimmed().constData(),
      reps, charge.readAll().trimmed().constData());
  std::printf("HTTPS on 127.0.0.1, SQLite, server answer cache off, %s\n\n",
              qgetenv("QT_QPA_PLATFORM").constData());

  Startup::appliquerStyle(app);
  std::unique_ptr<MainWindow> w = creerFenetre(dossier.path());
  w->resize(1180, 820);
  w->show();
  QApplication::setActiveWindow(w.get());
  if (!QTest::qWaitForWindowActive(w.get())) std::fprintf(stderr, "window not active\n");
  w->critere->setCurrentText(Critere::Titre);
  w->saisie->setFocus();
  QTest::keyClicks(w->saisie, kSaisie);

  // Return in the search field, until card 19 shows a film of the new answer.
  const auto recherche = [&](bool profiler) -> double {
    attendre([&] { return !w->bddEnCours && !w->timer->isActive(); });
    vider();
    const FilmPtr ancien = Globals::dFilms.value(19);  // kept: its address is not reused
    QElapsedTimer t;
    if (profiler) perf("enable");
    t.start();
    QTest::keyClick(w->saisie, Qt::Key_Return);
    if (!w->bddEnCours) {
      std::fprintf(stderr, "Return started no search\n");
      return -1;
    }
    const bool ok = attendre([&] {
      const FilmPtr f = Globals::dFilms.value(19);
      return f && f != ancien && carteEnPlace(19, f);
    });
    const double ms = depuis(t);
    if (profiler) perf("disable");
    if (!ok) std::fprintf(stderr, "the 20th card did not show within %d ms\n", kAttenteMaxMs);
    return ok ? ms : -1;
  };

  // Warm-up: connections, posters in the folder, first cards.
  recherche(false);
  plancher.tour(false);

  if (phase('a')) {
    Serie produit, reference;
    for (int r = 0; r < reps; ++r) {
      produit.ms.push_back(recherche(true));
      QElapsedTimer t;
      t.start();
      if (plancher.tour(false) != kParPage) std::fprintf(stderr, "floor: posters missing\n");
      reference.ms.push_back(depuis(t));
    }
    rapport("a) Return -> 20th card built and laid out, posters cached", produit, reference,
            "<= 1.5x");
  }

  if (phase('b')) {
    Serie produit, reference;
    int telechargees = 0;
    for (int r = 0; r < reps; ++r) {
      viderAffiches();
      const int avant = affichesServies(*serveur);
      produit.ms.push_back(recherche(true));
      telechargees += affichesServies(*serveur) - avant;
      QElapsedTimer t;
      t.start();
      if (plancher.tour(true) != kParPage) std::fprintf(stderr, "floor: posters missing\n");
      reference.ms.push_back(depuis(t));
    }
    rapport("b) the same, posters downloaded", produit, reference, "<= 2x");
    std::printf("   (the product fetched %.1f posters a run)\n\n", double(telechargees) / reps);
    // The cards that follow read the folder again.
    recherche(false);
  }

  std::vector<FilmList> blocs;
  if (phase('c') || phase('d')) {
    // The 15 pages through the client's own query path, posters into the folder.
    for (int p = 0; p < kPages; ++p) {
      blocs.push_back(Movie_Search::searchFilmsFromDb(Critere::Titre, true, kSaisie, false,
                                                      QString::number(p * kParPage),
                                                      QString::number(kParPage), QString())
                          .films);
      Movie_Search::saveAffichesFromDb(blocs.back());
      if (blocs.back().size() != kParPage) {
        std::fprintf(stderr, "page %d: %d films\n", p + 1, int(blocs.back().size()));
        return 1;
      }
    }
    w->cumulRequete();  // as the toolbar's "Cumul des recherches" does
    if (!Globals::cumulDesRecherches) w->cumulRequete();
  }

  if (phase('c')) {
    std::vector<Serie> parPage(kPages), legerParPage(kPages);
    Serie totalProduit, totalLeger;
    GrilleLegere legere;
    legere.montrer();
    vider();
    for (int r = 0; r < reps; ++r) {
      legere.vider();
      vider();
      double somme = 0;
      for (int p = 0; p < kPages; ++p) {
        QElapsedTimer t;
        t.start();
        legere.ajouter(blocs[p]);
        if (!attendre([&] { return legere.derniereEnPlace(); }))
          std::fprintf(stderr, "lean grid, page %d did not show\n", p + 1);
        const double ms = depuis(t);
        legerParPage[p].ms.push_back(ms);
        somme += ms;
      }
      totalLeger.ms.push_back(somme);
    }
    legere.vider();
    legere.cacher();
    vider();

    for (int r = 0; r < reps; ++r) {
      purgeVueFilmsEtDatas();
      vider();
      perf("enable");
      double somme = 0;
      for (int p = 0; p < kPages; ++p) {
        QElapsedTimer t;
        t.start();
        displayFilms(blocs[p], p == 0);
        const int derniere = p * kParPage + kParPage - 1;
        if (!attendre([&] { return carteEnPlace(derniere, blocs[p].last()); }))
          std::fprintf(stderr, "page %d: card %d did not show\n", p + 1, derniere + 1);
        const double ms = depuis(t);
        parPage[p].ms.push_back(ms);
        somme += ms;
      }
      perf("disable");
      totalProduit.ms.push_back(somme);
    }
    purgeVueFilmsEtDatas();
    vider();

    std::printf(
        "c) Cumulative display, %d pages of %d (displayFilms on blocks fetched "
        "beforehand, posters cached)   (min / median / max, %d runs)\n",
        kPages, kParPage, reps);
    for (int p : {1, 5, 10, 15}) {
      const QByteArray quoi = QStringLiteral("page %1 alone").arg(p).toLatin1();
      ligne(quoi.constData(), parPage[p - 1]);
      ligne(QByteArray("  lean grid, " + quoi).constData(), legerParPage[p - 1]);
    }
    ligne("total, 300 cards", totalProduit);
    ligne("  lean grid, total", totalLeger);
    std::printf("   page 15 / page 1 (medians) %.2fx   goal <= 1.5x;   lean grid %.2fx\n",
                parPage[kPages - 1].mediane() / parPage[0].mediane(),
                legerParPage[kPages - 1].mediane() / legerParPage[0].mediane());
    std::printf("   total / lean total (medians) %.2fx\n\n",
                totalProduit.mediane() / totalLeger.mediane());
  }

  if (phase('d')) {
    // Each side in a process of its own, so that no pages freed by another
    // phase blur the growth; the window there talks to no server.
    FilmList films;
    for (const FilmList &b : blocs) films += b;
    const QString fichier = QDir(dossier.path()).filePath(QStringLiteral("films.json"));
    QFile f(fichier);
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(filmsToJson(films)).toJson(QJsonDocument::Compact));
    f.close();
    const auto mesure = [&](const char *cote) -> std::vector<double> {
      QProcess p;
      p.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--memoire=") + QLatin1String(cote), ressources, fichier});
      p.waitForFinished(120000);
      std::vector<double> v;
      for (const QByteArray &x : p.readAllStandardOutput().simplified().split(' '))
        v.push_back(x.toDouble());
      if (p.exitCode() != 0 || v.size() != 4) {
        std::fprintf(stderr, "memory of the %s: %s\n", cote, p.readAllStandardError().constData());
        v.assign(4, 0);
      }
      return v;
    };
    const std::vector<double> produit = mesure("produit"), legere = mesure("legere");
    const int cartes = kPages * kParPage;
    std::printf("d) Memory after %d cards, cumulative, in a client process of its own\n", cartes);
    std::printf("   %-34s %9.1f MB resident, %9.1f MB heap in use   goal <= 150 MB\n",
                "product, in all", produit[1] / 1024.0, produit[3] / 1024.0);
    std::printf("   %-34s %9.1f MB resident, %9.1f MB heap in use\n", "  before the first card",
                produit[0] / 1024.0, produit[2] / 1024.0);
    std::printf("   %-34s %9.1f KB resident, %9.1f KB heap   goal <= 200 KB\n", "product, per card",
                (produit[1] - produit[0]) / cartes, (produit[3] - produit[2]) / cartes);
    std::printf("   %-34s %9.1f KB resident, %9.1f KB heap\n", "lean card, per card",
                (legere[1] - legere[0]) / cartes, (legere[3] - legere[2]) / cartes);
    const double l = legere[1] - legere[0];
    std::printf("   ratio per card (resident) %.2fx\n\n",
                l > 0 ? (produit[1] - produit[0]) / l : 0);
  }
  std::fflush(stdout);

  w.reset();
  serveur.reset();
  return 0;
}
