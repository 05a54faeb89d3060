#pragma once
// DB_SQLITE, the local store: the local database file, the playlist and the
// user record. One connection, guarded by a store-wide mutex.

#include <QString>

#include <optional>

namespace DB_SQLITE {

// Console line and 2000 ms status notice of this component.
void printConsole(const QString &text);
void printInfoMessage(const QString &message);

// Closes the connection; registered to run at exit.
void closeDb();

// The local user record. Both throw a StoreError when the record cannot be read.
struct UtilisateurLocal {
  std::optional<QString> idUtilisateur;  // absent until the first start registers one
  bool editeur = false;                  // type "EDI"
  bool adminUser = false;                // type "ADM"
  QString plateForme;
};
UtilisateurLocal dbReadUtilisateur();
void dbUpdateIdUtilisateur(const QString &nouvelId);

// Highest read message number, 0 while any registered message is unread.
int dbGetMaxIdMessageLu();
// Text size of the detail view: empty or a pixel size as decimal text.
QString dbReadCustomFontSizeDetailFilm();

}  // namespace DB_SQLITE
