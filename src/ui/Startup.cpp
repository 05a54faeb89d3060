#include "ui/Startup.h"

#include "core/Globals.h"
#include "core/NoteMiseAJour.h"
#include "core/Reporting.h"
#include "core/Resources.h"
#include "core/Settings.h"
#include "local/DbSqlite.h"
#include "remote/DbMysql.h"
#include "scraping/Affiches.h"
#include "scraping/ScrapingState.h"
#include "services/Services.h"
#include "ui/EtatFenetre.h"
#include "ui/MainWindow.h"
#include "ui/Onglet.h"
#include "ui/ReportingUi.h"
#include "ui/Tabs.h"
#include "ui/UiGlobals.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStatusBar>

namespace Startup {

namespace {
void info(const QString &message) { Reporting::printInfoMessage(Composant::Main, message); }
}  // namespace

void appliquerStyle(QApplication &app) {
  QFile qss(resource_path(QStringLiteral("styles.qss")));
  if (qss.open(QIODevice::ReadOnly | QIODevice::Text)) {
    app.setStyleSheet(QString::fromUtf8(qss.readAll()));
    // Style sheets cannot colour rich-text links; the default blue is
    // unreadable on the dark pages.
    QPalette palette = app.palette();
    palette.setColor(QPalette::Link, QColor(0x7f, 0xb2, 0xff));
    app.setPalette(palette);
  } else {
    // Nothing of an earlier sheet may stay: the window is plainly unstyled.
    app.setStyleSheet(QString());
    Reporting::printConsole(QStringLiteral("Feuille de style introuvable : ") + qss.fileName() +
                            QStringLiteral(" (fenêtre sans style)"));
  }
}

void setVersionEtRacineUrlAfficheEtImage() {
  using namespace Globals;
  if (donneesVersionEtRacineUrlAfficheEtImageOk) return;
  // Every call below would fail on the missing address and hide its cause.
  if (const QString adresse = adresseServeurManquante(); !adresse.isEmpty()) {
    info(adresse);
    return;
  }
  try {
    lastVersion = DB_MYSQL::dbGetLastVersion(editeur, plateForme).version;
    if (lastVersion.isEmpty())
      info(QStringLiteral("Erreur de Chemin d'accès aux Versions"));
    else if (lastVersion != version)
      info(QStringLiteral("Il existe une version : ") + lastVersion +
           QStringLiteral(" plus récente, voir Administration->Mise à jour"));

    const DB_MYSQL::RacinesUrl racines =
        DB_MYSQL::dbGetRacineUrlAfficheEtImage(editeur, plateForme, version);
    racineUrlAffiche = racines.urlAffiche;
    racineUrlImage = racines.urlImage;
    if (racineUrlAffiche.isEmpty())
      info(QStringLiteral("Erreur de Chemin d'accès aux Affiches et Images"));
    DB_MYSQL::setRacineUrlAffiche(racineUrlAffiche);
    Movie_Search::setRacineUrlAffiche(racineUrlAffiche);

    const QString marker = DB_MYSQL::wbsConnexion() ? QStringLiteral(" P ") : QStringLiteral(" D ");
    if (myMain && myMain->versionAffichee)
      myMain->versionAffichee->setText(
          (editeur ? QStringLiteral(" Éditeur Version ") : QStringLiteral(" Version ")) + version +
          marker);
    donneesVersionEtRacineUrlAfficheEtImageOk = true;
  } catch (const std::exception &e) {
    const QString cause = serveurInjoignable(QStringLiteral("Pas de connexion internet"));
    info(cause.isEmpty() ? QString::fromStdString(e.what()) : cause);
  }
}

bool connecteAuServeur() {
  if (const QString cause = serveurInjoignable(QStringLiteral("pas de connexion internet"));
      !cause.isEmpty()) {
    info(cause);
    return false;
  }
  setDonneesUtilisateur();
  setVersionEtRacineUrlAfficheEtImage();
  return true;
}

void quitte() {
  // The loop's end sends the window no close event: its state is kept here.
  if (Globals::myMain) EtatFenetre::enregistrer(Globals::myMain);
  QCoreApplication::quit();
}

void identifierApplication() {
  // The window manager's class (WM_CLASS) and the desktop entry group the
  // windows under the installed icon; the application name alone decides no
  // path here, every file being under the generic configuration and data folders.
  QCoreApplication::setApplicationName(QStringLiteral("tarvel-vadi"));
  QGuiApplication::setDesktopFileName(QStringLiteral("fr.tarvelvadi.TarvelVadi"));
  QGuiApplication::setWindowIcon(QIcon(getImage(QStringLiteral("images/peloche_en_carre.ico"))));
}

void fermer() {
  // A worker still running uses the stores.
  if (Globals::myMain) Globals::myMain->attendreLesTravaux();
  DB_SQLITE::closeDb();
  if (!DB_MYSQL::wbsConnexion()) DB_MYSQL::closeDb();
}

int run(QApplication &app) {
  using namespace Globals;
  identifierApplication();
  ReportingUi::installer();

  // 2. Style sheet.
  appliquerStyle(app);

  // 3. User identity.
  noteEchecDemarrage.reset();
  donneesUtilisateurOk = false;
  setDonneesUtilisateur();

  // 4. Remote store mode: web services unless the settings ask for the database.
  DB_MYSQL::setWbsConnexion(Settings::current()->wbsConnexion);

  // 5. Reminder times.
  const QDateTime debut = QDateTime::currentDateTime();
  dateHeureLogin = debut;
  dureeDeRelanceMessagesNonLus = 60;
  dateRelanceMessagesNonLus = debut;
  dureeReConsultationMessagerie = 205;
  dateReConsultationMessagerie = debut.addSecs(qint64(dureeReConsultationMessagerie) * 60);

  // 6. Unread messages.
  try {
    nouveauxMessagesALire = false;
    if (DB_MYSQL::dbGetMaxIdMessageEnvoye(idUtilisateur) > DB_SQLITE::dbGetMaxIdMessageLu()) {
      nouveauxMessagesALire = true;
      dateRelanceMessagesNonLus = debut.addSecs(qint64(dureeDeRelanceMessagesNonLus) * 60);
    }
  } catch (const std::exception &e) {
    noteEchecDemarrage = QStringLiteral("ligne 6428 :") + QString::fromStdString(e.what());
  }

  // 7. Programme globals.
  fichesMenu.clear();
  ficheMenu = FicheMenu::modele(idUtilisateur);
  filmAuProgramme = FilmAuProgramme{};

  // 8. Root addresses, before the window fetches its icons.
  donneesVersionEtRacineUrlAfficheEtImageOk = false;
  lastVersion.clear();
  racineUrlAffiche.clear();
  racineUrlImage.clear();
  try {
    const DB_MYSQL::RacinesUrl racines =
        DB_MYSQL::dbGetRacineUrlAfficheEtImage(editeur, plateForme, version);
    racineUrlAffiche = racines.urlAffiche;
    racineUrlImage = racines.urlImage;
  } catch (const std::exception &e) {
    noteEchecDemarrage = QStringLiteral("ligne 6461 :") + QString::fromStdString(e.what());
  }

  // 9. The window; its reporting widgets are wired at once so that the notices
  // of the next steps reach it.
  myMain = new MainWindow;
  myMain->setAttribute(Qt::WA_DeleteOnClose);
  console = myMain->consoleWidget();
  infoMessage = myMain->statusBar();
  ReportingUi::attacherConsole(console);
  ReportingUi::attacherBarre(infoMessage);
  myMain->setStatusBarWidgets();
  // "Administration -> Droits d'Auteur" opens the rights notice.
  if (auto *action = myMain->findChild<QAction *>(QStringLiteral("droitsAuteur")))
    QObject::connect(action, &QAction::triggered, [] { droitsAuteur(); });

  // 10-11.
  setVersionEtRacineUrlAfficheEtImage();
  if (nouveauxMessagesALire) info(QStringLiteral("Messagerie: Vous avez reçu un nouveau message"));

  // 12. Display and worker globals.
  progressBarIndex = 0;
  filmsDerequeteThreadingBdd.clear();
  filmsDerequeteThreadingScraped.clear();
  newLinks.clear();
  dFilms.clear();
  dFilmsIndex = -1;
  dFilmsIndexDisplayed = -1;
  cumulDesRecherches = false;

  // 13. Reporting channels of the components, and the scraping stop flag.
  Movie_Search::setStopScraping(false);
  if (plateForme == QLatin1String("WIN"))
    infoMessage->setStyleSheet(QStringLiteral("QStatusBar::item {border: None;}"));

  // 14. Text size of the detail view.
  customFontSizeDetailFilm = DB_SQLITE::dbReadCustomFontSizeDetailFilm();

  // 15. Remaining globals, close labels, navigation cache.
  typeSession.clear();
  nbFilmsParRequetesBdd = 20;
  nbFilmsParLigne = 5;
  baseMySql = true;
  playlistSessionEnCours = false;
  critereToScroll.clear();
  saisieToScroll.clear();
  newButtonClicked = false;
  newButtonNoBloc = 0;
  autoNew = false;
  autoNewToRestart = false;
  displayDetailFilmEnSus.clear();
  Tabs::creerBoutonsClose();
  navigationCache.clear();
  navigationItem.reset();
  navCacheIndex = -1;
  cacheActif = true;
  NavigationCacheEncours = false;

  // 16. Terms of use not yet accepted.
  if (!charteAcceptee) {
    try {
      ouvrirConditionsGenerales();
    } catch (const std::exception &e) {
      info(QString::fromStdString(e.what()));
    }
  }

  // 17.
  if (noteEchecDemarrage) Reporting::printConsole(*noteEchecDemarrage);
  // What the updater could not install last time.
  if (const auto note = NoteMiseAJour::lireEtRetirer(Resources::dossier()))
    Reporting::printConsole(*note);
  // Last, so that no later notice of the start hides it.
  if (const QString adresse = adresseServeurManquante(); !adresse.isEmpty()) info(adresse);

  // 18. Shutdown actions, then the loop.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { fermer(); });
  return app.exec();
}

}  // namespace Startup
