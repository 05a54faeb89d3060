// The reference server over HTTPS on loopback, called with the client's own
// HTTP layer, on every engine available: the web services, the uploads, the
// static roots, the administration commands and the program itself.

#include "core/FilmJson.h"
#include "core/ProgrammeJson.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "remote/sql/FilmWrites.h"
#include "remote/sql/Schema.h"
#include "remote/sql/ServerForms.h"
#include "server/AdminForms.h"
#include "server/Cli.h"
#include "server/FormParser.h"
#include "server/WebServer.h"
#include "support/FilmsDeTest.h"
#include "support/ReferenceServer.h"
#include "support/TestCa.h"
#include "support/TestDatabases.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QThread>
#include <QUrl>
#include <QtTest>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'p');
const QByteArray kJpeg = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(64, 'j');

// The reference server with the calls these tests make on it.
struct Banc : ReferenceServer {
  QString url(const QString &endpoint) const { return serveur->baseUrl() + endpoint; }
  QString racine(const QString &path) const { return serveur->publicUrl() + path; }
  QStringList lignes() { return lignesJournal(); }
  QStringList fichiers() const {
    return QDir(affiches.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  // The identity the calls below carry: the id with its secret; an empty id
  // sends none.
  QString id;
  QString secret;
  void comme(const QString &idUtilisateur, const QString &s = {}) {
    id = idUtilisateur;
    secret = s.isEmpty() ? QStringLiteral("secret-de-") + idUtilisateur : s;
  }

  HttpResponse envoyer(HttpRequest req) const {
    req.url = url(req.url);
    req.method = HttpRequest::Method::Post;
    req.basicAuth = !id.isEmpty();
    req.user = id;
    req.password = secret;
    return Http::send(req);
  }
  HttpResponse form(const QString &endpoint, const FormFields &fields) const {
    HttpRequest req;
    req.url = endpoint;
    req.encoding = HttpRequest::Encoding::Form;
    req.fields = fields;
    return envoyer(req);
  }
  HttpResponse json(const QString &endpoint, const QByteArray &corps) const {
    HttpRequest req;
    req.url = endpoint;
    req.encoding = HttpRequest::Encoding::Json;
    req.json = corps;
    return envoyer(req);
  }
  HttpResponse json(const QString &endpoint, const QJsonValue &v) const {
    const QJsonDocument doc =
        v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    return json(endpoint, doc.toJson(QJsonDocument::Compact));
  }
};

std::unique_ptr<Banc> demarrer(
    const TestCa &ca, const QString &engine,
    std::chrono::milliseconds cache = std::chrono::milliseconds(0),
    std::function<std::chrono::steady_clock::time_point()> horloge = {}) {
  auto b = std::make_unique<Banc>();
  const bool lance = b->lancer(ca, engine, [&](Server::ServeOptions &o) {
    o.cacheLifetime = cache;
    o.cacheHorloge = std::move(horloge);
  });
  if (!lance) return nullptr;
  // Calls made as an editor unless a test says otherwise.
  b->ajouterUtilisateur(QStringLiteral("editeur"), QStringLiteral("EDI"));
  b->comme(QStringLiteral("editeur"));
  return b;
}

QJsonDocument jsonDe(const HttpResponse &r) { return QJsonDocument::fromJson(r.body); }

// The keys of the protocol's records, written out here: the answers are
// checked against the protocol, not against the code that writes them.
const QStringList kClesFilm{
    "titre",         "idJournal",    "dbRowId",      "date",       "duree",          "numeroTmdb",
    "urlTmdb",       "urlFondEcran", "picFondEcran", "synopsis",   "fichierAffiche", "urlAffiche",
    "afficheSurUrl", "inPlaylist",   "genres",       "directeurs", "acteurs",        "liens"};
const QStringList kClesLien{"idJournal", "idFilm",    "urlLien",   "urlLienSansPub",
                            "dbRowId",   "nomPlayer", "dateAjout", "lienMort"};
const QStringList kClesMessage{"idMessage",      "idAuteur",  "idDestinataire",
                               "idConversation", "dateHeure", "messageLu",
                               "contenu",        "sujet",     "typeMessage"};
const QStringList kClesProgramme{
    "idFicheProgramme",       "idUtilisateur",          "dateHeure",
    "titreAuProgramme",       "descriptionAuProgramme", "typeAffichage",
    "enAttenteDePublication", "fichePubliee",           "fichierImage",
    "picProgramme",           "filmsAuProgramme"};
const QStringList kClesFilmAuProgramme{"film", "descriptionFilm"};

QStringList triees(QStringList cles) {
  std::sort(cles.begin(), cles.end());
  return cles;
}

QStringList titres(const QJsonArray &films) {
  QStringList out;
  for (const QJsonValue &f : films) out << f.toObject().value("titre").toString();
  return out;
}

QStringList urlsLiens(const QJsonObject &film) {
  QStringList out;
  for (const QJsonValue &l : film.value("liens").toArray())
    out << l.toObject().value("urlLien").toString() + "=" +
               l.toObject().value("lienMort").toString();
  return out;
}

void ajouterUtilisateur(Db::Executor &db, const QString &id, const QString &type,
                        bool auteur = false) {
  SqlForms::ajouterUtilisateur(db, id, type == "EDI", type == "ADM", "WIN", "127.0.0.1");
  if (auteur) SqlForms::modifierDroits(db, id, true, true);
}

QJsonObject message(const QString &auteur, const QString &dest, const QString &conversation,
                    const QString &contenu) {
  return {{"idMessage", ""},          {"idAuteur", auteur},
          {"idDestinataire", dest},   {"idConversation", conversation},
          {"dateHeure", ""},          {"messageLu", "Non"},
          {"contenu", contenu},       {"sujet", "Sujet"},
          {"typeMessage", "question"}};
}

// The upload record as the client builds it.
QJsonObject ficheEnvoi(EnvoiFiche envoi, const QString &id, const QString &titre,
                       const QStringList &idsFilms, const QString &fichierImage = {},
                       const QString &publiee = "Non") {
  FicheMenu f = FicheMenu::modele(envoi == EnvoiFiche::Ajout ? id : QString());
  if (envoi == EnvoiFiche::Modification) f.idFicheProgramme = id;
  f.titreAuProgramme = titre;
  f.fichierImage = fichierImage;
  f.enAttenteDePublication = "Oui";
  f.fichePubliee = publiee;
  for (const QString &idFilm : idsFilms) {
    FilmAuProgramme e;
    e.film = std::make_shared<Film>(film("x", "01/01/2000"));
    e.film->dbRowId = idFilm;
    e.descriptionFilm = "pour " + idFilm;
    f.filmsAuProgramme << e;
  }
  return ficheEnvoiToJson(f, envoi);
}

QJsonArray lireFiches(const Banc &b, const QString &type, const QString &user,
                      const QString &id = {}) {
  const HttpResponse r = b.form("readFicheMenu.php",
                                {{"idUtilisateur", user}, {"idFiche", id}, {"typeLecture", type}});
  return r.status == 200 ? jsonDe(r).array()
                         : QJsonArray{{QStringLiteral("statut %1").arg(r.status)}};
}

// Rows of every table: "nothing written" compares two of these.
QString comptes(Db::Executor &db) {
  QStringList out;
  for (const char *t : {"films", "liens", "castingActeurs", "messages", "utilisateurs",
                        "fichesMenu", "filmsAuMenu", "activiteDuStreaming", "versions"})
    out << QString::number(
        db.execute(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(t)).first("compte").integer(0));
  return out.join(',');
}

int commande(const QStringList &args, QString *sortie = nullptr) {
  QString out, err;
  QTextStream o(&out), e(&err);
  const int code = Server::runCommand(args, o, e);
  o.flush();
  e.flush();
  if (sortie) *sortie = out + err;
  return code;
}

}  // namespace

class TestServer : public QObject {
  Q_OBJECT

  TestCa ca_;
  std::unique_ptr<Banc> partage_;  // for the tests that do not write

  static void engines() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testEngines()) QTest::newRow(qPrintable(e)) << e;
  }

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    Settings s;
    s.extraCaFile = ca_.caFile();
    Settings::setCurrent(s);
    partage_ = demarrer(ca_, "sqlite");
    QVERIFY(partage_);
  }
  void cleanupTestCase() { partage_.reset(); }

  // ---- catalogue -----------------------------------------------------------------------------

  // Catalogue answers are kept until a web-service write, and for a write
  // the server did not see (an administration command) at most their lifetime.
  void catalogueAnswersKeptUntilAWrite() {
    std::atomic<std::chrono::steady_clock::time_point::rep> maintenant{0};
    auto b = demarrer(ca_, "sqlite", std::chrono::seconds(10), [&maintenant] {
      return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(maintenant));
    });
    QVERIFY(b);
    const auto compte = [&](const char *saisie) {
      return b->form("wbs.php", wbsChamps("Titre", saisie, "Oui")).body;
    };
    const auto page = [&] {
      return titres(
          jsonDe(b->form("wbs.php", wbsChamps("Titre", "nuit", "Non", "0", "20"))).array());
    };
    QCOMPARE(compte("nuit"), QByteArray("0"));
    QCOMPARE(page(), QStringList());
    SqlForms::ajouterFilm(b->db(), film("Nuit blanche", "01/02/2003"));
    QCOMPARE(compte("nuit"), QByteArray("0"));
    QCOMPARE(compte("blanche"), QByteArray("1"));  // another request, another answer

    QCOMPARE(b->json("addFilm.php", filmToJson(film("Nuit noire", "01/02/2004"))).status, 200);
    QCOMPARE(compte("nuit"), QByteArray("2"));
    QCOMPARE(page(), (QStringList{"Nuit noire", "Nuit blanche"}));
    // A refused write empties it as well: it may have written part of its work.
    QCOMPARE(b->form("deleteFilm.php", {{"idFilm", "abc"}}).status, 400);

    SqlForms::ajouterFilm(b->db(), film("Nuit claire", "01/02/2005"));
    QCOMPARE(compte("nuit"), QByteArray("3"));
    SqlForms::ajouterFilm(b->db(), film("Nuit grise", "01/02/2006"));
    QCOMPARE(compte("nuit"), QByteArray("3"));
    maintenant += std::chrono::steady_clock::duration(std::chrono::seconds(10)).count();
    QCOMPARE(compte("nuit"), QByteArray("4"));
    QCOMPARE(page().size(), 4);
  }

  // A write that lands between the read of an answer and its keeping: that
  // answer, read before the write, is not given again afterwards.
  void answerReadAcrossAWriteIsNotKept() {
    std::mutex mutex;
    std::condition_variable cv;
    int etape = 0;  // 1: the first read is done and waits; 2: the write is done
    auto b = std::make_unique<Banc>();
    QVERIFY(b->lancer(ca_, "sqlite", [&](Server::ServeOptions &o) {
      o.cacheLifetime = std::chrono::seconds(60);
      o.http.threads = 3;
      o.apresLectureCatalogue = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (etape != 0) return;
        etape = 1;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(20), [&] { return etape == 2; });
      };
    }));
    b->ajouterUtilisateur("editeur", "EDI");
    b->comme("editeur");
    const auto compte = [&] { return b->form("wbs.php", wbsChamps("Titre", "nuit", "Oui")); };
    HttpResponse lue;
    std::thread lecteur([&] { lue = compte(); });
    bool enAttente = false;
    {
      std::unique_lock<std::mutex> lock(mutex);
      enAttente = cv.wait_for(lock, std::chrono::seconds(20), [&] { return etape == 1; });
    }
    const int ecriture =
        enAttente ? b->json("addFilm.php", filmToJson(film("Nuit blanche", "01/02/2003"))).status
                  : 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      etape = 2;
      cv.notify_all();
    }
    lecteur.join();
    QVERIFY(enAttente);
    QCOMPARE(ecriture, 200);
    QCOMPARE(lue.body, QByteArray("0"));  // read before the write
    QCOMPARE(compte().body, QByteArray("1"));
  }

  void catalogueCountPageAndDetail_data() { engines(); }
  void catalogueCountPageAndDetail() {
    QFETCH(QString, engine);
    auto b = demarrer(ca_, engine);
    QVERIFY(b);
    QStringList ids;
    for (const Film &f :
         {film("La nuit américaine", "24/05/1973", {"https://p.test/1"}),
          film("Nuit et brouillard", "01/01/1956"), film("L'été meurtrier", "11/05/1983")}) {
      const HttpResponse r = b->json("addFilm.php", filmToJson(f));
      QCOMPARE(r.status, 200);
      ids << QString::fromUtf8(r.body);
    }

    QCOMPARE(b->form("wbs.php", wbsChamps("Titre", "nuit", "Oui")).body, QByteArray("2"));
    QCOMPARE(b->form("wbs.php", wbsChamps("Titre", "zzzz", "Oui")).body, QByteArray("0"));
    QCOMPARE(b->form("wbs.php", wbsChamps("Acteur", "Bisset", "Oui")).body, QByteArray("3"));
    QCOMPARE(b->form("wbs.php", wbsChamps("Titre", "l'", "Oui")).body, QByteArray("1"));

    const HttpResponse page = b->form("wbs.php", wbsChamps("Titre", "nuit", "Non", "0", "1"));
    QCOMPARE(page.status, 200);
    QVERIFY(page.contentType.startsWith("application/json"));
    const QJsonArray un = jsonDe(page).array();
    QCOMPARE(titres(un), QStringList{"La nuit américaine"});  // newest release first
    const QJsonObject f = un.at(0).toObject();
    QCOMPARE(triees(f.keys()), triees(kClesFilm));
    QCOMPARE(f.value("afficheSurUrl"), QJsonValue(false));
    QCOMPARE(f.value("inPlaylist"), QJsonValue(true));
    QVERIFY(f.value("picFondEcran").isNull());
    QCOMPARE(f.value("dbRowId").toString(), ids.at(0));
    QCOMPARE(f.value("urlAffiche").toString(),
             b->racine("/affiches/") + f.value("fichierAffiche").toString());

    QCOMPARE(
        titres(jsonDe(b->form("wbs.php", wbsChamps("Titre", "nuit", "Non", "1", "20"))).array()),
        QStringList{"Nuit et brouillard"});
    QCOMPARE(
        titres(jsonDe(b->form("wbs.php", wbsChamps("Date d'ajout", "", "Non", "0", "20"))).array()),
        (QStringList{"L'été meurtrier", "Nuit et brouillard", "La nuit américaine"}));
    QCOMPARE(jsonDe(b->form("wbs.php", wbsChamps("Titre", "nuit", "Non", "5", "20"))).array(),
             QJsonArray());

    const HttpResponse detail = b->form("wbs.php", wbsChamps("LAST", ids.at(0), "Non"));
    QCOMPARE(detail.status, 200);
    const QJsonObject d = jsonDe(detail).object();
    QCOMPARE(triees(d.keys()), triees(kClesFilm));
    QCOMPARE(triees(d.value("liens").toArray().at(0).toObject().keys()), triees(kClesLien));
    QCOMPARE(d.value("titre").toString(), QStringLiteral("La nuit américaine"));
    QCOMPARE(d.value("genres").toArray(), QJsonArray{"Drame"});
    QCOMPARE(d.value("directeurs").toArray(), QJsonArray{"François Truffaut"});
    QCOMPARE(d.value("acteurs").toArray().size(), 2);
    QCOMPARE(urlsLiens(d), QStringList{"https://p.test/1=Non"});
  }

  void filmAndLinkWrites_data() { engines(); }
  void filmAndLinkWrites() {
    QFETCH(QString, engine);
    auto b = demarrer(ca_, engine);
    QVERIFY(b);
    const QString a = b->json("addFilm.php",
                              filmToJson(film("Baisers volés", "04/09/1968", {"https://p.test/a"})))
                          .body;
    // The same title and date again: the stored film, with only the new link added.
    const HttpResponse again = b->json(
        "addFilm.php",
        filmToJson(film("Baisers volés", "04/09/1968", {"https://p.test/a", "https://p.test/a2"})));
    QCOMPARE(QString::fromUtf8(again.body), a);
    const QString bid =
        b->json("addFilm.php", filmToJson(film("Domicile conjugal", "09/09/1970"))).body;
    QVERIFY(a != bid);
    const auto detail = [&](const QString &id) {
      return jsonDe(b->form("wbs.php", wbsChamps("LAST", id, "Non"))).object();
    };
    QCOMPARE(urlsLiens(detail(a)), (QStringList{"https://p.test/a=Non", "https://p.test/a2=Non"}));

    Film changement = film("Baisers volés", "04/09/1968");
    changement.dbRowId = bid;
    QCOMPARE(b->json("updateFilm.php", filmToJson(changement)).body, QByteArray("NOK"));
    changement = film("Domicile conjugal", "09/09/1970");
    changement.dbRowId = bid;
    changement.duree = QStringLiteral("1h 40m");
    changement.acteurs = QStringList{QStringLiteral("Claude Jade")};
    const HttpResponse ok = b->json("updateFilm.php", filmToJson(changement));
    QCOMPARE(ok.body, QByteArray("OK"));
    QCOMPARE(detail(bid).value("duree").toString(), QStringLiteral("1h 40m"));
    QCOMPARE(detail(bid).value("acteurs").toArray(), QJsonArray{"Claude Jade"});

    const QJsonArray liens{
        QJsonObject{{"idFilm", bid}, {"urlLien", "https://p.test/b"}, {"lienMort", "Non"}},
        QJsonObject{{"idFilm", bid}, {"urlLien", "https://p.test/a"}, {"lienMort", "Non"}}};
    QCOMPARE(b->json("addLinks.php", liens).status, 200);
    QCOMPARE(urlsLiens(detail(bid)), QStringList{"https://p.test/b=Non"});  // a's link stays a's
    QCOMPARE(b->form("putLinkToDeath.php", {{"urlLien", "https://p.test/b"}}).status, 200);
    QCOMPARE(urlsLiens(detail(bid)), QStringList{"https://p.test/b=Oui"});
    QCOMPARE(b->form("putLinkToAlive.php", {{"urlLien", "https://p.test/b"}}).status, 200);
    QCOMPARE(urlsLiens(detail(bid)), QStringList{"https://p.test/b=Non"});
    QCOMPARE(b->form("deleteLink.php", {{"urlLien", "https://p.test/b"}}).status, 200);
    QCOMPARE(urlsLiens(detail(bid)), QStringList());

    QCOMPARE(b->form("deleteFilm.php", {{"idFilm", bid}}).status, 200);
    QCOMPARE(b->form("wbs.php", wbsChamps("LAST", bid, "Non")).status, 404);
    QCOMPARE(b->form("wbs.php", wbsChamps("Date d'ajout", "", "Oui")).body, QByteArray("1"));
  }

  // ---- versions, roots, information texts -------------------------------------------------

  void versionsRootsAndInfos_data() { engines(); }
  void versionsRootsAndInfos() {
    QFETCH(QString, engine);
    auto b = demarrer(ca_, engine);
    QVERIFY(b);
    const FormFields racines{{"typeUser", "STD"}, {"plateForme", "WIN"}, {"version", "0.30"}};
    const FormFields derniere{{"typeUser", "STD"}, {"plateForme", "WIN"}};
    QCOMPARE(b->form("getRacineUrlAfficheEtImage.php", racines).status, 404);
    QCOMPARE(b->form("GetlastVersion.php", derniere).status, 404);
    QCOMPARE(b->form("readInfos.php", {{"typeInfo", "CG"}}).status, 404);

    for (const auto &[user, numero, tag] :
         {std::tuple{"STD", "0.30", "s30"}, {"STD", "0.31", "s31"}, {"EDI", "0.30", "e30"}}) {
      Server::Admin::LigneVersion v;
      v.numeroVersion = numero;
      v.urlVersion = QStringLiteral("https://dl.test/") + tag;
      v.fichierConcerne = QStringLiteral("tarvel-%1.zip").arg(tag);
      v.typeRelease = "mineure";
      v.typePlateforme = "WIN";
      v.typeUser = user;
      v.urlAffiche = QStringLiteral("https://aff.test/%1/").arg(tag);
      v.urlImage = QStringLiteral("https://img.test/%1/").arg(tag);
      Server::Admin::ajouterVersion(b->db(), v);
    }
    QCOMPARE(jsonDe(b->form("getRacineUrlAfficheEtImage.php", racines)).object(),
             (QJsonObject{{"urlAffiche", "https://aff.test/s30/"},
                          {"urlImage", "https://img.test/s30/"}}));
    QCOMPARE(jsonDe(b->form("getRacineUrlAfficheEtImage.php",
                            {{"typeUser", "EDI"}, {"plateForme", "WIN"}, {"version", "0.30"}}))
                 .object()
                 .value("urlAffiche"),
             QJsonValue("https://aff.test/e30/"));
    QCOMPARE(jsonDe(b->form("GetlastVersion.php", derniere)).object(),
             (QJsonObject{{"version", "0.31"},
                          {"url", "https://dl.test/s31"},
                          {"fichier", "tarvel-s31.zip"},
                          {"appli", "tarvel-s31.zip"},
                          {"typeRelease", "mineure"}}));
    QCOMPARE(b->form("GetlastVersion.php", {{"typeUser", "STD"}, {"plateForme", "MAC"}}).status,
             404);

    Server::Admin::ecrireInfo(b->db(), "CG", "Ancien", "vieux", "Onglet");
    Server::Admin::ecrireInfo(b->db(), "CG", "Conditions", "Texte « accentué »\nsur deux lignes",
                              "CGU");
    QCOMPARE(jsonDe(b->form("readInfos.php", {{"typeInfo", "CG"}})).object(),
             (QJsonObject{{"titreInfo", "Conditions"},
                          {"contenuInfo", "Texte « accentué »\nsur deux lignes"},
                          {"titreOnglet", "CGU"}}));
  }

  // ---- users ------------------------------------------------------------------------------------

  void usersAndRights_data() { engines(); }
  void usersAndRights() {
    QFETCH(QString, engine);
    auto b = demarrer(ca_, engine);
    QVERIFY(b);
    const auto ajout = [&](const QString &id, const QString &type) {
      return b
          ->form("addUtilisateur.php", {{"nouvelId", id},
                                        {"typeUtilisateur", type},
                                        {"plateforme", "WIN"},
                                        {"adresseIp", "10.0.0.1"}})
          .status;
    };
    const auto droits = [&](const QString &id) {
      const HttpResponse r = b->form("readDroisUtilisateur.php", {{"idUtilisateur", id}});
      return r.status == 200 ? jsonDe(r).object() : QJsonObject{{"statut", r.status}};
    };
    b->comme("u1");
    QCOMPARE(ajout("u1", "STD"), 200);
    QCOMPARE(droits("u1"), (QJsonObject{{"charteAcceptee", false}, {"cineMenuAuteur", false}}));
    QCOMPARE(ajout("u1", "EDI"), 200);  // a known id is left as it is
    QCOMPARE(Server::Admin::typeUtilisateur(b->db(), "u1").value_or("?"), QStringLiteral("STD"));
    b->comme("chef");
    QCOMPARE(ajout("chef", "ADM"), 403);
    QVERIFY(!Server::Admin::typeUtilisateur(b->db(), "chef"));
    b->comme("u1");
    QCOMPARE(droits("editeur"), (QJsonObject{{"statut", 403}}));  // another user's
    b->ajouterUtilisateur("chef", "ADM");
    b->comme("chef");
    QCOMPARE(droits("inconnu"), (QJsonObject{{"statut", 404}}));
    b->comme("u1");

    QCOMPARE(
        b->form("updateDroitsUtilisateur.php",
                {{"idUtilisateur", "u1"}, {"charteAcceptee", "Oui"}, {"cineMenuAuteur", "Non"}})
            .status,
        200);
    QCOMPARE(droits("u1"), (QJsonObject{{"charteAcceptee", true}, {"cineMenuAuteur", false}}));
    // The author right cannot be taken by a request.
    QCOMPARE(
        b->form("updateDroitsUtilisateur.php",
                {{"idUtilisateur", "u1"}, {"charteAcceptee", "Oui"}, {"cineMenuAuteur", "Oui"}})
            .status,
        403);
    QCOMPARE(droits("u1").value("cineMenuAuteur"), QJsonValue(false));

    QCOMPARE(
        b->form("updateIpUtilisateur.php", {{"idUtilisateur", "u1"}, {"adresseIp", "10.0.0.2"}})
            .status,
        200);
    QCOMPARE(
        b->db()
            .execute("SELECT `adresseIp` FROM `utilisateurs` WHERE `idUtilisateur` = ?", {"u1"})
            .first("ip")
            .text(0),
        QStringLiteral("10.0.0.2"));
    QCOMPARE(
        b->form("updateIpUtilisateur.php", {{"idUtilisateur", "x"}, {"adresseIp", "1"}}).status,
        403);
    QCOMPARE(
        b->form("addActiviteUtilisateur.php", {{"idFilm", "7"}, {"idUtilisateur", "u1"}}).status,
        200);
    QCOMPARE(
        b->form("addActiviteUtilisateur.php", {{"idFilm", "7"}, {"idUtilisateur", "x"}}).status,
        403);
  }

  // The secrets: a registration keeps a digest and never the secret; a
  // wrong secret is refused and writes nothing; a user from before the
  // secrets is claimed by its first answered call; the administrator's
  // reset lets a new secret in; an editor request waits for the grant.
  void secrets_data() { engines(); }
  void secrets() {
    QFETCH(QString, engine);
    auto b = demarrer(ca_, engine, std::chrono::seconds(60));
    QVERIFY(b);
    const auto ajout = [&](const QString &id, const QString &type) {
      return b
          ->form("addUtilisateur.php", {{"nouvelId", id},
                                        {"typeUtilisateur", type},
                                        {"plateforme", "WIN"},
                                        {"adresseIp", "10.0.0.1"}})
          .status;
    };
    const auto ip = [&](const QString &id) {
      return b->form("updateIpUtilisateur.php", {{"idUtilisateur", id}, {"adresseIp", "10.9.9.9"}})
          .status;
    };
    const auto fiche = [&](const QString &id) {
      const std::optional<Server::Admin::Utilisateur> u =
          Server::Admin::lireUtilisateur(b->db(), id);
      return u ? QStringList{u->typeUtilisateur, u->typeDemande,
                             u->empreinte.isEmpty() ? "sans" : "avec"}
               : QStringList{"inconnu"};
    };
    const auto ligne = [&](const QString &id) {
      const Db::Result r =
          b->db().execute("SELECT * FROM `utilisateurs` WHERE `idUtilisateur` = ?", {id});
      QStringList out;
      for (int i = 0; i < r.rows.first().values.size(); ++i) out << r.rows.first().text(i);
      return out.join('|');
    };
    const QString secret = QString(64, 'a').replace(10, 6, "0f3c9e");

    b->comme("neuf", secret);
    QCOMPARE(ajout("neuf", "EDI"), 200);
    QCOMPARE(fiche("neuf"), (QStringList{"STD", "EDI", "avec"}));  // a request only
    QVERIFY2(!ligne("neuf").contains(secret), qPrintable(ligne("neuf")));
    QCOMPARE(b->form("addFilm.php", {}).status, 403);
    QCOMPARE(ajout("neuf", "STD"), 200);  // registering again changes nothing
    QCOMPARE(ajout("autre", "STD"), 403);
    QCOMPARE(fiche("autre"), QStringList{"inconnu"});

    // A wrong secret, or none, is refused before anything is written.
    const QString avant = comptes(b->db()) + ligne("neuf");
    for (const QString &faux : {QString("b").repeated(64), secret.left(63), secret + "0"}) {
      b->comme("neuf", faux);
      QCOMPARE(ip("neuf"), 401);
      QCOMPARE(ajout("neuf", "STD"), 401);
    }
    b->comme("neuf", secret.toUpper());
    QCOMPARE(ip("neuf"), 401);
    // Even for an answer the cache holds.
    b->comme("neuf", secret);
    QCOMPARE(b->form("wbs.php", wbsChamps("Titre", "x", "Oui")).status, 200);
    b->comme("neuf", "faux");
    QCOMPARE(b->form("wbs.php", wbsChamps("Titre", "x", "Oui")).status, 401);
    b->id.clear();
    QCOMPARE(ip("neuf"), 401);
    QCOMPARE(comptes(b->db()) + ligne("neuf"), avant);
    b->comme("inconnu");
    QCOMPARE(ip("inconnu"), 401);
    b->comme("neuf", secret);
    QCOMPARE(ip("neuf"), 200);

    // A user from before the secrets: a refused call leaves it without one,
    // its first answered call sets it, and then only that one is accepted.
    ajouterUtilisateur(b->db(), "ancien", "STD");
    b->comme("ancien", "premier");
    QCOMPARE(ip("neuf"), 403);
    QCOMPARE(fiche("ancien"), (QStringList{"STD", "", "sans"}));
    QCOMPARE(ip("ancien"), 200);
    QCOMPARE(fiche("ancien"), (QStringList{"STD", "", "avec"}));
    b->comme("ancien", "second");
    QCOMPARE(ip("ancien"), 401);
    QVERIFY(Server::Admin::oublierEmpreinte(b->db(), "ancien"));
    QCOMPARE(ip("ancien"), 200);
    b->comme("ancien", "premier");
    QCOMPARE(ip("ancien"), 401);

    // The administrator grants the request: the editor now writes films.
    b->ajouterUtilisateur("neuf", "EDI");
    QCOMPARE(fiche("neuf"), (QStringList{"EDI", "", "avec"}));
    b->comme("neuf", secret);
    QCOMPARE(b->json("addFilm.php", filmToJson(film("Jules et Jim", "23/01/1962"))).status, 200);
  }

  // A database from before the secrets gains their columns, its users none.
  void olderDatabaseGainsTheSecretColumns() {
    QTemporaryDir dir;
    {
      auto c = Db::openSqlite(dir.filePath("o.db"));
      c->execute(
          "CREATE TABLE `utilisateurs` (`idUtilisateur` VARCHAR(64) UNIQUE, "
          "`typeUtilisateur` TEXT, `plateforme` TEXT, `dateHeureInscription` TEXT, "
          "`adresseIp` TEXT, `dateheureIp` TEXT, `charteAcceptee` TEXT, "
          "`cineMenuAuteur` TEXT, `emailContact` TEXT)");
      c->execute(
          "INSERT INTO `utilisateurs` (`idUtilisateur`, `typeUtilisateur`) "
          "VALUES ('vieux', 'STD')");
      SqlForms::creerSchema(*c);
      SqlForms::creerSchema(*c);  // twice: nothing added the second time
    }
    QString liste;
    QCOMPARE(commande({"list-users", "--db", "sqlite:" + dir.filePath("o.db")}, &liste), 0);
    QVERIFY2(liste.contains("vieux\tSTD\t-\tno\tno\n"), qPrintable(liste));
  }

  // Open rights: the former behaviour, for a private network.
  void openRights() {
    auto b = std::make_unique<Banc>();
    QVERIFY(b->lancer(ca_, "sqlite", [](Server::ServeOptions &o) { o.droitsOuverts = true; }));
    QCOMPARE(b->form("addUtilisateur.php", {{"nouvelId", "e1"},
                                            {"typeUtilisateur", "EDI"},
                                            {"plateforme", "WIN"},
                                            {"adresseIp", ""}})
                 .status,
             200);
    QCOMPARE(Server::Admin::typeUtilisateur(b->db(), "e1").value_or("?"), QStringLiteral("EDI"));
    QCOMPARE(b->json("addFilm.php", filmToJson(film("Jules et Jim", "23/01/1962"))).status, 200);
    // The server sends the notification mail: its password stays there here too.
    Server::Admin::ecrireCompteSmtp(b->db(), "smtp.test", "587", "bot@test", "s3cr3t");
    const QJsonObject compte = jsonDe(b->form("readServeurSmtp.php", {})).object();
    QVERIFY(!compte.contains("password"));
    QCOMPARE(compte.value("notificationParServeur"), QJsonValue(true));
  }

  // ---- messages -------------------------------------------------------------------------------

  void messagesAndMailAccount_data() { engines(); }
  void messagesAndMailAccount() {
    QFETCH(QString, engine);
    auto b = demarrer(ca_, engine);
    QVERIFY(b);
    ajouterUtilisateur(b->db(), "u1", "STD");
    ajouterUtilisateur(b->db(), "adm", "EDI");
    Server::Admin::definirAdmin(b->db(), "adm", "adm@test");
    b->comme("u1");
    QCOMPARE(jsonDe(b->form("readAdminContactMessagerie.php", {})).object(),
             (QJsonObject{{"idUtilisateurAdmin", "adm"}, {"emailAdmin", "adm@test"}}));

    const auto maxId = [&](const QString &u) {
      return b->form("getMaxIdMessageEnvoye.php", {{"idDestinataire", u}}).body;
    };
    const auto recus = [&](const QString &u) {
      return jsonDe(b->form("readMessagesRecus.php", {{"idDestinataire", u}})).array();
    };
    QCOMPARE(maxId("u1"), QByteArray("0"));

    const QByteArray m1 =
        b->json("addMessage.php", message("u1", "adm", "", "Bonjour ; l'été")).body;
    const QJsonArray envoyes =
        jsonDe(b->form("readMessagesEnvoyes.php", {{"idAuteur", "u1"}})).array();
    QCOMPARE(envoyes.size(), 1);
    const QJsonObject e = envoyes.at(0).toObject();
    QCOMPARE(triees(e.keys()), triees(kClesMessage));
    QCOMPARE(e.value("idMessage").toString().toUtf8(), m1);
    QCOMPARE(e.value("idConversation").toString().toUtf8(), m1);
    QCOMPARE(e.value("contenu").toString(), QStringLiteral("Bonjour ; l'été"));
    QCOMPARE(e.value("messageLu").toString(), QStringLiteral("Non"));
    QVERIFY(!e.value("dateHeure").toString().isEmpty());

    QCOMPARE(b->json("addMessage.php", message("u1", "ALL", "", "à tous")).status, 403);
    QCOMPARE(b->json("addMessage.php", message("adm", "u1", "", "pas moi")).status, 403);
    QCOMPARE(b->json("addMessage.php", message("u1", "nobody", "", "?")).status, 404);
    b->comme("adm");
    const QByteArray m2 = b->json("addMessage.php", message("adm", "u1", m1, "Réponse")).body;
    const QByteArray m3 = b->json("addMessage.php", message("adm", "ALL", "", "Annonce")).body;
    const QByteArray m4 = b->json("addMessage.php", message("adm", "adm", "", "Note")).body;
    b->comme("u1");
    QCOMPARE(maxId("u1"), m3);
    // Another user's messages are neither read nor handled.
    QCOMPARE(b->form("readMessagesRecus.php", {{"idDestinataire", "adm"}}).status, 403);
    QCOMPARE(b->form("readMessagesEnvoyes.php", {{"idAuteur", "adm"}}).status, 403);
    QCOMPARE(b->form("getMaxIdMessageEnvoye.php", {{"idDestinataire", "adm"}}).status, 403);
    QCOMPARE(b->form("setMessageLu.php", {{"idMessage", m4}}).status, 403);
    QCOMPARE(b->form("deleteMessage.php", {{"idMessage", m1}}).status, 403);
    QCOMPARE(b->form("deleteMessage.php", {{"idMessage", "999"}}).status, 404);
    QJsonArray r = recus("u1");
    QCOMPARE(r.size(), 2);
    QCOMPARE(triees(r.at(0).toObject().keys()), triees(kClesMessage));
    QCOMPARE(r.at(0).toObject().value("idMessage").toString().toUtf8(), m3);  // newest first
    QCOMPARE(r.at(1).toObject().value("idConversation").toString().toUtf8(), m1);

    QCOMPARE(b->form("setMessageLu.php", {{"idMessage", m2}}).status, 200);
    QCOMPARE(recus("u1").at(1).toObject().value("messageLu").toString(), QStringLiteral("Oui"));
    QCOMPARE(b->form("deleteMessage.php", {{"idMessage", m3}}).status, 200);
    QCOMPARE(recus("u1").size(), 1);

    // The mail account: its password stays on the server, which sends the mail.
    QCOMPARE(b->form("readServeurSmtp.php", {}).status, 404);
    // On loopback: the messages to "adm" above may make the server try a mail there.
    Server::Admin::ecrireCompteSmtp(b->db(), "127.0.0.1", "587", "bot@test", "s3cr3t-Mot");
    QCOMPARE(Http::postEmpty(b->url("readServeurSmtp.php")).status, 401);
    QCOMPARE(jsonDe(b->form("readServeurSmtp.php", {})).object(),
             (QJsonObject{{"smtpServer", "127.0.0.1"},
                          {"email", "bot@test"},
                          {"port", 587},
                          {"notificationParServeur", true}}));
    const QStringList lignes = b->lignes();
    QVERIFY(lignes.filter("readServeurSmtp.php 200").size() == 1);
    QVERIFY2(lignes.filter("s3cr3t").isEmpty(), qPrintable(lignes.join('\n')));
    QVERIFY(lignes.filter("Bonjour").isEmpty());
  }

  // ---- programmes -----------------------------------------------------------------------------

  void programmes_data() { engines(); }
  void programmes() {
    QFETCH(QString, engine);
    auto b = demarrer(ca_, engine);
    QVERIFY(b);
    ajouterUtilisateur(b->db(), "auteur", "STD", true);
    ajouterUtilisateur(b->db(), "lecteur", "STD");
    const QString f1 =
        QString::number(SqlForms::ajouterFilm(b->db(), film("Film un", "01/01/2001")));
    const QString f2 =
        QString::number(SqlForms::ajouterFilm(b->db(), film("Film deux", "02/02/2002")));

    b->comme("lecteur");
    QCOMPARE(
        b->json("addFicheMenu.php", ficheEnvoi(EnvoiFiche::Ajout, "lecteur", "T", {f1})).status,
        403);
    b->comme("auteur");
    QCOMPARE(b->json("addFicheMenu.php", ficheEnvoi(EnvoiFiche::Ajout, "nobody", "T", {f1})).status,
             403);
    // A picture name that is a film's poster: its upload would overwrite that poster.
    QCOMPARE(b->json("addFicheMenu.php",
                     ficheEnvoi(EnvoiFiche::Ajout, "auteur", "T", {f1}, "affiche-7.jpg"))
                 .status,
             403);
    QCOMPARE(
        b->json("addFicheMenu.php", ficheEnvoi(EnvoiFiche::Ajout, "auteur", "T", {f1}, "../x.png"))
            .status,
        400);
    QCOMPARE(b->json("addFicheMenu.php", ficheEnvoi(EnvoiFiche::Ajout, "auteur", "T", {"999999"}))
                 .status,
             400);
    QCOMPARE(lireFiches(*b, "mesFichesMenu", "auteur"), QJsonArray());

    const HttpResponse ajout =
        b->json("addFicheMenu.php",
                ficheEnvoi(EnvoiFiche::Ajout, "auteur", "Polars", {f1, f2}, "fiche-AB1.png"));
    QCOMPARE(ajout.status, 200);
    const QString p1 = QString::fromUtf8(ajout.body);
    QJsonArray mes = lireFiches(*b, "mesFichesMenu", "auteur");
    QCOMPARE(mes.size(), 1);
    QJsonObject p = mes.at(0).toObject();
    QCOMPARE(triees(p.keys()), triees(kClesProgramme));
    QCOMPARE(p.value("idFicheProgramme").toString(), p1);
    QCOMPARE(p.value("titreAuProgramme").toString(), QStringLiteral("Polars"));
    QCOMPARE(p.value("typeAffichage").toString(), QStringLiteral("display"));
    QCOMPARE(p.value("enAttenteDePublication").toString(), QStringLiteral("Oui"));
    QCOMPARE(p.value("fichePubliee").toString(), QStringLiteral("Non"));
    QCOMPARE(p.value("fichierImage").toString(), QStringLiteral("fiche-AB1.png"));
    QVERIFY(p.value("picProgramme").isNull());
    const QJsonArray films = p.value("filmsAuProgramme").toArray();
    QCOMPARE(films.size(), 2);
    QCOMPARE(triees(films.at(0).toObject().keys()), triees(kClesFilmAuProgramme));
    QCOMPARE(triees(films.at(0).toObject().value("film").toObject().keys()), triees(kClesFilm));
    QCOMPARE(films.at(1).toObject().value("film").toObject().value("titre").toString(),
             QStringLiteral("Film deux"));
    QCOMPARE(films.at(1).toObject().value("descriptionFilm").toString(), "pour " + f2);
    // The client's reader takes the answer back into records.
    QString erreur;
    const auto lues = fichesFromJsonBytes(
        b->form("readFicheMenu.php",
                {{"idUtilisateur", ""}, {"idFiche", p1}, {"typeLecture", "idFiche"}})
            .body,
        &erreur);
    QVERIFY2(lues && lues->size() == 1, qPrintable(erreur));
    QCOMPARE(lues->at(0).idFicheProgramme.value_or("?"), p1);
    QCOMPARE(lues->at(0).fichierImage.value_or("?"), QStringLiteral("fiche-AB1.png"));
    QCOMPARE(lues->at(0).filmsAuProgramme.at(0).film->titre, QStringLiteral("Film un"));
    QCOMPARE(lireFiches(*b, "auProgramme", ""), QJsonArray());
    // Another user neither reads nor changes an unpublished programme, and
    // no programme takes the picture name of another.
    b->comme("lecteur");
    QCOMPARE(lireFiches(*b, "idFiche", "", p1), QJsonArray{"statut 403"});
    QCOMPARE(lireFiches(*b, "mesFichesMenu", "auteur"), QJsonArray{"statut 403"});
    QCOMPARE(
        b->json("updateFicheMenu.php", ficheEnvoi(EnvoiFiche::Modification, p1, "X", {f2})).status,
        403);
    QCOMPARE(b->form("deleteFicheMenu.php", {{"idFiche", p1}}).status, 403);
    b->comme("auteur");
    QCOMPARE(b->json("addFicheMenu.php",
                     ficheEnvoi(EnvoiFiche::Ajout, "auteur", "T", {f1}, "fiche-AB1.png"))
                 .status,
             403);
    QCOMPARE(b->json("updateFicheMenu.php",
                     ficheEnvoi(EnvoiFiche::Modification, p1, "Polars", {f1}, "fiche-AB1.png"))
                 .status,
             200);  // its own name

    QCOMPARE(b->json("updateFicheMenu.php",
                     ficheEnvoi(EnvoiFiche::Modification, p1, "Polars noirs", {f2}))
                 .status,
             200);
    p = lireFiches(*b, "idFiche", "", p1).at(0).toObject();
    QCOMPARE(p.value("titreAuProgramme").toString(), QStringLiteral("Polars noirs"));
    QCOMPARE(p.value("filmsAuProgramme").toArray().size(), 1);
    // Publishing is not the author's to do.
    QCOMPARE(b->json("updateFicheMenu.php",
                     ficheEnvoi(EnvoiFiche::Modification, p1, "X", {f2}, "", "Oui"))
                 .status,
             403);
    QCOMPARE(
        b->json("updateFicheMenu.php", ficheEnvoi(EnvoiFiche::Modification, "424242", "X", {f2}))
            .status,
        404);

    const QString p2 =
        b->json("addFicheMenu.php", ficheEnvoi(EnvoiFiche::Ajout, "auteur", "Brouillon", {f1}))
            .body;
    QCOMPARE(b->form("deleteFicheMenu.php", {{"idFiche", p2}}).status, 200);
    QCOMPARE(lireFiches(*b, "idFiche", "", p2), QJsonArray());

    QVERIFY(Server::Admin::publierFiche(b->db(), p1.toLongLong()));
    const QJsonArray auProgramme = lireFiches(*b, "auProgramme", "");
    QCOMPARE(auProgramme.size(), 1);
    QCOMPARE(auProgramme.at(0).toObject().value("idFicheProgramme").toString(), p1);
    QCOMPARE(
        b->json("updateFicheMenu.php", ficheEnvoi(EnvoiFiche::Modification, p1, "X", {f2})).status,
        403);
    QCOMPARE(b->form("deleteFicheMenu.php", {{"idFiche", p1}}).status, 403);
    QCOMPARE(lireFiches(*b, "idFiche", "", p1).size(), 1);
  }

  // ---- uploads --------------------------------------------------------------------------------

  void posterUploads_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("user");  // "" sends no identity
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<int>("statut");
    QTest::addColumn<QByteArray>("reponse");
    QTest::addColumn<QString>("ecrit");  // the poster folder's one file, "" for none
    const QByteArray gros = kJpeg + QByteArray(5 * 1024 * 1024, 'x');
    for (const QString &e : testEngines()) {
      const auto row = [&](const char *nom) { return &QTest::newRow(qPrintable(e + ": " + nom)); };
      *row("jpeg poster") << e << "ed"
                          << "101.jpg" << kJpeg << 200 << QByteArray("OK") << "101.jpg";
      *row("png named jpg") << e << "ed"
                            << "102.jpg" << kPng << 200 << QByteArray("OK") << "102.jpg";
      *row("not an image") << e << "ed"
                           << "fake.jpg" << QByteArray("GIF89a....") << 200 << QByteArray("NOK")
                           << "";
      *row("parent folder") << e << "ed"
                            << "../evil.jpg" << kJpeg << 400 << QByteArray() << "";
      *row("sub folder") << e << "ed"
                         << "sub/evil.jpg" << kJpeg << 400 << QByteArray() << "";
      *row("backslashes") << e << "ed"
                          << "..\\evil.jpg" << kJpeg << 400 << QByteArray() << "";
      *row("hidden file") << e << "ed"
                          << ".htaccess" << kJpeg << 400 << QByteArray() << "";
      *row("unknown user") << e << "nobody"
                           << "103.jpg" << kJpeg << 401 << QByteArray() << "";
      *row("no identity") << e << ""
                          << "103.jpg" << kJpeg << 401 << QByteArray() << "";
      *row("standard user's poster") << e << "std"
                                     << "103.jpg" << kJpeg << 403 << QByteArray() << "";
      *row("oversize") << e << "ed"
                       << "104.jpg" << gros << 413 << QByteArray() << "";
      *row("programme picture") << e << "auteur"
                                << "fichierImageProgramme.png" << kPng << 200 << QByteArray("OK")
                                << "fichierImageProgramme-QZ42.png";
      *row("programme picture, no name yet")
          << e << "auteur2"
          << "fichierImageProgramme.png" << kPng << 200 << QByteArray("OK") << "programme-ID.png";
      *row("programme picture, not an author")
          << e << "std"
          << "fichierImageProgramme.png" << kPng << 403 << QByteArray() << "";
    }
  }
  void posterUploads() {
    QFETCH(QString, engine);
    QFETCH(QString, user);
    QFETCH(QString, nom);
    QFETCH(QByteArray, contenu);
    QFETCH(int, statut);
    QFETCH(QByteArray, reponse);
    QFETCH(QString, ecrit);
    auto b = demarrer(ca_, engine);
    QVERIFY(b);
    ajouterUtilisateur(b->db(), "ed", "EDI");
    ajouterUtilisateur(b->db(), "std", "STD");
    ajouterUtilisateur(b->db(), "auteur", "STD", true);
    ajouterUtilisateur(b->db(), "auteur2", "STD", true);
    FicheMenu ancienne = FicheMenu::modele("auteur");
    ancienne.fichierImage = QStringLiteral("ancienne.png");
    SqlForms::ajouterFiche(b->db(), ancienne);
    FicheMenu fiche = FicheMenu::modele("auteur");
    fiche.fichierImage = QStringLiteral("fichierImageProgramme-QZ42.png");
    SqlForms::ajouterFiche(b->db(), fiche);
    const qint64 sansNom = SqlForms::ajouterFiche(b->db(), FicheMenu::modele("auteur2"));
    ecrit.replace("ID", QString::number(sansNom));

    HttpRequest req;
    req.url = b->url("addAffiche.php");
    req.method = HttpRequest::Method::Post;
    req.encoding = HttpRequest::Encoding::Multipart;
    req.fileName = nom;
    req.fileContent = contenu;
    req.basicAuth = !user.isEmpty();
    req.user = user;
    req.password = QStringLiteral("secret-de-") + user;
    const HttpResponse r = Http::send(req);
    QVERIFY2(r.answered, qPrintable(r.failure));
    QCOMPARE(r.status, statut);
    if (statut == 200) QCOMPARE(r.body, reponse);
    QCOMPARE(b->fichiers(), ecrit.isEmpty() ? QStringList() : QStringList{ecrit});
    if (!ecrit.isEmpty()) {
      QFile f(QDir(b->affiches.path()).filePath(ecrit));
      QVERIFY(f.open(QIODevice::ReadOnly));
      QCOMPARE(f.readAll(), contenu);
    }
    b->comme("auteur2");
    if (user == "auteur2" && statut == 200)
      QCOMPARE(lireFiches(*b, "mesFichesMenu", "auteur2")
                   .at(0)
                   .toObject()
                   .value("fichierImage")
                   .toString(),
               ecrit);
  }

  // ---- static roots, IP page, probe
  // ---------------------------------------------------------------

  void staticRoots_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("statut");
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("poster") << "/affiches/101.jpg" << 200 << QByteArray("image/jpeg");
    QTest::newRow("icon") << "/images/arrow.png" << 200 << QByteArray("image/png");
    QTest::newRow("probe") << "/probe" << 200 << QByteArray("text/plain; charset=utf-8");
    QTest::newRow("no listing") << "/affiches/" << 404 << QByteArray();
    QTest::newRow("a folder") << "/affiches/dossier" << 404 << QByteArray();
    QTest::newRow("missing") << "/affiches/102.jpg" << 404 << QByteArray();
    QTest::newRow("hidden file") << "/affiches/.secret" << 400 << QByteArray();
    QTest::newRow("encoded slash") << "/affiches/..%2fsecret.txt" << 400 << QByteArray();
    QTest::newRow("encoded dots") << "/affiches/%2e%2e%2fsecret.txt" << 400 << QByteArray();
    QTest::newRow("encoded backslash") << "/images/..%5c..%5csecret.txt" << 400 << QByteArray();
    QTest::newRow("double encoding")
        << "/affiches/%252e%252e%252fsecret.txt" << 404 << QByteArray();
    QTest::newRow("outside the roots") << "/secret.txt" << 404 << QByteArray();
  }
  void staticRoots() {
    QFETCH(QString, path);
    QFETCH(int, statut);
    QFETCH(QByteArray, type);
    const QDir aff(partage_->affiches.path());
    for (const auto &[nom, contenu] :
         {std::pair{"101.jpg", kJpeg}, {".secret", QByteArray("cache")}}) {
      QFile f(aff.filePath(nom));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(contenu);
    }
    aff.mkpath("dossier");

    const HttpResponse r = Http::get(partage_->racine(path));
    QVERIFY2(r.answered, qPrintable(r.failure));
    QCOMPARE(r.status, statut);
    if (statut != 200) return;
    QCOMPARE(r.contentType, type);
    if (path.endsWith("101.jpg")) QCOMPARE(r.body, kJpeg);
  }

  void staticRootsAreReadOnly() {
    HttpRequest req;
    req.url = partage_->racine("/affiches/101.jpg");
    req.method = HttpRequest::Method::Post;
    req.encoding = HttpRequest::Encoding::Empty;
    QCOMPARE(Http::send(req).status, 405);
    QCOMPARE(Http::get(partage_->url("wbs.php")).status, 405);
  }

  void ipPageShowsTheConnectionsAddress() {
    const HttpResponse r = Http::get(partage_->racine("/ip"));
    QCOMPARE(r.status, 200);
    QCOMPARE(
        r.body,
        QByteArray("<html><body><p>Votre adresse <font>IP : 127.0.0.1</font></p></body></html>"));
  }

  // ---- refusals: each leaves the database as it was ------------------------------------------

  void refusals_data() {
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("kind");  // form, json
    QTest::addColumn<FormFields>("champs");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("statut");
    const auto form = [](const char *nom, const char *ep, const FormFields &f, int s) {
      QTest::newRow(nom) << ep << "form" << f << QByteArray() << s;
    };
    const auto json = [](const char *nom, const char *ep, const QByteArray &j, int s) {
      QTest::newRow(nom) << ep << "json" << FormFields() << j << s;
    };
    form("wbs: missing field", "wbs.php", {{"critere", "Titre"}, {"saisie", "x"}}, 400);
    form("wbs: unknown criterion", "wbs.php", wbsChamps("Couleur", "x", "Oui"), 400);
    form("wbs: count neither Oui nor Non", "wbs.php", wbsChamps("Titre", "x", "Peut-être"), 400);
    form("wbs: page too large", "wbs.php", wbsChamps("Titre", "x", "Non", "0", "1000"), 400);
    form("wbs: negative offset", "wbs.php", wbsChamps("Titre", "x", "Non", "-1", "20"), 400);
    form("wbs: detail of a text id", "wbs.php", wbsChamps("LAST", "1 OR 1=1", "Non"), 400);
    form("wbs: detail of a missing film", "wbs.php", wbsChamps("LAST", "424242", "Non"), 404);
    form("wbs: odd typeDemande", "wbs.php",
         {{"critere", "Titre"},
          {"saisie", "x"},
          {"count", "Oui"},
          {"offset", ""},
          {"nbRows", ""},
          {"typeDemande", "ALL"},
          {"tmdb", ""}},
         400);
    form("wbs: body over the limit", "wbs.php",
         wbsChamps("Titre", QString(1100 * 1024, 'a'), "Oui"), 413);
    form("unknown endpoint", "nope.php", {}, 404);
    json("addFilm: broken JSON", "addFilm.php", "{\"titre\": \"Sans fin", 400);
    json("addFilm: a list", "addFilm.php", "[{\"titre\": \"A\"}]", 400);
    json("addFilm: no title", "addFilm.php", "{\"titre\": \"  \", \"date\": \"01/01/2000\"}", 400);
    json("addFilm: wrong shape", "addFilm.php", "{\"titre\": \"A\", \"genres\": \"Drame\"}", 400);
    json("addFilm: link without address", "addFilm.php",
         "{\"titre\": \"A\", \"liens\": [{\"nomPlayer\": \"p\"}]}", 400);
    form("addFilm: sent as a form", "addFilm.php", {{"titre", "A"}}, 415);
    json("updateFilm: no id", "updateFilm.php", "{\"titre\": \"A\"}", 400);
    json("updateFilm: missing film", "updateFilm.php",
         "{\"titre\": \"A\", \"dbRowId\": \"424242\"}", 404);
    json("addLinks: not a list", "addLinks.php", "{\"urlLien\": \"https://x.test\"}", 400);
    json("addLinks: no film id", "addLinks.php", "[{\"urlLien\": \"https://x.test\"}]", 400);
    json("addMessage: no author", "addMessage.php",
         "{\"idDestinataire\": \"a\", \"contenu\": \"x\"}", 400);
    form("deleteMessage: not a number", "deleteMessage.php", {{"idMessage", "1 OR 1=1"}}, 400);
    form("readFicheMenu: unknown kind", "readFicheMenu.php",
         {{"idUtilisateur", ""}, {"idFiche", ""}, {"typeLecture", "tout"}}, 400);
    form("readFicheMenu: text id", "readFicheMenu.php",
         {{"idUtilisateur", ""}, {"idFiche", "x"}, {"typeLecture", "idFiche"}}, 400);
    json("addFicheMenu: films not a list", "addFicheMenu.php",
         "{\"idUtilisateur\": \"u\", \"filmsAuProgramme\": {}}", 400);
    json("addMessage: a flag for a text", "addMessage.php",
         "{\"idAuteur\": true, \"idDestinataire\": \"a\"}", 400);
    json("updateFicheMenu: no id", "updateFicheMenu.php", "{\"titreAuProgramme\": \"T\"}", 400);
    form("roots: unknown user type", "getRacineUrlAfficheEtImage.php",
         {{"typeUser", "ROOT"}, {"plateForme", "WIN"}, {"version", "0.30"}}, 400);
    form("roots: unknown platform", "getRacineUrlAfficheEtImage.php",
         {{"typeUser", "STD"}, {"plateForme", "BEOS"}, {"version", "0.30"}}, 400);
    form("readInfos: none stored", "readInfos.php", {{"typeInfo", "CG"}}, 404);
    form("mail account: none stored", "readServeurSmtp.php", {}, 404);
    form("admin contact: none stored", "readAdminContactMessagerie.php", {}, 404);
    form("addUtilisateur: unknown platform", "addUtilisateur.php",
         {{"nouvelId", "u"}, {"typeUtilisateur", "STD"}, {"plateforme", "BEOS"}, {"adresseIp", ""}},
         400);
    form("addUtilisateur: id too long", "addUtilisateur.php",
         {{"nouvelId", QString(65, 'u')},
          {"typeUtilisateur", "STD"},
          {"plateforme", "WIN"},
          {"adresseIp", ""}},
         400);
    form("updateDroits: not Oui/Non", "updateDroitsUtilisateur.php",
         {{"idUtilisateur", "u"}, {"charteAcceptee", "true"}, {"cineMenuAuteur", "Non"}}, 400);
  }
  void refusals() {
    QFETCH(QString, endpoint);
    QFETCH(QString, kind);
    QFETCH(FormFields, champs);
    QFETCH(QByteArray, json);
    QFETCH(int, statut);
    const QString avant = comptes(partage_->db());
    const HttpResponse r =
        kind == "form" ? partage_->form(endpoint, champs) : partage_->json(endpoint, json);
    QVERIFY2(r.answered, qPrintable(r.failure));
    QCOMPARE(r.status, statut);
    QCOMPARE(comptes(partage_->db()), avant);
  }

  void formParsing_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>(
        "lu");  // "name=value;..." and "file:name:fileName:size", or "!" for a refusal
    const QByteArray url = "application/x-www-form-urlencoded";
    QTest::newRow("encoded blanks and UTF-8")
        << url << QByteArray("a=%C3%A9t%C3%A9+%26%20co&b=") << "a=été & co;b=";
    QTest::newRow("empty body") << url << QByteArray() << "";
    QTest::newRow("bad escape") << url << QByteArray("a=%zz") << "!";
    QTest::newRow("cut escape") << url << QByteArray("a=%4") << "!";
    QTest::newRow("not UTF-8") << url << QByteArray("a=%C3") << "!";
    QTest::newRow("no name") << url << QByteArray("=x") << "!";
    QTest::newRow("no value") << url << QByteArray("a&b=1") << "!";
    QTest::newRow("name twice") << url << QByteArray("a=1&a=2") << "!";
    const QByteArray mp = "multipart/form-data; boundary=XyZ";
    const QByteArray part =
        "--XyZ\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"a\\b.png\"\r\n"
        "Content-Type: image/png\r\n\r\n\x89PNG\r\n--XyZ\r\n"
        "Content-Disposition: form-data; name=\"note\"\r\n\r\nl'été\r\n--XyZ--\r\n";
    QTest::newRow("multipart") << mp << part << "note=l'été;file:pic:a\\b.png:4";
    QTest::newRow("multipart, quoted boundary")
        << QByteArray("multipart/form-data; boundary=\"XyZ\"") << part
        << "note=l'été;file:pic:a\\b.png:4";
    QTest::newRow("multipart, no closing line") << mp << part.left(part.size() - 9) << "!";
    QTest::newRow("multipart, no boundary") << QByteArray("multipart/form-data") << part << "!";
    QTest::newRow("multipart, other boundary")
        << QByteArray("multipart/form-data; boundary=Other") << part << "!";
    QTest::newRow("multipart, part without name")
        << mp << QByteArray("--XyZ\r\nContent-Disposition: form-data\r\n\r\nx\r\n--XyZ--") << "!";
    QTest::newRow("multipart, encoded file name")
        << mp
        << QByteArray(
               "--XyZ\r\nContent-Disposition: form-data; name=\"pic\"; "
               "filename*=UTF-8''..%2Fx\r\n\r\nx\r\n--XyZ--")
        << "!";
    QTest::newRow("multipart, field twice")
        << mp
        << QByteArray(
               "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--XyZ\r\n"
               "Content-Disposition: form-data; name=\"a\"\r\n\r\n2\r\n--XyZ--")
        << "!";
    QTest::newRow("other media type") << QByteArray("text/plain") << QByteArray("a=1") << "!";
  }
  void formParsing() {
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, body);
    QFETCH(QString, lu);
    QString erreur;
    const std::optional<Server::Form> f = Server::parseForm(body, type, &erreur);
    if (lu == "!") {
      QVERIFY(!f);
      QVERIFY(!erreur.isEmpty());
      return;
    }
    QVERIFY2(f, qPrintable(erreur));
    QStringList out;
    for (const auto &[n, v] : f->fields) out << n + "=" + v;
    for (const Server::FilePart &p : f->files)
      out << QStringLiteral("file:%1:%2:%3").arg(p.name, p.fileName).arg(p.data.size());
    QCOMPARE(out.join(';'), lu);
  }

  // ---- concurrency and connection reuse --------------------------------------------------------

  void concurrentReadersAndWriters_data() { engines(); }
  void concurrentReadersAndWriters() {
    QFETCH(QString, engine);
    auto b = demarrer(ca_, engine);
    QVERIFY(b);
    for (int i = 0; i < 5; ++i)
      SqlForms::ajouterFilm(b->db(), film(QStringLiteral("Nuit %1").arg(i), "01/01/2000"));
    ajouterUtilisateur(b->db(), "u1", "STD");
    b->comme("u1");
    std::atomic<int> bons{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < 10; ++i) {
          const HttpResponse r =
              t == 0 ? b->form("addActiviteUtilisateur.php",
                               {{"idFilm", QString::number(i)}, {"idUtilisateur", "u1"}})
                     : b->form("wbs.php", wbsChamps("Titre", "Nuit", "Non", "0", "5"));
          if (r.status == 200 && (t == 0 || jsonDe(r).array().size() == 5)) ++bons;
        }
      });
    for (auto &th : threads) th.join();
    QCOMPARE(bons.load(), 40);
    QCOMPARE(b->db().execute("SELECT COUNT(*) FROM `activiteDuStreaming`").first("n").integer(0),
             10);
  }

  // The database restarts under a running server: while it is down the
  // services answer 503, and once it is back they answer again, each request
  // on a live connection, without a restart of the server.
  void servesAgainAfterTheDatabaseRestarts() {
    if (!testEngines().contains("mariadb")) QSKIP("no MariaDB test server");
    // A private server from the fixture's script: stopping the fixture's own
    // would fail the MariaDB tests that run beside this one.
    QTemporaryDir dir;
    const QString dossier = dir.filePath("mdb");
    const auto mariadb = [&](const QString &action) {
      QProcess p;
      p.setProcessChannelMode(QProcess::MergedChannels);
      p.start(QStringLiteral(TARVEL_SOURCE_DIR "/scripts/mariadb-test.sh"), {action, dossier});
      const bool ok =
          p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
      if (!ok) qWarning("mariadb-test.sh %s: %s", qPrintable(action), p.readAll().constData());
      return ok;
    };
    // A stop the way a crash or an administrator does it: the process goes.
    const auto arreter = [&] {
      QFile pidFile(dossier + "/mysqld.pid");
      if (!pidFile.open(QIODevice::ReadOnly)) return false;
      const pid_t pid = pid_t(pidFile.readAll().trimmed().toLongLong());
      if (pid <= 0 || ::kill(pid, SIGTERM) != 0) return false;
      // Gone, or a zombie that nobody reaps here: no command line either way.
      const QString cmdline = QStringLiteral("/proc/%1/cmdline").arg(pid);
      for (int i = 0; i < 600; ++i) {
        QFile f(cmdline);
        if (!f.open(QIODevice::ReadOnly) || f.readAll().isEmpty()) return true;
        QThread::msleep(50);
      }
      return false;
    };
    QVERIFY(mariadb("start"));
    const auto nettoyage = qScopeGuard([&] { mariadb("stop"); });

    const QSettings ini(dossier + "/profile.ini", QSettings::IniFormat);
    Db::MariaDbProfile profil;
    profil.unixSocket = ini.value("mariadb/socket").toString();  // the same after a restart
    profil.user = ini.value("mariadb/user").toString();
    QFile motDePasse(ini.value("mariadb/passwordFile").toString());
    QVERIFY(motDePasse.open(QIODevice::ReadOnly));
    profil.password = QString::fromUtf8(motDePasse.readAll()).trimmed();
    Db::openMariaDb(profil)->execute("CREATE DATABASE tarvel_redemarrage CHARACTER SET utf8mb4");
    profil.database = "tarvel_redemarrage";
    {
      auto c = Db::openMariaDb(profil);
      SqlForms::creerSchema(*c);
      SqlForms::ajouterFilm(*c, film("Nuit blanche", "01/02/2003"));
    }

    Server::ServeOptions o;
    o.http.certPem = ca_.serverCertPem();
    o.http.keyPem = ca_.serverKeyPem();
    o.http.threads = 3;
    o.database = [profil] { return Db::openMariaDb(profil); };
    o.posterDir = dir.path();
    o.imageDir = dir.path();
    Server::WebServer serveur(o);
    QString erreur;
    QVERIFY2(serveur.start(&erreur), qPrintable(erreur));
    const auto compte = [&] {
      return Http::postForm(serveur.baseUrl() + "wbs.php", wbsChamps("Titre", "nuit", "Oui"));
    };
    // Three clients at once, so that the pool holds several connections.
    const auto bonnesReponses = [&] {
      std::atomic<int> bonnes{0};
      std::vector<std::thread> clients;
      for (int t = 0; t < 3; ++t)
        clients.emplace_back([&] {
          for (int i = 0; i < 3; ++i) {
            const HttpResponse r = compte();
            if (r.status == 200 && r.body == "1") ++bonnes;
          }
        });
      for (auto &c : clients) c.join();
      return bonnes.load();
    };
    QCOMPARE(bonnesReponses(), 9);

    // Restarted between two requests: the first ones after it are answered.
    QVERIFY(arreter());
    QVERIFY(mariadb("start"));
    QCOMPARE(bonnesReponses(), 9);

    // Asked while it is down: unavailable, and answered again once it is back.
    QVERIFY(arreter());
    QCOMPARE(compte().status, 503);
    QVERIFY(mariadb("start"));
    QCOMPARE(bonnesReponses(), 9);
  }

  // Nagle's algorithm against the client's delayed ACK shows as ~40 ms per
  // small answer on a kept-alive connection.
  void keptAliveAnswersDoNotStall() {
    QVector<qint64> durees;
    for (int i = 0; i < 21; ++i) {
      QElapsedTimer t;
      t.start();
      QCOMPARE(partage_->form("wbs.php", wbsChamps("Titre", "nuit", "Oui")).status, 200);
      durees << t.nsecsElapsed() / 1000;
    }
    std::sort(durees.begin(), durees.end());
    QVERIFY2(durees.at(10) < 30000, qPrintable(QStringLiteral("median %1 µs").arg(durees.at(10))));
  }

  // ---- administration commands and the program -------------------------------------------------

  void administrationCommands() {
    QTemporaryDir dir;
    const QString db = "sqlite:" + dir.filePath("a.db");
    const QString db2 = "sqlite:" + dir.filePath("b.db");
    QString sortie;
    QCOMPARE(commande({"init", "--db", db}, &sortie), 0);
    QCOMPARE(commande({"generate", "--db", db, "--films", "40", "--seed", "7"}), 0);
    QCOMPARE(commande({"add-user", "--db", db, "--id", "ed1", "--type", "EDI", "--author"}), 0);
    QCOMPARE(commande({"set-admin", "--db", db, "--id", "adm", "--email", "adm@test"}), 0);
    QCOMPARE(commande({"set-admin", "--db", db, "--id", "adm2", "--email", "adm2@test"}, &sortie),
             0);
    QVERIFY2(sortie.contains("former administrator adm"), qPrintable(sortie));
    QCOMPARE(commande({"add-version", "--db", db, "--version", "0.30", "--url", "https://dl.test/",
                       "--file", "t.zip", "--public-url", "https://srv.test:8443/"}),
             0);
    QFile contenu(dir.filePath("cg.txt"));
    QVERIFY(contenu.open(QIODevice::WriteOnly));
    contenu.write("Conditions générales\n");
    contenu.close();
    QCOMPARE(commande({"set-info", "--db", db, "--type", "CG", "--title", "CGU", "--content-file",
                       contenu.fileName(), "--tab", "Charte"}),
             0);
    QFile mdp(dir.filePath("mdp"));
    QVERIFY(mdp.open(QIODevice::WriteOnly));
    mdp.write("tr3s-secret\n");
    mdp.close();
    QCOMPARE(commande({"set-mail", "--db", db, "--server", "smtp.test", "--port", "587", "--email",
                       "bot@test", "--password-file", mdp.fileName()},
                      &sortie),
             0);
    QVERIFY(!sortie.contains("tr3s"));

    auto c = Db::openSqlite(dir.filePath("a.db"));
    const qint64 fiche = SqlForms::ajouterFiche(*c, FicheMenu::modele("ed1"));
    QCOMPARE(commande({"publish-programme", "--db", db, "--id", QString::number(fiche)}), 0);
    QVector<FicheMenu> publiees;
    SqlForms::lireFiches(*c, {}, {}, "auProgramme", {}, publiees);
    QCOMPARE(publiees.size(), 1);
    QCOMPARE(SqlForms::lireDroits(*c, "ed1"), qMakePair(false, true));
    QCOMPARE(Server::Admin::typeUtilisateur(*c, "adm").value_or("?"), QStringLiteral("EDI"));
    QCOMPARE(SqlForms::lireContactAdmin(*c),
             qMakePair(QStringLiteral("adm2"), QStringLiteral("adm2@test")));
    QCOMPARE(SqlForms::lireRacines(*c, true, "MAC", "0.30"),
             qMakePair(QStringLiteral("https://srv.test:8443/affiches/"),
                       QStringLiteral("https://srv.test:8443/images/")));
    QCOMPARE(SqlForms::lireInfo(*c, "CG").contenuInfo, QStringLiteral("Conditions générales\n"));
    QCOMPARE(SqlForms::lireCompteSmtp(*c).password, QStringLiteral("tr3s-secret"));

    // Export, import into an empty database, export again: the same films.
    QCOMPARE(commande({"export-films", "--db", db, "--out", dir.filePath("a.json")}), 0);
    QCOMPARE(commande({"init", "--db", db2}), 0);
    QCOMPARE(commande({"import-films", "--db", db2, "--in", dir.filePath("a.json")}, &sortie), 0);
    QVERIFY2(sortie.contains("40 new"), qPrintable(sortie));
    QCOMPARE(commande({"export-films", "--db", db2, "--out", dir.filePath("b.json")}), 0);
    QFile a(dir.filePath("a.json")), b(dir.filePath("b.json"));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray exporte = a.readAll();
    QCOMPARE(QJsonDocument::fromJson(exporte).array().size(), 40);
    QCOMPARE(b.readAll(), exporte);
  }

  void commandLineErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("help") << QStringList{"--help"} << 0;
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2;
    QTest::newRow("unknown option")
        << QStringList{"init", "--db", "sqlite:/tmp/x.db", "--fast"} << 2;
    QTest::newRow("no database") << QStringList{"init"} << 2;
    QTest::newRow("password in the URL")
        << QStringList{"init", "--db", "mysql://u:hunter2@127.0.0.1/db"} << 2;
    QTest::newRow("plain HTTP off loopback")
        << QStringList{"serve",     "--db", "sqlite:/tmp/x.db", "--listen", "0.0.0.0:0", "--http",
                       "--posters", "/tmp", "--images",         "/tmp"}
        << 2;
    QTest::newRow("missing content file") << QStringList{"set-info",
                                                         "--db",
                                                         "DB",
                                                         "--type",
                                                         "CG",
                                                         "--title",
                                                         "t",
                                                         "--content-file",
                                                         "/nonexistent/cg.txt",
                                                         "--tab",
                                                         "t"}
                                          << 1;
    QTest::newRow("unknown info type")
        << QStringList{"set-info",       "--db",          "DB",    "--type", "XX", "--title", "t",
                       "--content-file", "/etc/hostname", "--tab", "t"}
        << 2;
    QTest::newRow("publish a missing programme")
        << QStringList{"publish-programme", "--db", "DB", "--id", "3"} << 1;
    const QStringList serve{"serve",  "--db",      "DB",   "--listen", "127.0.0.1:0",
                            "--http", "--posters", "/tmp", "--images", "/tmp"};
    QTest::newRow("unknown rights") << serve + QStringList{"--rights", "some"} << 2;
    QTest::newRow("no key file for MariaDB")
        << QStringList(serve).replaceInStrings(QRegularExpression("^DB$"), "mysql://u@127.0.0.1/db")
        << 2;
    QTest::newRow("key file not writable")
        << serve + QStringList{"--secret-key-file", "/nonexistent/k"} << 1;
    QTest::newRow("reset the secret of nobody")
        << QStringList{"reset-secret", "--db", "DB", "--id", "nobody"} << 1;
  }
  void commandLineErrors() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QTemporaryDir dir;
    const QString db = "sqlite:" + dir.filePath("e.db");
    QCOMPARE(commande({"init", "--db", db}), 0);
    args.replaceInStrings(QRegularExpression("^DB$"), db);
    QString sortie;
    QCOMPARE(commande(args, &sortie), code);
    QVERIFY(!sortie.contains("hunter2"));
    if (code == 0) QVERIFY(sortie.contains("publish-programme"));
  }

  // "init --demo" from the program, then served: the roots it wrote, its
  // films and their drawn posters.
  void demoCatalogueServed() {
    QTemporaryDir dir;
    const QString fichier = dir.filePath("demo.db");
    QProcess init;
    // As run by hand: no leak suppressions, no display platform chosen. The
    // command needs no platform plugin, whose leaks would fail it in a
    // sanitizer build.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("LSAN_OPTIONS");
    env.remove("QT_QPA_PLATFORM");
    init.setProcessEnvironment(env);
    init.start(QStringLiteral(TARVEL_SERVER_EXE),
               {"init", "--db", "sqlite:" + fichier, "--demo", "--posters",
                dir.filePath("affiches"), "--public-url", "https://demo.test:8443"});
    QVERIFY(init.waitForFinished(120000));
    const QByteArray erreurs = init.readAllStandardError();
    QVERIFY2(init.exitCode() == 0, erreurs.constData());
    QCOMPARE(erreurs, QByteArray());

    Server::ServeOptions o;
    o.http.certPem = ca_.serverCertPem();
    o.http.keyPem = ca_.serverKeyPem();
    o.database = [fichier] { return Db::openSqlite(fichier); };
    o.posterDir = dir.filePath("affiches");
    o.imageDir = dir.path();
    Server::WebServer serveur(o);
    QString erreur;
    QVERIFY2(serveur.start(&erreur), qPrintable(erreur));
    const QString base = serveur.baseUrl();
    const QJsonObject racines =
        jsonDe(Http::postForm(base + "getRacineUrlAfficheEtImage.php",
                              {{"typeUser", "STD"}, {"plateForme", "WIN"}, {"version", "0.30"}}))
            .object();
    QCOMPARE(racines.value("urlAffiche").toString(),
             QStringLiteral("https://demo.test:8443/affiches/"));
    const QJsonArray page =
        jsonDe(Http::postForm(base + "wbs.php", wbsChamps("Date d'ajout", "", "Non", "0", "5")))
            .array();
    QCOMPARE(page.size(), 5);
    const HttpResponse affiche =
        Http::get(serveur.publicUrl() + "/affiches/" +
                  page.at(0).toObject().value("fichierAffiche").toString());
    QCOMPARE(affiche.status, 200);
    QVERIFY(affiche.body.startsWith("\xff\xd8\xff"));
    // The published programme is every registered user's.
    Server::Admin::ajouterOuPromouvoir(*Db::openSqlite(fichier), "u1", "STD", false, "WIN");
    HttpRequest programme;
    programme.url = base + "readFicheMenu.php";
    programme.method = HttpRequest::Method::Post;
    programme.encoding = HttpRequest::Encoding::Form;
    programme.fields = {{"idUtilisateur", ""}, {"idFiche", ""}, {"typeLecture", "auProgramme"}};
    programme.basicAuth = true;
    programme.user = "u1";
    programme.password = "secret-de-u1";
    QCOMPARE(jsonDe(Http::send(programme)).array().size(), 1);
  }

  // The program itself: TLS from files, the printed address, the request
  // log, a second program refused on the same address, and a clean stop on
  // SIGTERM.
  void programServesAndStopsOnSigterm() {
    QTemporaryDir dir;
    const QString db = "sqlite:" + dir.filePath("p.db");
    QCOMPARE(commande({"init", "--db", db}), 0);
    QProcess p;
    p.start(QStringLiteral(TARVEL_SERVER_EXE),
            {"serve", "--db", db, "--listen", "127.0.0.1:0", "--tls-cert", ca_.serverCertFile(),
             "--tls-key", ca_.serverKeyFile(), "--posters", dir.path(), "--images", dir.path()});
    QVERIFY(p.waitForStarted());
    QByteArray ligne;
    for (int i = 0; i < 100 && !ligne.contains('\n'); ++i) {
      p.waitForReadyRead(100);
      ligne += p.readAllStandardOutput();
    }
    QVERIFY2(ligne.startsWith("listening on https://127.0.0.1:"), ligne.constData());
    const QString base = QString::fromUtf8(ligne.mid(13).trimmed());
    QCOMPARE(Http::postForm(base + "wbs.php", wbsChamps("Titre", "x", "Oui")).body,
             QByteArray("0"));
    const auto droits = [](const QString &base, const QString &secret) {
      HttpRequest req;
      req.url = base + "readDroisUtilisateur.php";
      req.method = HttpRequest::Method::Post;
      req.encoding = HttpRequest::Encoding::Form;
      req.fields = {{"idUtilisateur", "u1"}};
      req.basicAuth = true;
      req.user = "u1";
      req.password = secret;
      return Http::send(req).status;
    };
    QCOMPARE(commande({"add-user", "--db", db, "--id", "u1", "--type", "STD"}), 0);
    QCOMPARE(droits(base, "s-u1"), 200);
    // The key is made once, readable by the server's user only.
    QFile cle(dir.filePath("p.db.key"));
    QCOMPARE(cle.size(), 32);
    QCOMPARE(cle.permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QString liste;
    QCOMPARE(commande({"list-users", "--db", db}, &liste), 0);
    QVERIFY2(liste.contains("u1\tSTD\t-\tno\tyes\n"), qPrintable(liste));

    // Not a second listener sharing the port (and the requests) with the first.
    const QString adresse = QUrl(base).authority();  // "127.0.0.1:PORT"
    QProcess second;
    second.start(QStringLiteral(TARVEL_SERVER_EXE),
                 {"serve", "--db", db, "--listen", adresse, "--http", "--posters", dir.path(),
                  "--images", dir.path()});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 1);
    QCOMPARE(second.readAllStandardOutput(), QByteArray());
    const QByteArray refus = second.readAllStandardError();
    // Its version line, then one line naming the address.
    QVERIFY2(refus.startsWith("tarvel-server ") && refus.count('\n') == 2 &&
                 refus.contains(adresse.toUtf8()),
             refus.constData());
    QCOMPARE(Http::postForm(base + "wbs.php", wbsChamps("Titre", "x", "Oui")).status, 200);

    p.terminate();  // SIGTERM
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(p.readAllStandardOutput().contains("stopped"));
    const QByteArray journal = p.readAllStandardError();
    QVERIFY2(journal.contains("POST /wp-content/plugins/tarvelcine/wbs.php 200"),
             journal.constData());
    QVERIFY(!journal.contains("s-u1"));

    // Started again, the server checks the secrets with the same key.
    p.start(QStringLiteral(TARVEL_SERVER_EXE),
            {"serve", "--db", db, "--listen", "127.0.0.1:0", "--tls-cert", ca_.serverCertFile(),
             "--tls-key", ca_.serverKeyFile(), "--posters", dir.path(), "--images", dir.path(),
             "--quiet"});
    QVERIFY(p.waitForStarted());
    ligne.clear();
    for (int i = 0; i < 100 && !ligne.contains('\n'); ++i) {
      p.waitForReadyRead(100);
      ligne += p.readAllStandardOutput();
    }
    const QString base2 = QString::fromUtf8(ligne.mid(13).trimmed());
    QCOMPARE(droits(base2, "s-u1"), 200);
    QCOMPARE(droits(base2, "s-u2"), 401);
    QCOMPARE(commande({"reset-secret", "--db", db, "--id", "u1"}), 0);
    QCOMPARE(droits(base2, "s-u2"), 200);
    p.terminate();
    QVERIFY(p.waitForFinished(10000));
  }
};

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QCoreApplication app(argc, argv);
  TestServer test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_server.moc"
