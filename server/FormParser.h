#pragma once
// Strict parsers of the two form encodings. A body that is not exactly what
// its media type says is refused whole, so that a request is either read
// completely or not acted upon.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

namespace Server {

struct FilePart {
  QString name;
  QString fileName;  // as sent, not decoded: the caller decides what is acceptable
  QByteArray contentType;
  QByteArray data;
};

struct Form {
  QVector<QPair<QString, QString>> fields;
  QVector<FilePart> files;

  std::optional<QString> value(const QString &name) const;
  const FilePart *file(const QString &name) const;
};

// application/x-www-form-urlencoded: "name=value" pairs joined by "&",
// "+" or "%20" for a blank, valid UTF-8; no name twice.
std::optional<Form> parseUrlEncoded(const QByteArray &body, QString *erreur);

// multipart/form-data with the boundary of `contentType`; at most 16 parts.
std::optional<Form> parseMultipart(const QByteArray &body, const QByteArray &contentType,
                                   QString *erreur);

// The media type without parameters, lower-case ("application/json").
QByteArray mediaType(const QByteArray &contentType);

// Dispatches on the media type; an empty body without a type is an empty form.
std::optional<Form> parseForm(const QByteArray &body, const QByteArray &contentType,
                              QString *erreur);

}  // namespace Server
