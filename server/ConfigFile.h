#pragma once
// The configuration file of `tarvel-server COMMAND --config FILE`: UTF-8
// lines "name = value", where name is a long option without its dashes and
// a flag is written "name = yes" or "name = no". Blank lines and lines whose
// first character (after blanks) is '#' are skipped; a '#' further on is part
// of the value. Reading is a pure function of the text: the command line
// decides what the entries mean.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVector>

#include <optional>

namespace Server {

struct ConfigEntry {
  QString name;
  QString value;  // trimmed; "yes" or "no" for a flag
  int line = 0;
};

struct ConfigError {
  int line = 0;
  QString text;
};

// The entries in file order. `valued` and `flags` are the names known to any
// command. Fails, naming the first bad line, on text that is not UTF-8, a
// line without '=', an empty name or value, a name in neither set, a flag
// whose value is not yes or no, or a name given twice.
std::optional<QVector<ConfigEntry>> lireConfig(const QByteArray &text, const QSet<QString> &valued,
                                               const QSet<QString> &flags, ConfigError *error);

}  // namespace Server
