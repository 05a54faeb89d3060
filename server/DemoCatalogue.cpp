/*
 * Fills a server database with the demonstration data and draws the missing posters. chargerDemo
 * first reads and checks the JSON files, then writes the films, and last the rows that surround
 * them. The film loop builds a hash from title to row id, which the programme needs to refer to
 * its films. The row writers look for existing rows first, or let a unique key refuse duplicates,
 * so that a load can be repeated. Bad input stops the load by throwing StoreError.
 */
#include "server/DemoCatalogue.h"

#include "core/FilmJson.h"
#include "core/StoreError.h"
#include "db/Dialect.h"
#include "remote/sql/FilmWrites.h"
#include "remote/sql/ServerForms.h"
#include "server/DemoPosters.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

#include <sys/stat.h>

#ifndef TARVEL_DEMO_SOURCE_DIR
// Used when the build defines no folder; being relative, it depends on the working directory of
// the process.
#define TARVEL_DEMO_SOURCE_DIR "server/demo"
#endif

namespace {

// Owner of the demo programme as well as the administrator's key: with another value, the next
// load would find neither and add both again.
const QString kAdmin = QStringLiteral("ADMIN1");
const QString kEmailAdmin = QStringLiteral("admin@tarvel.localhost");
// Part of the key that ecrireVersions looks up, so a new number adds rows beside the old ones
// instead of updating them.
const QString kVersion = QStringLiteral("0.30");

// The type serves twice: as the key of the text in informations.json and as the typeInfo value in
// the table.
struct InfoDemo {
  QString type, titre, contenu, onglet;
};

struct ProgrammeDemo {
  QString titre, description;
  QVector<QPair<QString, QString>> films;  // (film title, description of the film)
};

QByteArray lireFichier(const QString &chemin) {
  QFile f(chemin);
  if (!f.open(QIODevice::ReadOnly))
    throw StoreError(QStringLiteral("fichier de démonstration illisible : %1 (%2)")
                         .arg(chemin, f.errorString()));
  return f.readAll();
}

QJsonObject lireObjet(const QString &chemin) {
  QJsonParseError pe;
  const QJsonDocument doc = QJsonDocument::fromJson(lireFichier(chemin), &pe);
  // Valid JSON whose top level is an array is refused too, since the callers look values up by
  // name.
  if (pe.error != QJsonParseError::NoError || !doc.isObject())
    throw StoreError(QStringLiteral("%1 : objet JSON attendu").arg(chemin));
  return doc.object();
}

// Trimming serves the test alone: a blank text is refused, but an accepted one is returned with
// its spaces. A number or null counts as missing. The last argument just locates the fault in the
// message.
QString texteRequis(const QJsonObject &o, const char *cle, const QString &ou) {
  const QJsonValue v = o.value(QLatin1String(cle));
  if (!v.isString() || v.toString().trimmed().isEmpty())
    throw StoreError(QStringLiteral("%1 : texte « %2 » manquant").arg(ou, QLatin1String(cle)));
  return v.toString();
}

QVector<InfoDemo> lireInformations(const QString &dossier) {
  const QString chemin = QDir(dossier).filePath(QStringLiteral("informations.json"));
  const QJsonObject racine = lireObjet(chemin);
  QVector<InfoDemo> out;
  // Both texts are required, and other keys of the file are ignored.
  for (const QString &type : {QStringLiteral("CG"), QStringLiteral("droitsAuteur")}) {
    const QJsonValue v = racine.value(type);
    if (!v.isObject())
      throw StoreError(QStringLiteral("%1 : texte « %2 » manquant").arg(chemin, type));
    const QString ou = chemin + QLatin1Char(' ') + type;
    const QJsonObject o = v.toObject();
    out.append({type, texteRequis(o, "titreInfo", ou), texteRequis(o, "contenuInfo", ou),
                texteRequis(o, "titreOnglet", ou)});
  }
  return out;
}

// Every film of the programme must be in the catalogue being loaded.
ProgrammeDemo lireProgramme(const QString &dossier, const FilmList &films) {
  const QString chemin = QDir(dossier).filePath(QStringLiteral("programme.json"));
  const QJsonObject o = lireObjet(chemin);
  ProgrammeDemo p;
  p.titre = texteRequis(o, "titreAuProgramme", chemin);
  p.description = texteRequis(o, "descriptionAuProgramme", chemin);
  QSet<QString> titres;
  // Titles are compared exactly, so a difference in case or spacing makes a film of the programme
  // unknown.
  for (const FilmPtr &f : films) titres.insert(f->titre);
  const QJsonArray liste = o.value(QLatin1String("filmsAuProgramme")).toArray();
  // toArray gives an empty array for a missing key or a value of another type, so this one test
  // covers those cases too.
  if (liste.isEmpty())
    throw StoreError(QStringLiteral("%1 : liste « filmsAuProgramme » vide").arg(chemin));
  for (const QJsonValue &v : liste) {
    const QJsonObject e = v.toObject();
    const QString titre = texteRequis(e, "titre", chemin);
    if (!titres.contains(titre))
      throw StoreError(QStringLiteral("%1 : film « %2 » absent du catalogue").arg(chemin, titre));
    // The description is optional: when absent it is stored as an empty text.
    p.films.append({titre, e.value(QLatin1String("descriptionFilm")).toString()});
  }
  return p;
}

// "scheme://host[:port]" of the poster root: the server that offers the downloads.
QString serveurDe(const QString &racine) {
  const QUrl url(racine, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
    throw StoreError(QStringLiteral("racine des affiches invalide : « %1 »").arg(racine));
  return url
      .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
      .toString();
}

qint64 compter(Db::Executor &db, const QString &sql, const QVector<QVariant> &valeurs) {
  return db.execute(sql, valeurs).first("comptage").integer(0);
}

void ecrireInformations(Db::Executor &db, const QVector<InfoDemo> &infos) {
  // typeInfo is unique: a text already there, perhaps edited, stays.
  const QString sql = Db::Dialect::insertIgnore(db.engine()) +
                      QStringLiteral(
                          " INTO `informations` (`typeInfo`, `titreInfo`, "
                          "`contenuInfo`, `titreOnglet`, `dateHeureModif`) "
                          "VALUES (?, ?, ?, ?, ?)");
  for (const InfoDemo &i : infos)
    db.execute(sql, {i.type, i.titre, i.contenu, i.onglet, SqlForms::maintenant()});
}

void ecrireAdministrateur(Db::Executor &db) {
  // An administrator already there keeps the address and rights it has, since everything below is
  // skipped.
  if (compter(db, QStringLiteral("SELECT COUNT(*) FROM `utilisateurs` WHERE `idUtilisateur` = ?"),
              {kAdmin}) > 0)
    return;
  SqlForms::ajouterUtilisateur(db, kAdmin, true, true, QString(), QStringLiteral("127.0.0.1"));
  db.execute(
      QStringLiteral("UPDATE `utilisateurs` SET `emailContact` = ? WHERE `idUtilisateur` = ?"),
      {kEmailAdmin, kAdmin});
  // The author of the demo programme has accepted the terms.
  SqlForms::modifierDroits(db, kAdmin, true, true);
}

void ecrireCompteSmtp(Db::Executor &db) {
  // Any row at all stops the insertion, so an account that has been configured is not joined by
  // the demo's.
  if (compter(db, QStringLiteral("SELECT COUNT(*) FROM `smtp`"), {}) > 0) return;
  // The password is set later by an administration command.
  db.execute(QStringLiteral("INSERT INTO `smtp` (`smtpServer`, `email`, `port`, `password`) "
                            "VALUES (?, ?, ?, ?)"),
             {QStringLiteral("127.0.0.1"), QStringLiteral("tarvel@tarvel.localhost"),
              QStringLiteral("2525"), QStringLiteral("")});
}

void ecrireVersions(Db::Executor &db, const DemoOptions &o, const QString &serveur) {
  const QString existe = QStringLiteral(
      "SELECT COUNT(*) FROM `versions` WHERE `typeUser` = ? AND `typePlateforme` = ? "
      "AND `numeroVersion` = ?");
  const QString insere = QStringLiteral(
      "INSERT INTO `versions` (`numeroVersion`, `dateVersion`, `urlVersion`, `fichierConcerne`, "
      "`typeRelease`, `typePlateforme`, `typeUser`, `urlAffiche`, `urlImage`) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  const QString aujourdhui = QDate::currentDate().toString(Qt::ISODate);
  // Two user types on two platforms make four rows, each checked separately, so a load restores
  // just those that are missing.
  for (const QString &user : {QStringLiteral("STD"), QStringLiteral("EDI")})
    for (const QString &plateforme : {QStringLiteral("WIN"), QStringLiteral("MAC")}) {
      if (compter(db, existe, {user, plateforme, kVersion}) > 0) continue;
      db.execute(insere, {kVersion, aujourdhui, serveur + QStringLiteral("/downloads/"),
                          QStringLiteral("TarvelVadi-") + kVersion, QStringLiteral("mineure"),
                          plateforme, user, o.posterRootUrl, o.imageRootUrl});
    }
}

void ecrireProgramme(Db::Executor &db, const ProgrammeDemo &p, const QHash<QString, qint64> &ids) {
  // The title identifies the programme: one edited under the same title is kept as it is, while a
  // renamed one no longer matches and the demo's is added again.
  if (compter(db,
              QStringLiteral("SELECT COUNT(*) FROM `fichesMenu` WHERE `idUtilisateur` = ? "
                             "AND `titreFiche` = ?"),
              {kAdmin, p.titre}) > 0)
    return;
  FicheMenu fiche;
  fiche.idUtilisateur = kAdmin;
  fiche.titreAuProgramme = p.titre;
  fiche.descriptionAuProgramme = p.description;
  for (const QPair<QString, QString> &film : p.films) {
    FilmAuProgramme e;
    e.film = std::make_shared<Film>();
    // The film carries nothing but its row id. An unknown title would give 0 here, which
    // lireProgramme rules out by checking each title against the same film list that fills the
    // hash.
    e.film->dbRowId = QString::number(ids.value(film.first));
    e.descriptionFilm = film.second;
    fiche.filmsAuProgramme.append(e);
  }
  const qint64 id = SqlForms::ajouterFiche(db, fiche);
  // A new programme waits for publication; the demo's is published at once.
  db.execute(QStringLiteral("UPDATE `fichesMenu` SET `enAttenteDePublication` = ?, "
                            "`fichePubliee` = ? WHERE `idFicheMenu` = ?"),
             {QStringLiteral("Non"), QStringLiteral("Oui"), id});
}

}  // namespace

QString dossierDemo() {
  const QString env = qEnvironmentVariable("TARVEL_DEMO_DIR");
  // A variable set to an empty text counts as unset.
  return env.isEmpty() ? QStringLiteral(TARVEL_DEMO_SOURCE_DIR) : env;
}

FilmList lireFilmsDemo(const QString &dossier) {
  const QString chemin = QDir(dossier).filePath(QStringLiteral("films.json"));
  QString erreur;
  std::optional<FilmList> films = filmsFromJsonBytes(lireFichier(chemin), &erreur);
  if (!films) throw StoreError(chemin + QStringLiteral(" : ") + erreur);
  // as_const keeps the loop from detaching the shared list, which would copy it for nothing.
  for (const FilmPtr &f : std::as_const(*films)) {
    if (f->titre.trimmed().isEmpty())
      throw StoreError(QStringLiteral("%1 : film sans titre").arg(chemin));
    // The name becomes a path in the poster folder: a plain file name only.
    const QString nom = f->fichierAffiche;
    // So metropolis.jpg passes, while ../a.jpg, sub/a.jpg and .a.jpg are refused, as is an empty
    // name, which would designate the folder itself.
    if (nom.isEmpty() || nom.startsWith(QLatin1Char('.')) || nom.contains(QLatin1Char('/')) ||
        nom.contains(QLatin1Char('\\')))
      throw StoreError(
          QStringLiteral("%1 : « %2 » : nom d'affiche invalide « %3 »").arg(chemin, f->titre, nom));
  }
  return *films;
}

DemoBilan chargerDemo(Db::Executor &db, const DemoOptions &o) {
  const QString dossier = dossierDemo();
  // All reading and checking happens in these four lines, ahead of the first folder or row. The
  // films come before the programme, which is checked against them.
  const FilmList films = lireFilmsDemo(dossier);
  const QVector<InfoDemo> infos = lireInformations(dossier);
  const ProgrammeDemo programme = lireProgramme(dossier, films);
  const QString serveur = serveurDe(o.posterRootUrl);
  const QDir affiches(o.posterDir);
  // A new poster folder is the owner's only (the server reads it, nobody else).
  if (!o.posterDir.isEmpty() && !affiches.exists()) {
    // cleanPath drops a final slash. Without it, absolutePath of /srv/affiches/ would be
    // /srv/affiches rather than /srv, and mkpath would create the poster folder itself with the
    // default mode before mkdir could set 0700.
    const QString dossierPropre = QDir::cleanPath(o.posterDir);
    if (QDir().mkpath(QFileInfo(dossierPropre).absolutePath()))
      ::mkdir(QFile::encodeName(dossierPropre).constData(), 0700);
  }
  // An empty name is tested separately because QDir takes it as the current directory. The results
  // of the calls above are not checked there: if they failed, this mkpath tries again and its
  // failure is reported.
  if (o.posterDir.isEmpty() || !affiches.mkpath(QStringLiteral(".")))
    throw StoreError(
        QStringLiteral("dossier des affiches impossible à créer : « %1 »").arg(o.posterDir));

  DemoBilan bilan;
  QHash<QString, qint64> ids;
  for (const FilmPtr &f : films) {
    // Counted before ajouterFilm runs, since afterwards the film would be found whether it was new
    // or not.
    if (SqlForms::trouverDoublon(db, f->titre, f->date) == 0) ++bilan.films;
    // Called for known films as well, because the programme needs an id for every title.
    ids.insert(f->titre, SqlForms::ajouterFilm(db, *f));
    const QString chemin = affiches.filePath(f->fichierAffiche);
    // Files lie outside the database transaction: after a rollback the posters already drawn
    // remain, and the next load skips them. Deleting a poster is enough to have it drawn again.
    if (QFileInfo::exists(chemin)) continue;
    if (!dessinerAffiche(f->titre, f->annee(), chemin))
      throw StoreError(QStringLiteral("affiche impossible à écrire : %1").arg(chemin));
    ++bilan.affiches;
  }
  ecrireInformations(db, infos);
  ecrireAdministrateur(db);
  ecrireCompteSmtp(db);
  ecrireVersions(db, o, serveur);
  // Comes last because it needs the ids of all the films and names the administrator as its owner.
  ecrireProgramme(db, programme, ids);
  return bilan;
}
