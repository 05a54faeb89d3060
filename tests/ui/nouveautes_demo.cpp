// Shows the new-release strip against the reference server and saves
// pictures of it:   nouveautes_demo DOSSIER
//   nouveautes-bloc0.png   block 0 loaded, the posters faded in
//   nouveautes-cycle.png   the cycle running on a later block (pause picture)
//   nouveautes-fin.png     the cycle stopped beyond 300 films
// and prints the resident size after the strip was built and after the
// cycle, run at full speed, went beyond 300 films.
#include "WindowFixture.h"
#include "net/HttpClient.h"
#include "remote/WebService.h"
#include "remote/sql/FilmWrites.h"
#include "scraping/Affiches.h"
#include "support/ReferenceServer.h"
#include "ui/Startup.h"
#include "ui/nouveautes/Nouveautes.h"
#include "ui/workers/BoucleNouveautes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include <cstdio>

namespace {

// Drives the new-release strip through its whole cycle against a reference server started in this
// process, saving pictures and reading the memory in use at three points. The server is first
// filled with drawn posters and film records; then the window is created, pointed at that server
// and at a private resource folder, and the strip's button is clicked. Progress is followed by
// polling Globals while events are handled, so the strip keeps running during each wait. A failed
// setup step or a time-out on the first block or the full-speed cycle ends the program with 1. The
// 320 films leave room beyond the 300 at which the cycle stops.
constexpr int kFilms = 320;

// Gives -1 where /proc/self/status cannot be opened or has no such line.
long vmRssKo() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  // For "VmRSS:   51234 kB", mid(6) drops the label, trimmed() the blanks, and the first word left
  // is 51234.
  for (const QByteArray &ligne : f.readAll().split('\n'))
    if (ligne.startsWith("VmRSS:")) return ligne.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

// Runs the event loop until `fait` holds, at most `ms`.
template <class F>
bool attendre(F fait, int ms) {
  QElapsedTimer t;
  t.start();
  while (!fait() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Tested once more, so a condition that became true in the last round still counts as met after
  // the time ran out.
  return fait();
}

// The condition never holds, so the full time passes; unlike a sleep, timers and fades go on
// meanwhile.
void pause(int ms) {
  attendre([] { return false; }, ms);
}

QString titreDemo(int i) {
  static const char *mots[] = {"Les Heures",  "Sous la Digue", "Le Voyage",  "La Nuit",
                               "Les Fleuves", "Un Hiver",      "La Lisière", "Le Phare"};
  static const char *suites[] = {"Claires",   "Immobiles", "du Nord",
                                 "Lointaine", "Perdus",    "à Lyon"};
  // Film 9 takes mots[1] and suites[1]: "Sous la Digue Immobiles 9". The word pairs repeat after
  // 48 films; the number keeps the titles distinct.
  return QStringLiteral("%1 %2 %3")
      .arg(QString::fromUtf8(mots[i % 8]), QString::fromUtf8(suites[(i / 8) % 6]))
      .arg(i);
}

bool dessinerAffiche(const QString &titre, int i, const QString &chemin) {
  QImage img(300, 450, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 300, 450);
  g.setColorAt(0, QColor::fromHsv((i * 47) % 360, 150, 190));
  // The hue wraps at 360: for i = 10 the gradient goes from 470 % 360 = 110 to 610 % 360 = 250.
  g.setColorAt(1, QColor::fromHsv((i * 47 + 140) % 360, 200, 70));
  p.fillRect(img.rect(), g);
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setPixelSize(34);
  font.setBold(true);
  p.setFont(font);
  p.drawText(img.rect().adjusted(20, 40, -20, -40), Qt::AlignCenter | Qt::TextWordWrap, titre);
  p.end();
  return img.save(chemin, "JPG", 85);
}

// The interface pictures of the build in a folder of this run: downloaded
// posters go there, never into the build's resource folder.
void copierRessources(const QString &cible) {
  const QDir build(QStringLiteral(TARVEL_BUILD_RESOURCES));
  for (const char *sous : {"images", "AfficheDuFilm"}) {
    QDir(cible).mkpath(QLatin1String(sous));
    const QDir source(build.filePath(QLatin1String(sous)));
    for (const QString &f : source.entryList(QDir::Files))
      QFile::copy(source.filePath(f), cible + '/' + QLatin1String(sous) + '/' + f);
  }
}

}  // namespace

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QApplication app(argc, argv);
  const QDir sortie(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
  Resources::setDossier(QStringLiteral(TARVEL_BUILD_RESOURCES));
  Startup::appliquerStyle(app);

  TestCa ca;
  if (!ca.ok()) return 1;
  auto serveur = ReferenceServer::demarrer(ca, QStringLiteral("sqlite"));
  if (!serveur) return 1;
  Db::Executor &db = serveur->db();
  // One transaction holds all the inserts, instead of one for each film.
  db.execute(QStringLiteral("BEGIN"));
  for (int i = 0; i < kFilms; ++i) {
    Film f;
    f.titre = titreDemo(i);
    // The month stays within 1 to 9, which the fixed 0 before it relies on, and the year within 50
    // to 99: film 59 gets 12/06/1959.
    f.date = QStringLiteral("12/0%1/19%2").arg(1 + i % 9).arg(50 + i % 50);
    f.fichierAffiche = QStringLiteral("demo%1.jpg").arg(i);
    SqlForms::ajouterFilm(db, f);
    // The poster is saved under the name stored in the record, in the folder the server uses for
    // posters.
    if (!dessinerAffiche(f.titre, i, QDir(serveur->posterDir()).filePath(f.fichierAffiche)))
      return 1;
  }
  db.execute(QStringLiteral("COMMIT"));
  serveur->installer(ca);
  const QString utilisateur = QStringLiteral("UtilisateurDemo");
  serveur->ajouterUtilisateur(utilisateur, QStringLiteral("STD"));
  Globals::donneesUtilisateurOk = true;
  Globals::donneesVersionEtRacineUrlAfficheEtImageOk = true;
  Globals::charteAcceptee = true;

  std::unique_ptr<MainWindow> window = creerFenetre(Mode{});
  QTemporaryDir ressources;
  copierRessources(ressources.path());
  // Has to follow creerFenetre, which sets the build's folder; otherwise downloaded posters would
  // land there.
  Resources::setDossier(ressources.path());
  Globals::idUtilisateur = utilisateur;
  DB_MYSQL::Wbs::setIdentifiant(utilisateur, QString(64, QLatin1Char('d')));
  Movie_Search::setRacineUrlAffiche(serveur->publicUrl() + QStringLiteral("/affiches/"));
  window->versionAffichee->setText(QStringLiteral(" Version 0.30 P "));
  window->resize(1180, 820);
  window->show();
  auto photo = [&](const QString &nom) {
    QCoreApplication::processEvents();
    window->grab().save(sortie.filePath(nom));
  };
  const long avant = vmRssKo();

  window->findChild<QPushButton *>(QStringLiteral("boutonNouveautes"))->click();
  // Relies on the click having set the flag before it returns; if not, this wait would end at
  // once.
  if (!attendre([] { return !Globals::newButtonClicked; }, 30000)) return 1;
  pause(1300);  // the posters fade in over one second
  // Read before the picture, so the grabbed image does not weigh on the figure.
  const long bandeau = vmRssKo();
  QWidget *focus = QApplication::focusWidget();
  std::printf("focus: %s\n", focus ? qPrintable(focus->objectName()) : "none");
  photo(QStringLiteral("nouveautes-bloc0.png"));

  Nouveautes::setRythme({200, 1500});
  setAuto();
  // The result is not tested: after 30 seconds the picture is taken with the films present by
  // then.
  attendre([] { return Globals::dFilms.size() >= 12; }, 30000);
  pause(1100);
  photo(QStringLiteral("nouveautes-cycle.png"));

  // Then at full speed until the cycle stops by itself.
  Nouveautes::setRythme({0, 0});
  QElapsedTimer chrono;
  chrono.start();
  // The same flag now tells that the cycle has ended by itself, with up to five minutes allowed.
  if (!attendre([] { return !Globals::newButtonClicked; }, 300000)) return 1;
  const double secondes = chrono.elapsed() / 1000.0;
  pause(1100);
  const long cycle = vmRssKo();
  photo(QStringLiteral("nouveautes-fin.png"));
  std::printf("VmRSS before the strip: %ld kB\n", avant);
  std::printf("VmRSS with the strip built (block 0): %ld kB\n", bandeau);
  std::printf("VmRSS after the cycle stopped at %d films (%.1f s at full speed): %ld kB\n",
              int(Globals::dFilms.size()), secondes, cycle);
  // Destroys the window while its resource folder still exists: ressources is declared later and
  // would otherwise be deleted first.
  window.reset();
  return 0;
}
