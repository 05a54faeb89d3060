// The real server program killed with SIGKILL in the middle of concurrent
// film adds, film updates and link batches, then started again on the same
// database: the database must be sound and every film either absent or whole
// (for an update: wholly the old or wholly the new version), every answered
// write kept, and the restarted server must serve the catalogue as usual.
// On SQLite and, through the CTest fixture, on MariaDB.

#include "core/FilmJson.h"
#include "core/Settings.h"
#include "db/Database.h"
#include "net/HttpClient.h"
#include "support/TestDatabases.h"

#include <QDate>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr int kThreads = 4;
constexpr int kNoms = 6;   // actors, directors and genres of each film
constexpr int kLiens = 5;  // links of each film, of each update and of each batch
// Each round ends by the kill long before this; a bound for a server that
// would stop answering.
constexpr int kMaxFilmsParThread = 400;

// The program's environment, without the leak report: a process killed with
// SIGKILL writes none anyway, and the stop at the end is checked on its status.
QProcessEnvironment environnement(const QString &motDePasse) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!motDePasse.isEmpty()) env.insert(QStringLiteral("TARVEL_DB_PASSWORD"), motDePasse);
  return env;
}

// `tarvel-server serve` on a free loopback port, plain HTTP, open rights.
class Programme {
 public:
  Programme(const QString &dbUrl, const QString &dossier, const QString &motDePasse)
      : dbUrl_(dbUrl), dossier_(dossier), motDePasse_(motDePasse) {}
  ~Programme() {
    if (p_.state() != QProcess::NotRunning) {
      p_.kill();
      p_.waitForFinished(10000);
    }
  }

  // The base address of the endpoints, empty when the program did not start.
  QString demarrer() {
    p_.setProcessEnvironment(environnement(motDePasse_));
    p_.start(QStringLiteral(TARVEL_SERVER_EXE),
             {"serve", "--db", dbUrl_, "--listen", "127.0.0.1:0", "--http", "--rights", "open",
              "--posters", dossier_, "--images", dossier_, "--secret-key-file",
              dossier_ + "/secrets.key", "--quiet"});
    if (!p_.waitForStarted(10000)) return {};
    QByteArray ligne;
    for (int i = 0; i < 300 && !ligne.contains('\n'); ++i) {
      p_.waitForReadyRead(100);
      ligne += p_.readAllStandardOutput();
    }
    if (!ligne.startsWith("listening on http://127.0.0.1:")) {
      qWarning("server did not start: %s %s", ligne.constData(),
               p_.readAllStandardError().constData());
      return {};
    }
    return QString::fromUtf8(ligne.mid(13).trimmed());
  }

  void tuer() {
    p_.kill();  // SIGKILL
    p_.waitForFinished(10000);
  }

  // SIGTERM: true when the program stopped by itself with status 0.
  bool arreter() {
    p_.terminate();
    return p_.waitForFinished(20000) && p_.exitStatus() == QProcess::NormalExit &&
           p_.exitCode() == 0;
  }

  QByteArray erreurs() { return p_.readAllStandardError(); }

 private:
  QString dbUrl_, dossier_, motDePasse_;
  QProcess p_;
};

QString titreDe(int t, int i) {
  return QStringLiteral("Crash t%1 f%2.").arg(t).arg(i, 4, 10, QLatin1Char('0'));
}

// Version 1 is the film as added, version 2 as updated: every name and link
// differs between them, so a mix of both shows.
Film filmVersion(int t, int i, int version) {
  Film f;
  f.titre = titreDe(t, i);
  f.date = QDate(1990, 1, 1).addDays(t * 1000 + i).toString(QStringLiteral("dd/MM/yyyy"));
  f.duree = QStringLiteral("1h%1").arg(version);
  f.synopsis = QStringLiteral("Version %1 du film %2.").arg(version).arg(f.titre);
  f.fichierAffiche = QStringLiteral("crash.jpg");
  f.numeroTmdb = QString::number(version);
  const QString cle = QStringLiteral("%1-%2 v%3").arg(t).arg(i).arg(version);
  for (int k = 0; k < kNoms; ++k) {
    f.acteurs << QStringLiteral("Acteur %1 n%2").arg(cle).arg(k);
    f.directeurs << QStringLiteral("Directeur %1 n%2").arg(cle).arg(k);
    f.genres << QStringLiteral("Genre %1 n%2").arg(cle).arg(k);
  }
  for (int k = 0; k < kLiens; ++k) {
    Lien l;
    l.urlLien = QStringLiteral("https://liens.test/%1/%2/v%3/%4").arg(t).arg(i).arg(version).arg(k);
    l.urlLienSansPub = l.urlLien;
    l.nomPlayer = QStringLiteral("lecteur");
    l.dateAjout = QStringLiteral("01/01/2024");
    l.lienMort = QStringLiteral("Non");
    f.liens << l;
  }
  return f;
}

// Batch b of thread t: kLiens links for each of two films, in one call.
QString lienDeLot(int t, int b, qint64 idFilm, int k) {
  return QStringLiteral("https://liens.test/%1/lot%2/%3/%4").arg(t).arg(b).arg(idFilm).arg(k);
}

// What a thread sent and what was answered, read after the kill.
enum class Etat { Rien, Envoye, Confirme };

struct FilmSuivi {
  Etat ajout = Etat::Rien;
  Etat maj = Etat::Rien;
  qint64 id = 0;
};

struct Lot {
  Etat etat = Etat::Rien;
  QStringList adresses;
};

struct Fil {
  std::vector<FilmSuivi> films;
  std::vector<Lot> lots;
  int erreurs = 0;         // answers other than success while the server ran
  int refusesMariaDb = 0;  // 500 on MariaDB: a write refused whole (see ecrire)
  QString derniereErreur;
};

QSet<QString> ensemble(const QStringList &l) { return QSet<QString>(l.begin(), l.end()); }

QSet<QString> adressesDe(const QVector<Lien> &liens) {
  QSet<QString> s;
  for (const Lien &l : liens) s << l.urlLien.value_or(QString());
  return s;
}

// Writes until the first call without an answer (the kill).
void ecrire(const QString &base, int t, Fil &fil, std::atomic<int> &confirmes, bool mariaDb) {
  const auto echec = [&](const HttpResponse &r, const char *quoi) {
    // Concurrent writes on MariaDB can meet an InnoDB deadlock; the server
    // then rolls the write back and answers 500. Such a write stays "sent,
    // not confirmed", so the checks below still ask it whole or absent.
    if (mariaDb && r.status == 500) {
      ++fil.refusesMariaDb;
      return;
    }
    ++fil.erreurs;
    fil.derniereErreur = QStringLiteral("%1: %2 %3")
                             .arg(QLatin1String(quoi))
                             .arg(r.status)
                             .arg(QString::fromUtf8(r.body.left(200)));
  };
  fil.films.resize(kMaxFilmsParThread);
  for (int i = 0; i < kMaxFilmsParThread; ++i) {
    FilmSuivi &s = fil.films[size_t(i)];
    s.ajout = Etat::Envoye;
    HttpResponse r = Http::postJson(
        base + "addFilm.php",
        QJsonDocument(filmToJson(filmVersion(t, i, 1))).toJson(QJsonDocument::Compact));
    if (!r.answered) return;
    if (r.status != 200 || r.body.toLongLong() <= 0) {
      echec(r, "addFilm");
      continue;
    }
    s.id = r.body.toLongLong();
    s.ajout = Etat::Confirme;
    ++confirmes;

    if (i % 2 == 1 && fil.films[size_t(i - 1)].ajout == Etat::Confirme) {
      FilmSuivi &avant = fil.films[size_t(i - 1)];
      Film v2 = filmVersion(t, i - 1, 2);
      v2.dbRowId = QString::number(avant.id);
      avant.maj = Etat::Envoye;
      r = Http::postJson(base + "updateFilm.php",
                         QJsonDocument(filmToJson(v2)).toJson(QJsonDocument::Compact));
      if (!r.answered) return;
      if (r.status != 200 || r.body != "OK") {
        echec(r, "updateFilm");
        continue;
      }
      avant.maj = Etat::Confirme;
    }

    // An update replaces the film's links: a batch goes to two films whose
    // update, if any, is over (an even film is updated at the next step).
    if (i % 3 == 2 && i >= 3 && fil.films[size_t(i - 2)].ajout == Etat::Confirme &&
        fil.films[size_t(i - 3)].ajout == Etat::Confirme) {
      const int b = int(fil.lots.size());
      fil.lots.push_back({});
      Lot &lot = fil.lots.back();
      QVector<Lien> liens;
      for (const qint64 id : {fil.films[size_t(i - 2)].id, fil.films[size_t(i - 3)].id})
        for (int k = 0; k < kLiens; ++k) {
          Lien l;
          l.idFilm = QString::number(id);
          l.urlLien = lienDeLot(t, b, id, k);
          l.nomPlayer = QStringLiteral("lecteur");
          l.lienMort = QStringLiteral("Non");
          liens << l;
          lot.adresses << *l.urlLien;
        }
      lot.etat = Etat::Envoye;
      r = Http::postJson(base + "addLinks.php",
                         QJsonDocument(liensToJson(liens)).toJson(QJsonDocument::Compact));
      if (!r.answered) return;
      if (r.status != 200) {
        echec(r, "addLinks");
        continue;
      }
      lot.etat = Etat::Confirme;
    }
  }
}

FormFields wbs(const QString &critere, const QString &saisie, bool count) {
  return {{"critere", critere},
          {"saisie", saisie},
          {"count", count ? "Oui" : "Non"},
          {"offset", count ? QString() : QStringLiteral("0")},
          {"nbRows", count ? QString() : QStringLiteral("20")},
          {"typeDemande", "FIRST"},
          {"tmdb", ""}};
}

}  // namespace

class TestKill9 : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { Settings::setCurrent(Settings()); }

  void killDuringWrites_data() {
    QTest::addColumn<QString>("engine");
    for (const QString &e : testEngines()) QTest::newRow(qPrintable(e)) << e;
  }

  void killDuringWrites() {
    QFETCH(QString, engine);
    for (int round = 0; round < kRounds; ++round) {
      QTemporaryDir dossier;
      QVERIFY(dossier.isValid());
      std::unique_ptr<Db::Connection> admin;
      QString url, motDePasse, base_mdb;
      std::function<std::unique_ptr<Db::Connection>()> ouvrir;
      if (engine == QLatin1String("sqlite")) {
        const QString fichier = dossier.filePath("catalogue.db");
        url = "sqlite:" + fichier;
        ouvrir = [fichier] { return Db::openSqlite(fichier); };
      } else {
        Db::MariaDbProfile profil = mariaDbTestProfile();
        motDePasse = profil.password;
        base_mdb =
            QStringLiteral("tarvel_kill9_%1_%2").arg(QCoreApplication::applicationPid()).arg(round);
        admin = Db::openMariaDb(profil);
        admin->execute("DROP DATABASE IF EXISTS " + base_mdb);
        admin->execute("CREATE DATABASE " + base_mdb + " CHARACTER SET utf8mb4");
        profil.database = base_mdb;
        url = profil.unixSocket.isEmpty() ? QStringLiteral("mysql://%1@%2:%3/%4")
                                                .arg(profil.user, profil.host)
                                                .arg(profil.port)
                                                .arg(base_mdb)
                                          : QStringLiteral("mysql://%1@localhost/%2?socket=%3")
                                                .arg(profil.user, base_mdb, profil.unixSocket);
        ouvrir = [profil] { return Db::openMariaDb(profil); };
      }
      const auto nettoyage = qScopeGuard([&] {
        if (admin) admin->execute("DROP DATABASE IF EXISTS " + base_mdb);
      });

      QProcess init;
      init.setProcessEnvironment(environnement(motDePasse));
      init.start(QStringLiteral(TARVEL_SERVER_EXE), {"init", "--db", url});
      QVERIFY(init.waitForFinished(60000));
      QVERIFY2(init.exitCode() == 0, init.readAllStandardError().constData());

      // Writes under way, then the kill at a moment that moves from round to round.
      std::vector<Fil> fils(kThreads);
      int confirmesAuKill = 0;
      {
        Programme serveur(url, dossier.path(), motDePasse);
        const QString base = serveur.demarrer();
        QVERIFY(!base.isEmpty());
        std::atomic<int> confirmes{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
          threads.emplace_back([&, t] {
            ecrire(base, t, fils[size_t(t)], confirmes, engine == QLatin1String("mariadb"));
          });
        QElapsedTimer attente;
        attente.start();
        while (confirmes.load() < kThreads && attente.elapsed() < 20000) QThread::msleep(5);
        QThread::msleep(ulong(100 + round * 250 + QRandomGenerator::global()->bounded(150)));
        confirmesAuKill = confirmes.load();
        serveur.tuer();
        for (auto &th : threads) th.join();
      }
      for (const Fil &f : fils) {
        QVERIFY2(f.erreurs == 0, qPrintable(f.derniereErreur));
        if (f.refusesMariaDb) qInfo("writes refused with 500 on MariaDB: %d", f.refusesMariaDb);
      }

      // The database itself.
      auto db = ouvrir();
      if (engine == QLatin1String("sqlite")) {
        QCOMPARE(db->execute("PRAGMA integrity_check").first("integrity").text(0),
                 QStringLiteral("ok"));
      } else {
        for (const char *table : {"films", "liens", "castingActeurs", "castingDirecteurs",
                                  "castingGenres", "acteurs", "directeurs", "genres"}) {
          const Db::Result r = db->execute(QStringLiteral("CHECK TABLE `%1`").arg(table));
          QCOMPARE(r.rows.last().text(r.columns.size() - 1), QStringLiteral("OK"));
        }
      }
      const QString texteId = engine == QLatin1String("sqlite")
                                  ? QStringLiteral("CAST(`rowid` AS TEXT)")
                                  : QStringLiteral("CAST(`rowid` AS CHAR)");
      for (const char *table : {"liens", "castingActeurs", "castingDirecteurs", "castingGenres"})
        QCOMPARE(db->execute(QStringLiteral("SELECT COUNT(*) FROM `%1` WHERE `idFilm` NOT IN "
                                            "(SELECT %2 FROM `films`)")
                                 .arg(table, texteId))
                     .first("orphelins")
                     .integer(0),
                 0);
      const Db::Result lignes = db->execute("SELECT `rowid`, `titre` FROM `films`");

      // Started again on the same database: each film read through it.
      Programme serveur(url, dossier.path(), motDePasse);
      const QString base = serveur.demarrer();
      QVERIFY(!base.isEmpty());
      QCOMPARE(Http::postForm(base + "wbs.php", wbs("Titre", "Crash", true)).body,
               QByteArray::number(lignes.size()));
      QCOMPARE(Http::postForm(base + "wbs.php", wbs("Titre", "Crash", false)).status, 200);

      std::map<QString, qint64> presents;  // title -> id
      for (const Db::Row &row : lignes.rows) presents[row.text(1)] = row.integer(0);
      int entiers = 0, anciens = 0, nouveaux = 0, absents = 0;
      QSet<QString> liensLus;
      for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kMaxFilmsParThread; ++i) {
          const FilmSuivi &s = fils[size_t(t)].films[size_t(i)];
          const auto trouve = presents.find(titreDe(t, i));
          if (trouve == presents.end()) {
            // Only a film whose add was never answered may be missing.
            QVERIFY2(s.ajout != Etat::Confirme, qPrintable(titreDe(t, i)));
            if (s.ajout == Etat::Envoye) ++absents;
            continue;
          }
          QVERIFY2(s.ajout != Etat::Rien, qPrintable(titreDe(t, i)));
          const HttpResponse r =
              Http::postForm(base + "wbs.php", wbs("LAST", QString::number(trouve->second), false));
          QCOMPARE(r.status, 200);
          const std::optional<Film> lu = filmFromJsonBytes(r.body);
          QVERIFY(lu);
          const Film v1 = filmVersion(t, i, 1), v2 = filmVersion(t, i, 2);
          const bool estV2 = lu->synopsis == v2.synopsis;
          const Film &attendu = estV2 ? v2 : v1;
          QVERIFY2(estV2 || lu->synopsis == v1.synopsis, qPrintable(lu->synopsis));
          if (s.maj == Etat::Confirme) QVERIFY2(estV2, qPrintable(titreDe(t, i)));
          if (s.maj == Etat::Rien) QVERIFY2(!estV2, qPrintable(titreDe(t, i)));
          QCOMPARE(lu->duree, attendu.duree);
          QCOMPARE(lu->numeroTmdb, attendu.numeroTmdb);
          QCOMPARE(ensemble(lu->acteurs), ensemble(attendu.acteurs));
          QCOMPARE(ensemble(lu->directeurs), ensemble(attendu.directeurs));
          QCOMPARE(ensemble(lu->genres), ensemble(attendu.genres));
          // The version's own links, none of the other's; batches are
          // checked below.
          const QSet<QString> adresses = adressesDe(lu->liens);
          for (const QString &a : adressesDe(attendu.liens))
            QVERIFY2(adresses.contains(a), qPrintable(a));
          for (const QString &a : adressesDe((estV2 ? v1 : v2).liens))
            QVERIFY2(!adresses.contains(a), qPrintable(a));
          liensLus += adresses;
          ++entiers;
          estV2 ? ++nouveaux : ++anciens;
        }
      int lotsEntiers = 0, lotsAbsents = 0;
      for (int t = 0; t < kThreads; ++t)
        for (const Lot &lot : fils[size_t(t)].lots) {
          int n = 0;
          for (const QString &a : lot.adresses) n += liensLus.contains(a);
          QVERIFY2(n == 0 || n == lot.adresses.size(), qPrintable(lot.adresses.first()));
          if (lot.etat == Etat::Confirme) QCOMPARE(n, lot.adresses.size());
          n ? ++lotsEntiers : ++lotsAbsents;
        }
      qInfo(
          "%s round %d: %d film adds answered before the kill; %d films whole (%d as added, %d "
          "updated), %d in flight and absent; %d link batches whole, %d absent",
          qPrintable(engine), round + 1, confirmesAuKill, entiers, anciens, nouveaux, absents,
          lotsEntiers, lotsAbsents);
      // And it takes writes again.
      const HttpResponse ajout = Http::postJson(
          base + "addFilm.php",
          QJsonDocument(filmToJson(filmVersion(9, 0, 1))).toJson(QJsonDocument::Compact));
      QCOMPARE(ajout.status, 200);
      QCOMPARE(Http::postForm(base + "wbs.php", wbs("Titre", "Crash", true)).body,
               QByteArray::number(lignes.size() + 1));
      QVERIFY2(serveur.arreter(), serveur.erreurs().constData());
    }
  }
};

int main(int argc, char **argv) {
  Http::GlobalInit http;
  QCoreApplication app(argc, argv);
  TestKill9 test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_kill9.moc"
