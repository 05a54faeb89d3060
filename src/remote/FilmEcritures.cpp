// Film and link writes, the journal of the full-catalogue scraping and the
// poster upload.

#include "core/FilmJson.h"
#include "core/Reporting.h"
#include "core/Settings.h"
#include "core/StoreError.h"
#include "remote/DbMysql.h"
#include "remote/DirectMode.h"
#include "remote/QueryCache.h"
#include "remote/WebService.h"
#include "remote/sql/FilmWrites.h"
#include "remote/sql/Generation.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace DB_MYSQL {

namespace {

// Adding and deleting a film go through the permanent menu connection; the other direct writes
// pass an empty kind and so borrow a pooled one.
const QString kMenu = QStringLiteral("bddMenu");

void report(const StoreError &e, const char *place) {
  printConsole(Reporting::ligneErreur(e.text(), QLatin1String(place)));
}

QByteArray compact(const QJsonDocument &doc) { return doc.toJson(QJsonDocument::Compact); }

// Turns the text id into a number for the direct form: "42" gives 42, while "", "abc", "0" and
// "-5" throw. The message quotes at most 20 characters of the bad text.
qint64 idFilm(const QString &rowId) {
  bool ok = false;
  const qint64 id = rowId.toLongLong(&ok);
  if (!ok || id <= 0)
    throw StoreError(QStringLiteral("identifiant de film invalide : « %1 »").arg(rowId.left(20)));
  return id;
}

// After a committed change of films or links, on the write's own cursor:
// the reference server's instances stop giving the answers they kept. A
// database laid out as documented has no generation to raise. The write
// itself is done: a failure here is only reported.
void catalogueChange(Db::Executor &db) {
  try {
    if (SqlForms::generationPresente(db)) SqlForms::avancerGeneration(db);
  } catch (const StoreError &e) {
    report(e, "catalogueChange");
  }
}

// Shared path of the three writes that are keyed by a link's address. In direct mode it runs the
// given SQL form and then raises the generation on the same borrowed connection; otherwise it
// posts the address to the endpoint. Failures end here as a console line, so callers cannot tell
// whether the change was made. `direct` is a plain function pointer, so the lambdas passed to it
// cannot capture anything.
void ecrireLien(const char *place, const QString &endpoint, const QString &statusText,
                const QString &urlLien, void (*direct)(Db::Executor &, const QString &)) {
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QString());
      direct(bail.cursor(), urlLien);
      catalogueChange(bail.cursor());
      return;
    }
    Wbs::postForm(endpoint, {{QStringLiteral("urlLien"), urlLien}}, statusText);
  } catch (const StoreError &e) {
    report(e, place);
  }
}

}  // namespace

QString dbAddFilm(Film &film, const QString &) {
  // The caller's own film loses its backdrop, in both modes and even when the write then fails.
  film.picFondEcran = QImage();
  // Declared outside the try because the final return needs it after a failure: if ajouterFilm
  // wrote 42 here before throwing, the result is "42", and if it wrote nothing, "0".
  qint64 id = 0;
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(kMenu);
      // The menu cursor would answer the duplicate test as at an earlier add
      // of the same title and date: a film stored since would be missed, and
      // one removed since found again.
      cacheMenu().clear();
      const qint64 stocke = SqlForms::ajouterFilm(bail.cursor(), film, &id);
      catalogueChange(bail.cursor());
      return QString::number(stocke);
    }
    const std::optional<QByteArray> body =
        Wbs::postJson(QStringLiteral("addFilm.php"), compact(QJsonDocument(filmToJson(film))),
                      QStringLiteral("erreur sur l'API addFilm"));
    // The body is returned as received, without checking that it is a number.
    return body ? QString::fromUtf8(*body) : QStringLiteral("0");
  } catch (const StoreError &e) {
    report(e, "dbAddFilm");
  }
  // Nothing of a new film is stored; a duplicate's id names the stored film.
  return QString::number(id);
}

bool dbUpdateFilm(Film &film) {
  film.picFondEcran = QImage();
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QString());
      // A refused change does not throw: it comes back as false, and the generation is still
      // raised after it.
      const bool modifie = SqlForms::modifierFilm(bail.cursor(), film);
      catalogueChange(bail.cursor());
      return modifie;
    }
    const std::optional<QByteArray> body =
        Wbs::postJson(QStringLiteral("updateFilm.php"), compact(QJsonDocument(filmToJson(film))),
                      QStringLiteral("erreur sur l'API update"));
    // The answer must be exactly "OK"; any other body, or none, counts as not stored.
    return body && *body == "OK";
  } catch (const StoreError &e) {
    // A save cut short is no stored change, whatever the duplicate test found.
    report(e, "dbUpdateFilm");
  }
  return false;
}

void dbDeleteFilmParRowId(const QString &rowId) {
  try {
    if (!wbsConnexion()) {
      // The id is checked before a connection is taken, so a bad one never reaches the menu
      // connection. The web form below sends the text as it stands.
      const qint64 id = idFilm(rowId);
      Bail bail = getConnexion(kMenu);
      SqlForms::supprimerFilm(bail.cursor(), id);
      catalogueChange(bail.cursor());
      return;
    }
    Wbs::postForm(QStringLiteral("deleteFilm.php"), {{QStringLiteral("idFilm"), rowId}},
                  QStringLiteral("erreur sur l'API delete"));
  } catch (const StoreError &e) {
    report(e, "dbDeleteFilmParRowId");
  }
}

// The whole list goes in one call, to the SQL form or as one JSON document, and an empty list is
// not filtered out here.
void dbAddLinks(const QVector<Lien> &liens) {
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QString());
      SqlForms::ajouterLiens(bail.cursor(), liens);
      catalogueChange(bail.cursor());
      return;
    }
    Wbs::postJson(QStringLiteral("addLinks.php"), compact(QJsonDocument(liensToJson(liens))),
                  QStringLiteral("erreur sur l'API addLinks"));
  } catch (const StoreError &e) {
    report(e, "dbAddLinks");
  }
}

void dbPutLinkToDeath(const QString &urlLien) {
  // Differs from dbPutLinkToAlive in the endpoint, the messages and the flag given to
  // marquerLienMort: true here, false there.
  ecrireLien(
      "dbPutLinkToDeath", QStringLiteral("putLinkToDeath.php"),
      QStringLiteral("erreur sur l'API put link 2 death"), urlLien,
      [](Db::Executor &db, const QString &url) { SqlForms::marquerLienMort(db, url, true); });
}

void dbPutLinkToAlive(const QString &urlLien) {
  ecrireLien(
      "dbPutLinkToAlive", QStringLiteral("putLinkToAlive.php"),
      QStringLiteral("erreur sur l'API put link 2 alive"), urlLien,
      [](Db::Executor &db, const QString &url) { SqlForms::marquerLienMort(db, url, false); });
}

void dbDeleteLink(const QString &urlLien) {
  ecrireLien("dbDeleteLink", QStringLiteral("deleteLink.php"),
             QStringLiteral("erreur sur l'API delete link "), urlLien,
             [](Db::Executor &db, const QString &url) { SqlForms::supprimerLien(db, url); });
}

QString dbAddJournal(const Journal &journal) {
  Bail bail = getConnexion(QString());
  // The values are matched by position, so their order must follow the fields ajouterJournal
  // expects. No generation is raised, since no film or link changes.
  return QString::number(SqlForms::ajouterJournal(
      bail.cursor(),
      {journal.url, journal.nomSite, journal.typeSearch, journal.search, journal.dateFin}));
}

QStringList dbReadPagesFullScrapedFilmsEtVideos() {
  // Tested before getConnexion, so web mode opens no database connection for this call.
  if (wbsConnexion())
    throw StoreError(
        QStringLiteral("aucun service web ne donne les pages déjà parcourues du catalogue"));
  Bail bail = getConnexion(QString());
  return SqlForms::pagesDejaScrapees(bail.cursor(), Settings::current()->fullScrapeSiteName);
}

bool afficheUpload(const QString &cheminFichier) {
  QFile fichier(cheminFichier);
  if (!fichier.open(QIODevice::ReadOnly))
    throw StoreError(
        QStringLiteral("affiche illisible : %1 (%2)").arg(cheminFichier, fichier.errorString()));
  // The whole poster is held in memory for the upload.
  const QByteArray contenu = fichier.readAll();
  fichier.close();

  // Only the last part of the path is sent: "/tmp/x/a.jpg" goes out as "a.jpg".
  const HttpResponse r = Wbs::postMultipart(QStringLiteral("addAffiche.php"),
                                            QFileInfo(cheminFichier).fileName(), contenu);
  // Tested first, because the status and body mean something only once an answer has arrived.
  if (!r.answered) throw StoreError(r.failure);
  if (r.status >= 400) {
    printConsole(QStringLiteral("erreur sur l'API addAffiche  : ") + QString::number(r.status));
    return false;
  }
  // The server can also refuse with a status below 400, by answering "NOK"; any other body counts
  // as success.
  if (r.body == "NOK") {
    printConsole(QStringLiteral("problème d'upload de l'affiche"));
    return false;
  }
  return true;
}

}  // namespace DB_MYSQL
