#pragma once
// The texts that workers send to the main thread, and how the report
// functions read them: the decimal numbers a message carries, and the
// "%"-separated fields of the playlist worker's end messages.
//
// A field that itself contains "%" (a former title, in "modificationNok")
// travels escaped: it starts with the ESC control character (U+001B), then
// carries its text with "\" written "\\" and "%" written "\p". Any other
// field travels as it is, so a message whose titles hold no "%" keeps its
// plain form. A field that begins with ESC is escaped too, so that every
// field comes back exactly as it was sent.

#include <QString>
#include <QStringList>
#include <QVector>

namespace ProgressMessages {

// The runs of ASCII digits of the message, in order, as numbers; a run too
// long for an int counts as the largest int.
QVector<int> nombres(const QString &message);

// The number at that rank (0: the first), or 0 when the message has fewer.
int nombre(const QString &message, int rang);

// The fields between the "%" signs, unescaped; a message without "%" is one field.
QStringList champs(const QString &message);

// The field at that rank, or the empty text when the message has fewer.
QString champ(const QString &message, int rang);

QString encoderChamp(const QString &champ);
QString decoderChamp(const QString &champ);

// End messages of the playlist worker; i is the film's index in dFilms.
QString finAjouter(int i);
QString finRetirer(int i);
QString modificationOk(int i);
QString modificationNok(int i, const QString &ancienTitre, const QString &ancienneDate);

}  // namespace ProgressMessages
