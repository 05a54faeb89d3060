// Console lines and notices reach the receiver's thread from any thread.

#include "core/Reporting.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {
// Stands for the window: a plain object living on the main thread.
class Receiver : public QObject {
  Q_OBJECT
 public:
  QStringList lines;
  QList<QPair<QString, int>> notices;
  // Both slots add an entry on each call, so the last loop of the worker test covers the lines and
  // the notices alike.
  QList<QThread *> threads;
 public slots:
  void onLine(const QString &l) {
    lines << l;
    threads << QThread::currentThread();
  }
  void onNotice(const QString &m, int ms) {
    notices.append({m, ms});
    threads << QThread::currentThread();
  }
};
}  // namespace

// noticeDurationsByComponent() watches the hub with a spy on the calling thread, while
// workerLinesArriveOnMainThread() sends from a second thread and checks order, content and
// delivery thread.
class TestReporting : public QObject {
  Q_OBJECT
 private slots:
  void storeErrorLine() {
    QCOMPARE(Reporting::ligneErreur(QStringLiteral("délai dépassé"), QStringLiteral("dbAddFilm")),
             QStringLiteral("Erreur  : délai dépassé ligne No : dbAddFilm"));
  }

  void noticeDurationsByComponent_data() {
    QTest::addColumn<int>("composant");
    QTest::addColumn<int>("ms");
    QTest::newRow("core and views") << int(Composant::Main) << 5000;
    QTest::newRow("remote store") << int(Composant::DbMysql) << 2000;
    QTest::newRow("local store") << int(Composant::DbSqlite) << 2000;
    QTest::newRow("scraping") << int(Composant::MovieSearch) << 2000;
  }
  void noticeDurationsByComponent() {
    QFETCH(int, composant);
    QFETCH(int, ms);
    // The spy records only what is emitted after it is built, so it has to exist before the call.
    QSignalSpy spy(&ReportHub::instance(), &ReportHub::statusNotice);
    Reporting::printInfoMessage(Composant(composant), QStringLiteral("bonjour"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(1).toInt(), ms);
  }

  void workerLinesArriveOnMainThread() {
    Receiver receiver;
    // With the default connection type, Qt queues a signal emitted on another thread to the thread
    // the receiver lives on. The slots then run here, one after the other, and the lists need no
    // lock.
    connect(&ReportHub::instance(), &ReportHub::consoleLine, &receiver, &Receiver::onLine);
    connect(&ReportHub::instance(), &ReportHub::statusNotice, &receiver, &Receiver::onNotice);

    QThread *worker = QThread::create([] {
      for (int i = 0; i < 50; ++i) Reporting::printConsole(QStringLiteral("ligne %1").arg(i));
      Reporting::printErreur(QStringLiteral("boom"), QStringLiteral("42"));
      Reporting::printInfoMessage(Composant::DbSqlite, QStringLiteral("fini"));
    });
    worker->start();
    // wait() blocks without running this thread's event loop, so queued calls stay pending until
    // the QTRY_ checks below process events. The thread must also have ended before it is deleted.
    QVERIFY(worker->wait(5000));
    delete worker;

    // The loop sends 50 lines and printErreur() one more, which makes 51; the notice goes to its
    // own list.
    QTRY_COMPARE(receiver.lines.size(), 51);
    QTRY_COMPARE(receiver.notices.size(), 1);
    QCOMPARE(receiver.lines.first(), QStringLiteral("ligne 0"));
    QCOMPARE(receiver.lines.at(49), QStringLiteral("ligne 49"));  // order kept
    QCOMPARE(receiver.lines.last(), QStringLiteral("Erreur  : boom ligne No : 42"));
    QCOMPARE(receiver.notices.first(), qMakePair(QStringLiteral("fini"), 2000));
    for (QThread *t : receiver.threads) QCOMPARE(t, QCoreApplication::instance()->thread());
  }
};

QTEST_GUILESS_MAIN(TestReporting)
#include "tst_reporting.moc"
