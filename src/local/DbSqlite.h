#pragma once
// DB_SQLITE, the local store: the local database file, the playlist and the
// user record. One connection, guarded by a store-wide mutex that every
// operation holds from its first statement to its last fetch or commit.
// Operations catch their own failures (store error line on the console) and
// return their default result, except the two user-record operations that
// the identity lookup relies on.

#include "core/FilmRecord.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace DB_SQLITE {

// Console line and 2000 ms status notice of this component.
void printConsole(const QString &text);
void printInfoMessage(const QString &message);

// ---- the database file ----------------------------------------------------------
// The file in the resource folder; opened on the first operation, which
// brings it up to date (see README.md, "Local database file").
inline const QString fichierDb = QStringLiteral("vodorirurerev.db");

// Opens `chemin` now in place of the current file. With `preparer` the file
// is brought up to date as at start (created when missing or empty, repaired
// when tables are missing, migrated); without, it is opened as it stands
// (the initialiser). False, with a console line, when it cannot be opened.
bool ouvrirDb(const QString &chemin, bool preparer = true);
// The file in use, or the one the next operation opens.
QString cheminDb();
// Closes the connection; registered to run at exit. A later operation opens
// the same file again.
void closeDb();

// Schema and initialiser. Each returns false after writing the error line.
bool ERASE_TABLES_DB();
bool CREATE_TABLES_DB();
// A fresh file for an edition: erase, create, the one user row with only the
// platform code ("WIN"/"MAC") and the user type ("STD"/"EDI") set.
bool initBaseLocale(const QString &plateForme, const QString &typeUtilisateur);

// Migrations, run in this order at every opening; each may run again.
void modifTableFilmsV0_28();
void modifDatasFilmsV0_29();
void modifDatasUtilisateurV0_30();
// The table of the installation secret; a file that has a user id and no
// secret (older releases) gets one here.
void ajouterSecretInstallation();

// ---- the local user record ----------------------------------------------------------
// Both throw a StoreError when the record cannot be read or written.
struct UtilisateurLocal {
  std::optional<QString> idUtilisateur;  // absent until the first start registers one
  bool editeur = false;                  // type "EDI"
  bool adminUser = false;                // type "ADM"
  QString plateForme;
  // The password of this installation on the server; empty while there is
  // none. Never shown, logged or written anywhere but in the local file.
  QString secret;
};
UtilisateurLocal dbReadUtilisateur();
// Sets the id and the install time of the user row and draws a new secret
// with them, all in one transaction; returns the secret.
QString dbUpdateIdUtilisateur(const QString &nouvelId);
// Inserts a user row with only these two columns set (the initialiser).
bool dbAddUtilisateur(const QString &plateForme, const QString &typeUtilisateur);

// Text size of the detail view: empty or a pixel size as decimal text.
QString dbReadCustomFontSizeDetailFilm();
void dbSetCustomFontSizeDetailFilm(const QString &fontSize);

// ---- read state of the received messages -------------------------------------------
// Message numbers are decimal texts.
void dbAddMessageRecu(const QString &idMessage);
bool dbIsMessageLu(const QString &idMessage);
bool dbIsMessageSupprime(const QString &idMessage);
void dbSetMessageLu(const QString &idMessage);
void dbSetMessageSupprime(const QString &idMessage);
// Highest read message number, 0 while any registered message is unread.
int dbGetMaxIdMessageLu();

// ---- the playlist -------------------------------------------------------------------
// A query's answer: with count, no films and the number of matching films;
// otherwise the films of one page and a total of 0.
struct ResultatRequete {
  FilmList films;
  int total = 0;
};

// The query family of the criteria. `offset` and `nbRows` are decimal texts
// (unused with count). Pages are sorted newest release first, except
// ParDate (oldest added first) and ParDateDajout (newest added first).
ResultatRequete dbReadFilmsParTitre(const QString &saisie, bool count, const QString &offset,
                                    const QString &nbRows);
ResultatRequete dbReadFilmsParActeur(const QString &saisie, bool count, const QString &offset,
                                     const QString &nbRows);
ResultatRequete dbReadFilmsParDirecteur(const QString &saisie, bool count, const QString &offset,
                                        const QString &nbRows);
ResultatRequete dbReadFilmsParGenre(const QString &saisie, bool count, const QString &offset,
                                    const QString &nbRows);
ResultatRequete dbReadFilmsParAnnee(const QString &saisie, bool count, const QString &offset,
                                    const QString &nbRows);
ResultatRequete dbReadFilmsParDate(const QString &saisie, bool count, const QString &offset,
                                   const QString &nbRows);
// Every film; the search text is not used.
ResultatRequete dbReadFilmsParDateDajout(const QString &saisie, bool count, const QString &offset,
                                         const QString &nbRows);
// Always empty.
ResultatRequete dbReadFilmsEnDoublon(const QString &saisie, bool count, const QString &offset,
                                     const QString &nbRows);

// The whole record of the local film `rowId`; null when there is none.
FilmPtr dbReadFilmsParRowid(qint64 rowId);

// Which of these server ids name a playlist film: one query for a page of
// server films, so that their cards can show the playlist mark.
QSet<QString> dbReadIdsEnPlaylist(const QStringList &idsServeur);

// Stores the film with its cast, genres and links (a stored film whose title
// contains this title, with the same date, receives only the new links) and
// returns its server id (the empty text for a film without one). Absent when
// nothing could be stored: the caller must not show the film as added.
// `idJournal` is not used.
OptText dbAddFilm(const Film &film, const QString &idJournal);
// Removes the films whose server id is `idFilm`, with their cast, genres and
// links. The empty id names no film: films kept from older versions have it.
void dbDeleteFilmParRowId(const QString &idFilm);
// Removes this playlist film: by its server id, or, for a film without one,
// the first such film with the same title and date, and that one only.
void dbDeleteFilmParRowId(const Film &film);
// Links harvested for playlist films; each link's idFilm is its film's server
// id. A link with an empty idFilm names no film and is skipped.
void dbAddLinks(const QVector<Lien> &links);
// Links harvested for this playlist film, found as the removal above finds it.
void dbAddLinks(const Film &film, const QVector<Lien> &links);
void dbDeleteLink(const QString &urlLien);

}  // namespace DB_SQLITE
