// Programmes ("fiches" of Le Vaza Vuro): their saves, reads and deletion.

#include "core/JsonStrict.h"
#include "core/ProgrammeJson.h"
#include "core/Reporting.h"
#include "core/StoreError.h"
#include "remote/DbMysql.h"
#include "remote/DirectMode.h"
#include "remote/WebService.h"
#include "remote/sql/ServerForms.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace DB_MYSQL {

namespace {

void report(const StoreError &e, const char *place) {
  printConsole(Reporting::ligneErreur(e.text(), QLatin1String(place)));
}

// The backdrop is fetched again when the film is next shown; it never travels.
void sansFondEcran(FicheMenu &fiche) {
  // An entry can have no film, hence the test before its picture is cleared.
  for (FilmAuProgramme &e : fiche.filmsAuProgramme)
    if (e.film) e.film->picFondEcran = QImage();
}

// sorte tells the codec whether the record is being added or modified, so each save must pass its
// own value.
QByteArray envoi(const FicheMenu &fiche, EnvoiFiche sorte) {
  return QJsonDocument(ficheEnvoiToJson(fiche, sorte)).toJson(QJsonDocument::Compact);
}

// Reads a JSON list of programmes one by one, so that those decoded before a
// faulty element are kept; throws on the first fault. The records come
// without picture (the codec never reads one).
void lireFichesJson(const QByteArray &body, QVector<FicheMenu> &out) {
  QString echec;
  const std::optional<QJsonDocument> lu = JsonStrict::lire(body, &echec);
  if (!lu) throw StoreError(QStringLiteral("réponse JSON illisible : ") + echec);
  const QJsonDocument &doc = *lu;
  if (!doc.isArray())
    throw StoreError(QStringLiteral("réponse JSON : liste de programmes attendue"));
  const QJsonArray liste = doc.array();
  // Each element gets a fresh error text, and its zero-based index goes into the message: a fault
  // in the second programme reads "programmes[1]" and leaves one record in out.
  for (int i = 0; i < liste.size(); ++i) {
    QString erreur;
    std::optional<FicheMenu> f = ficheFromJson(liste.at(i), &erreur);
    if (!f) throw StoreError(QStringLiteral("programmes[%1] : %2").arg(i).arg(erreur));
    out.append(std::move(*f));
  }
}

}  // namespace

// Returns the new id as text, or an empty string after a refusal or a StoreError. The parameter is
// modified: the caller's record loses its backdrops even when the save fails, because they are
// cleared before the try.
QString dbAddFichemenu(FicheMenu &auProgramme) {
  sansFondEcran(auProgramme);
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QString());
      return QString::number(SqlForms::ajouterFiche(bail.cursor(), auProgramme));
    }
    const std::optional<QByteArray> body =
        Wbs::postJson(QStringLiteral("addFicheMenu.php"), envoi(auProgramme, EnvoiFiche::Ajout),
                      QStringLiteral("erreur sur l'API addFicheMenu"));
    // The body is taken whole as the id, with no JSON decoding, so a reply of 57 gives "57" just
    // as QString::number does in direct mode.
    if (body) return QString::fromUtf8(*body);
  } catch (const StoreError &e) {
    report(e, "dbAddFichemenu");
  }
  return QString();
}

// Clears the caller's backdrops as dbAddFichemenu does, then sends the whole record in its
// modification form.
bool dbUpdateFichemenu(FicheMenu &auProgramme) {
  sansFondEcran(auProgramme);
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QString());
      SqlForms::modifierFiche(bail.cursor(), auProgramme);
      return true;
    }
    // Only the status counts here: a reply below 400 means true whatever its body holds.
    return Wbs::postJson(QStringLiteral("updateFicheMenu.php"),
                         envoi(auProgramme, EnvoiFiche::Modification),
                         QStringLiteral("erreur sur l'API updateFicheMenu"))
        .has_value();
  } catch (const StoreError &e) {
    report(e, "dbUpdateFichemenu");
  }
  return false;
}

// The three selectors are passed on unchanged in both modes. As with the messages, an empty list
// can stand for no programme, a refusal or a failure.
QVector<FicheMenu> dbReadFicheMenu(const QString &idUtilisateur, const QString &idFiche,
                                   const QString &typeLecture) {
  QVector<FicheMenu> out;
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QStringLiteral("bddMenu"));
      // The poster root is passed only in direct mode. out is filled by reference, so records
      // appended before a throw are still returned.
      SqlForms::lireFiches(bail.cursor(), idUtilisateur, idFiche, typeLecture, racineUrlAffiche(),
                           out);
      return out;
    }
    const std::optional<QByteArray> body =
        Wbs::postForm(QStringLiteral("readFicheMenu.php"),
                      {{QStringLiteral("idUtilisateur"), idUtilisateur},
                       {QStringLiteral("idFiche"), idFiche},
                       {QStringLiteral("typeLecture"), typeLecture}},
                      QStringLiteral("erreur sur l'API readFicheMenu"));
    if (body) lireFichesJson(*body, out);
  } catch (const StoreError &e) {
    report(e, "dbReadFicheMenu");
  }
  return out;
}

// The outcome is not reported to the caller; a refusal shows the status text and a StoreError is
// written to the console.
void dbDeleteFicheMenu(const QString &idFiche) {
  try {
    if (!wbsConnexion()) {
      Bail bail = getConnexion(QString());
      SqlForms::supprimerFiche(bail.cursor(), idFiche);
      return;
    }
    Wbs::postForm(QStringLiteral("deleteFicheMenu.php"), {{QStringLiteral("idFiche"), idFiche}},
                  QStringLiteral("erreur sur l'API deleteFicheMenu"));
  } catch (const StoreError &e) {
    report(e, "dbDeleteFicheMenu");
  }
}

}  // namespace DB_MYSQL
