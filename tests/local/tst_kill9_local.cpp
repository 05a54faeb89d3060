// The client killed with SIGKILL during a bulk playlist add: a child process
// (this program started again with --ecrivain FILE) adds films with their
// cast, genres and links, then their harvested links, to a local database
// file through DB_SQLITE, as the playlist worker and the link harvest do. The
// parent kills it at a moment that moves from round to round, then opens the
// file with the local store: the file is sound, every film is absent or
// whole, every link batch absent or whole, and every write the child saw
// succeed is there.

#include "db/Database.h"
#include "local/DbSqlite.h"

#include <QCoreApplication>
#include <QDate>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

constexpr int kRounds = 5;
constexpr int kNoms = 6;
constexpr int kLiens = 5;
// Far more than a round writes before its kill; bounds a child left alone.
constexpr int kMaxFilms = 5000;

QString titreDe(int i) { return QStringLiteral("Liste f%1.").arg(i, 5, 10, QLatin1Char('0')); }

Film filmDe(int i) {
  Film f;
  f.titre = titreDe(i);
  f.date = QDate(1980, 1, 1).addDays(i).toString(QStringLiteral("dd/MM/yyyy"));
  f.dbRowId = QString::number(100000 + i);
  f.duree = QStringLiteral("1h30");
  f.synopsis = QStringLiteral("Synopsis du film %1.").arg(i);
  f.fichierAffiche = QStringLiteral("liste.jpg");
  for (int k = 0; k < kNoms; ++k) {
    f.acteurs << QStringLiteral("Acteur %1 n%2").arg(i).arg(k);
    f.directeurs << QStringLiteral("Directeur %1 n%2").arg(i).arg(k);
    f.genres << QStringLiteral("Genre %1 n%2").arg(i).arg(k);
  }
  for (int k = 0; k < kLiens; ++k) {
    Lien l;
    l.urlLien = QStringLiteral("https://liens.test/%1/%2").arg(i).arg(k);
    l.nomPlayer = QStringLiteral("lecteur");
    l.lienMort = QStringLiteral("Non");
    f.liens << l;
  }
  return f;
}

QVector<Lien> recoltes(int i) {
  QVector<Lien> liens;
  for (int k = 0; k < kLiens; ++k) {
    Lien l;
    l.idFilm = QString::number(100000 + i);
    l.urlLien = QStringLiteral("https://recolte.test/%1/%2").arg(i).arg(k);
    l.nomPlayer = QStringLiteral("lecteur");
    l.lienMort = QStringLiteral("Non");
    liens << l;
  }
  return liens;
}

// The child: one line per write that the store reported done.
int ecrivain(const QString &chemin) {
  if (!DB_SQLITE::ouvrirDb(chemin)) return 3;
  std::printf("pret\n");
  std::fflush(stdout);
  for (int i = 0; i < kMaxFilms; ++i) {
    const Film film = filmDe(i);
    if (!DB_SQLITE::dbAddFilm(film, QString())) return 4;
    std::printf("film %d\n", i);
    std::fflush(stdout);
    DB_SQLITE::dbAddLinks(film, recoltes(i));
    std::printf("liens %d\n", i);
    std::fflush(stdout);
  }
  return 0;
}

QSet<QString> ensemble(const QStringList &l) { return QSet<QString>(l.begin(), l.end()); }

}  // namespace

class TestKill9Local : public QObject {
  Q_OBJECT

 private slots:
  void killDuringBulkAdd() {
    for (int round = 0; round < kRounds; ++round) {
      QTemporaryDir dossier;
      const QString chemin = dossier.filePath(DB_SQLITE::fichierDb);
      QProcess enfant;
      enfant.start(QCoreApplication::applicationFilePath(), {"--ecrivain", chemin});
      QVERIFY(enfant.waitForStarted(10000));
      QByteArray sortie;
      for (int i = 0; i < 300 && !sortie.contains("pret\n"); ++i) {
        enfant.waitForReadyRead(100);
        sortie += enfant.readAllStandardOutput();
      }
      QVERIFY2(sortie.contains("pret\n"), enfant.readAllStandardError().constData());
      // Later in the bulk add at each round, then a random part of a write.
      const QByteArray attendu = QByteArray("film ") + QByteArray::number(round * 8);
      for (int i = 0; i < 400 && round > 0 && !sortie.contains(attendu); ++i) {
        enfant.waitForReadyRead(50);
        sortie += enfant.readAllStandardOutput();
      }
      QThread::msleep(ulong(QRandomGenerator::global()->bounded(60)));
      enfant.kill();  // SIGKILL
      QVERIFY(enfant.waitForFinished(10000));
      QCOMPARE(enfant.exitStatus(), QProcess::CrashExit);
      sortie += enfant.readAllStandardOutput();
      int filmsConfirmes = 0, liensConfirmes = 0;
      for (const QByteArray &ligne : sortie.split('\n')) {
        if (ligne.startsWith("film ")) filmsConfirmes = ligne.mid(5).toInt() + 1;
        if (ligne.startsWith("liens ")) liensConfirmes = ligne.mid(6).toInt() + 1;
      }

      // The file as it stands, before the store touches it.
      {
        auto brut = Db::openSqlite(chemin);
        QCOMPARE(brut->execute("PRAGMA integrity_check").first("integrity").text(0),
                 QStringLiteral("ok"));
        for (const char *table : {"liens", "castingActeurs", "castingDirecteurs", "castingGenres"})
          QCOMPARE(brut->execute(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE idFilm NOT IN "
                                                "(SELECT CAST(rowid AS TEXT) FROM films)")
                                     .arg(QLatin1String(table)))
                       .first("orphelins")
                       .integer(0),
                   0);
      }

      // Then through the local store.
      QVERIFY(DB_SQLITE::ouvrirDb(chemin));
      const auto fermeture = qScopeGuard([] { DB_SQLITE::closeDb(); });
      const int total = DB_SQLITE::dbReadFilmsParDateDajout(QString(), true, {}, {}).total;
      const FilmList films =
          DB_SQLITE::dbReadFilmsParDateDajout(QString(), false, "0", QString::number(kMaxFilms))
              .films;
      QCOMPARE(films.size(), total);
      QVERIFY(total >= filmsConfirmes);
      QVERIFY(total <= filmsConfirmes + 1);  // the add under way, when it committed
      QSet<int> vus;
      int avecRecolte = 0;
      for (const FilmPtr &lu : films) {
        const int i = lu->dbRowId.value_or(QString()).toInt() - 100000;
        QVERIFY2(i >= 0 && i < total && !vus.contains(i), qPrintable(lu->titre));
        vus << i;
        const Film attendu = filmDe(i);
        QCOMPARE(lu->titre, attendu.titre);
        QCOMPARE(lu->synopsis, attendu.synopsis);
        QCOMPARE(ensemble(lu->acteurs), ensemble(attendu.acteurs));
        QCOMPARE(ensemble(lu->directeurs), ensemble(attendu.directeurs));
        QCOMPARE(ensemble(lu->genres), ensemble(attendu.genres));
        QStringList adresses;
        for (const Lien &l : lu->liens) adresses << l.urlLien.value_or(QString());
        QStringList propres, recolte;
        for (const Lien &l : attendu.liens) propres << *l.urlLien;
        for (const Lien &l : recoltes(i)) recolte << *l.urlLien;
        const QSet<QString> a = ensemble(adresses);
        QVERIFY2(a == ensemble(propres) || a == ensemble(propres + recolte),
                 qPrintable(adresses.join(' ')));
        if (i < liensConfirmes) QVERIFY(a.size() == 2 * kLiens);
        if (a.size() == 2 * kLiens) ++avecRecolte;
      }
      qInfo(
          "round %d: %d films and %d link batches written before the kill; %d films whole, "
          "%d with their harvested links",
          round + 1, filmsConfirmes, liensConfirmes, total, avecRecolte);
    }
  }
};

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc == 3 && qstrcmp(argv[1], "--ecrivain") == 0)
    return ecrivain(QString::fromLocal8Bit(argv[2]));
  TestKill9Local test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_kill9_local.moc"
