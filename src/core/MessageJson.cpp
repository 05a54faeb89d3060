#include "core/MessageJson.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace {

void setError(QString *erreur, const QString &text) {
  if (erreur) *erreur = text;
}

// Missing or null gives the empty text; numbers (ids) their decimal text.
bool lireTexte(const QJsonObject &o, const char *key, QString &out, QString *erreur) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) {
    out.clear();
    return true;
  }
  if (v.isString()) {
    out = v.toString();
    return true;
  }
  if (v.isDouble()) {
    const double d = v.toDouble();
    if (std::floor(d) == d && std::fabs(d) < 9.0e15) {
      out = QString::number(qint64(d));
      return true;
    }
  }
  setError(erreur,
           QStringLiteral("message : champ « %1 » : texte attendu").arg(QLatin1String(key)));
  return false;
}

}  // namespace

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
    setError(erreur, QStringLiteral("message : objet attendu"));
    return std::nullopt;
  }
  const QJsonObject o = value.toObject();
  Message m;
  const std::pair<const char *, QString *> champs[] = {{"idMessage", &m.idMessage},
                                                       {"idAuteur", &m.idAuteur},
                                                       {"idDestinataire", &m.idDestinataire},
                                                       {"idConversation", &m.idConversation},
                                                       {"dateHeure", &m.dateHeure},
                                                       {"messageLu", &m.messageLu},
                                                       {"contenu", &m.contenu},
                                                       {"sujet", &m.sujet},
                                                       {"typeMessage", &m.typeMessage}};
  for (const auto &[key, target] : champs)
    if (!lireTexte(o, key, *target, erreur)) return std::nullopt;
  return m;
}

std::optional<Message> messageFromJsonBytes(const QByteArray &bytes, QString *erreur) {
  QJsonParseError pe;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
  if (pe.error != QJsonParseError::NoError) {
    setError(erreur, QStringLiteral("JSON illisible : %1").arg(pe.errorString()));
    return std::nullopt;
  }
  return messageFromJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(), erreur);
}

std::optional<QVector<Message>> messagesFromJsonBytes(const QByteArray &bytes, QString *erreur) {
  QJsonParseError pe;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
  if (pe.error != QJsonParseError::NoError) {
    setError(erreur, QStringLiteral("JSON illisible : %1").arg(pe.errorString()));
    return std::nullopt;
  }
  if (!doc.isArray()) {
    setError(erreur, QStringLiteral("liste de messages : tableau JSON attendu"));
    return std::nullopt;
  }
  QVector<Message> out;
  const QJsonArray arr = doc.array();
  out.reserve(arr.size());
  for (int i = 0; i < arr.size(); ++i) {
    QString e;
    std::optional<Message> m = messageFromJson(arr.at(i), &e);
    if (!m) {
      setError(erreur, QStringLiteral("messages[%1] : %2").arg(i).arg(e));
      return std::nullopt;
    }
    out.append(std::move(*m));
  }
  return out;
}
