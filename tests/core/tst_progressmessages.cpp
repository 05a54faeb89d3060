// Reading the workers' progress messages: their numbers and their
// "%"-separated fields, with titles that hold "%" themselves.

#include "core/ProgressMessages.h"

#include <QtTest>

#include <limits>

// Checks ProgressMessages in both directions. nombre() has to pick numbers out of free message
// text, and champ() and champs() have to split back what finAjouter(), finRetirer() and
// modificationNok() build. numbers() runs once for each row of numbers_data(), while fields() goes
// through its own values. The cases share no state and can run in any order.
class TestProgressMessages : public QObject {
  Q_OBJECT

 private slots:
  void numbers_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::newRow("full scrape") << "Full scraping :60 films obtenus sur 29940" << 60 << 29940;
    QTest::newRow("first page") << "Navigation1/3" << 1 << 3;
    QTest::newRow("page change") << "Navigation12/107" << 12 << 107;
    QTest::newRow("slider") << "Slider :7" << 7 << 0;
    QTest::newRow("found, leading blank") << " 45 Film(s) Trouvé(s)" << 45 << 0;
    QTest::newRow("none") << "Affichage" << 0 << 0;
    // Only the digit 5 counts here, so it is number 0 and the sign before it does not take up an
    // index.
    QTest::newRow("non-ASCII digits are not numbers") << "Titre : ٣ 5" << 5 << 0;
    // A number that overflows is capped at the largest int and still takes its place, so index 1
    // gives the 2 after it.
    QTest::newRow("too long for an int")
        << "Slider :99999999999999999999 2" << std::numeric_limits<int>::max() << 2;
  }
  void numbers() {
    QFETCH(QString, message);
    QFETCH(int, first);
    QFETCH(int, second);
    QCOMPARE(ProgressMessages::nombre(message, 0), first);
    QCOMPARE(ProgressMessages::nombre(message, 1), second);
  }

  void fields() {
    using namespace ProgressMessages;
    QCOMPARE(finAjouter(3), QStringLiteral("finAjouter%3%"));
    QCOMPARE(modificationOk(0), QStringLiteral("modificationOk :%0%"));
    QCOMPARE(champ(finRetirer(17), 1), QStringLiteral("17"));
    // Asking for a field that is not there gives an empty string instead of failing.
    QCOMPARE(champ(QStringLiteral("finAjouter"), 1), QString());

    // Without "%" in the title the message keeps its plain form.
    const QString plain = modificationNok(3, QStringLiteral("Old \\ Gold"), "01/01/2000");
    QCOMPARE(plain, QStringLiteral("modificationNok :%3%Old \\ Gold%01/01/2000%"));

    // Titles holding "%", backslashes or the escape character come back whole.
    for (const QString &titre :
         {QStringLiteral("100% Arabica"), QStringLiteral("%"), QStringLiteral("%%start%"),
          QStringLiteral("a\\%b\\p"), QString(QChar(0x1B)) + QStringLiteral("x"),
          QStringLiteral("fin%3%")}) {
      const QString m = modificationNok(12, titre, QStringLiteral("31/12/1999"));
      const QStringList f = champs(m);
      // Prefix, number, title and date make four fields, and the "%" that ends the message opens a
      // fifth. A title such as "fin%3%" would raise the count if its own "%" were taken as
      // separators.
      QCOMPARE(f.size(), 5);
      QCOMPARE(f.at(0), QStringLiteral("modificationNok :"));
      QCOMPARE(f.at(1), QStringLiteral("12"));
      QCOMPARE(f.at(2), titre);
      QCOMPARE(f.at(3), QStringLiteral("31/12/1999"));
    }
  }
};

QTEST_GUILESS_MAIN(TestProgressMessages)

#include "tst_progressmessages.moc"
