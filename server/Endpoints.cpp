#include "server/Endpoints.h"

#include "core/FilmJson.h"
#include "core/MessageJson.h"
#include "core/ProgrammeJson.h"
#include "remote/sql/FilmQueries.h"
#include "remote/sql/FilmWrites.h"
#include "remote/sql/ServerForms.h"
#include "server/AdminForms.h"
#include "server/FormParser.h"

#include <QSet>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace Server {

namespace {

const QString kOui = QStringLiteral("Oui");
const QString kNon = QStringLiteral("Non");
constexpr int kMaxPage = 100;  // films of one page answer
constexpr int kMaxId = 64;     // user ids and other short keys

// ---- reading the request ----------------------------------------------------------------

Form formulaire(const Call &c) {
  std::optional<Form> f = parseForm(c.request.body, c.request.contentType, nullptr);
  if (!f) throw Refus{400, QStringLiteral("formulaire invalide")};
  return *f;
}

QString champ(const Form &f, const char *nom) {
  std::optional<QString> v = f.value(QLatin1String(nom));
  if (!v) throw Refus{400, QStringLiteral("champ manquant : %1").arg(QLatin1String(nom))};
  return *v;
}

QString champCourt(const Form &f, const char *nom) {
  QString v = champ(f, nom);
  if (v.isEmpty() || v.size() > kMaxId)
    throw Refus{400, QStringLiteral("champ vide ou trop long : %1").arg(QLatin1String(nom))};
  return v;
}

// A non-negative decimal integer, nothing else (no sign, no blank).
qint64 entier(const QString &texte, const char *nom) {
  bool ok = !texte.isEmpty() && texte.size() <= 18;
  for (const QChar ch : texte) ok = ok && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
  if (!ok) throw Refus{400, QStringLiteral("%1 non numérique").arg(QLatin1String(nom))};
  return texte.toLongLong();
}

QString parmi(const QString &v, const QStringList &permis, const char *nom) {
  if (!permis.contains(v)) throw Refus{400, QStringLiteral("%1 inconnu").arg(QLatin1String(nom))};
  return v;
}

QJsonDocument corpsJson(const Call &c) {
  if (mediaType(c.request.contentType) != "application/json")
    throw Refus{415, QStringLiteral("JSON attendu")};
  QJsonParseError pe;
  QJsonDocument doc = QJsonDocument::fromJson(c.request.body, &pe);
  if (pe.error != QJsonParseError::NoError) throw Refus{400, QStringLiteral("JSON illisible")};
  return doc;
}

QJsonValue racine(const QJsonDocument &doc) {
  if (doc.isObject()) return doc.object();
  if (doc.isArray()) return doc.array();
  return {};
}

Film filmJson(const Call &c) {
  std::optional<Film> f = filmFromJson(racine(corpsJson(c)), nullptr);
  if (!f) throw Refus{400, QStringLiteral("film JSON invalide")};
  if (f->titre.trimmed().isEmpty()) throw Refus{400, QStringLiteral("film sans titre")};
  for (const Lien &l : std::as_const(f->liens))
    if (!l.urlLien || l.urlLien->isEmpty()) throw Refus{400, QStringLiteral("lien sans adresse")};
  return std::move(*f);
}

// ---- answers ------------------------------------------------------------------------------------

Response ok() { return Response::text(200, "OK"); }

Response json(const QJsonObject &o) {
  return Response::json(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
Response json(const QJsonArray &a) {
  return Response::json(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// ---- access checks --------------------------------------------------------------------------

QString typeConnu(Call &c, const QString &idUtilisateur, int statutInconnu) {
  std::optional<QString> type = Admin::typeUtilisateur(c.db, idUtilisateur);
  if (!type) throw Refus{statutInconnu, QStringLiteral("utilisateur inconnu")};
  return *type;
}

// A programme's picture name becomes a file name in the poster folder.
void verifierFiche(Call &c, const FicheMenu &f) {
  if (f.fichierImage && !f.fichierImage->isEmpty() && !nomDeFichierSimple(*f.fichierImage))
    throw Refus{400, QStringLiteral("nom d'image refusé")};
  for (const FilmAuProgramme &e : f.filmsAuProgramme) {
    if (!e.film || !e.film->dbRowId || e.film->dbRowId->isEmpty()) continue;
    // A programme that points at a missing film could not be read back.
    const qint64 id = entier(*e.film->dbRowId, "dbRowId");
    try {
      SqlForms::lireFilmParRowid(c.db, id, QString());
    } catch (const Db::DbError &) {
      if (c.db.echec()) throw;
      throw Refus{400, QStringLiteral("film du programme inconnu")};
    }
  }
}

FicheMenu ficheJson(const Call &c) {
  std::optional<FicheMenu> f = ficheFromJson(racine(corpsJson(c)), nullptr);
  if (!f) throw Refus{400, QStringLiteral("programme JSON invalide")};
  return std::move(*f);
}

// ---- catalogue ------------------------------------------------------------------------------

Response wbs(Call &c) {
  const Form f = formulaire(c);
  const QString critere = champ(f, "critere");
  const QString saisie = champ(f, "saisie");
  const QString count = champ(f, "count");
  parmi(f.value(QStringLiteral("typeDemande")).value_or(QString()),
        {QStringLiteral("FIRST"), QString()}, "typeDemande");
  // tmdb names the same film as saisie in a detail call: the id is enough.
  if (critere == QLatin1String("LAST")) {
    const Film film =
        SqlForms::lireFilmParRowid(c.db, entier(saisie, "saisie"), c.site.racineAffiches());
    return json(filmToJson(film));
  }
  const std::optional<SqlForms::Recherche> recherche = SqlForms::rechercheDepuisCritere(critere);
  if (!recherche) throw Refus{400, QStringLiteral("critère inconnu")};
  if (count == kOui)
    return Response::text(200,
                          QByteArray::number(SqlForms::compterFilms(c.db, *recherche, saisie)));
  if (count != kNon) throw Refus{400, QStringLiteral("count inconnu")};
  const qint64 offset = entier(champ(f, "offset"), "offset");
  const qint64 nbRows = entier(champ(f, "nbRows"), "nbRows");
  if (nbRows > kMaxPage || offset > std::numeric_limits<int>::max())
    throw Refus{400, QStringLiteral("page trop grande")};
  FilmList films;
  SqlForms::lirePageFilms(c.db, *recherche, saisie, int(offset), int(nbRows),
                          c.site.racineAffiches(), films);
  return json(filmsToJson(films));
}

Response addFilm(Call &c) {
  const Film film = filmJson(c);
  return Response::text(200, QByteArray::number(SqlForms::ajouterFilm(c.db, film)));
}

Response updateFilm(Call &c) {
  const Film film = filmJson(c);
  const qint64 id = entier(film.dbRowId.value_or(QString()), "dbRowId");
  // Saving a film that is not stored would leave its casts and links orphaned.
  SqlForms::lireFilmParRowid(c.db, id, QString());
  return Response::text(200, SqlForms::modifierFilm(c.db, film) ? "OK" : "NOK");
}

Response deleteFilm(Call &c) {
  SqlForms::supprimerFilm(c.db, entier(champ(formulaire(c), "idFilm"), "idFilm"));
  return ok();
}

Response addLinks(Call &c) {
  const QJsonValue v = racine(corpsJson(c));
  if (!v.isArray()) throw Refus{400, QStringLiteral("liste de liens attendue")};
  QVector<Lien> liens;
  const QJsonArray liste = v.toArray();
  for (const QJsonValue e : liste) {
    std::optional<Lien> l = lienFromJson(e, nullptr);
    if (!l) throw Refus{400, QStringLiteral("lien JSON invalide")};
    if (!l->urlLien || l->urlLien->isEmpty()) throw Refus{400, QStringLiteral("lien sans adresse")};
    entier(l->idFilm.value_or(QString()), "idFilm");
    liens.append(*l);
  }
  SqlForms::ajouterLiens(c.db, liens);
  return ok();
}

QString urlLien(const Call &c) {
  QString url = champ(formulaire(c), "urlLien");
  if (url.isEmpty()) throw Refus{400, QStringLiteral("urlLien vide")};
  return url;
}

Response putLinkToDeath(Call &c) {
  SqlForms::marquerLienMort(c.db, urlLien(c), true);
  return ok();
}
Response putLinkToAlive(Call &c) {
  SqlForms::marquerLienMort(c.db, urlLien(c), false);
  return ok();
}
Response deleteLink(Call &c) {
  SqlForms::supprimerLien(c.db, urlLien(c));
  return ok();
}

// ---- versions, roots, information texts -----------------------------------------------------

bool superUser(const Form &f) {
  return parmi(champ(f, "typeUser"), {QStringLiteral("STD"), QStringLiteral("EDI")}, "typeUser") ==
         QLatin1String("EDI");
}

QString plateForme(const Form &f, const char *nom) {
  return parmi(champ(f, nom), {QStringLiteral("WIN"), QStringLiteral("MAC")}, nom);
}

Response racines(Call &c) {
  const Form f = formulaire(c);
  const auto r =
      SqlForms::lireRacines(c.db, superUser(f), plateForme(f, "plateForme"), champ(f, "version"));
  return json(
      QJsonObject{{QStringLiteral("urlAffiche"), r.first}, {QStringLiteral("urlImage"), r.second}});
}

Response derniereVersion(Call &c) {
  const Form f = formulaire(c);
  const SqlForms::Version v =
      SqlForms::lireDerniereVersion(c.db, superUser(f), plateForme(f, "plateForme"));
  return json(QJsonObject{{QStringLiteral("version"), v.version},
                          {QStringLiteral("url"), v.url},
                          {QStringLiteral("fichier"), v.fichier},
                          {QStringLiteral("appli"), v.appli},
                          {QStringLiteral("typeRelease"), v.typeRelease}});
}

Response readInfos(Call &c) {
  const SqlForms::Info i = SqlForms::lireInfo(c.db, champ(formulaire(c), "typeInfo"));
  return json(QJsonObject{{QStringLiteral("titreInfo"), i.titreInfo},
                          {QStringLiteral("contenuInfo"), i.contenuInfo},
                          {QStringLiteral("titreOnglet"), i.titreOnglet}});
}

// ---- messages -----------------------------------------------------------------------------------

Response addMessage(Call &c) {
  std::optional<Message> m = messageFromJson(racine(corpsJson(c)), nullptr);
  if (!m) throw Refus{400, QStringLiteral("message JSON invalide")};
  if (m->idAuteur.isEmpty() || m->idDestinataire.isEmpty())
    throw Refus{400, QStringLiteral("auteur ou destinataire manquant")};
  const QString type = typeConnu(c, m->idAuteur, 403);
  // Writing to everybody is the administrators' right.
  if (m->idDestinataire == QLatin1String("ALL")) {
    if (type != QLatin1String("ADM")) throw Refus{403, QStringLiteral("diffusion refusée")};
  } else {
    typeConnu(c, m->idDestinataire, 404);
  }
  return Response::text(200, QByteArray::number(SqlForms::ajouterMessage(c.db, *m)));
}

Response deleteMessage(Call &c) {
  const QString id = champ(formulaire(c), "idMessage");
  entier(id, "idMessage");
  SqlForms::supprimerMessage(c.db, id);
  return ok();
}

Response setMessageLu(Call &c) {
  const QString id = champ(formulaire(c), "idMessage");
  entier(id, "idMessage");
  SqlForms::marquerMessageLu(c.db, id);
  return ok();
}

Response maxIdMessage(Call &c) {
  return Response::json(
      QByteArray::number(SqlForms::maxIdMessageRecu(c.db, champ(formulaire(c), "idDestinataire"))));
}

Response messagesRecus(Call &c) {
  return json(
      messagesToJson(SqlForms::lireMessagesRecus(c.db, champ(formulaire(c), "idDestinataire"))));
}

Response messagesEnvoyes(Call &c) {
  return json(
      messagesToJson(SqlForms::lireMessagesEnvoyes(c.db, champ(formulaire(c), "idAuteur"))));
}

Response serveurSmtp(Call &c) {
  const SqlForms::CompteSmtp s = SqlForms::lireCompteSmtp(c.db);
  bool numerique = false;
  const int port = s.port.toInt(&numerique);
  return json(
      QJsonObject{{QStringLiteral("smtpServer"), s.smtpServer},
                  {QStringLiteral("email"), s.email},
                  {QStringLiteral("port"), numerique ? QJsonValue(port) : QJsonValue(s.port)},
                  {QStringLiteral("password"), s.password}});
}

Response contactAdmin(Call &c) {
  const auto a = SqlForms::lireContactAdmin(c.db);
  return json(QJsonObject{{QStringLiteral("idUtilisateurAdmin"), a.first},
                          {QStringLiteral("emailAdmin"), a.second}});
}

// ---- programmes ---------------------------------------------------------------------------------

Response addFicheMenu(Call &c) {
  FicheMenu f = ficheJson(c);
  if (f.idUtilisateur.isEmpty()) throw Refus{400, QStringLiteral("auteur manquant")};
  typeConnu(c, f.idUtilisateur, 403);
  if (!SqlForms::lireDroits(c.db, f.idUtilisateur).second)
    throw Refus{403, QStringLiteral("pas auteur de programmes")};
  verifierFiche(c, f);
  return Response::text(200, QByteArray::number(SqlForms::ajouterFiche(c.db, f)));
}

Response updateFicheMenu(Call &c) {
  const FicheMenu f = ficheJson(c);
  const qint64 id = entier(f.idFicheProgramme.value_or(QString()), "idFicheProgramme");
  const std::optional<Admin::EtatFiche> etat = Admin::etatFiche(c.db, id);
  if (!etat) throw Refus{404, QStringLiteral("programme inconnu")};
  // Publishing is the administrators' act, and a published programme stays as it is.
  if (etat->fichePubliee == kOui || f.fichePubliee == kOui)
    throw Refus{403, QStringLiteral("programme publié")};
  verifierFiche(c, f);
  SqlForms::modifierFiche(c.db, f);
  return ok();
}

Response readFicheMenu(Call &c) {
  const Form f = formulaire(c);
  const QString type = parmi(
      champ(f, "typeLecture"),
      {QStringLiteral("mesFichesMenu"), QStringLiteral("auProgramme"), QStringLiteral("idFiche")},
      "typeLecture");
  const QString idFiche = champ(f, "idFiche");
  if (type == QLatin1String("idFiche")) entier(idFiche, "idFiche");
  QVector<FicheMenu> fiches;
  SqlForms::lireFiches(c.db, champ(f, "idUtilisateur"), idFiche, type, c.site.racineAffiches(),
                       fiches);
  return json(fichesToJson(fiches));
}

Response deleteFicheMenu(Call &c) {
  const QString id = champ(formulaire(c), "idFiche");
  const std::optional<Admin::EtatFiche> etat = Admin::etatFiche(c.db, entier(id, "idFiche"));
  if (!etat) throw Refus{404, QStringLiteral("programme inconnu")};
  if (etat->fichePubliee == kOui) throw Refus{403, QStringLiteral("programme publié")};
  SqlForms::supprimerFiche(c.db, id);
  return ok();
}

// ---- users
// ------------------------------------------------------------------------------------------

Response addActivite(Call &c) {
  const Form f = formulaire(c);
  const QString idFilm = champ(f, "idFilm");
  entier(idFilm, "idFilm");
  const QString user = champCourt(f, "idUtilisateur");
  typeConnu(c, user, 404);
  SqlForms::ajouterActivite(c.db, idFilm, user);
  return ok();
}

Response addUtilisateur(Call &c) {
  const Form f = formulaire(c);
  const QString id = champCourt(f, "nouvelId");
  const QString type = champ(f, "typeUtilisateur");
  // Administrators are named on the server, never by a request.
  if (type == QLatin1String("ADM")) throw Refus{403, QStringLiteral("type ADM refusé")};
  parmi(type, {QStringLiteral("STD"), QStringLiteral("EDI")}, "typeUtilisateur");
  const QString ip = champ(f, "adresseIp");
  if (ip.size() > kMaxId) throw Refus{400, QStringLiteral("adresseIp trop longue")};
  SqlForms::ajouterUtilisateur(c.db, id, type == QLatin1String("EDI"), false,
                               plateForme(f, "plateforme"), ip);
  return ok();
}

Response readDroits(Call &c) {
  const auto d = SqlForms::lireDroits(c.db, champ(formulaire(c), "idUtilisateur"));
  return json(QJsonObject{{QStringLiteral("charteAcceptee"), d.first},
                          {QStringLiteral("cineMenuAuteur"), d.second}});
}

Response updateIp(Call &c) {
  const Form f = formulaire(c);
  const QString user = champCourt(f, "idUtilisateur");
  const QString ip = champ(f, "adresseIp");
  if (ip.size() > kMaxId) throw Refus{400, QStringLiteral("adresseIp trop longue")};
  typeConnu(c, user, 404);
  SqlForms::modifierIp(c.db, user, ip);
  return ok();
}

Response updateDroits(Call &c) {
  const Form f = formulaire(c);
  const QString user = champCourt(f, "idUtilisateur");
  const bool charte = parmi(champ(f, "charteAcceptee"), {kOui, kNon}, "charteAcceptee") == kOui;
  const bool auteur = parmi(champ(f, "cineMenuAuteur"), {kOui, kNon}, "cineMenuAuteur") == kOui;
  const auto actuels = SqlForms::lireDroits(c.db, user);
  // The author right is granted by the administrators, not taken by a request.
  if (auteur && !actuels.second) throw Refus{403, QStringLiteral("droit d'auteur non accordé")};
  SqlForms::modifierDroits(c.db, user, charte, auteur);
  return ok();
}

// ---- poster upload -----------------------------------------------------------------------------

bool estImage(const QByteArray &b) {
  static const QByteArray png("\x89PNG\r\n\x1a\n", 8);
  return b.startsWith(png) || b.startsWith(QByteArray("\xff\xd8\xff", 3));
}

Response addAffiche(Call &c) {
  if (!c.request.basicUser || c.request.basicUser->isEmpty() ||
      c.request.basicUser->size() > kMaxId)
    throw Refus{401, QStringLiteral("sans identité")};
  const QString user = *c.request.basicUser;
  const QString type = typeConnu(c, user, 401);

  if (mediaType(c.request.contentType) != "multipart/form-data")
    throw Refus{400, QStringLiteral("multipart attendu")};
  const Form f = formulaire(c);
  const FilePart *pic = f.file(QStringLiteral("pic"));
  if (!pic) throw Refus{400, QStringLiteral("partie pic manquante")};
  if (pic->data.size() > kMaxAffiche) throw Refus{413, QStringLiteral("image trop grande")};
  if (!nomDeFichierSimple(pic->fileName)) throw Refus{400, QStringLiteral("nom de fichier refusé")};
  if (c.site.posterDir.isEmpty()) throw Refus{500, QStringLiteral("pas de dossier d'affiches")};

  QString cible = pic->fileName;
  if (cible == QLatin1String("fichierImageProgramme.png")) {
    // The client always sends this name: the picture belongs to the
    // programme that its author saved last.
    if (type != QLatin1String("ADM") && !SqlForms::lireDroits(c.db, user).second)
      throw Refus{403, QStringLiteral("pas auteur de programmes")};
    if (!estImage(pic->data)) return Response::text(200, "NOK", QStringLiteral("pas une image"));
    const std::optional<qint64> id = Admin::derniereFiche(c.db, user);
    if (!id) return Response::text(200, "NOK", QStringLiteral("aucun programme"));
    const std::optional<Admin::EtatFiche> etat = Admin::etatFiche(c.db, *id);
    if (!etat || etat->fichePubliee == kOui)
      return Response::text(200, "NOK", QStringLiteral("programme publié"));
    cible = etat->fichierImage;
    if (cible.isEmpty()) {
      cible = QStringLiteral("programme-%1.png").arg(*id);
      Admin::nommerImageFiche(c.db, *id, cible);
    }
    if (!nomDeFichierSimple(cible)) return Response::text(200, "NOK", QStringLiteral("nom stocké"));
  } else {
    if (type != QLatin1String("EDI") && type != QLatin1String("ADM"))
      throw Refus{403, QStringLiteral("affiches réservées aux éditeurs")};
    if (!estImage(pic->data)) return Response::text(200, "NOK", QStringLiteral("pas une image"));
  }

  QSaveFile out(c.site.posterDir + QLatin1Char('/') + cible);
  if (!out.open(QIODevice::WriteOnly) || out.write(pic->data) != pic->data.size() || !out.commit())
    throw Refus{500, QStringLiteral("écriture de l'affiche impossible")};
  return ok();
}

}  // namespace

bool nomDeFichierSimple(const QString &name) {
  if (name.isEmpty() || name.size() > 200 || name.startsWith(QLatin1Char('.'))) return false;
  for (const QChar ch : name)
    if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.unicode() < 0x20 ||
        ch.unicode() == 0x7f)
      return false;
  return true;
}

bool enLectureSeule(const QString &endpoint) {
  static const QSet<QString> lectures = {
      QStringLiteral("wbs.php"),
      QStringLiteral("getRacineUrlAfficheEtImage.php"),
      QStringLiteral("GetlastVersion.php"),
      QStringLiteral("readInfos.php"),
      QStringLiteral("getMaxIdMessageEnvoye.php"),
      QStringLiteral("readMessagesRecus.php"),
      QStringLiteral("readMessagesEnvoyes.php"),
      QStringLiteral("readServeurSmtp.php"),
      QStringLiteral("readAdminContactMessagerie.php"),
      QStringLiteral("readFicheMenu.php"),
      QStringLiteral("readDroisUtilisateur.php"),
  };
  return lectures.contains(endpoint);
}

bool reponseEnCache(const QString &endpoint) { return endpoint == QLatin1String("wbs.php"); }

const QHash<QString, Endpoint> &endpoints() {
  static const QHash<QString, Endpoint> table = {
      {QStringLiteral("wbs.php"), wbs},
      {QStringLiteral("getRacineUrlAfficheEtImage.php"), racines},
      {QStringLiteral("GetlastVersion.php"), derniereVersion},
      {QStringLiteral("readInfos.php"), readInfos},
      {QStringLiteral("addFilm.php"), addFilm},
      {QStringLiteral("updateFilm.php"), updateFilm},
      {QStringLiteral("deleteFilm.php"), deleteFilm},
      {QStringLiteral("addLinks.php"), addLinks},
      {QStringLiteral("putLinkToDeath.php"), putLinkToDeath},
      {QStringLiteral("putLinkToAlive.php"), putLinkToAlive},
      {QStringLiteral("deleteLink.php"), deleteLink},
      {QStringLiteral("addMessage.php"), addMessage},
      {QStringLiteral("deleteMessage.php"), deleteMessage},
      {QStringLiteral("setMessageLu.php"), setMessageLu},
      {QStringLiteral("getMaxIdMessageEnvoye.php"), maxIdMessage},
      {QStringLiteral("readMessagesRecus.php"), messagesRecus},
      {QStringLiteral("readMessagesEnvoyes.php"), messagesEnvoyes},
      {QStringLiteral("readServeurSmtp.php"), serveurSmtp},
      {QStringLiteral("readAdminContactMessagerie.php"), contactAdmin},
      {QStringLiteral("addFicheMenu.php"), addFicheMenu},
      {QStringLiteral("updateFicheMenu.php"), updateFicheMenu},
      {QStringLiteral("readFicheMenu.php"), readFicheMenu},
      {QStringLiteral("deleteFicheMenu.php"), deleteFicheMenu},
      {QStringLiteral("addActiviteUtilisateur.php"), addActivite},
      {QStringLiteral("addUtilisateur.php"), addUtilisateur},
      {QStringLiteral("readDroisUtilisateur.php"), readDroits},
      {QStringLiteral("updateIpUtilisateur.php"), updateIp},
      {QStringLiteral("updateDroitsUtilisateur.php"), updateDroits},
      {QStringLiteral("addAffiche.php"), addAffiche},
  };
  return table;
}

}  // namespace Server
