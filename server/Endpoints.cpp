/*
 * Answers the HTTP calls of a film catalogue with its users, messages and programmes. A caller
 * looks up a Service by endpoint name in endpoints() and hands it to servir, which authenticates,
 * compares the caller with the service's Droit, sets c.appelant and runs the handler. Handlers
 * read a form or JSON body, check its sizes and the finer rights, then run statements on c.db and
 * build a Response. A refusal is thrown as a Refus holding an HTTP status, so the lines after a
 * check can rely on it. Calls share c.site, which holds the open-rights switch, the poster folder,
 * the secrets' key and the cached date key.
 */
#include "server/Endpoints.h"

#include "core/FilmJson.h"
#include "core/MessageJson.h"
#include "core/ProgrammeJson.h"
#include "remote/sql/FilmQueries.h"
#include "remote/sql/FilmWrites.h"
#include "remote/sql/SanteLiens.h"
#include "remote/sql/ServerForms.h"
#include "remote/sql/Suggestions.h"
#include "server/AdminForms.h"
#include "server/FormParser.h"
#include "server/Secrets.h"

#include <QDateTime>
#include <QSet>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace Server {

namespace {

// Compared exactly, case included, both with form fields and with stored values such as
// fichePubliee; "oui" is neither of the two.
const QString kOui = QStringLiteral("Oui");
const QString kNon = QStringLiteral("Non");
constexpr int kMaxPage = 100;  // films of one page answer
constexpr int kMaxId = 64;     // user ids and other short keys

// ---- reading the request ----------------------------------------------------------------

Form formulaire(const Call &c) {
  // The parser's own reason is dropped (nullptr): a body that cannot be read gives the same 400
  // whatever went wrong.
  std::optional<Form> f = parseForm(c.request.body, c.request.contentType, nullptr);
  if (!f) throw Refus{400, QStringLiteral("formulaire invalide")};
  return *f;
}

// An absent field is refused but an empty one is returned as it is. Handlers that need content add
// their own test, through champCourt, entier, parmi or urlLien. The length counts UTF-16 units,
// not bytes.
QString champ(const Form &f, const char *nom) {
  std::optional<QString> v = f.value(QLatin1String(nom));
  if (!v) throw Refus{400, QStringLiteral("champ manquant : %1").arg(QLatin1String(nom))};
  if (v->size() > kMaxTexte)
    throw Refus{400, QStringLiteral("champ trop long : %1").arg(QLatin1String(nom))};
  return *v;
}

// For keys that must have content: 1 to 64 UTF-16 units pass, 0 and 65 are refused.
QString champCourt(const Form &f, const char *nom) {
  QString v = champ(f, nom);
  if (v.isEmpty() || v.size() > kMaxId)
    throw Refus{400, QStringLiteral("champ vide ou trop long : %1").arg(QLatin1String(nom))};
  return v;
}

// A non-negative decimal integer, nothing else (no sign, no blank).
qint64 entier(const QString &texte, const char *nom) {
  // Eighteen digits at most keeps toLongLong from overflowing: 999999999999999999 fits in a
  // qint64, whose maximum has nineteen digits. An empty text fails here, so callers may pass
  // value_or(QString()) for an absent id and get a 400.
  bool ok = !texte.isEmpty() && texte.size() <= 18;
  // Compared with '0' to '9' because QChar::isDigit would also accept the digits of other scripts.
  // Leading zeros pass: "007" gives 7.
  for (const QChar ch : texte) ok = ok && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
  if (!ok) throw Refus{400, QStringLiteral("%1 non numérique").arg(QLatin1String(nom))};
  return texte.toLongLong();
}

// Returns the value it checked so that it can wrap champ within an expression. The comparison is
// exact and case-sensitive; nom serves the error message alone.
QString parmi(const QString &v, const QStringList &permis, const char *nom) {
  if (!permis.contains(v)) throw Refus{400, QStringLiteral("%1 inconnu").arg(QLatin1String(nom))};
  return v;
}

// The media type is tested before parsing, so a form sent to a JSON endpoint gets 415 and not a
// syntax error. A body that does not parse gives 400 with the parser's message.
QJsonDocument corpsJson(const Call &c) {
  if (mediaType(c.request.contentType) != "application/json")
    throw Refus{415, QStringLiteral("JSON attendu")};
  QString erreur;
  std::optional<QJsonDocument> doc = parseJson(c.request.body, &erreur);
  if (!doc) throw Refus{400, erreur};
  return std::move(*doc);
}

// The converters take a QJsonValue, which a QJsonDocument does not turn into by itself. A document
// that is neither object nor array gives a null value, which addLinks then refuses because
// isArray() is false.
QJsonValue racine(const QJsonDocument &doc) {
  if (doc.isObject()) return doc.object();
  if (doc.isArray()) return doc.array();
  return {};
}

// ---- record sizes ------------------------------------------------------------------------------
// Any peer reads what is stored: a record beyond these sizes is refused whole.

void texteBorne(const QString &texte, int max, const char *nom) {
  // The bound itself is allowed: a text of exactly max units passes.
  if (texte.size() > max) throw Refus{400, QStringLiteral("%1 trop long").arg(QLatin1String(nom))};
}
// An unset optional text passes; a set one goes through the overload above.
void texteBorne(const OptText &texte, int max, const char *nom) {
  if (texte) texteBorne(*texte, max, nom);
}

// Bounds the number of names as well as each name, since either alone would leave the record's
// total size open.
void listeBornee(const QStringList &noms, const char *nom) {
  if (noms.size() > kMaxNoms)
    throw Refus{400, QStringLiteral("trop de noms : %1").arg(QLatin1String(nom))};
  for (const QString &n : noms) texteBorne(n, kMaxCle, nom);
}

// The address is the one text a link must have. It is held to kMaxCle, the bound signalerLien also
// puts on the address it receives; the other texts may be unset.
void verifierLien(const Lien &l) {
  if (!l.urlLien || l.urlLien->isEmpty()) throw Refus{400, QStringLiteral("lien sans adresse")};
  texteBorne(l.urlLien, kMaxCle, "adresse de lien");
  // The fields are listed by hand: a text field added to Lien stays unbounded until it is named
  // here.
  for (const OptText *t : {&l.idJournal, &l.idFilm, &l.urlLienSansPub, &l.dbRowId, &l.nomPlayer,
                           &l.dateAjout, &l.lienMort})
    texteBorne(*t, kMaxTexte, "texte de lien");
}

void verifierListeDeLiens(const QVector<Lien> &liens) {
  // Counted first, so an oversized list is refused without walking through its links.
  if (liens.size() > kMaxLiens) throw Refus{400, QStringLiteral("trop de liens")};
  for (const Lien &l : liens) verifierLien(l);
}

// Parses and bounds the film of both addFilm and updateFilm. It does not ask for a dbRowId, since
// a new film has none; updateFilm demands it afterwards.
Film filmJson(const Call &c) {
  std::optional<Film> f = filmFromJson(racine(corpsJson(c)), nullptr);
  if (!f) throw Refus{400, QStringLiteral("film JSON invalide")};
  // Trimmed for the test alone: a title of blanks is refused, while a title with blanks around it
  // is returned unchanged.
  if (f->titre.trimmed().isEmpty()) throw Refus{400, QStringLiteral("film sans titre")};
  texteBorne(f->titre, kMaxCle, "titre");
  texteBorne(f->synopsis, kMaxSynopsis, "synopsis");
  // Two loops because an initializer list holds one pointer type: the optional texts here, the
  // plain strings in the next one. A new text field of Film has to join one of them to be bounded.
  for (const OptText *t :
       {&f->idJournal, &f->dbRowId, &f->urlTmdb, &f->urlFondEcran, &f->urlAffiche})
    texteBorne(*t, kMaxTexte, "texte du film");
  for (const QString *t : {&f->date, &f->duree, &f->numeroTmdb, &f->fichierAffiche})
    texteBorne(*t, kMaxTexte, "texte du film");
  listeBornee(f->acteurs, "acteurs");
  listeBornee(f->directeurs, "directeurs");
  listeBornee(f->genres, "genres");
  verifierListeDeLiens(f->liens);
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
// With open rights there is no caller: every check below lets the call through.

bool verifie(const Call &c) { return !c.site.droitsOuverts; }

// False when c.appelant is null, and so under open rights too. Code that wants to let open rights
// through must also ask verifie, as messageAdresse does.
bool estAdmin(const Call &c) { return c.appelant && c.appelant->type == QLatin1String("ADM"); }

// A user acts only for itself.
void soiMeme(const Call &c, const QString &idUtilisateur) {
  // With checked rights a missing caller is refused like a wrong one; a null c.appelant never
  // means "anyone" here.
  if (verifie(c) && (!c.appelant || c.appelant->idUtilisateur != idUtilisateur))
    throw Refus{403, QStringLiteral("pour un autre utilisateur")};
}

// The same, or the administrator.
void soiMemeOuAdmin(const Call &c, const QString &idUtilisateur) {
  // The administrator exception exists only through this function. Handlers such as updateDroits
  // and deleteFicheMenu call soiMeme directly, so there an administrator too is held to its own
  // id.
  if (!estAdmin(c)) soiMeme(c, idUtilisateur);
}

// Uses the flag that authentifier loaded with the caller, without another read, and lets open
// rights through. addFicheMenu asks lireDroits instead, so its author check holds in both modes.
void auteurDeProgrammes(const Call &c) {
  if (verifie(c) && (!c.appelant || !c.appelant->auteur))
    throw Refus{403, QStringLiteral("pas auteur de programmes")};
}

// Looks the user up in the database and does not consult verifie, so it applies under open rights
// as well. The status depends on the role of the id: 403 for an unknown author, 404 for an unknown
// target, 401 for the caller in addAffiche. Several callers ignore the type and use it as an
// existence check.
QString typeConnu(Call &c, const QString &idUtilisateur, int statutInconnu) {
  std::optional<QString> type = Admin::typeUtilisateur(c.db, idUtilisateur);
  if (!type) throw Refus{statutInconnu, QStringLiteral("utilisateur inconnu")};
  return *type;
}

// A programme's picture name becomes a file name in the poster folder.
void verifierFiche(Call &c, const FicheMenu &f) {
  // A programme may come without a picture name: addAffiche gives it one when the picture is
  // uploaded.
  if (f.fichierImage && !f.fichierImage->isEmpty()) {
    if (!nomDeFichierSimple(*f.fichierImage))
      throw Refus{400, QStringLiteral("nom d'image refusé")};
    // Its upload would overwrite a film's poster or another programme's picture.
    const qint64 soi = f.idFicheProgramme ? f.idFicheProgramme->toLongLong() : 0;
    // The programme's own id goes along so that saving it again with its present picture is not
    // taken for a clash; soi is 0 when the record has no id.
    if (Admin::imageOccupee(c.db, *f.fichierImage, soi))
      throw Refus{403, QStringLiteral("image d'un autre fichier")};
  }
  for (const FilmAuProgramme &e : f.filmsAuProgramme) {
    // An entry without a film or without a film id has nothing to look up and is passed over, not
    // refused.
    if (!e.film || !e.film->dbRowId || e.film->dbRowId->isEmpty()) continue;
    // A programme that points at a missing film could not be read back.
    const qint64 id = entier(*e.film->dbRowId, "dbRowId");
    // The film is read only to learn whether it exists; the result is dropped, and a missing row
    // shows as a DbError.
    try {
      SqlForms::lireFilmParRowid(c.db, id, QString());
    } catch (const Db::DbError &) {
      // echec() separates a failure of the database, passed on as it is, from a row that was not
      // found, which is the client's mistake and becomes a 400. addLinks, signalerLien and
      // santeLiens make the same distinction.
      if (c.db.echec()) throw;
      throw Refus{400, QStringLiteral("film du programme inconnu")};
    }
  }
}

// Checks only that the JSON makes a FicheMenu. The handlers call verifierFiche themselves, after
// the caller's rights are settled, because it queries the database.
FicheMenu ficheJson(const Call &c) {
  std::optional<FicheMenu> f = ficheFromJson(racine(corpsJson(c)), nullptr);
  if (!f) throw Refus{400, QStringLiteral("programme JSON invalide")};
  return std::move(*f);
}

// ---- catalogue ------------------------------------------------------------------------------

Response wbs(Call &c) {
  // Three kinds of answer come from one endpoint: a single film for LAST, a bare number for count
  // "Oui", a page of films for count "Non".
  const Form f = formulaire(c);
  const QString critere = champ(f, "critere");
  const QString saisie = champ(f, "saisie");
  if (saisie.size() > kMaxRecherche)
    throw Refus{400, QStringLiteral("texte de recherche trop long")};
  // Read before the LAST branch, so a detail call must send the field too, although its value is
  // not looked at there.
  const QString count = champ(f, "count");
  // This field may be absent or empty; any text other than "FIRST" is refused. The value is
  // checked and then not used.
  parmi(f.value(QStringLiteral("typeDemande")).value_or(QString()),
        {QStringLiteral("FIRST"), QString()}, "typeDemande");
  // tmdb names the same film as saisie in a detail call: the id is enough.
  if (critere == QLatin1String("LAST")) {
    // In a detail call saisie carries the film's row id, so it must be digits and not a search
    // text.
    const Film film =
        SqlForms::lireFilmParRowid(c.db, entier(saisie, "saisie"), c.site.racineAffiches());
    return Response::json(filmToJsonBytes(film));
  }
  const std::optional<SqlForms::Recherche> recherche = SqlForms::rechercheDepuisCritere(critere);
  if (!recherche) throw Refus{400, QStringLiteral("critère inconnu")};
  // Counting returns before offset and nbRows are read, so a counting call may leave them out.
  if (count == kOui)
    return Response::text(200,
                          QByteArray::number(SqlForms::compterFilms(c.db, *recherche, saisie)));
  if (count != kNon) throw Refus{400, QStringLiteral("count inconnu")};
  const qint64 offset = entier(champ(f, "offset"), "offset");
  const qint64 nbRows = entier(champ(f, "nbRows"), "nbRows");
  // A page of 100 films passes, 101 is refused. The offset is bounded because it is cast to int
  // below: 2147483647 still fits, 2147483648 would not.
  if (nbRows > kMaxPage || offset > std::numeric_limits<int>::max())
    throw Refus{400, QStringLiteral("page trop grande")};
  // A negative value means "not determined yet". The first page request asks the database and
  // keeps the answer in c.site, from where later calls read it.
  if (c.site.cleDate.load() < 0) c.site.cleDate = int(SqlForms::cleDateDisponible(c.db));
  // The page's hundred statements in one read: SQLite otherwise takes and
  // drops the file's read lock (and checks the file) for each of them.
  std::optional<Db::Transaction> lecture;
  // Stays empty for other engines, which is why the commit below is conditional.
  if (c.db.engine() == Db::Engine::Sqlite) lecture.emplace(c.db);
  FilmList films;
  SqlForms::lirePageFilms(c.db, *recherche, saisie, int(offset), int(nbRows),
                          c.site.racineAffiches(), films, SqlForms::CleDate(c.site.cleDate.load()));
  if (lecture) lecture->commit();
  return Response::json(filmsToJsonBytes(films));
}

// Close texts for a title, actor or director search that found nothing.
Response suggestions(Call &c) {
  const Form f = formulaire(c);
  // The list is what makes the unchecked dereference of rechercheDepuisCritere below valid. A
  // criterion added here must be known to that function as well.
  const QString critere = parmi(
      champ(f, "critere"),
      {QStringLiteral("Titre"), QStringLiteral("Acteur"), QStringLiteral("Directeur")}, "critere");
  const QString saisie = champ(f, "saisie");
  if (saisie.size() > kMaxRecherche)
    throw Refus{400, QStringLiteral("texte de recherche trop long")};
  QJsonArray textes;
  for (const QString &t :
       SqlForms::suggestions(c.db, *SqlForms::rechercheDepuisCritere(critere), saisie))
    textes.append(t);
  // When nothing is close the answer is still a 200, with an empty array.
  return json(QJsonObject{{QStringLiteral("suggestions"), textes}});
}

Response addFilm(Call &c) {
  const Film film = filmJson(c);
  return Response::text(200, QByteArray::number(SqlForms::ajouterFilm(c.db, film)));
}

Response updateFilm(Call &c) {
  const Film film = filmJson(c);
  // An absent id becomes an empty text, which entier refuses with 400.
  const qint64 id = entier(film.dbRowId.value_or(QString()), "dbRowId");
  // Saving a film that is not stored would leave its casts and links orphaned.
  SqlForms::lireFilmParRowid(c.db, id, QString());
  // A false result is still sent with status 200: the client has to read the body to tell "NOK"
  // from "OK".
  return Response::text(200, SqlForms::modifierFilm(c.db, film) ? "OK" : "NOK");
}

Response deleteFilm(Call &c) {
  SqlForms::supprimerFilm(c.db, entier(champ(formulaire(c), "idFilm"), "idFilm"));
  return ok();
}

// Every link is parsed and checked before ajouterLiens is called, so one bad entry refuses the
// whole list with nothing written.
Response addLinks(Call &c) {
  const QJsonValue v = racine(corpsJson(c));
  if (!v.isArray()) throw Refus{400, QStringLiteral("liste de liens attendue")};
  QVector<Lien> liens;
  const QJsonArray liste = v.toArray();
  // Tested on the raw array, before any entry is converted.
  if (liste.size() > kMaxLiens) throw Refus{400, QStringLiteral("trop de liens")};
  for (const QJsonValue e : liste) {
    std::optional<Lien> l = lienFromJson(e, nullptr);
    if (!l) throw Refus{400, QStringLiteral("lien JSON invalide")};
    verifierLien(*l);
    // Called for its refusal; the number is dropped and the link keeps its text. A link without
    // idFilm is refused here as well.
    entier(l->idFilm.value_or(QString()), "idFilm");
    liens.append(*l);
  }
  // Links to a film that is not stored refuse the whole batch (the shared
  // rule, which throws before writing anything).
  try {
    SqlForms::ajouterLiens(c.db, liens);
  } catch (const Db::DbError &) {
    if (c.db.echec()) throw;
    throw Refus{404, QStringLiteral("film inconnu")};
  }
  return ok();
}

// champ lets an empty text through, so emptiness is refused here, for the handlers that mark,
// report or delete a link by its address.
QString urlLien(const Call &c) {
  QString url = champ(formulaire(c), "urlLien");
  if (url.isEmpty()) throw Refus{400, QStringLiteral("urlLien vide")};
  return url;
}

// The editor's word stands over the link checker's (SqlForms::lienMarqueParEditeur).
Response marquerLien(Call &c, bool mort) {
  // The address is read before the transaction opens, so a refused form does not touch the
  // database.
  const QString url = urlLien(c);
  // The dead or alive mark and the note that an editor made it belong together; a throw from
  // either statement leaves before commit().
  Db::Transaction transaction(c.db);
  SqlForms::marquerLienMort(c.db, url, mort);
  SqlForms::lienMarqueParEditeur(c.db, url);
  transaction.commit();
  return ok();
}
Response putLinkToDeath(Call &c) { return marquerLien(c, true); }
Response putLinkToAlive(Call &c) { return marquerLien(c, false); }

// ---- link health ------------------------------------------------------------------------------

QString maintenant() {
  // Local time, not UTC. The fields run from year to second with fixed widths, so comparing two
  // such texts as strings also compares their times.
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Checked rights: the authenticated caller. Open: the user name it gives.
QString identiteAppelant(Call &c) {
  // The checked caller comes first. The name sent by the client is accepted without a secret only
  // under open rights, and it must be 1 to 64 units long; with checked rights and no caller the
  // answer is 401.
  if (c.appelant) return c.appelant->idUtilisateur;
  if (verifie(c) || !c.request.basicUser || c.request.basicUser->isEmpty() ||
      c.request.basicUser->size() > kMaxId)
    throw Refus{401, QStringLiteral("sans identité")};
  return *c.request.basicUser;
}

Response signalerLien(Call &c) {
  const QString url = urlLien(c);
  // A reported address is held to the bound that verifierLien sets for stored ones.
  texteBorne(url, kMaxCle, "urlLien");
  const QString user = identiteAppelant(c);
  bool nouveau = false;
  int n = 0;
  try {
    n = SqlForms::signalerLien(c.db, url, user, maintenant(), &nouveau);
  } catch (const Db::DbError &) {
    if (c.db.echec()) throw;
    throw Refus{404, QStringLiteral("lien inconnu")};
  }
  // The checker is woken when this report counted as new and the total has reached the threshold.
  // A report that leaves nouveau false wakes nothing, however high the total. The callback may be
  // unset, hence the last test.
  if (nouveau && n >= SqlForms::kSignalementsUrgents && c.site.reveillerVerification)
    c.site.reveillerVerification();
  return json(QJsonObject{{QStringLiteral("signalements"), n}});
}

Response santeLiens(Call &c) {
  const qint64 idFilm = entier(champ(formulaire(c), "idFilm"), "idFilm");
  QVector<SqlForms::SanteLien> liens;
  try {
    // Assigned inside the try but declared outside it, because the JSON below is built from it. A
    // film that is not found becomes a 404.
    liens = SqlForms::santeDesLiens(c.db, idFilm);
  } catch (const Db::DbError &) {
    if (c.db.echec()) throw;
    throw Refus{404, QStringLiteral("film inconnu")};
  }
  QJsonArray out;
  // as_const keeps the loop from detaching the Qt container, which could copy it for nothing.
  for (const SqlForms::SanteLien &l : std::as_const(liens))
    out.append(QJsonObject{{QStringLiteral("urlLien"), l.urlLien},
                           {QStringLiteral("lienMort"), l.lienMort},
                           {QStringLiteral("dateDerniereVerification"), l.dateDerniereVerification},
                           {QStringLiteral("resultatVerification"), l.resultatVerification},
                           {QStringLiteral("echecsConsecutifs"), l.echecsConsecutifs},
                           {QStringLiteral("signalements"), l.signalements}});
  return json(QJsonObject{{QStringLiteral("liens"), out}});
}
Response deleteLink(Call &c) {
  SqlForms::supprimerLien(c.db, urlLien(c));
  return ok();
}

// ---- versions, roots, information texts -----------------------------------------------------

bool superUser(const Form &f) {
  // "EDI" gives true and "STD" false; "ADM" is not accepted in this field.
  return parmi(champ(f, "typeUser"), {QStringLiteral("STD"), QStringLiteral("EDI")}, "typeUser") ==
         QLatin1String("EDI");
}

// The field name is a parameter because the requests spell it in two ways: plateForme in racines
// and derniereVersion, plateforme in addUtilisateur.
QString plateForme(const Form &f, const char *nom) {
  return parmi(champ(f, nom), {QStringLiteral("WIN"), QStringLiteral("MAC")}, nom);
}

Response racines(Call &c) {
  const Form f = formulaire(c);
  // C++ leaves the order in which these arguments are evaluated open: when several fields are bad,
  // the refusal may name any of them.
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

// A message to the administrator who receives the users' messages: he is
// told by mail, in the background. The message is stored whatever happens here.
void notifierSiAdmin(Call &c, const QString &idDestinataire) {
  // Without a callback there is nobody to send the mail, so the contact is not even looked up.
  if (!c.site.notifierAdmin) return;
  QPair<QString, QString> admin;
  try {
    admin = SqlForms::lireContactAdmin(c.db);
  } catch (const Db::DbError &) {
    return;  // no administrator: nobody to tell
  }
  // lireContactAdmin gives one id and its mail address. A message to another administrator sends
  // no mail.
  if (admin.first == idDestinataire) c.site.notifierAdmin(admin.second);
}

// The checks run from the cheapest to those that need the database, and the message is stored once
// all have passed. Even an administrator must write under its own id.
Response addMessage(Call &c) {
  std::optional<Message> m = messageFromJson(racine(corpsJson(c)), nullptr);
  if (!m) throw Refus{400, QStringLiteral("message JSON invalide")};
  if (m->idAuteur.isEmpty() || m->idDestinataire.isEmpty())
    throw Refus{400, QStringLiteral("auteur ou destinataire manquant")};
  if (verifie(c) && (!c.appelant || c.appelant->idUtilisateur != m->idAuteur))
    throw Refus{403, QStringLiteral("auteur différent")};
  // The type comes from the database and not from c.appelant, so the rule on "ALL" also holds
  // under open rights, where there is no caller.
  const QString type = typeConnu(c, m->idAuteur, 403);
  // Writing to everybody is the administrators' right.
  if (m->idDestinataire == QLatin1String("ALL")) {
    if (type != QLatin1String("ADM")) throw Refus{403, QStringLiteral("diffusion refusée")};
  } else {
    typeConnu(c, m->idDestinataire, 404);
  }
  const qint64 id = SqlForms::ajouterMessage(c.db, *m);
  // Runs after the message is stored, so nobody is told of a message that was refused. "ALL" is
  // not a user id and cannot match the contact.
  if (m->idDestinataire != QLatin1String("ALL")) notifierSiAdmin(c, m->idDestinataire);
  return Response::text(200, QByteArray::number(id));
}

// A user handles only the messages addressed to it or to everybody.
void messageAdresse(Call &c, const QString &idMessage) {
  // Comes before the early return so that the id is known to be digits for administrators and open
  // rights too: the callers pass the text on to the SQL functions.
  const qint64 id = entier(idMessage, "idMessage");
  if (!verifie(c) || estAdmin(c)) return;
  const std::optional<QString> destinataire = Admin::destinataireMessage(c.db, id);
  if (!destinataire) throw Refus{404, QStringLiteral("message inconnu")};
  if (*destinataire != QLatin1String("ALL")) soiMeme(c, *destinataire);
}

Response deleteMessage(Call &c) {
  const QString id = champ(formulaire(c), "idMessage");
  messageAdresse(c, id);
  SqlForms::supprimerMessage(c.db, id);
  return ok();
}

Response setMessageLu(Call &c) {
  const QString id = champ(formulaire(c), "idMessage");
  messageAdresse(c, id);
  SqlForms::marquerMessageLu(c.db, id);
  return ok();
}

Response maxIdMessage(Call &c) {
  const QString destinataire = champ(formulaire(c), "idDestinataire");
  soiMemeOuAdmin(c, destinataire);
  // A bare number is a complete JSON document, so the bytes go out directly; the json() helpers
  // above take an object or an array.
  return Response::json(QByteArray::number(SqlForms::maxIdMessageRecu(c.db, destinataire)));
}

Response messagesRecus(Call &c) {
  const QString destinataire = champ(formulaire(c), "idDestinataire");
  soiMemeOuAdmin(c, destinataire);
  return json(messagesToJson(SqlForms::lireMessagesRecus(c.db, destinataire)));
}

Response messagesEnvoyes(Call &c) {
  const QString auteur = champ(formulaire(c), "idAuteur");
  soiMemeOuAdmin(c, auteur);
  return json(messagesToJson(SqlForms::lireMessagesEnvoyes(c.db, auteur)));
}

Response serveurSmtp(Call &c) {
  const SqlForms::CompteSmtp s = SqlForms::lireCompteSmtp(c.db);
  bool numerique = false;
  // The port is stored as text. "587" goes out as the number 587; a text that toInt cannot read
  // leaves numerique false and goes out unchanged as a string.
  const int port = s.port.toInt(&numerique);
  // The password stays on the server, which sends the notification mail itself.
  return json(
      QJsonObject{{QStringLiteral("smtpServer"), s.smtpServer},
                  {QStringLiteral("email"), s.email},
                  {QStringLiteral("port"), numerique ? QJsonValue(port) : QJsonValue(s.port)},
                  {QStringLiteral("notificationParServeur"), true}});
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
  soiMeme(c, f.idUtilisateur);
  typeConnu(c, f.idUtilisateur, 403);
  // Read from the database for the author named in the programme, so it refuses a non-author even
  // when rights are open.
  if (!SqlForms::lireDroits(c.db, f.idUtilisateur).second)
    throw Refus{403, QStringLiteral("pas auteur de programmes")};
  verifierFiche(c, f);
  return Response::text(200, QByteArray::number(SqlForms::ajouterFiche(c.db, f)));
}

Response updateFicheMenu(Call &c) {
  const FicheMenu f = ficheJson(c);
  // Unlike addFicheMenu, the record must carry its id; without one the empty text is refused with
  // 400.
  const qint64 id = entier(f.idFicheProgramme.value_or(QString()), "idFicheProgramme");
  const std::optional<Admin::EtatFiche> etat = Admin::etatFiche(c.db, id);
  if (!etat) throw Refus{404, QStringLiteral("programme inconnu")};
  auteurDeProgrammes(c);
  // Ownership is judged on the stored programme, not on the body. Otherwise a caller could write
  // its own id into someone else's programme and pass.
  soiMeme(c, etat->idUtilisateur);
  // The body may omit the author, but if it names one it must be the caller, so a programme cannot
  // be handed to another user.
  if (!f.idUtilisateur.isEmpty()) soiMeme(c, f.idUtilisateur);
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
  // Both ids must be sent for each reading type, but they may be empty where that type does not
  // use them.
  const QString idFiche = champ(f, "idFiche");
  const QString idUtilisateur = champ(f, "idUtilisateur");
  if (type == QLatin1String("mesFichesMenu")) soiMemeOuAdmin(c, idUtilisateur);
  if (type == QLatin1String("idFiche")) {
    // An id with no programme is not refused here: the optional is empty, the ownership test is
    // skipped and lireFiches decides what comes back. For the other two types idFiche is not
    // parsed.
    const std::optional<Admin::EtatFiche> etat = Admin::etatFiche(c.db, entier(idFiche, "idFiche"));
    // A programme not yet published is its author's.
    if (etat && etat->fichePubliee != kOui) soiMemeOuAdmin(c, etat->idUtilisateur);
  }
  QVector<FicheMenu> fiches;
  SqlForms::lireFiches(c.db, idUtilisateur, idFiche, type, c.site.racineAffiches(), fiches);
  return json(fichesToJson(fiches));
}

Response deleteFicheMenu(Call &c) {
  const QString id = champ(formulaire(c), "idFiche");
  // entier guarantees that id is digits, while the text itself goes to supprimerFiche. The
  // programme must exist, belong to the caller and be unpublished, in that order; an administrator
  // gets no exception.
  const std::optional<Admin::EtatFiche> etat = Admin::etatFiche(c.db, entier(id, "idFiche"));
  if (!etat) throw Refus{404, QStringLiteral("programme inconnu")};
  auteurDeProgrammes(c);
  soiMeme(c, etat->idUtilisateur);
  if (etat->fichePubliee == kOui) throw Refus{403, QStringLiteral("programme publié")};
  SqlForms::supprimerFiche(c.db, id);
  return ok();
}

// ---- users
// ------------------------------------------------------------------------------------------

Response addActivite(Call &c) {
  const Form f = formulaire(c);
  const QString idFilm = champ(f, "idFilm");
  // Only the form of the id is checked; the text is what ajouterActivite receives.
  entier(idFilm, "idFilm");
  const QString user = champCourt(f, "idUtilisateur");
  soiMeme(c, user);
  typeConnu(c, user, 404);
  SqlForms::ajouterActivite(c.db, idFilm, user);
  return ok();
}

Response addUtilisateur(Call &c) {
  const Form f = formulaire(c);
  const QString id = champCourt(f, "nouvelId");
  // Tested before parmi so that a request for this type is answered 403, as a forbidden act, and
  // not 400, as an unknown word.
  const QString type = champ(f, "typeUtilisateur");
  // Administrators are named on the server, never by a request.
  if (type == QLatin1String("ADM")) throw Refus{403, QStringLiteral("type ADM refusé")};
  parmi(type, {QStringLiteral("STD"), QStringLiteral("EDI")}, "typeUtilisateur");
  const QString ip = champ(f, "adresseIp");
  if (ip.size() > kMaxId) throw Refus{400, QStringLiteral("adresseIp trop longue")};
  const QString plateforme = plateForme(f, "plateforme");
  // With open rights there is no secret to store and no approval to wait for: the requested EDI is
  // passed straight on.
  if (!verifie(c)) {
    SqlForms::ajouterUtilisateur(c.db, id, type == QLatin1String("EDI"), false, plateforme, ip);
    return ok();
  }
  // A registration may arrive without credentials, and c.appelant is then null. When they are
  // present, they must name the id being registered.
  if (c.appelant && c.appelant->idUtilisateur != id)
    throw Refus{403, QStringLiteral("inscription d'un autre id")};
  // Known: its secret was checked (or set) like that of any other call.
  if (Admin::typeUtilisateur(c.db, id)) return ok();
  // The editor right is the administrator's to grant: until then, a request.
  const QString secret = c.appelant ? c.appelant->secret : QString();
  // The type is passed as a request, and only for EDI. Without a secret the digest is stored
  // empty, which authentifier later reads as "not set": the user's first accepted call that needs
  // a right then fixes it.
  Admin::inscrire(c.db, id, type == QLatin1String("EDI") ? type : QString(), plateforme, ip,
                  secret.isEmpty() ? QString() : empreinteSecret(c.site.cleSecrets, secret));
  return ok();
}

Response readDroits(Call &c) {
  const QString user = champ(formulaire(c), "idUtilisateur");
  soiMemeOuAdmin(c, user);
  // The first of the pair is the acceptance of the terms, the second the author right; the
  // handlers that call lireDroits count on this order.
  const auto d = SqlForms::lireDroits(c.db, user);
  return json(QJsonObject{{QStringLiteral("charteAcceptee"), d.first},
                          {QStringLiteral("cineMenuAuteur"), d.second}});
}

Response updateIp(Call &c) {
  const Form f = formulaire(c);
  const QString user = champCourt(f, "idUtilisateur");
  const QString ip = champ(f, "adresseIp");
  // An empty address passes; only the length is bounded.
  if (ip.size() > kMaxId) throw Refus{400, QStringLiteral("adresseIp trop longue")};
  soiMeme(c, user);
  typeConnu(c, user, 404);
  SqlForms::modifierIp(c.db, user, ip);
  return ok();
}

Response updateDroits(Call &c) {
  const Form f = formulaire(c);
  const QString user = champCourt(f, "idUtilisateur");
  const bool charte = parmi(champ(f, "charteAcceptee"), {kOui, kNon}, "charteAcceptee") == kOui;
  // What happens depends on the stored right. Asking "Oui" while "Non" is stored gives 403. Asking
  // "Non" while "Oui" is stored changes nothing with checked rights and removes the right with
  // open ones.
  bool auteur = parmi(champ(f, "cineMenuAuteur"), {kOui, kNon}, "cineMenuAuteur") == kOui;
  soiMeme(c, user);
  const auto actuels = SqlForms::lireDroits(c.db, user);
  // The author right is granted by the administrators, not taken by a request.
  if (auteur && !actuels.second) throw Refus{403, QStringLiteral("droit d'auteur non accordé")};
  // Nor dropped by one: a user changes only its acceptance of the terms.
  if (verifie(c)) auteur = actuels.second;
  SqlForms::modifierDroits(c.db, user, charte, auteur);
  return ok();
}

// ---- poster upload -----------------------------------------------------------------------------

bool estImage(const QByteArray &b) {
  // Looks only at the first bytes, for the PNG signature or the three-byte one below. The rest is
  // not decoded, and the extension of the file name is not compared with the content.
  static const QByteArray png("\x89PNG\r\n\x1a\n", 8);
  return b.startsWith(png) || b.startsWith(QByteArray("\xff\xd8\xff", 3));
}

Response addAffiche(Call &c) {
  // An identity is needed even under open rights, because the type and the last programme of that
  // user decide what may be written.
  const QString user = identiteAppelant(c);
  const QString type = typeConnu(c, user, 401);

  // A form of another type could parse without trouble and then merely lack its file, so the type
  // is named first as the cause.
  if (mediaType(c.request.contentType) != "multipart/form-data")
    throw Refus{400, QStringLiteral("multipart attendu")};
  const Form f = formulaire(c);
  // The pointer refers to data held by f, which must therefore live until the picture is written.
  const FilePart *pic = f.file(QStringLiteral("pic"));
  if (!pic) throw Refus{400, QStringLiteral("partie pic manquante")};
  if (pic->data.size() > kMaxAffiche) throw Refus{413, QStringLiteral("image trop grande")};
  // The name is appended to the poster folder below, so it must not be able to lead out of it.
  if (!nomDeFichierSimple(pic->fileName)) throw Refus{400, QStringLiteral("nom de fichier refusé")};
  if (c.site.posterDir.isEmpty()) throw Refus{500, QStringLiteral("pas de dossier d'affiches")};

  QString cible = pic->fileName;
  if (cible == QLatin1String("fichierImageProgramme.png")) {
    // The client always sends this name: the picture belongs to the
    // programme that its author saved last.
    if (type != QLatin1String("ADM") && !SqlForms::lireDroits(c.db, user).second)
      throw Refus{403, QStringLiteral("pas auteur de programmes")};
    // From here on, a picture or programme that does not suit is answered with status 200 and
    // "NOK" plus a reason, while missing rights are thrown as 403.
    if (!estImage(pic->data)) return Response::text(200, "NOK", QStringLiteral("pas une image"));
    const std::optional<qint64> id = Admin::derniereFiche(c.db, user);
    if (!id) return Response::text(200, "NOK", QStringLiteral("aucun programme"));
    const std::optional<Admin::EtatFiche> etat = Admin::etatFiche(c.db, *id);
    if (!etat || etat->fichePubliee == kOui)
      return Response::text(200, "NOK", QStringLiteral("programme publié"));
    // The stored name decides where the picture goes. If there is none, one is made from the id
    // and recorded before the file is written: programme 12 gets "programme-12.png".
    cible = etat->fichierImage;
    if (cible.isEmpty()) {
      cible = QStringLiteral("programme-%1.png").arg(*id);
      Admin::nommerImageFiche(c.db, *id, cible);
    }
    // This name comes from the database, not from the upload checked above, so it is tested again
    // before it enters a path.
    if (!nomDeFichierSimple(cible)) return Response::text(200, "NOK", QStringLiteral("nom stocké"));
    // Named before a film took that poster name: still never over another file.
    if (Admin::imageOccupee(c.db, cible, *id))
      return Response::text(200, "NOK", QStringLiteral("image d'un autre fichier"));
  } else {
    // Any other name is a film's poster. The type was read from the database, so the restriction
    // holds under open rights too.
    if (type != QLatin1String("EDI") && type != QLatin1String("ADM"))
      throw Refus{403, QStringLiteral("affiches réservées aux éditeurs")};
    if (!estImage(pic->data)) return Response::text(200, "NOK", QStringLiteral("pas une image"));
  }

  // QSaveFile writes to a temporary file and puts it in place on commit(). A short write stops the
  // chain before commit(), so the previous picture stays whole and a reader does not meet half a
  // file.
  QSaveFile out(c.site.posterDir + QLatin1Char('/') + cible);
  if (!out.open(QIODevice::WriteOnly) || out.write(pic->data) != pic->data.size() || !out.commit())
    throw Refus{500, QStringLiteral("écriture de l'affiche impossible")};
  return ok();
}

}  // namespace

// Tells whether a name can be joined to a folder without leaving it. Refusing a leading dot covers
// ".", ".." and hidden files; both kinds of slash and control characters are refused anywhere.
// "a..b.png" passes.
bool nomDeFichierSimple(const QString &name) {
  if (name.isEmpty() || name.size() > 200 || name.startsWith(QLatin1Char('.'))) return false;
  for (const QChar ch : name)
    if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.unicode() < 0x20 ||
        ch.unicode() == 0x7f)
      return false;
  return true;
}

// The names must be spelt exactly as the keys of endpoints(), "readDroisUtilisateur.php" included.
// A new endpoint that only reads has to be added here, or changeLeCatalogue will count it as a
// change.
bool enLectureSeule(const QString &endpoint) {
  static const QSet<QString> lectures = {
      QStringLiteral("wbs.php"),
      QStringLiteral("suggestions.php"),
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
      QStringLiteral("santeLiens.php"),
  };
  return lectures.contains(endpoint);
}

// Both are open to anyone, and their handlers do not look at c.appelant, so the answer does not
// depend on who asks.
bool reponseEnCache(const QString &endpoint) {
  return endpoint == QLatin1String("wbs.php") || endpoint == QLatin1String("suggestions.php");
}

// Lists the writes that leave the catalogue alone; whatever is in neither list counts as a change.
// So "addAffiche.php" and "addLinks.php" give true, "wbs.php" and "addMessage.php" false, and a
// new endpoint gives true until it is listed.
bool changeLeCatalogue(const QString &endpoint) {
  static const QSet<QString> ailleurs = {
      QStringLiteral("addMessage.php"),
      QStringLiteral("deleteMessage.php"),
      QStringLiteral("setMessageLu.php"),
      QStringLiteral("addFicheMenu.php"),
      QStringLiteral("updateFicheMenu.php"),
      QStringLiteral("deleteFicheMenu.php"),
      QStringLiteral("addActiviteUtilisateur.php"),
      QStringLiteral("addUtilisateur.php"),
      QStringLiteral("updateIpUtilisateur.php"),
      QStringLiteral("updateDroitsUtilisateur.php"),
      QStringLiteral("signalerLien.php"),
  };
  return !enLectureSeule(endpoint) && !ailleurs.contains(endpoint);
}

// Built on the first call and then only read. The Droit is the first gate, applied by servir; the
// handlers marked Inscrit still check ownership or type themselves where the comments below say
// so.
const QHash<QString, Service> &endpoints() {
  using D = Droit;
  static const QHash<QString, Service> table = {
      // Catalogue, roots, versions, information texts: anyone.
      {QStringLiteral("wbs.php"), {wbs, D::Libre}},
      {QStringLiteral("suggestions.php"), {suggestions, D::Libre}},
      {QStringLiteral("getRacineUrlAfficheEtImage.php"), {racines, D::Libre}},
      {QStringLiteral("GetlastVersion.php"), {derniereVersion, D::Libre}},
      {QStringLiteral("readInfos.php"), {readInfos, D::Libre}},
      // Catalogue writes and posters: editors and administrators.
      {QStringLiteral("addFilm.php"), {addFilm, D::Editeur}},
      {QStringLiteral("updateFilm.php"), {updateFilm, D::Editeur}},
      {QStringLiteral("deleteFilm.php"), {deleteFilm, D::Editeur}},
      {QStringLiteral("putLinkToDeath.php"), {putLinkToDeath, D::Editeur}},
      {QStringLiteral("putLinkToAlive.php"), {putLinkToAlive, D::Editeur}},
      {QStringLiteral("deleteLink.php"), {deleteLink, D::Editeur}},
      // Link health: the checks' outcomes for editors; reports from any user.
      {QStringLiteral("santeLiens.php"), {santeLiens, D::Editeur}},
      {QStringLiteral("signalerLien.php"), {signalerLien, D::Inscrit}},
      // Harvested links: any user, for films that exist.
      {QStringLiteral("addLinks.php"), {addLinks, D::Inscrit}},
      // Messages: one's own (addressed to oneself or to ALL), written as
      // oneself; the administrator handles any and writes to ALL.
      {QStringLiteral("addMessage.php"), {addMessage, D::Inscrit}},
      {QStringLiteral("deleteMessage.php"), {deleteMessage, D::Inscrit}},
      {QStringLiteral("setMessageLu.php"), {setMessageLu, D::Inscrit}},
      {QStringLiteral("getMaxIdMessageEnvoye.php"), {maxIdMessage, D::Inscrit}},
      {QStringLiteral("readMessagesRecus.php"), {messagesRecus, D::Inscrit}},
      {QStringLiteral("readMessagesEnvoyes.php"), {messagesEnvoyes, D::Inscrit}},
      // Without its password: the server sends the notification mail.
      {QStringLiteral("readServeurSmtp.php"), {serveurSmtp, D::Inscrit}},
      {QStringLiteral("readAdminContactMessagerie.php"), {contactAdmin, D::Inscrit}},
      // Programmes: authors, their own unpublished ones; the published one is everyone's.
      {QStringLiteral("addFicheMenu.php"), {addFicheMenu, D::Inscrit}},
      {QStringLiteral("updateFicheMenu.php"), {updateFicheMenu, D::Inscrit}},
      {QStringLiteral("readFicheMenu.php"), {readFicheMenu, D::Inscrit}},
      {QStringLiteral("deleteFicheMenu.php"), {deleteFicheMenu, D::Inscrit}},
      // Users: each for itself; registration asks for EDI, never gets it.
      {QStringLiteral("addActiviteUtilisateur.php"), {addActivite, D::Inscrit}},
      {QStringLiteral("addUtilisateur.php"), {addUtilisateur, D::Inscription}},
      {QStringLiteral("readDroisUtilisateur.php"), {readDroits, D::Inscrit}},
      {QStringLiteral("updateIpUtilisateur.php"), {updateIp, D::Inscrit}},
      {QStringLiteral("updateDroitsUtilisateur.php"), {updateDroits, D::Inscrit}},
      // Posters: editors; a programme's picture: its author.
      {QStringLiteral("addAffiche.php"), {addAffiche, D::Inscrit}},
  };
  return table;
}

namespace {

// Tested before the database is read or a digest computed.
constexpr int kMaxSecret = 256;

// The caller named by basic authentication, its secret checked against the
// stored digest. Nothing for a call without a credential; throws 401 for a
// wrong secret or, unless `inscription`, an id not registered.
std::optional<Appelant> authentifier(Call &c, bool inscription, bool *fixer) {
  const Request &r = c.request;
  // An absent or empty user name means "no credential" and is not an error here: servir decides
  // whether the service can do without one.
  if (!r.basicUser || r.basicUser->isEmpty()) return std::nullopt;
  Appelant a;
  a.idUtilisateur = *r.basicUser;
  a.secret = r.basicPassword;
  if (a.idUtilisateur.size() > kMaxId || a.secret.isEmpty() || a.secret.size() > kMaxSecret)
    throw Refus{401, QStringLiteral("identifiants refusés")};
  const std::optional<Admin::Utilisateur> u = Admin::lireUtilisateur(c.db, a.idUtilisateur);
  if (!u) {
    if (!inscription) throw Refus{401, QStringLiteral("utilisateur inconnu")};
    // An id about to register comes back with its secret but an empty type, so it passes neither
    // the editor nor the administrator test.
    return a;
  }
  // Only signals that the digest is missing. servir stores it after the handler has succeeded, and
  // the Libre branch ignores the signal.
  if (u->empreinte.isEmpty())
    *fixer = true;  // known from before the secrets: its first call sets it
  else if (!secretValide(c.site.cleSecrets, a.secret, u->empreinte))
    throw Refus{401, QStringLiteral("secret refusé")};
  a.type = u->typeUtilisateur;
  a.auteur = u->auteur;
  return a;
}

}  // namespace

Response servir(const Service &service, Call &c) {
  // Open rights skip authentication and the Droit altogether, and no caller is set for the
  // handler.
  if (c.site.droitsOuverts) return service.fonction(c);
  if (service.droit == Droit::Libre) {
    // No credential is needed, but one that is sent must be right; an id not
    // registered reads as anyone. A read does not set a first secret.
    bool premierSecret = false;
    // Called for the 401 it may throw; the caller it returns is dropped, so Libre handlers run
    // without c.appelant even when the credential is right.
    authentifier(c, /*inscription=*/true, &premierSecret);
    return service.fonction(c);
  }
  bool fixer = false;
  const std::optional<Appelant> appelant =
      authentifier(c, service.droit == Droit::Inscription, &fixer);
  // Past this test only an Inscription service can be without a caller, which is what allows
  // appelant to be dereferenced in the editor test below.
  if (!appelant && service.droit != Droit::Inscription)
    throw Refus{401, QStringLiteral("sans identité")};
  if (service.droit == Droit::Editeur && appelant->type != QLatin1String("EDI") &&
      appelant->type != QLatin1String("ADM"))
    throw Refus{403, QStringLiteral("réservé aux éditeurs")};
  // Points at a local of this function, so a handler may use the caller during the call but must
  // not keep the pointer.
  c.appelant = appelant ? &*appelant : nullptr;
  // A Refus thrown by the handler leaves from here, so the first secret of a refused call is not
  // recorded.
  Response out = service.fonction(c);
  // A refused call writes nothing, not even the digest.
  if (fixer && out.status < 400)
    Admin::fixerEmpreinte(c.db, appelant->idUtilisateur,
                          empreinteSecret(c.site.cleSecrets, appelant->secret));
  // The caller it points to ends with this function, so the pointer is cleared before the Call
  // goes back.
  c.appelant = nullptr;
  return out;
}

}  // namespace Server
