// Who may call what on the reference server, seen from outside: every web
// service called over HTTPS by every kind of caller, on every engine. A call
// is answered (status below 400) or refused (401 without a valid credential,
// 403 without the right), and a refused call leaves every table and the
// poster folder as they were.

#include "core/FilmJson.h"
#include "core/MessageRecord.h"
#include "core/ProgrammeJson.h"
#include "core/Settings.h"
#include "net/HttpClient.h"
#include "remote/sql/FilmWrites.h"
#include "remote/sql/ServerForms.h"
#include "server/AdminForms.h"
#include "support/Pannes.h"
#include "support/ReferenceServer.h"
#include "support/TestCa.h"
#include "support/TestDatabases.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRandomGenerator>
#include <QtTest>

#include <functional>
#include <set>

namespace {

// The callers. `Aucun` sends no credential; `FauxSecret` names the
// administrator with a wrong secret; `Autre` is a registered author who
// names another user's records (the author `aut`) in its requests.
enum Appelant { Aucun, FauxSecret, Standard, Auteur, Editeur, Admin, Autre };
const char *const kNomsAppelants[] = {"anonyme", "mauvais secret", "standard", "auteur",
                                      "editeur", "administrateur", "un autre"};
const std::set<Appelant> kTous{Aucun, Standard, Auteur, Editeur, Admin, Autre};
const std::set<Appelant> kInscrits{Standard, Auteur, Editeur, Admin, Autre};
const std::set<Appelant> kPourSoi{Standard, Auteur, Editeur, Admin};  // `Autre` names another
const std::set<Appelant> kEditeurs{Editeur, Admin};

// Ids of the users on the server. The standard user registered itself asking
// for EDI: it stays standard until the administrator grants it.
const QString kStd = QStringLiteral("std");
const QString kAut = QStringLiteral("aut");
const QString kEdi = QStringLiteral("edi");
const QString kAdm = QStringLiteral("adm");
const QString kAutre = QStringLiteral("autre");

const QString kMotSmtp = QStringLiteral("mot-de-passe-smtp-42");
const QString kLienVivant = QStringLiteral("https://liens.test/vivant");
const QString kLienMort = QStringLiteral("https://liens.test/mort");
const QByteArray kJpeg = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(64, 'j');
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'p');

QString nouveauSecret() {
  QByteArray octets(32, '\0');
  for (char &o : octets) o = char(QRandomGenerator::system()->bounded(256));
  return QString::fromLatin1(octets.toHex());
}

Film film(const QString &titre) {
  Film f;
  f.titre = titre;
  f.date = QStringLiteral("01/02/2003");
  f.duree = QStringLiteral("1h 30m");
  f.numeroTmdb = QStringLiteral("42");
  f.synopsis = QStringLiteral("Résumé");
  f.fichierAffiche = QStringLiteral("affiche-%1.jpg").arg(titre.size());
  f.genres = QStringList{QStringLiteral("Drame")};
  f.acteurs = QStringList{QStringLiteral("Jean-Pierre Léaud")};
  f.directeurs = QStringList{QStringLiteral("François Truffaut")};
  return f;
}

Lien lien(const QString &url, const QString &idFilm, bool mort) {
  Lien l;
  l.idFilm = idFilm;
  l.urlLien = url;
  l.nomPlayer = QStringLiteral("player");
  l.dateAjout = QStringLiteral("2024-01-01 10:00:00");
  l.lienMort = mort ? QStringLiteral("Oui") : QStringLiteral("Non");
  return l;
}

Message message(const QString &auteur, const QString &dest) {
  Message m;
  m.idAuteur = auteur;
  m.idDestinataire = dest;
  m.dateHeure = QStringLiteral("2024-01-01 10:00:00");
  m.messageLu = QStringLiteral("Non");
  m.contenu = QStringLiteral("Bonjour");
  m.sujet = QStringLiteral("Sujet");
  m.typeMessage = QStringLiteral("question");
  return m;
}

QJsonObject messageJson(const QString &auteur, const QString &dest) {
  return {{"idMessage", ""},      {"idAuteur", auteur}, {"idDestinataire", dest},
          {"idConversation", ""}, {"dateHeure", ""},    {"messageLu", "Non"},
          {"contenu", "Bonjour"}, {"sujet", "Sujet"},   {"typeMessage", "question"}};
}

FicheMenu fiche(const QString &auteur, const QString &titre, const QString &idFilm) {
  FicheMenu f = FicheMenu::modele(auteur);
  f.titreAuProgramme = titre;
  f.enAttenteDePublication = QStringLiteral("Oui");
  f.fichePubliee = QStringLiteral("Non");
  FilmAuProgramme e;
  e.film = std::make_shared<Film>(film(QStringLiteral("x")));
  e.film->dbRowId = idFilm;
  e.descriptionFilm = QStringLiteral("pour ") + idFilm;
  f.filmsAuProgramme << e;
  return f;
}

// The server with its users (each holding its secret) and one record of
// each kind for the requests to act on.
struct Banc : ReferenceServer {
  QMap<QString, QString> secrets;
  QString film, messageA[5], programmeAut, programmeAutre, programmePublie;
  QString messagePour(const QString &id) const {
    static const QStringList ids{kStd, kAut, kEdi, kAdm, kAutre};
    return messageA[ids.indexOf(id)];
  }

  HttpResponse appeler(HttpRequest req, const QString &endpoint, const QString &user,
                       const QString &secret) const {
    req.url = baseUrl() + endpoint;
    req.method = HttpRequest::Method::Post;
    req.basicAuth = !user.isEmpty();
    req.user = user;
    req.password = secret;
    return Http::send(req);
  }
  HttpResponse formEnTantQue(const QString &user, const QString &endpoint,
                             const FormFields &champs) const {
    HttpRequest req;
    req.encoding = HttpRequest::Encoding::Form;
    req.fields = champs;
    return appeler(req, endpoint, user, secrets.value(user));
  }

  QStringList dossierAffiches() const {
    return QDir(affiches.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }
  QStringList tables() {
    const QString sql = db().engine() == Db::Engine::Sqlite
                            ? QStringLiteral(
                                  "SELECT name FROM sqlite_master WHERE type = 'table' "
                                  "AND name NOT LIKE 'sqlite_%'")
                            : QStringLiteral("SHOW TABLES");
    QStringList out;
    for (const Db::Row &row : db().execute(sql).rows) out << row.text(0);
    return out;
  }
  QStringList etat() { return instantane(db(), tables()) + dossierAffiches(); }
};

// Sets up the users and the records; false (with a warning) when the server
// does not accept them.
bool preparer(Banc &b) {
  Db::Executor &db = b.db();
  b.ajouterUtilisateur(kAut, QStringLiteral("STD"), true);
  b.ajouterUtilisateur(kEdi, QStringLiteral("EDI"));
  b.ajouterUtilisateur(kAdm, QStringLiteral("ADM"));
  b.ajouterUtilisateur(kAutre, QStringLiteral("STD"), true);
  for (const QString &id : {kStd, kAut, kEdi, kAdm, kAutre}) b.secrets[id] = nouveauSecret();

  // Each secret is set by its user's first authenticated call.
  HttpResponse r = b.formEnTantQue(kStd, QStringLiteral("addUtilisateur.php"),
                                   {{"nouvelId", kStd},
                                    {"typeUtilisateur", "EDI"},
                                    {"plateforme", "WIN"},
                                    {"adresseIp", "10.0.0.1"}});
  if (r.status != 200) {
    qWarning("registration of the standard user: status %d", r.status);
    return false;
  }
  for (const QString &id : {kAut, kEdi, kAdm, kAutre}) {
    r = b.formEnTantQue(id, QStringLiteral("updateIpUtilisateur.php"),
                        {{"idUtilisateur", id}, {"adresseIp", "10.0.0.2"}});
    if (r.status != 200) {
      qWarning("first call of %s: status %d", qPrintable(id), r.status);
      return false;
    }
  }
  // Every user has accepted the terms: clearing them is a visible write.
  for (const QString &id : {kStd, kAut, kEdi, kAdm, kAutre})
    SqlForms::modifierDroits(db, id, true, id == kAut || id == kAutre);

  Film f = film(QStringLiteral("Les Quatre Cents Coups"));
  b.film = QString::number(SqlForms::ajouterFilm(db, f));
  SqlForms::ajouterLiens(db, {lien(kLienVivant, b.film, false), lien(kLienMort, b.film, true)});

  b.messageA[0] = QString::number(SqlForms::ajouterMessage(db, message(kAdm, kStd)));
  b.messageA[1] = QString::number(SqlForms::ajouterMessage(db, message(kAdm, kAut)));
  b.messageA[2] = QString::number(SqlForms::ajouterMessage(db, message(kAdm, kEdi)));
  b.messageA[3] = QString::number(SqlForms::ajouterMessage(db, message(kStd, kAdm)));
  b.messageA[4] = QString::number(SqlForms::ajouterMessage(db, message(kAdm, kAutre)));
  SqlForms::ajouterMessage(db, message(kAdm, QStringLiteral("ALL")));

  const qint64 publie = SqlForms::ajouterFiche(db, fiche(kAut, QStringLiteral("Publié"), b.film));
  Server::Admin::publierFiche(db, publie);
  b.programmePublie = QString::number(publie);
  // The author's draft comes last: its picture upload goes to it.
  b.programmeAut = QString::number(SqlForms::ajouterFiche(db, fiche(kAut, "Brouillon", b.film)));
  b.programmeAutre =
      QString::number(SqlForms::ajouterFiche(db, fiche(kAutre, "Autre brouillon", b.film)));

  // On loopback: a message to the administrator makes the server try a mail there.
  Server::Admin::ecrireCompteSmtp(db, QStringLiteral("127.0.0.1"), QStringLiteral("587"),
                                  QStringLiteral("bot@test"), kMotSmtp);
  Server::Admin::ecrireInfo(db, QStringLiteral("CG"), QStringLiteral("Conditions"),
                            QStringLiteral("Texte"), QStringLiteral("CGU"));
  Server::Admin::LigneVersion v;
  v.numeroVersion = QStringLiteral("0.30");
  v.urlVersion = QStringLiteral("https://dl.test/v");
  v.fichierConcerne = QStringLiteral("tarvel.zip");
  v.typeRelease = QStringLiteral("mineure");
  v.typePlateforme = QStringLiteral("WIN");
  v.typeUser = QStringLiteral("STD");
  v.urlAffiche = QStringLiteral("https://aff.test/");
  v.urlImage = QStringLiteral("https://img.test/");
  Server::Admin::ajouterVersion(db, v);
  return true;
}

// What a request carries: `moi` is the calling user (empty without one),
// `cible` the user whose records the request names (the caller itself,
// except for `Autre` and `Aucun`, who name the author `aut`).
struct Contexte {
  const Banc &b;
  QString moi, cible;
};

HttpRequest form(const FormFields &champs) {
  HttpRequest r;
  r.encoding = HttpRequest::Encoding::Form;
  r.fields = champs;
  return r;
}
HttpRequest json(const QJsonValue &v) {
  HttpRequest r;
  r.encoding = HttpRequest::Encoding::Json;
  r.json = (v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject()))
               .toJson(QJsonDocument::Compact);
  return r;
}
HttpRequest image(const QString &nom, const QByteArray &contenu) {
  HttpRequest r;
  r.encoding = HttpRequest::Encoding::Multipart;
  r.fileName = nom;
  r.fileContent = contenu;
  return r;
}

// One web service, the request that succeeds for an allowed caller, and the
// callers allowed. Every other caller is refused: 401 without a valid
// credential, 403 otherwise.
struct Regle {
  const char *nom;
  const char *endpoint;
  std::set<Appelant> permis;
  std::function<HttpRequest(const Contexte &)> requete;
};

const QVector<Regle> &regles() {
  static const QVector<Regle> r{
      // Catalogue reads, roots, versions, information texts: anyone.
      {"wbs.php (compte)", "wbs.php", kTous,
       [](const Contexte &) {
         return form({{"critere", "Titre"},
                      {"saisie", "Coups"},
                      {"count", "Oui"},
                      {"offset", ""},
                      {"nbRows", ""},
                      {"typeDemande", "FIRST"},
                      {"tmdb", ""}});
       }},
      {"wbs.php (fiche)", "wbs.php", kTous,
       [](const Contexte &c) {
         return form({{"critere", "LAST"},
                      {"saisie", c.b.film},
                      {"count", "Non"},
                      {"offset", "0"},
                      {"nbRows", "1"},
                      {"typeDemande", ""},
                      {"tmdb", ""}});
       }},
      {"suggestions.php", "suggestions.php", kTous,
       [](const Contexte &) {
         return form({{"critere", "Titre"}, {"saisie", "Coupss"}});
       }},
      {"getRacineUrlAfficheEtImage.php", "getRacineUrlAfficheEtImage.php", kTous,
       [](const Contexte &) {
         return form({{"typeUser", "STD"}, {"plateForme", "WIN"}, {"version", "0.30"}});
       }},
      {"GetlastVersion.php", "GetlastVersion.php", kTous,
       [](const Contexte &) {
         return form({{"typeUser", "STD"}, {"plateForme", "WIN"}});
       }},
      {"readInfos.php", "readInfos.php", kTous,
       [](const Contexte &) {
         return form({{"typeInfo", "CG"}});
       }},
      // Everything else needs a registered caller.
      {"readFicheMenu.php (auProgramme)", "readFicheMenu.php", kInscrits,
       [](const Contexte &) {
         return form({{"idUtilisateur", ""}, {"idFiche", ""}, {"typeLecture", "auProgramme"}});
       }},

      // Catalogue writes: editors and administrators.
      {"addFilm.php", "addFilm.php", kEditeurs,
       [](const Contexte &) { return json(filmToJson(film(QStringLiteral("Baisers volés")))); }},
      {"updateFilm.php", "updateFilm.php", kEditeurs,
       [](const Contexte &c) {
         Film f = film(QStringLiteral("Titre changé"));
         f.dbRowId = c.b.film;
         return json(filmToJson(f));
       }},
      {"deleteFilm.php", "deleteFilm.php", kEditeurs,
       [](const Contexte &c) {
         return form({{"idFilm", c.b.film}});
       }},
      {"putLinkToDeath.php", "putLinkToDeath.php", kEditeurs,
       [](const Contexte &) {
         return form({{"urlLien", kLienVivant}});
       }},
      {"putLinkToAlive.php", "putLinkToAlive.php", kEditeurs,
       [](const Contexte &) {
         return form({{"urlLien", kLienMort}});
       }},
      {"deleteLink.php", "deleteLink.php", kEditeurs,
       [](const Contexte &) {
         return form({{"urlLien", kLienVivant}});
       }},
      {"addAffiche.php (affiche)", "addAffiche.php", kEditeurs,
       [](const Contexte &c) { return image(c.b.film + QStringLiteral(".jpg"), kJpeg); }},
      {"santeLiens.php", "santeLiens.php", kEditeurs,
       [](const Contexte &c) {
         return form({{"idFilm", c.b.film}});
       }},
      // Harvested links and reports of dead ones: any registered user.
      {"signalerLien.php", "signalerLien.php", kInscrits,
       [](const Contexte &) {
         return form({{"urlLien", kLienVivant}});
       }},
      {"addLinks.php", "addLinks.php", kInscrits,
       [](const Contexte &c) {
         return json(QJsonArray{lienToJson(lien("https://liens.test/nouveau", c.b.film, false))});
       }},

      // Messages: one's own only; the administrator writes to everybody.
      {"addMessage.php", "addMessage.php", kPourSoi,
       [](const Contexte &c) {
         return json(messageJson(c.cible, c.cible == kAdm ? QStringLiteral("ALL") : kAdm));
       }},
      {"readMessagesRecus.php", "readMessagesRecus.php", kPourSoi,
       [](const Contexte &c) {
         return form({{"idDestinataire", c.cible}});
       }},
      {"readMessagesEnvoyes.php", "readMessagesEnvoyes.php", kPourSoi,
       [](const Contexte &c) {
         return form({{"idAuteur", c.cible}});
       }},
      {"getMaxIdMessageEnvoye.php", "getMaxIdMessageEnvoye.php", kPourSoi,
       [](const Contexte &c) {
         return form({{"idDestinataire", c.cible}});
       }},
      {"setMessageLu.php", "setMessageLu.php", kPourSoi,
       [](const Contexte &c) {
         return form({{"idMessage", c.b.messagePour(c.cible)}});
       }},
      {"deleteMessage.php", "deleteMessage.php", kPourSoi,
       [](const Contexte &c) {
         return form({{"idMessage", c.b.messagePour(c.cible)}});
       }},
      {"readAdminContactMessagerie.php", "readAdminContactMessagerie.php", kInscrits,
       [](const Contexte &) { return form({}); }},
      {"readServeurSmtp.php", "readServeurSmtp.php", kInscrits,
       [](const Contexte &) { return form({}); }},

      // Programmes: authors, on their own drafts.
      {"addFicheMenu.php",
       "addFicheMenu.php",
       {Auteur},
       [](const Contexte &c) {
         return json(ficheEnvoiToJson(fiche(c.cible, QStringLiteral("Nouveau"), c.b.film),
                                      EnvoiFiche::Ajout));
       }},
      {"updateFicheMenu.php",
       "updateFicheMenu.php",
       {Auteur},
       [](const Contexte &c) {
         FicheMenu f = fiche(kAut, QStringLiteral("Changé"), c.b.film);
         f.idFicheProgramme = c.b.programmeAut;
         return json(ficheEnvoiToJson(f, EnvoiFiche::Modification));
       }},
      {"deleteFicheMenu.php",
       "deleteFicheMenu.php",
       {Auteur},
       [](const Contexte &c) {
         return form({{"idFiche", c.b.programmeAut}});
       }},
      // One's own list (empty for a user who is no author), never another's.
      {"readFicheMenu.php (mesFichesMenu)", "readFicheMenu.php", kPourSoi,
       [](const Contexte &c) {
         return form(
             {{"idUtilisateur", c.cible}, {"idFiche", ""}, {"typeLecture", "mesFichesMenu"}});
       }},
      // The picture of the author's last draft (`Autre` has its own).
      {"addAffiche.php (image de programme)",
       "addAffiche.php",
       {Auteur, Admin, Autre},
       [](const Contexte &) { return image(QStringLiteral("fichierImageProgramme.png"), kPng); }},

      // Users: registration, and one's own record only.
      {"addUtilisateur.php",
       "addUtilisateur.php",
       {Aucun, Standard, Auteur, Editeur, Admin},
       [](const Contexte &c) {
         return form({{"nouvelId", c.moi.isEmpty() ? QStringLiteral("nouveau") : c.cible},
                      {"typeUtilisateur", "STD"},
                      {"plateforme", "WIN"},
                      {"adresseIp", "10.0.0.9"}});
       }},
      {"readDroisUtilisateur.php", "readDroisUtilisateur.php", kPourSoi,
       [](const Contexte &c) {
         return form({{"idUtilisateur", c.cible}});
       }},
      {"updateIpUtilisateur.php", "updateIpUtilisateur.php", kPourSoi,
       [](const Contexte &c) {
         return form({{"idUtilisateur", c.cible}, {"adresseIp", "10.0.0.9"}});
       }},
      {"addActiviteUtilisateur.php", "addActiviteUtilisateur.php", kPourSoi,
       [](const Contexte &c) {
         return form({{"idFilm", c.b.film}, {"idUtilisateur", c.cible}});
       }},
      // The caller withdraws its acceptance of the terms; `Autre` clears the author's rights.
      {"updateDroitsUtilisateur.php", "updateDroitsUtilisateur.php", kPourSoi,
       [](const Contexte &c) {
         const bool auteur = c.cible == kAut && c.moi == kAut;
         return form({{"idUtilisateur", c.cible},
                      {"charteAcceptee", "Non"},
                      {"cineMenuAuteur", auteur ? "Oui" : "Non"}});
       }},
  };
  return r;
}

}  // namespace

class TestRights : public QObject {
  Q_OBJECT

  TestCa ca_;

 private slots:
  void initTestCase() {
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    Settings s;
    s.extraCaFile = ca_.caFile();
    Settings::setCurrent(s);
  }

  void droits_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("regle");
    QTest::addColumn<int>("appelant");
    for (const QString &e : testEngines())
      for (int i = 0; i < regles().size(); ++i)
        for (int a = Aucun; a <= Autre; ++a)
          QTest::newRow(qPrintable(
              QStringLiteral("%1: %2 / %3")
                  .arg(e, QLatin1String(regles()[i].nom), QString::fromUtf8(kNomsAppelants[a]))))
              << e << i << a;
  }
  void droits() {
    QFETCH(QString, engine);
    QFETCH(int, regle);
    QFETCH(int, appelant);
    const Regle &r = regles()[regle];
    const Appelant qui = Appelant(appelant);

    Banc b;
    QVERIFY(b.lancer(ca_, engine));
    QVERIFY2(preparer(b), "the users could not be set up");

    static const QString ids[] = {QString(), kAdm, kStd, kAut, kEdi, kAdm, kAutre};
    const QString moi = ids[qui];
    const QString cible = qui == Aucun || qui == Autre ? kAut : moi;
    const QString secret = qui == FauxSecret ? nouveauSecret() : b.secrets.value(moi);

    // The dump covers the tables, not an empty list.
    QVERIFY(b.tables().contains(QStringLiteral("utilisateurs")));
    const QStringList avant = b.etat();
    const HttpResponse rep =
        b.appeler(r.requete(Contexte{b, moi, cible}), QLatin1String(r.endpoint), moi, secret);
    QVERIFY2(rep.answered, qPrintable(rep.failure));

    const bool permis = r.permis.count(qui) > 0;
    const int refus = qui == Aucun || qui == FauxSecret ? 401 : 403;
    const QByteArray detail =
        QByteArray("status ") + QByteArray::number(rep.status) + ": " + rep.body.left(200);
    if (permis) {
      QVERIFY2(rep.status < 400, detail.constData());
    } else {
      QVERIFY2(
          rep.status == refus,
          (QByteArray("expected ") + QByteArray::number(refus) + ", got " + detail).constData());
      QCOMPARE(b.etat(), avant);
    }
    // The mail account's password is no longer handed out.
    QVERIFY(!rep.body.contains(kMotSmtp.toUtf8()));
  }
};

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QCoreApplication app(argc, argv);
  TestRights test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_rights.moc"
