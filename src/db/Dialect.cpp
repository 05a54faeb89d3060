#include "db/Dialect.h"

#include "db/Pliage.h"

namespace Db::Dialect {

namespace {

// The letters that MariaDB's accent-blind collation does not take for what
// they fold to: its LIKE compares character by character, so "œ" is no "oe",
// and it keeps "ı", "ŋ" or "ŧ" apart from "i", "n", "t".
const char16_t kLettresARemplacer[] = u"ÆæǢǣǼǽŒœßẞÞþĲĳıĸŉŊŋŦŧẜẝỺỻỼỽỾỿẚﬀﬁﬂﬃﬄﬅﬆǄǅǆǱǲǳǇǈǉǊǋǌ";

// Accent- and case-blind, and known to MySQL too (UCA 5.2).
const char kCollation[] = "utf8mb4_unicode_520_ci";

QString litteral(const QString &texte) {
  QString t = texte;
  t.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// `texte` with those letters spelled out. The replacements cost a pass each,
// so only the rare texts that hold one of them go through them.
QString expressionMariaDb(const QString &column) {
  const QString texte = QStringLiteral("CONVERT(%1 USING utf8mb4)").arg(column);
  const QString lettres = QString::fromUtf16(kLettresARemplacer);
  QString remplace = texte;
  for (const QChar l : lettres)
    remplace = QStringLiteral("REPLACE(%1, %2, %3)")
                   .arg(remplace, litteral(QString(l)), litteral(plier(QString(l))));
  return QStringLiteral("(CASE WHEN %1 COLLATE utf8mb4_bin REGEXP %2 THEN %3 ELSE %1 END)")
      .arg(texte, litteral(QLatin1Char('[') + lettres + QLatin1Char(']')), remplace);
}

}  // namespace

Contient contientSansAccents(Engine engine, const QString &column, const QString &saisie) {
  const QString plie = plier(saisie);
  if (engine == Engine::Sqlite)
    return {QStringLiteral("%1(%2, ?)").arg(QLatin1String(kFonctionPlierCorrespond), column),
            QLatin1Char('%') + plie + QLatin1Char('%')};
  // The backslash escapes in MariaDB's LIKE, not in SQLite's: doubled, it
  // is a backslash on both.
  QString motif = plie;
  motif.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  return {expressionMariaDb(column) +
              QStringLiteral(" COLLATE %1 LIKE ?").arg(QLatin1String(kCollation)),
          QLatin1Char('%') + motif + QLatin1Char('%')};
}

QString insertIgnore(Engine engine) {
  return engine == Engine::Sqlite ? QStringLiteral("INSERT OR IGNORE")
                                  : QStringLiteral("INSERT IGNORE");
}

QString autoIncrementKey(Engine engine) {
  return engine == Engine::Sqlite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                  : QStringLiteral("INTEGER PRIMARY KEY AUTO_INCREMENT");
}

QString dateSortKey(Engine engine, const QString &column) {
  if (engine == Engine::Sqlite)
    return QStringLiteral(
               "(CASE WHEN %1 GLOB '[0-9][0-9]/[0-9][0-9]/[0-9][0-9][0-9][0-9]' "
               "THEN substr(%1, 7, 4) || substr(%1, 4, 2) || substr(%1, 1, 2) END)")
        .arg(column);
  return QStringLiteral(
             "(CASE WHEN %1 REGEXP '^[0-9]{2}/[0-9]{2}/[0-9]{4}$' "
             "THEN CONCAT(SUBSTRING(%1, 7, 4), SUBSTRING(%1, 4, 2), SUBSTRING(%1, 1, 2)) END)")
      .arg(column);
}

}  // namespace Db::Dialect
