#pragma once
// Strict parsers of the two form encodings and of JSON bodies. A body that
// is not exactly what its media type says is refused whole, so that a
// request is either read completely or not acted upon. Each reader takes one
// pass over the body: its time grows with the body's size, whatever its shape.

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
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

// The largest form the client sends has seven fields (a catalogue page):
// a thousand leaves a wide margin and bounds the work a body can ask for.
constexpr int kMaxChamps = 1000;
constexpr int kMaxParties = 16;         // multipart parts
constexpr int kMaxProfondeurJson = 32;  // arrays and objects; a programme is 6 deep

struct Form {
  QVector<QPair<QString, QString>> fields;
  QVector<FilePart> files;

  std::optional<QString> value(const QString &name) const;
  const FilePart *file(const QString &name) const;

  // Name → index in `fields` (≥ 0) or -1 - index in `files`: kept by the
  // parsers, so that the "no name twice" rule and the look-ups cost no scan.
  QHash<QString, int> noms;
};

// application/x-www-form-urlencoded: "name=value" pairs joined by "&",
// "+" or "%20" for a blank, valid UTF-8; no name twice; at most `maxChamps`
// fields (the cap is a parameter for the benchmark only).
std::optional<Form> parseUrlEncoded(const QByteArray &body, QString *erreur,
                                    int maxChamps = kMaxChamps);

// multipart/form-data with the boundary of `contentType`; at most kMaxParties parts.
std::optional<Form> parseMultipart(const QByteArray &body, const QByteArray &contentType,
                                   QString *erreur);

// A JSON body: at most kMaxProfondeurJson levels of arrays and objects,
// checked in one pass before the document is built.
std::optional<QJsonDocument> parseJson(const QByteArray &body, QString *erreur);

// The media type without parameters, lower-case ("application/json").
QByteArray mediaType(const QByteArray &contentType);

// Dispatches on the media type; an empty body without a type is an empty form.
std::optional<Form> parseForm(const QByteArray &body, const QByteArray &contentType,
                              QString *erreur);

}  // namespace Server
