/*
 * Writes and reads the texts that report a worker's progress. The end messages go through message,
 * which escapes fields before joining them; champs splits first and decodes afterwards, so a
 * separator inside a title cannot shift the fields. nombres works on the raw text instead.
 */
#include "core/ProgressMessages.h"

#include <limits>

namespace ProgressMessages {

namespace {

const QChar kEchappe(0x1B);
const QChar kSeparateur(QLatin1Char('%'));

// ASCII only, unlike QChar::isDigit: nombres subtracts '0' from the code, which would be wrong for
// other digits.
bool chiffre(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

QString message(const QStringList &fields) {
  QStringList encoded;
  for (const QString &f : fields) encoded << encoderChamp(f);
  return encoded.join(kSeparateur);
}

}  // namespace

QVector<int> nombres(const QString &message) {
  QVector<int> out;
  const int n = message.size();
  for (int i = 0; i < n;) {
    if (!chiffre(message.at(i))) {
      ++i;
      continue;
    }
    qint64 value = 0;
    for (; i < n && chiffre(message.at(i)); ++i) {
      // Digits past the limit are still consumed, so value cannot overflow and a long run stays
      // one number: 99999999999 stops at 9999999999, then becomes 2147483647.
      if (value <= std::numeric_limits<int>::max())
        value = value * 10 + (message.at(i).unicode() - '0');
    }
    out << int(std::min<qint64>(value, std::numeric_limits<int>::max()));
  }
  return out;
}

int nombre(const QString &message, int rang) {
  const QVector<int> all = nombres(message);
  return rang >= 0 && rang < all.size() ? all.at(rang) : 0;
}

QStringList champs(const QString &message) {
  QStringList out;
  for (const QString &f : message.split(kSeparateur)) out << decoderChamp(f);
  return out;
}

QString champ(const QString &message, int rang) {
  const QStringList all = champs(message);
  return rang >= 0 && rang < all.size() ? all.at(rang) : QString();
}

QString encoderChamp(const QString &champ) {
  if (!champ.contains(kSeparateur) && !champ.startsWith(kEchappe)) return champ;
  // The text "50%" gives ESC, then "50\p"; doubling "\" keeps a typed "\p" apart from an escaped
  // sign.
  QString out(kEchappe);
  for (const QChar c : champ) {
    if (c == QLatin1Char('\\'))
      out += QStringLiteral("\\\\");
    else if (c == kSeparateur)
      out += QStringLiteral("\\p");
    else
      out += c;
  }
  return out;
}

QString decoderChamp(const QString &champ) {
  if (!champ.startsWith(kEchappe)) return champ;
  QString out;
  for (int i = 1; i < champ.size(); ++i) {
    const QChar c = champ.at(i);
    // A lone "\" at the very end is kept.
    if (c == QLatin1Char('\\') && i + 1 < champ.size()) {
      const QChar next = champ.at(++i);
      out += next == QLatin1Char('p') ? kSeparateur : next;
    } else {
      out += c;
    }
  }
  return out;
}

QString finAjouter(int i) {
  // The empty last field ends the text with the separator: "finAjouter%3%" for i = 3.
  return message({QStringLiteral("finAjouter"), QString::number(i), QString()});
}

QString finRetirer(int i) {
  return message({QStringLiteral("finRetirer"), QString::number(i), QString()});
}

QString modificationOk(int i) {
  return message({QStringLiteral("modificationOk :"), QString::number(i), QString()});
}

QString modificationNok(int i, const QString &ancienTitre, const QString &ancienneDate) {
  return message({QStringLiteral("modificationNok :"), QString::number(i), ancienTitre,
                  ancienneDate, QString()});
}

}  // namespace ProgressMessages
