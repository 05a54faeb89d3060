/*
 * Turns the bytes of a configuration file into name and value entries, one line at a time and in
 * file order. Each line is decoded, split at '=' and checked against the caller's two name sets;
 * the first bad line ends the whole read, so no partial list comes back.
 */
#include "server/ConfigFile.h"

#include <QTextCodec>

namespace Server {

std::optional<QVector<ConfigEntry>> lireConfig(const QByteArray &text, const QSet<QString> &valued,
                                               const QSet<QString> &flags, ConfigError *error) {
  QVector<ConfigEntry> entries;
  QSet<QString> seen;
  // Writes through `error` unchecked, so the caller must pass a valid pointer; on success it is
  // left untouched.
  const auto fail = [error](int line, const QString &message) {
    *error = ConfigError{line, message};
    return std::nullopt;
  };
  QByteArray body = text;
  // An editor's byte-order mark is not part of the first name.
  if (body.startsWith("\xEF\xBB\xBF")) body = body.mid(3);
  QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
  // Splitting before decoding is sound because a newline byte never occurs inside a multi-byte
  // UTF-8 character.
  const QList<QByteArray> lines = body.split('\n');
  for (int i = 0; i < lines.size(); ++i) {
    const int number = i + 1;
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    // Trimming also drops the '\r' of a CRLF line end.
    const QString line = utf8->toUnicode(lines[i].constData(), lines[i].size(), &state).trimmed();
    if (state.invalidChars > 0) return fail(number, QStringLiteral("not UTF-8 text"));
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    // The first '=' separates, so "a = b=c" gives name "a" and value "b=c".
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) return fail(number, QStringLiteral("'name = value' expected"));
    ConfigEntry e{line.left(eq).trimmed(), line.mid(eq + 1).trimmed(), number};
    if (e.name.isEmpty()) return fail(number, QStringLiteral("no name before '='"));
    if (e.name.startsWith(QLatin1Char('-')))
      return fail(number, QStringLiteral("'%1': a name is written without its dashes").arg(e.name));
    if (!valued.contains(e.name) && !flags.contains(e.name))
      return fail(number, QStringLiteral("unknown name '%1'").arg(e.name));
    if (e.value.isEmpty())
      return fail(number, QStringLiteral("no value for '%1' (put '#' before the line to leave it "
                                         "unset)")
                              .arg(e.name));
    if (flags.contains(e.name) && e.value != QLatin1String("yes") && e.value != QLatin1String("no"))
      return fail(number, QStringLiteral("'%1' is yes or no").arg(e.name));
    if (seen.contains(e.name)) return fail(number, QStringLiteral("'%1' given twice").arg(e.name));
    seen.insert(e.name);
    entries.append(e);
  }
  // Empty text gives an empty list, not a failure.
  return entries;
}

}  // namespace Server
