/*
 * Checks the conversion of Unicode text to ASCII, its plain decomposition fallback, its use from
 * several threads at once, and the MD5 helpers. Qt Test pairs each slot with the slot of the same
 * name ending in _data: the latter fills a table of inputs, and the former runs once for each row
 * and fetches its values by column name. The thread test has no table; it takes its expected
 * results from single-threaded calls made beforehand.
 */
#include "net/Digest.h"
#include "net/Transliteration.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Looks at UTF-16 units: an emoji is two surrogates, both above 0x7F, so it is rejected. An empty
// text passes, which is why otherScriptsAreRomanised also counts letters.
bool isPlainAscii(const QString &text) {
  for (const QChar c : text) {
    if (c.unicode() > 0x7F) return false;
  }
  return true;
}

}  // namespace

class TstTransliteration : public QObject {
  Q_OBJECT

 private slots:
  void toAscii_data();
  void toAscii();
  void otherScriptsAreRomanised_data();
  void otherScriptsAreRomanised();
  void fallbackDecomposes_data();
  void fallbackDecomposes();
  void concurrentThreads();
  void md5KnownVectors_data();
  void md5KnownVectors();
};

void TstTransliteration::toAscii_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");

  QTest::newRow("acute") << QString::fromUtf8("Le fabuleux destin d'Amélie")
                         << "Le fabuleux destin d'Amelie";
  QTest::newRow("oe ligature") << QString::fromUtf8("Cœur fidèle") << "Coeur fidele";
  QTest::newRow("sharp s") << QString::fromUtf8("Straße") << "Strasse";
  QTest::newRow("cedilla capital") << QString::fromUtf8("Ça tourne") << "Ca tourne";
  QTest::newRow("tilde") << QString::fromUtf8("España") << "Espana";
  QTest::newRow("ae and slashed o") << QString::fromUtf8("Ærø") << "AEro";
  QTest::newRow("cyrillic") << QString::fromUtf8("Москва") << "Moskva";
  QTest::newRow("greek") << QString::fromUtf8("Αθήνα") << "Athena";
  // Only the emoji goes; the spaces on either side of it stay, hence the two in a row.
  QTest::newRow("emoji dropped") << QString::fromUtf8("Film 🎬 culte") << "Film  culte";
  // The tab is ASCII too and must come through untouched.
  QTest::newRow("ascii unchanged") << "Alien (1979) - Director's Cut\t#1"
                                   << "Alien (1979) - Director's Cut\t#1";
  QTest::newRow("empty") << ""
                         << "";
}

void TstTransliteration::toAscii() {
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(Transliteration::toAscii(input), expected);
}

// Exact romanisations vary with ICU's data; what callers rely on is a
// non-empty ASCII result.
void TstTransliteration::otherScriptsAreRomanised_data() {
  QTest::addColumn<QString>("input");
  QTest::newRow("chinese") << QString::fromUtf8("北京");
  QTest::newRow("japanese kana") << QString::fromUtf8("となりのトトロ");
  QTest::newRow("korean") << QString::fromUtf8("기생충");
  QTest::newRow("arabic") << QString::fromUtf8("القاهرة");
}

void TstTransliteration::otherScriptsAreRomanised() {
  QFETCH(QString, input);
  const QString result = Transliteration::toAscii(input);
  QVERIFY2(isPlainAscii(result), qPrintable(result));
  // Two letters at least: this rules out an empty result, or one made of punctuation alone, both
  // of which are plain ASCII.
  QVERIFY2(result.count(QRegularExpression("[A-Za-z]")) >= 2, qPrintable(result));
}

void TstTransliteration::fallbackDecomposes_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  // "é" decomposes into "e" and a combining accent; the accent is not ASCII and is dropped, the
  // letter stays.
  QTest::newRow("accents kept as base") << QString::fromUtf8("Été à Noël") << "Ete a Noel";
  // No decomposition for these: dropped, not guessed.
  QTest::newRow("ligatures dropped") << QString::fromUtf8("Œdipe, Straße") << "dipe, Strae";
  QTest::newRow("other script dropped") << QString::fromUtf8("Москва 1") << " 1";
  QTest::newRow("empty") << ""
                         << "";
}

void TstTransliteration::fallbackDecomposes() {
  QFETCH(QString, input);
  QFETCH(QString, expected);
  // Calls the fallback directly, so it is exercised even where toAscii has a better way to convert
  // the text.
  QCOMPARE(Transliteration::decomposeToAscii(input), expected);
}

void TstTransliteration::concurrentThreads() {
  const QStringList inputs = {QString::fromUtf8("Amélie"), QString::fromUtf8("Москва"),
                              QString::fromUtf8("Straße"), QString::fromUtf8("北京"),
                              QString::fromUtf8("Cœur"),   QString::fromUtf8("Αθήνα")};
  QStringList expected;
  // Filled before any thread starts and only read afterwards, so the threads share it without a
  // lock.
  for (const QString &input : inputs) expected << Transliteration::toAscii(input);

  // Fresh threads: each one makes its first call, and so its clone, while
  // the others are already transliterating.
  constexpr int kThreads = 8;
  constexpr int kRounds = 150;
  // The threads only count; the comparisons that can fail the test are made on the main thread
  // after the join.
  std::atomic<int> mismatches{0};
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // The shift by t spreads the texts: in round 0 threads 0 to 5 take inputs 0 to 5, and
        // threads 6 and 7 wrap round to 0 and 1.
        const int i = (round + t) % inputs.size();
        if (Transliteration::toAscii(inputs[i]) != expected[i]) ++mismatches;
        ++done;
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  // 8 * 150 = 1200 calls; without this check, threads that did nothing would also show no
  // mismatch.
  QCOMPARE(done.load(), kThreads * kRounds);
  QCOMPARE(mismatches.load(), 0);
}

void TstTransliteration::md5KnownVectors_data() {
  QTest::addColumn<QByteArray>("data");
  QTest::addColumn<QString>("hex");
  QTest::newRow("empty") << QByteArray() << "d41d8cd98f00b204e9800998ecf8427e";
  QTest::newRow("abc") << QByteArray("abc") << "900150983cd24fb0d6963f7d28e17f72";
  // The length is given because a QByteArray built from a C string alone would stop at the NUL and
  // hold just "a".
  QTest::newRow("with nul") << QByteArray("a\0b", 3) << "70350f6027bce3713f6b76473084309b";
}

void TstTransliteration::md5KnownVectors() {
  QFETCH(QByteArray, data);
  QFETCH(QString, hex);
  QCOMPARE(Digest::md5Hex(data), hex);
  // The raw digest is 16 bytes, the hexadecimal form 32 digits; both functions must agree on the
  // same value.
  const QByteArray raw = Digest::md5(data);
  QCOMPARE(raw.size(), 16);
  QCOMPARE(QString::fromLatin1(raw.toHex()), hex);
}

QTEST_APPLESS_MAIN(TstTransliteration)
#include "tst_transliteration.moc"
