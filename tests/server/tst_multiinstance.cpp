// Several instances of the reference server on one database, as behind a
// load balancer: a write made anywhere (another instance, an administration
// command, the link checker) is seen at once through every instance, however
// long they keep answers; catalogue reads go to a replica only once it has
// caught up with the primary; the probe answers for the database; a stop
// answers the requests under way before it closes.

#include "core/FilmJson.h"
#include "net/HttpClient.h"
#include "remote/sql/FilmQueries.h"
#include "remote/sql/FilmWrites.h"
#include "remote/sql/Generation.h"
#include "remote/sql/Schema.h"
#include "server/Cli.h"
#include "server/WebServer.h"
#include "support/FilmsDeTest.h"
#include "support/TestDatabases.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A loopback port where nothing listens.
quint16 portFerme() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

Server::ConnectionFactory fabrique(TestDatabase &base) {
  TestDatabase *t = &base;
  return [t] { return t->openAnother(); };
}

// An instance in plain HTTP on loopback, open rights, answers kept an hour:
// only the generation can make them stale within a test.
struct Instance {
  QTemporaryDir dossier;
  std::unique_ptr<Server::WebServer> serveur;

  Instance(Server::ConnectionFactory base,
           const std::function<void(Server::ServeOptions &)> &reglages = {}) {
    Server::ServeOptions o;
    o.http.tls = false;
    o.http.threads = 2;
    o.database = std::move(base);
    o.posterDir = dossier.path();
    o.imageDir = dossier.path();
    o.droitsOuverts = true;
    o.cacheLifetime = std::chrono::hours(1);
    if (reglages) reglages(o);
    serveur = std::make_unique<Server::WebServer>(std::move(o));
    QString erreur;
    if (!serveur->start(&erreur)) qFatal("instance not started: %s", qPrintable(erreur));
  }

  HttpResponse form(const QString &endpoint, const FormFields &champs) const {
    HttpRequest req;
    req.url = serveur->baseUrl() + endpoint;
    req.method = HttpRequest::Method::Post;
    req.encoding = HttpRequest::Encoding::Form;
    req.fields = champs;
    return Http::send(req);
  }
  HttpResponse json(const QString &endpoint, const QJsonDocument &doc) const {
    HttpRequest req;
    req.url = serveur->baseUrl() + endpoint;
    req.method = HttpRequest::Method::Post;
    req.encoding = HttpRequest::Encoding::Json;
    req.json = doc.toJson(QJsonDocument::Compact);
    return Http::send(req);
  }
  QJsonObject detail(qint64 id) const {
    return QJsonDocument::fromJson(
               form("wbs.php", wbsChamps("LAST", QString::number(id), "Non")).body)
        .object();
  }
  QStringList titres() const {
    QStringList out;
    const QJsonArray films =
        QJsonDocument::fromJson(
            form("wbs.php", wbsChamps("Date d'ajout", QString(), "Non", "0", "20")).body)
            .array();
    for (const QJsonValue &f : films) out << f.toObject().value("titre").toString();
    return out;
  }
};

QStringList liensDe(const QJsonObject &film) {
  QStringList out;
  for (const QJsonValue &l : film.value("liens").toArray())
    out << l.toObject().value("urlLien").toString() + QLatin1Char('=') +
               l.toObject().value("lienMort").toString();
  return out;
}

// The --db URL of a test database, its password in the environment.
QString urlDe(TestDatabase &base) {
  if (base.engineName == QLatin1String("sqlite"))
    return QStringLiteral("sqlite:") +
           base.db().execute(QStringLiteral("PRAGMA database_list")).first("base").text(2);
  const Db::MariaDbProfile p = mariaDbTestProfile();
  qputenv("TARVEL_DB_PASSWORD", p.password.toUtf8());
  const QString nom = base.db().execute(QStringLiteral("SELECT DATABASE()")).first("base").text(0);
  return QStringLiteral("mysql://%1@%2:%3/%4").arg(p.user, p.host).arg(p.port).arg(nom);
}

}  // namespace

class TestMultiInstance : public QObject {
  Q_OBJECT

 private slots:
  // B keeps a film's record; a change made elsewhere shows in B's next answer.
  void ecritureAilleursVueAussitot_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("ecriture");
    for (const QString &e : testEngines())
      for (const char *w : {"updateFilm", "addLinks", "import-films", "verification-liens"})
        QTest::newRow(qPrintable(e + QLatin1Char('/') + QLatin1String(w))) << e << QString(w);
  }
  void ecritureAilleursVueAussitot() {
    QFETCH(QString, engine);
    QFETCH(QString, ecriture);
    const auto base = freshDatabase(engine);
    SqlForms::creerSchema(base->db());
    const QString lien = QStringLiteral("https://127.0.0.1:1/film");
    const qint64 id = SqlForms::ajouterFilm(
        base->db(), film(QStringLiteral("Nuit blanche"), "01/02/2003", {lien}));
    Instance b(fabrique(*base));
    const QJsonObject avant = b.detail(id);
    QCOMPARE(avant.value("titre").toString(), QStringLiteral("Nuit blanche"));
    QCOMPARE(b.detail(id), avant);

    std::unique_ptr<Instance> a;
    QStringList liensAttendus{lien + QStringLiteral("=Non")};
    QString titreAttendu = QStringLiteral("Nuit blanche");
    if (ecriture == QLatin1String("updateFilm")) {
      a = std::make_unique<Instance>(fabrique(*base));
      Film f = SqlForms::lireFilmParRowid(base->db(), id, QString());
      f.titre = titreAttendu = QStringLiteral("Nuit noire");
      QCOMPARE(a->json("updateFilm.php", QJsonDocument(filmToJson(f))).body, QByteArray("OK"));
    } else if (ecriture == QLatin1String("addLinks")) {
      a = std::make_unique<Instance>(fabrique(*base));
      Lien l;
      l.urlLien = QStringLiteral("https://127.0.0.1:9/nouveau");
      l.lienMort = QStringLiteral("Non");
      l.idFilm = QString::number(id);
      QCOMPARE(a->json("addLinks.php", QJsonDocument(liensToJson({l}))).status, 200);
      liensAttendus << QStringLiteral("https://127.0.0.1:9/nouveau=Non");
    } else if (ecriture == QLatin1String("import-films")) {
      // The administration command: the same film, with one more link.
      QTemporaryDir dir;
      const QString fichier = dir.filePath(QStringLiteral("films.json"));
      QFile f(fichier);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(QJsonDocument(filmsToJson({std::make_shared<Film>(
                                film(QStringLiteral("Nuit blanche"), "01/02/2003",
                                     {QStringLiteral("https://127.0.0.1:9/importe")}))}))
                  .toJson());
      f.close();
      QString sortie;
      QTextStream out(&sortie), err(&sortie);
      QCOMPARE(
          Server::runCommand({"import-films", "--db", urlDe(*base), "--in", fichier}, out, err), 0);
      liensAttendus << QStringLiteral("https://127.0.0.1:9/importe=Non");
    } else {
      // A's link checker: a loopback link fails unasked, and on the third
      // failure in a row (a day apart on its clock) the link is dead.
      std::atomic<int> jours{0};
      const QDateTime depart = QDateTime::currentDateTime();
      a = std::make_unique<Instance>(fabrique(*base), [&](Server::ServeOptions &o) {
        o.verificationLiens.actif = true;
        o.verificationLiens.intervalleParHote = std::chrono::milliseconds(10);
        o.verificationLiens.repos = std::chrono::milliseconds(20);
        o.verificationLiens.horloge = [&jours, depart] { return depart.addDays(jours++); };
      });
      const auto mort = [&] {
        return base->db()
                   .execute(QStringLiteral("SELECT `lienMort` FROM `liens` WHERE `urlLien` = ?"),
                            {lien})
                   .first("lien")
                   .text(0) == QLatin1String("Oui");
      };
      QTRY_VERIFY_WITH_TIMEOUT(mort(), 20000);
      a.reset();
      liensAttendus = QStringList{lien + QStringLiteral("=Oui")};
    }
    const QJsonObject apres = b.detail(id);
    QCOMPARE(apres.value("titre").toString(), titreAttendu);
    QCOMPARE(liensDe(apres), liensAttendus);
    if (a) QCOMPARE(liensDe(a->detail(id)), liensAttendus);
  }

  // A write that changes no film (a user's registration and activity, a
  // message) leaves every instance's kept answers: with many users, each
  // film played would otherwise empty all the caches. A catalogue write does.
  void ecritureHorsCatalogueGardeLesReponses() {
    const auto base = freshDatabase(QStringLiteral("sqlite"));
    SqlForms::creerSchema(base->db());
    const qint64 id =
        SqlForms::ajouterFilm(base->db(), film(QStringLiteral("Nuit blanche"), "01/02/2003"));
    Instance a(fabrique(*base)), b(fabrique(*base));
    QCOMPARE(b.detail(id).value("titre").toString(), QStringLiteral("Nuit blanche"));
    // Changed behind both instances' backs: only a kept answer still says the old title.
    base->db().execute(QStringLiteral("UPDATE `films` SET `titre` = 'Nuit noire'"));
    QCOMPARE(a.form("addUtilisateur.php", {{"nouvelId", "AB1234"},
                                           {"typeUtilisateur", "STD"},
                                           {"adresseIp", "127.0.0.1"},
                                           {"plateforme", "MAC"}})
                 .status,
             200);
    QCOMPARE(a.form("addActiviteUtilisateur.php",
                    {{"idFilm", QString::number(id)}, {"idUtilisateur", "AB1234"}})
                 .status,
             200);
    QCOMPARE(b.detail(id).value("titre").toString(), QStringLiteral("Nuit blanche"));
    Film f = SqlForms::lireFilmParRowid(base->db(), id, QString());
    QCOMPARE(a.json("updateFilm.php", QJsonDocument(filmToJson(f))).body, QByteArray("OK"));
    QCOMPARE(b.detail(id).value("titre").toString(), QStringLiteral("Nuit noire"));
  }

  // Cached reads go to the replica when its generation has reached the
  // primary's, else to the primary; a replica that cannot be reached, or that
  // fails in the middle of a read, is passed over at once. The two databases hold different films,
  // so the answer tells which one gave it.
  void lecturesSurLaReplique_data() {
    QTest::addColumn<int>("ecart");  // the replica's generation less the primary's
    QTest::addColumn<bool>("joignable");
    QTest::addColumn<bool>("lectureEchoue");  // reached, but its catalogue read fails
    QTest::addColumn<QString>("source");
    QTest::newRow("à jour") << 0 << true << false << "réplique";
    QTest::newRow("en avance") << 1 << true << false << "réplique";
    QTest::newRow("en retard") << -1 << true << false << "primaire";
    QTest::newRow("injoignable") << 0 << false << false << "primaire";
    QTest::newRow("perdue pendant la lecture") << 0 << true << true << "primaire";
  }
  void lecturesSurLaReplique() {
    if (!testEngines().contains(QStringLiteral("mariadb"))) QSKIP("no MariaDB test server");
    QFETCH(int, ecart);
    QFETCH(bool, joignable);
    QFETCH(bool, lectureEchoue);
    QFETCH(QString, source);
    const auto primaire = freshDatabase(QStringLiteral("mariadb"));
    const auto copie = freshDatabase(QStringLiteral("mariadb"));
    for (TestDatabase *d : {primaire.get(), copie.get()}) SqlForms::creerSchema(d->db());
    SqlForms::ajouterFilm(primaire->db(), film(QStringLiteral("primaire"), "01/02/2003"));
    SqlForms::ajouterFilm(copie->db(), film(QStringLiteral("réplique"), "01/02/2003"));
    const QString fixer = QStringLiteral("UPDATE `generationCatalogue` SET `generation` = ?");
    primaire->db().execute(fixer, {7});
    copie->db().execute(fixer, {7 + ecart});
    if (lectureEchoue)
      copie->db().execute(QStringLiteral("RENAME TABLE `films` TO `filmsAilleurs`"));
    Server::ConnectionFactory replique = fabrique(*copie);
    if (!joignable) {
      Db::MariaDbProfile p = mariaDbTestProfile();
      p.port = portFerme();
      p.connectTimeoutSeconds = 1;
      replique = [p] { return Db::openMariaDb(p); };
    }
    Instance s(fabrique(*primaire), [&](Server::ServeOptions &o) {
      o.replicas = {replique};
      o.cacheLifetime = std::chrono::milliseconds(0);  // every read reaches a database
    });
    QElapsedTimer chrono;
    chrono.start();
    for (int i = 0; i < 3; ++i) QCOMPARE(s.titres(), QStringList{source});
    QVERIFY2(chrono.elapsed() < 3000, qPrintable(QString::number(chrono.elapsed())));
    const Server::WebServer::Lectures l = s.serveur->lectures();
    const bool parCopie = source == QStringLiteral("réplique");
    QCOMPARE(l.replique, quint64(parCopie ? 3 : 0));
    QCOMPARE(l.primaire, quint64(parCopie ? 0 : 3));
    QCOMPARE(l.repliqueEnRetard, quint64(ecart < 0 ? 3 : 0));
    QCOMPARE(l.repliqueHorsService, quint64(joignable && !lectureEchoue ? 0 : 3));
    // A write through the instance goes to the primary, and its writer reads
    // it back at once: the replica that has not applied it is passed over.
    if (ecart == 0 && joignable && !lectureEchoue) {
      QCOMPARE(
          s.json("addFilm.php", QJsonDocument(filmToJson(film("Nouveau", "01/02/2004")))).status,
          200);
      QCOMPARE(s.titres(), (QStringList{"Nouveau", "primaire"}));
      QCOMPARE(s.serveur->lectures().repliqueEnRetard, quint64(1));
    }
  }

  // The balancer's health check: 200 only when a statement runs on the database.
  void sondeSelonLaBase_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("statut");
    for (const QString &e : testEngines()) QTest::newRow(qPrintable(e)) << e << 200;
    QTest::newRow("sqlite hors d'atteinte") << "sqlite-absente" << 503;
    if (testEngines().contains(QStringLiteral("mariadb")))
      QTest::newRow("mariadb arrêtée") << "mariadb-fermee" << 503;
  }
  void sondeSelonLaBase() {
    QFETCH(QString, base);
    QFETCH(int, statut);
    std::unique_ptr<TestDatabase> donnees;
    Server::ConnectionFactory f;
    if (base == QLatin1String("sqlite-absente")) {
      f = [] { return Db::openSqlite(QStringLiteral("/nonexistent-folder/base.db")); };
    } else if (base == QLatin1String("mariadb-fermee")) {
      Db::MariaDbProfile p = mariaDbTestProfile();
      p.port = portFerme();
      f = [p] { return Db::openMariaDb(p); };
    } else {
      donnees = freshDatabase(base);
      f = fabrique(*donnees);
    }
    Instance s(f);
    for (const HttpRequest::Method m : {HttpRequest::Method::Get, HttpRequest::Method::Head}) {
      HttpRequest req;
      req.url = s.serveur->publicUrl() + QStringLiteral("/probe");
      req.method = m;
      const HttpResponse r = Http::send(req);
      QCOMPARE(r.status, statut);
      if (m == HttpRequest::Method::Get)
        QCOMPARE(r.body, statut == 200 ? QByteArray("ok") : QByteArray("base indisponible"));
    }
  }

  // A stop takes no new connection and answers the request under way whole.
  void arretRepondAuxRequetesEnCours() {
    const auto base = freshDatabase(QStringLiteral("sqlite"));
    SqlForms::creerSchema(base->db());
    SqlForms::ajouterFilm(base->db(), film(QStringLiteral("Nuit blanche"), "01/02/2003"));
    std::mutex mutex;
    std::condition_variable cv;
    int etape = 0;  // 1: the read waits in the server; 2: it may go on
    Instance s(fabrique(*base), [&](Server::ServeOptions &o) {
      o.apresLectureCatalogue = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        etape = 1;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(20), [&] { return etape == 2; });
      };
    });
    const QString sonde = s.serveur->publicUrl() + QStringLiteral("/probe");
    HttpResponse lue;
    std::thread lecteur([&] { lue = s.form("wbs.php", wbsChamps("Titre", "nuit", "Oui")); });
    {
      std::unique_lock<std::mutex> lock(mutex);
      QVERIFY(cv.wait_for(lock, std::chrono::seconds(20), [&] { return etape == 1; }));
    }
    std::atomic<bool> arrete{false};
    std::thread arret([&] {
      s.serveur->stop();
      arrete = true;
    });
    QThread::msleep(300);
    const bool attendait = !arrete;
    HttpRequest req;
    req.url = sonde;
    req.freshConnection = true;
    const HttpResponse nouvelle = Http::send(req);
    {
      std::lock_guard<std::mutex> lock(mutex);
      etape = 2;
      cv.notify_all();
    }
    arret.join();
    lecteur.join();
    QVERIFY(attendait);
    QVERIFY2(!nouvelle.answered, "a new connection was served while stopping");
    QCOMPARE(lue.status, 200);
    QCOMPARE(lue.body, QByteArray("1"));
  }
};

QTEST_GUILESS_MAIN(TestMultiInstance)
#include "tst_multiinstance.moc"
