#pragma once
// JSON form of message records, with the exact record keys: all nine are
// always written; reading accepts the number as text or JSON integer and
// rejects a wrong shape.

#include "core/MessageRecord.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

QJsonObject messageToJson(const Message &message);
QJsonArray messagesToJson(const QVector<Message> &messages);

// Each reader returns nothing and sets *erreur (when given) to a French
// description naming the faulty field.
std::optional<Message> messageFromJson(const QJsonValue &value, QString *erreur = nullptr);
std::optional<Message> messageFromJsonBytes(const QByteArray &bytes, QString *erreur = nullptr);
std::optional<QVector<Message>> messagesFromJsonBytes(const QByteArray &bytes,
                                                      QString *erreur = nullptr);
