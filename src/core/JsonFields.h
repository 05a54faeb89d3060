#pragma once
// Shared pieces of the record readers: a field reader that remembers the
// first fault, document parsing, and the reading of a list of records.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

#include "core/FilmRecord.h"

void setJsonError(QString *erreur, const QString &text);

// The document, or nothing with "JSON illisible : …" in *erreur.
std::optional<QJsonDocument> parseJsonDocument(const QByteArray &bytes, QString *erreur);

// Reads the fields of one object; the first fault names the record kind
// ("film", "message", …) and the field.
class FieldReader {
 public:
  FieldReader(const QJsonObject &obj, QString context) : obj_(obj), context_(std::move(context)) {}

  bool ok() const { return error_.isEmpty(); }
  const QString &error() const { return error_; }

  // Missing or null gives absent. Ids may come as JSON integers when
  // allowNumber is set; they are kept as their decimal text.
  OptText optText(const char *key, bool allowNumber = false);
  // Missing or null gives the empty text.
  QString text(const char *key, bool allowNumber = false) {
    return optText(key, allowNumber).value_or(QString());
  }
  QString requiredText(const char *key);
  bool boolean(const char *key);
  QStringList texts(const char *key);
  QJsonArray array(const char *key);

  void fail(const char *key, const QString &what);
  // A fault described in full, prefixed with the record kind.
  void failWith(const QString &text);

 private:
  const QJsonObject &obj_;
  QString context_;
  QString error_;
};

// A JSON list of records read one by one; the first faulty element is
// named as label[i] in *erreur.
template <typename T, typename Read>
std::optional<QVector<T>> jsonListFromBytes(const QByteArray &bytes, const QString &what,
                                            const QString &label, Read read, QString *erreur) {
  std::optional<QJsonDocument> doc = parseJsonDocument(bytes, erreur);
  if (!doc) return std::nullopt;
  if (!doc->isArray()) {
    setJsonError(erreur, what + QStringLiteral(" : tableau JSON attendu"));
    return std::nullopt;
  }
  const QJsonArray arr = doc->array();
  QVector<T> out;
  out.reserve(arr.size());
  for (int i = 0; i < arr.size(); ++i) {
    QString e;
    std::optional<T> item = read(arr.at(i), &e);
    if (!item) {
      setJsonError(erreur, QStringLiteral("%1[%2] : %3").arg(label).arg(i).arg(e));
      return std::nullopt;
    }
    out.append(std::move(*item));
  }
  return out;
}
