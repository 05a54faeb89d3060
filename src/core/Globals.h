#pragma once
// The application's process-wide state, with its initial values. Read and
// written on the main thread, except the atomics, which workers poll.
// Widget globals (the window, the close labels) live in ui/UiGlobals.h.

#include "core/FilmRecord.h"
#include "core/ProgrammeRecord.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <atomic>
#include <optional>

// One page of a catalogue result.
struct PageEntry {
  QString offset;  // index of the page's first film, decimal text
  QString nbRows;  // number of films of the page, decimal text
  bool operator==(const PageEntry &o) const { return offset == o.offset && nbRows == o.nbRows; }
};

namespace Globals {

inline QString version = QStringLiteral("0.30");

// User identity: the fallback until the identity is established.
inline QString idUtilisateur = QStringLiteral("UNKNOWN");
inline bool editeur = false;
inline bool adminUser = false;
inline QString plateForme = QStringLiteral("MAC");
inline bool charteAcceptee = true;
inline bool cineMenuAuteur = false;
inline bool donneesUtilisateurOk = false;

// Text of the last start-up failure, written to the console once the window exists.
inline std::optional<QString> noteEchecDemarrage;

// Unread-message reminders.
inline QDateTime dateHeureLogin;
inline bool nouveauxMessagesALire = false;
inline int dureeDeRelanceMessagesNonLus = 60;  // minutes
inline QDateTime dateRelanceMessagesNonLus;
inline int dureeReConsultationMessagerie = 205;  // minutes
inline QDateTime dateReConsultationMessagerie;

// Programmes.
inline QVector<FicheMenu> fichesMenu;
inline FicheMenu ficheMenu = FicheMenu::modele(idUtilisateur);
inline FilmAuProgramme filmAuProgramme;

// Version and root addresses from the server.
inline bool donneesVersionEtRacineUrlAfficheEtImageOk = false;
inline QString racineUrlAffiche;
inline QString racineUrlImage;
inline QString lastVersion;

// Displayed films and worker results.
inline FilmList dFilms;
inline int dFilmsIndex = -1;
inline int dFilmsIndexDisplayed = -1;
inline int progressBarIndex = 0;
inline FilmList filmsDerequeteThreadingBdd;
inline FilmList filmsDerequeteThreadingScraped;
inline QVector<Lien> newLinks;

// Search, paging and display.
inline bool cumulDesRecherches = false;
inline QString customFontSizeDetailFilm;
inline QString typeSession;  // "nouveautes", "playlist", "critere" or empty
inline int nbFilmsParRequetesBdd = 20;
inline int nbFilmsParLigne = 5;
inline bool baseMySql = true;
inline bool playlistSessionEnCours = false;
inline QString critereToScroll;
inline QString saisieToScroll;
inline QVector<PageEntry> offsetRows;
inline int indexOffsetRows = 0;
inline int nbTotalResultatsBdd = 0;

// New-release strip; the cycle worker polls the two atomics.
inline bool newButtonClicked = false;
inline std::atomic<int> newButtonNoBloc{0};
inline std::atomic<bool> autoNew{false};
inline bool autoNewToRestart = false;
inline QString displayDetailFilmEnSus;

// Navigation cache.
inline QVector<NavigationItem> navigationCache;
inline std::optional<NavigationItem> navigationItem;
inline int navCacheIndex = -1;
inline bool cacheActif = true;
inline bool NavigationCacheEncours = false;

}  // namespace Globals
