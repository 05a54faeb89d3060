/*
 * Turns JSON values into typed fields without throwing. A caller asks a FieldReader for one field
 * after another; a wrong shape gives an empty result and records a message, so ok() need only be
 * tested once, after the last field. Documents are parsed through JsonStrict, which refuses
 * repeated keys.
 */
#include "core/JsonFields.h"

#include <QJsonValue>
#include "core/JsonStrict.h"

#include <cmath>

void setJsonError(QString *erreur, const QString &text) {
  if (erreur) *erreur = text;
}

std::optional<QJsonDocument> parseJsonDocument(const QByteArray &bytes, QString *erreur) {
  QString e;
  std::optional<QJsonDocument> doc = JsonStrict::lire(bytes, &e);
  if (!doc) setJsonError(erreur, QStringLiteral("JSON illisible : ") + e);
  return doc;
}

OptText FieldReader::optText(const char *key, bool allowNumber) {
  const QJsonValue v = obj_.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (v.isString()) return v.toString();
  if (allowNumber && v.isDouble()) {
    const double d = v.toDouble();
    // A double holds whole numbers exactly up to 2^53, about 9.007e15, so ids below 9.0e15 keep
    // all their digits: 42 gives "42", while 1.5 falls through to the fault.
    if (std::floor(d) == d && std::fabs(d) < 9.0e15) return QString::number(qint64(d));
  }
  fail(key, QStringLiteral("texte attendu"));
  return std::nullopt;
}

QString FieldReader::requiredText(const char *key) {
  const QJsonValue v = obj_.value(QLatin1String(key));
  if (!v.isString()) {
    fail(key, v.isUndefined() || v.isNull() ? QStringLiteral("champ obligatoire manquant")
                                            : QStringLiteral("texte attendu"));
    return {};
  }
  return v.toString();
}

bool FieldReader::boolean(const char *key) {
  const QJsonValue v = obj_.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return false;
  if (!v.isBool()) {
    fail(key, QStringLiteral("booléen attendu"));
    return false;
  }
  return v.toBool();
}

QStringList FieldReader::texts(const char *key) {
  const QJsonValue v = obj_.value(QLatin1String(key));
  QStringList out;
  if (v.isUndefined() || v.isNull()) return out;
  if (!v.isArray()) {
    fail(key, QStringLiteral("liste de textes attendue"));
    return out;
  }
  const QJsonArray arr = v.toArray();
  out.reserve(arr.size());
  for (const QJsonValue &e : arr) {
    if (!e.isString()) {
      fail(key, QStringLiteral("liste de textes attendue"));
      // One element of another type drops the texts already read: ["a", 3] gives an empty list and
      // a fault.
      return {};
    }
    out.append(e.toString());
  }
  return out;
}

QJsonArray FieldReader::array(const char *key) {
  const QJsonValue v = obj_.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isArray()) {
    fail(key, QStringLiteral("liste attendue"));
    return {};
  }
  return v.toArray();
}

void FieldReader::fail(const char *key, const QString &what) {
  failWith(QStringLiteral("champ « %1 » : %2").arg(QLatin1String(key), what));
}

void FieldReader::failWith(const QString &text) {
  // The first fault stays and later ones are ignored. ok() tests this text for emptiness, and the
  // separator keeps it non-empty even when context and text are both empty.
  if (error_.isEmpty()) error_ = context_ + QStringLiteral(" : ") + text;
}
