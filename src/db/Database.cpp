#include "db/Database.h"

namespace Db {

QString Row::text(int i) const {
  const QVariant &v = values.at(i);
  if (v.isNull()) return QString();
  if (v.type() == QVariant::ByteArray) return QString::fromUtf8(v.toByteArray());
  return v.toString();
}

qint64 Row::integer(int i) const {
  const QVariant &v = values.at(i);
  bool ok = false;
  const qint64 n = v.toLongLong(&ok);
  if (!ok) throw DbError(QStringLiteral("valeur entière attendue, lu « %1 »").arg(text(i)));
  return n;
}

const Row &Result::first(const char *what) const {
  if (rows.isEmpty())
    throw DbError(QStringLiteral("aucune ligne trouvée : %1").arg(QLatin1String(what)));
  return rows.first();
}

}  // namespace Db
