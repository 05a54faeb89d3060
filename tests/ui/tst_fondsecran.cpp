// The backdrop viewer against a local TMDB: opening from the detail tab
// (where it starts, what it hides, refusal without a connection), stepping
// with wrap-around, the picture chosen at close, the editor's removal, full
// screen, and a picture that stalls past the read limit.
//
// TARVEL_CAPTURES_FONDS=DIR saves the viewer and the detail tab it closed
// onto as pictures in DIR.

#include "WindowFixture.h"
#include "core/Reporting.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "support/SiteTmdb.h"
#include "support/TestCa.h"
#include "ui/DetailFilm.h"
#include "ui/Grille.h"
#include "ui/Startup.h"
#include "ui/fondsecran/GFondsEcran.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

namespace {

const char *const kSeul = "/movie/1-seul";
const char *const kSans = "/movie/2-sans";

// One colour per backdrop, so that a picture tells which one it is.
const QColor kCouleurs[] = {QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220)};

QString chemin(int n) { return QStringLiteral("/t/p/original/fond-%1.jpg").arg(n); }

// A backdrop page listing the pictures at these paths, as TMDB lists them.
QByteArray pageFonds(const QStringList &chemins) {
  QByteArray page = "<html><body><ul class=\"images\">";
  for (const QString &c : chemins)
    page +=
        "<li class=\"card compact ok\"><div class=\"relative flex image_content\">"
        "<a class=\"image\" href=\"{{SITE}}" +
        c.toUtf8() + "\"></a></div></li>";
  return page + "</ul></body></html>";
}

// The colour at the middle of a picture, and whether anything is painted at all.
QColor milieu(const QImage &image) {
  return image.pixelColor(image.width() / 2, image.height() / 2);
}
bool transparente(const QImage &image) {
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7)
      if (qAlpha(image.pixel(x, y)) != 0) return false;
  return true;
}
bool proche(const QColor &a, const QColor &b) {
  return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 &&
         qAbs(a.blue() - b.blue()) < 40;
}

QImage texture(QWidget *w) { return w->palette().brush(QPalette::Window).texture().toImage(); }

QStringList lignesErreur(const QSignalSpy &spy) {
  QStringList out;
  for (const QList<QVariant> &args : spy)
    if (args.first().toString().startsWith(QLatin1String("Erreur  : ")))
      out << args.first().toString();
  return out;
}

}  // namespace

class TestFondsEcran : public QObject {
  Q_OBJECT
  TestCa ca_;
  SiteTmdb site_{&ca_};
  std::unique_ptr<MainWindow> w_;
  QImage images_[3];

  QString url(int n) const { return site_.url() + chemin(n); }
  int telecharges(int n) { return site_.requetes(chemin(n).toUtf8()).size(); }
  gFondsEcran *viewer() const { return w_->fondEcran; }
  QString statut() const { return w_->statusBar()->currentMessage(); }
  void connexion(bool on) {
    Settings s = *Settings::current();
    s.probeUrl = on ? site_.url() + QStringLiteral("/probe") : QString();
    Settings::setCurrent(s);
  }

  // A film of TMDB page `page`, its backdrop picture n already read (0: none).
  FilmPtr film(const QString &page, int n) {
    auto f = std::make_shared<Film>();
    f->titre = QStringLiteral("Fight Club");
    f->date = QStringLiteral("10/11/1999");
    f->genres = QStringList{QStringLiteral("Drame")};
    f->fichierAffiche = QStringLiteral("noThumbs.jpg");
    f->urlTmdb = site_.url() + page;
    if (n > 0) {
      f->urlFondEcran = url(n);
      f->picFondEcran = images_[n - 1];
    }
    return f;
  }

  // The detail tab on the film, then its backdrop button; waits for the
  // first picture when the viewer asks for one.
  gFilmDetail *ouvrir(const FilmPtr &f) {
    displayTabDetailFilm(f, 0, QStringLiteral("display"), true);
    gFilmDetail *detail = detailFilmAffiche();
    auto *bouton = w_->findChild<QPushButton *>(QStringLiteral("fondDecran"));
    if (!detail || !bouton) return nullptr;
    bouton->click();
    attendre();
    return detail;
  }
  // Also lets the layouts settle, so that the screen has its size.
  void attendre() {
    QTRY_VERIFY_WITH_TIMEOUT(!viewer()->telechargementEnCours(), 15000);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  void capture(const QString &nom) {
    const QString dossier = qEnvironmentVariable("TARVEL_CAPTURES_FONDS");
    if (dossier.isEmpty()) return;
    QCoreApplication::processEvents();
    w_->grab().save(QDir(dossier).filePath(nom));
  }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    QVERIFY(site_.demarrer());
    // Pictures are taken with the application's looks.
    if (qEnvironmentVariableIsSet("TARVEL_CAPTURES_FONDS")) {
      Resources::setDossier(QStringLiteral(TARVEL_BUILD_RESOURCES));
      Startup::appliquerStyle(*qApp);
    }
    site_.serveur().route("/probe", TestResponse{200, "ok"});
    for (int n = 1; n <= 3; ++n) {
      const QByteArray octets = SiteTmdb::jpeg(kCouleurs[n - 1], kCouleurs[n - 1], 400, 200);
      images_[n - 1] = QImage::fromData(octets);
      site_.ajouterImage(chemin(n), octets);
    }
    site_.ajouterFilm(kSeul, SiteTmdb::fixture(QStringLiteral("film.html")),
                      pageFonds({chemin(2)}));
    site_.ajouterFilm(kSans, SiteTmdb::fixture(QStringLiteral("film.html")), pageFonds({}));
    Settings s = *Settings::current();
    s.extraCaFile = ca_.caFile();
    s.tmdbUrl = site_.url();
    Settings::setCurrent(s);
  }
  void init() {
    connexion(true);
    Globals::dFilms.clear();
    w_ = creerFenetre(Mode{});
    w_->resize(1180, 820);
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    site_.serveur().clearRequests();
  }
  void cleanup() { w_.reset(); }

  // Where the viewer starts, and what it says about it.
  void opening_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("courant");  // the film's backdrop before opening (0: none)
    QTest::addColumn<QString>("compteur");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("apres");  // the film's backdrop once opened
    QTest::newRow("current backdrop in the list")
        << SiteTmdb::kFilm << 2 << "2/3 Affiches" << QString() << 2;
    QTest::newRow("not in the list: the first picture") << kSeul << 1 << "1/1 Affiches"
                                                        << "choisir une image" << 2;
    QTest::newRow("no backdrop yet: the first picture") << SiteTmdb::kFilm << 0 << "1/3 Affiches"
                                                        << "choisir une image" << 1;
    QTest::newRow("no pictures at all") << kSans << 3 << "1/0 Affiches"
                                        << "Pas (d'autres) images pour ce film" << 3;
  }
  void opening() {
    QFETCH(QString, page);
    QFETCH(int, courant);
    QFETCH(QString, compteur);
    QFETCH(QString, notice);
    QFETCH(int, apres);
    const FilmPtr f = film(page, courant);
    QVERIFY(ouvrir(f));
    QCOMPARE(viewer()->compteur()->text(), compteur);
    if (!notice.isEmpty()) QCOMPARE(statut(), notice);
    QCOMPARE(f->urlFondEcran.value_or(QString()), url(apres));
    QVERIFY(proche(milieu(texture(viewer()->ecran)), kCouleurs[apres - 1]));
    // Only a picture that is not the film's own is downloaded.
    QCOMPARE(telecharges(apres), courant == apres ? 0 : 1);
  }

  // Opening hides the window's content and the status bar's widgets, the
  // viewer fills the central area; stepping then closing makes the picture
  // shown the film's backdrop, painted behind the detail tab, and gives the
  // window back as it was.
  void closeChoosesThePictureShown() {
    const FilmPtr f = film(SiteTmdb::kFilm, 1);
    QWidget *onglets = w_->tabMainWindow();
    QWidget *saisie = w_->saisie;
    QWidget *version = w_->versionAffichee;
    QVERIFY(version->isVisible());
    gFilmDetail *detail = ouvrir(f);
    QVERIFY(detail);
    QVERIFY(w_->tofsDuFilm->isVisible());
    QVERIFY(!onglets->isVisible() && !saisie->isVisible() && !version->isVisible());
    QVERIFY(w_->tofsDuFilm->width() > w_->centralWidget()->width() * 9 / 10);
    QVERIFY(w_->tofsDuFilm->height() > w_->centralWidget()->height() * 9 / 10);
    for (const char *nom : {"precedent", "suivant", "blocQwidgetContainerFondEcran"})
      QVERIFY2(w_->findChild<QWidget *>(QLatin1String(nom))->isVisible(), nom);
    // Standard mode: no delete button in the bar.
    QVERIFY(!viewer()->ecran->findChild<QWidget *>(QStringLiteral("boutonCorbeilleLienDetail")));

    QTest::keyClick(viewer()->ecran, Qt::Key_Right);
    attendre();
    QCOMPARE(viewer()->compteur()->text(), QStringLiteral("2/3 Affiches"));
    QVERIFY(proche(milieu(texture(viewer()->ecran)), kCouleurs[1]));
    capture(QStringLiteral("visionneuse.png"));

    viewer()->close();
    QCOMPARE(f->urlFondEcran.value_or(QString()), url(2));
    QCOMPARE(f->picFondEcran.size(), images_[1].size());
    QVERIFY(!w_->tofsDuFilm->isVisible());
    QVERIFY(onglets->isVisible() && saisie->isVisible() && version->isVisible());
    // Hidden before the opening, hidden after.
    QVERIFY(!w_->findChild<QWidget *>(QStringLiteral("progressBar"))->isVisible());
    QCOMPARE(w_->focusWidget(), detail->blocDetail());
    // The tab's backdrop is the new picture, dimmed.
    const QColor fond = milieu(texture(detail->blocDetail()));
    QVERIFY(fond.alpha() > 0);
    QVERIFY2(fond.green() > fond.red() && fond.green() > fond.blue(), qPrintable(fond.name()));
    capture(QStringLiteral("detail.png"));
  }

  // Next and previous wrap around; a single picture is downloaded again.
  void wrapAround_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("depart");
    QTest::addColumn<bool>("suivant");
    QTest::addColumn<int>("arrivee");
    QTest::addColumn<QString>("compteur");
    QTest::newRow("one picture, next") << kSeul << 2 << true << 2 << "1/1 Affiches";
    QTest::newRow("one picture, previous") << kSeul << 2 << false << 2 << "1/1 Affiches";
    QTest::newRow("next from the last") << SiteTmdb::kFilm << 3 << true << 1 << "1/3 Affiches";
    QTest::newRow("previous from the first")
        << SiteTmdb::kFilm << 1 << false << 3 << "3/3 Affiches";
  }
  void wrapAround() {
    QFETCH(QString, page);
    QFETCH(int, depart);
    QFETCH(bool, suivant);
    QFETCH(int, arrivee);
    QFETCH(QString, compteur);
    const FilmPtr f = film(page, depart);
    QVERIFY(ouvrir(f));
    const int avant = telecharges(arrivee);
    f->picFondEcran = QImage();  // the picture must come from the download
    if (suivant)
      viewer()->nextDisplay();
    else
      viewer()->beforeDisplay();
    attendre();
    QCOMPARE(telecharges(arrivee), avant + 1);
    QCOMPARE(f->urlFondEcran.value_or(QString()), url(arrivee));
    QCOMPARE(f->picFondEcran.size(), images_[arrivee - 1].size());
    QCOMPARE(viewer()->compteur()->text(), compteur);
  }

  // The editor's removal leaves a transparent screen and, after the close,
  // a film and a detail tab without backdrop.
  void removalLeavesNoBackdrop() {
    w_.reset();
    w_ = creerFenetre(Mode{true});
    const FilmPtr f = film(SiteTmdb::kFilm, 2);
    gFilmDetail *detail = ouvrir(f);
    QVERIFY(detail);
    QVERIFY(!transparente(texture(detail->blocDetail())));
    auto *corbeille =
        viewer()->ecran->findChild<QPushButton *>(QStringLiteral("boutonCorbeilleLienDetail"));
    QVERIFY(corbeille && corbeille->isVisible());
    corbeille->click();
    QVERIFY(transparente(texture(viewer()->ecran)));
    viewer()->close();
    QVERIFY(f->picFondEcran.isNull());
    QVERIFY(!f->urlFondEcran.has_value());
    QVERIFY(transparente(texture(detail->blocDetail())));
  }

  // The button needs the film's TMDB page, on building and on refreshing.
  void buttonNeedsTmdbPage_data() {
    QTest::addColumn<QString>("urlTmdb");  // "<absent>": no value
    QTest::addColumn<bool>("visible");
    QTest::newRow("TMDB page") << "/movie/9" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("absent") << "<absent>" << false;
  }
  void buttonNeedsTmdbPage() {
    QFETCH(QString, urlTmdb);
    QFETCH(bool, visible);
    auto bouton = [this] {
      auto *b = w_->findChild<QPushButton *>(QStringLiteral("fondDecran"));
      return b && b->isVisible();
    };
    FilmPtr f = film(kSans, 0);
    f->urlTmdb = urlTmdb == QLatin1String("<absent>") ? OptText() : OptText(urlTmdb);
    displayTabDetailFilm(f, 0, QStringLiteral("display"), true);
    QCOMPARE(bouton(), visible);
    FilmPtr autre = film(kSans, 0);
    autre->urlTmdb = visible ? std::nullopt : std::optional<QString>(QStringLiteral("/movie/9"));
    displayTabDetailFilm(autre, 0, QStringLiteral("display"), true);
    QCOMPARE(bouton(), !visible);
    displayTabDetailFilm(f, 0, QStringLiteral("display"), true);
    QCOMPARE(bouton(), visible);
  }

  // Full screen, or a window maximised before the opening: the close gives
  // back a normal window.
  void closeReturnsTheWindowToNormal_data() {
    QTest::addColumn<bool>("maximisee");
    QTest::newRow("full screen") << false;
    QTest::newRow("maximised before") << true;
  }
  void closeReturnsTheWindowToNormal() {
    QFETCH(bool, maximisee);
    if (maximisee) w_->showMaximized();
    QVERIFY(ouvrir(film(SiteTmdb::kFilm, 1)));
    const auto fermer = viewer()->ecran->findChildren<QPushButton *>(QStringLiteral("fermer"));
    QCOMPARE(fermer.size(), 3);
    if (!maximisee) {
      viewer()->fullScrine();
      QVERIFY(w_->windowState() & Qt::WindowFullScreen);
      QCOMPARE(fermer.at(0)->isVisible(), false);
      QCOMPARE(fermer.at(1)->isVisible(), true);
    }
    viewer()->close();
    QVERIFY(!(w_->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)));
  }

  // Without a connection nothing opens; stepping without one keeps the picture.
  void withoutConnection() {
    const FilmPtr f = film(SiteTmdb::kFilm, 1);
    connexion(false);
    displayTabDetailFilm(f, 0, QStringLiteral("display"), true);
    detailFilmAffiche()->displayChoisirFondEcran();
    QCOMPARE(statut(), QStringLiteral("Pas de connexion Internet"));
    QVERIFY(!w_->tofsDuFilm->isVisible());
    QVERIFY(w_->tabMainWindow()->isVisible());
    QVERIFY(site_.requetes("/movie/550-fight-club/images/backdrops").isEmpty());

    connexion(true);
    detailFilmAffiche()->displayChoisirFondEcran();
    QVERIFY(w_->tofsDuFilm->isVisible());
    connexion(false);
    viewer()->nextDisplay();
    QCOMPARE(statut(), QStringLiteral("pas de connexion internet"));
    QVERIFY(!viewer()->telechargementEnCours());
    QCOMPARE(f->urlFondEcran.value_or(QString()), url(1));
    QCOMPARE(viewer()->compteur()->text(), QStringLiteral("1/3 Affiches"));
  }

  // A picture that stalls past the read limit: the window keeps running,
  // further steps wait for it, then the error line and an unchanged record.
  void stalledPicture() {
    const int limite = Http::setDefaultReadTimeoutMs(1000);
    TestResponse lente{200, SiteTmdb::jpeg(Qt::black, Qt::black, 400, 200)};
    lente.contentType = "image/jpeg";
    lente.stallMs = 4000;
    site_.serveur().route("/t/p/original/fond-lent.jpg", lente);
    site_.ajouterFilm(QStringLiteral("/movie/3-lent"),
                      SiteTmdb::fixture(QStringLiteral("film.html")),
                      pageFonds({chemin(1), QStringLiteral("/t/p/original/fond-lent.jpg")}));
    const FilmPtr f = film(QStringLiteral("/movie/3-lent"), 1);
    QVERIFY(ouvrir(f));
    QSignalSpy console(&ReportHub::instance(), &ReportHub::consoleLine);
    QElapsedTimer chrono;
    chrono.start();
    viewer()->nextDisplay();
    QVERIFY(chrono.elapsed() < 1000);  // the call does not wait for the picture
    QVERIFY(viewer()->telechargementEnCours());
    viewer()->nextDisplay();
    viewer()->beforeDisplay();
    attendre();
    Http::setDefaultReadTimeoutMs(limite);
    QCOMPARE(site_.requetes("/t/p/original/fond-lent.jpg").size(), 1);
    QCOMPARE(telecharges(1), 0);
    QCOMPARE(lignesErreur(console).size(), 1);
    QVERIFY(lignesErreur(console).first().endsWith(QLatin1String(" ligne No : gFondsEcran")));
    QCOMPARE(f->urlFondEcran.value_or(QString()), url(1));
    QCOMPARE(f->picFondEcran, images_[0]);
    QVERIFY(proche(milieu(texture(viewer()->ecran)), kCouleurs[0]));
  }
};

QTEST_MAIN(TestFondsEcran)
#include "tst_fondsecran.moc"
