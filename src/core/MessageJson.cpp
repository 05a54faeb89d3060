/*
 * Converts message records to and from JSON objects whose values are all written as texts. Reading
 * fills a new Message through a FieldReader and returns it only when no field had a wrong shape.
 * Whole answers are parsed first, then go through that same reader, singly or element by element.
 */
#include "core/MessageJson.h"

#include "core/JsonFields.h"

#include <QJsonValue>

QJsonObject messageToJson(const Message &m) {
  QJsonObject o;
  o.insert(QStringLiteral("idMessage"), m.idMessage);
  o.insert(QStringLiteral("idAuteur"), m.idAuteur);
  o.insert(QStringLiteral("idDestinataire"), m.idDestinataire);
  o.insert(QStringLiteral("idConversation"), m.idConversation);
  o.insert(QStringLiteral("dateHeure"), m.dateHeure);
  o.insert(QStringLiteral("messageLu"), m.messageLu);
  o.insert(QStringLiteral("contenu"), m.contenu);
  o.insert(QStringLiteral("sujet"), m.sujet);
  o.insert(QStringLiteral("typeMessage"), m.typeMessage);
  return o;
}

QJsonArray messagesToJson(const QVector<Message> &messages) {
  QJsonArray arr;
  for (const Message &m : messages) arr.append(messageToJson(m));
  return arr;
}

std::optional<Message> messageFromJson(const QJsonValue &value, QString *erreur) {
  if (!value.isObject()) {
    setJsonError(erreur, QStringLiteral("message : objet attendu"));
    return std::nullopt;
  }
  // FieldReader keeps a reference to this object, so it has to be a named local that outlives r.
  const QJsonObject o = value.toObject();
  Message m;
  // Pairs each key with the address of its field in m. A field added to Message needs an entry
  // here and an insert in messageToJson.
  const std::pair<const char *, QString *> champs[] = {{"idMessage", &m.idMessage},
                                                       {"idAuteur", &m.idAuteur},
                                                       {"idDestinataire", &m.idDestinataire},
                                                       {"idConversation", &m.idConversation},
                                                       {"dateHeure", &m.dateHeure},
                                                       {"messageLu", &m.messageLu},
                                                       {"contenu", &m.contenu},
                                                       {"sujet", &m.sujet},
                                                       {"typeMessage", &m.typeMessage}};
  // Missing or null gives the empty text; numbers (ids) their decimal text.
  FieldReader r(o, QStringLiteral("message"));
  // 17 and "17" both give the text "17"; true or a list is a fault.
  for (const auto &[key, target] : champs) *target = r.text(key, true);
  if (!r.ok()) {
    setJsonError(erreur, r.error());
    return std::nullopt;
  }
  return m;
}

std::optional<Message> messageFromJsonBytes(const QByteArray &bytes, QString *erreur) {
  const std::optional<QJsonDocument> doc = parseJsonDocument(bytes, erreur);
  if (!doc) return std::nullopt;
  // A document that is a list becomes a null value, so messageFromJson reports it as "objet
  // attendu".
  return messageFromJson(doc->isObject() ? QJsonValue(doc->object()) : QJsonValue(), erreur);
}

std::optional<QVector<Message>> messagesFromJsonBytes(const QByteArray &bytes, QString *erreur) {
  // One faulty element refuses the whole list; a fault in the third is reported under messages[2].
  return jsonListFromBytes<Message>(bytes, QStringLiteral("liste de messages"),
                                    QStringLiteral("messages"), messageFromJson, erreur);
}
