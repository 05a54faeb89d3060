// Read state of the received messages and the highest read number that the
// unread rule compares with the server's highest number.

#include "LocalFixture.h"

class TestMessagesLus : public QObject {
  Q_OBJECT
  std::unique_ptr<FichierLocal> f_;

 private slots:
  void init() {
    f_ = std::make_unique<FichierLocal>();
    QVERIFY(DB_SQLITE::ouvrirDb(f_->chemin));
  }
  void cleanup() {
    DB_SQLITE::closeDb();
    f_.reset();
  }

  void drapeauxLocaux() {
    DB_SQLITE::dbAddMessageRecu("7");
    QVERIFY(!DB_SQLITE::dbIsMessageLu("7"));
    QVERIFY(!DB_SQLITE::dbIsMessageSupprime("7"));
    DB_SQLITE::dbSetMessageLu("7");
    QVERIFY(DB_SQLITE::dbIsMessageLu("7"));
    QVERIFY(!DB_SQLITE::dbIsMessageSupprime("7"));
    DB_SQLITE::dbSetMessageSupprime("7");
    QVERIFY(DB_SQLITE::dbIsMessageSupprime("7"));

    // Registering again keeps the flags.
    DB_SQLITE::dbAddMessageRecu("7");
    QVERIFY(DB_SQLITE::dbIsMessageLu("7"));
    QCOMPARE(f_->compter("messagesRecus"), 1);

    // An unregistered number is neither read nor deleted, and stays unregistered.
    DB_SQLITE::dbSetMessageLu("8");
    DB_SQLITE::dbSetMessageSupprime("8");
    QVERIFY(!DB_SQLITE::dbIsMessageLu("8"));
    QVERIFY(!DB_SQLITE::dbIsMessageSupprime("8"));
    QCOMPARE(f_->compter("messagesRecus"), 1);
    DB_SQLITE::dbAddMessageRecu("8");
    QVERIFY(!DB_SQLITE::dbIsMessageLu("8"));
  }

  void plusGrandNumeroLu_data() {
    QTest::addColumn<QStringList>("lus");
    QTest::addColumn<QStringList>("nonLus");
    QTest::addColumn<int>("attendu");
    QTest::newRow("aucun message") << QStringList() << QStringList() << 0;
    QTest::newRow("4, 7, 9 lus") << QStringList{"4", "9", "7"} << QStringList() << 9;
    // Numbers compare as numbers, not as texts.
    QTest::newRow("9 et 12 lus") << QStringList{"9", "12"} << QStringList() << 12;
    QTest::newRow("un non lu suffit") << QStringList{"4", "7", "9"} << QStringList{"12"} << 0;
    QTest::newRow("seul non lu") << QStringList() << QStringList{"3"} << 0;
  }
  void plusGrandNumeroLu() {
    QFETCH(QStringList, lus);
    QFETCH(QStringList, nonLus);
    QFETCH(int, attendu);
    for (const QString &n : lus + nonLus) DB_SQLITE::dbAddMessageRecu(n);
    for (const QString &n : lus) DB_SQLITE::dbSetMessageLu(n);
    QCOMPARE(DB_SQLITE::dbGetMaxIdMessageLu(), attendu);
  }

  // The view deletes a received message by marking it read and deleted.
  void supprimerUnNonLuLeCompteCommeLu() {
    DB_SQLITE::dbAddMessageRecu("4");
    DB_SQLITE::dbSetMessageLu("4");
    DB_SQLITE::dbAddMessageRecu("6");
    QCOMPARE(DB_SQLITE::dbGetMaxIdMessageLu(), 0);
    DB_SQLITE::dbSetMessageLu("6");
    DB_SQLITE::dbSetMessageSupprime("6");
    QCOMPARE(DB_SQLITE::dbGetMaxIdMessageLu(), 6);
  }

  void numeroInvalide() {
    Console console;
    DB_SQLITE::dbAddMessageRecu("douze");
    QVERIFY(!DB_SQLITE::dbIsMessageLu(""));
    QCOMPARE(f_->compter("messagesRecus"), 0);
    const QStringList erreurs = console.erreurs();
    QCOMPARE(erreurs.size(), 2);
    QVERIFY(erreurs[0].endsWith(" ligne No : dbAddMessageRecu"));
  }
};

QTEST_GUILESS_MAIN(TestMessagesLus)
#include "tst_messageslus.moc"
