#pragma once
// JSON form of the catalogue records, with the exact record keys. Writing
// always emits every key (absent values as null, the backdrop always null);
// reading tolerates missing optional fields and rejects a wrong shape.

#include "core/FilmRecord.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

QJsonObject lienToJson(const Lien &lien);
QJsonObject filmToJson(const Film &film);
QJsonArray liensToJson(const QVector<Lien> &liens);
QJsonArray filmsToJson(const FilmList &films);

// The same bytes as QJsonDocument(filmToJson(...)).toJson(Compact), written
// directly: the server's answers, without building the JSON objects. Both
// encoders walk one list of keys.
QByteArray filmToJsonBytes(const Film &film);
QByteArray filmsToJsonBytes(const FilmList &films);

// Each reader returns nothing and sets *erreur (when given) to a French
// description naming the faulty field when the value has the wrong shape.
std::optional<Lien> lienFromJson(const QJsonValue &value, QString *erreur = nullptr);
std::optional<Film> filmFromJson(const QJsonValue &value, QString *erreur = nullptr);

// Whole answers: one film object, or a list of film objects.
std::optional<Film> filmFromJsonBytes(const QByteArray &bytes, QString *erreur = nullptr);
std::optional<FilmList> filmsFromJsonBytes(const QByteArray &bytes, QString *erreur = nullptr);
