#pragma once
// Every JSON document from a peer is read here. Qt 5 leaks the first value
// of a key given twice in one object when that value is an array or an
// object, so a document that repeats a key is refused before Qt reads it:
// a peer cannot make the reader grow by sending it again and again.

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <optional>

namespace JsonStrict {

// True when some object of the text names one key twice (escapes decoded).
// One pass; a text that is not JSON may give either answer, the parser
// refuses it anyway.
bool cleRepetee(const QByteArray &texte);

// The document, or nothing with the cause in *erreur ("clé répétée" or the
// parser's message with its position).
std::optional<QJsonDocument> lire(const QByteArray &texte, QString *erreur);

}  // namespace JsonStrict
