// Progress messages: numbers and "%"-separated fields read from any text,
// and every field coming back exactly as it was sent.

#include "Fuzz.h"
#include "core/ProgressMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString message = QString::fromUtf8(Fuzz::octets(data, size));
  ProgressMessages::nombres(message);
  ProgressMessages::nombre(message, 2);
  const QStringList champs = ProgressMessages::champs(message);
  ProgressMessages::champ(message, 1);

  // The fields of the text, taken as titles, travel through a message.
  QStringList encodes;
  for (const QString &c : champs) {
    Fuzz::verifier(ProgressMessages::decoderChamp(ProgressMessages::encoderChamp(c)) == c,
                   "decoderChamp(encoderChamp(x)) == x");
    encodes << ProgressMessages::encoderChamp(c);
  }
  Fuzz::verifier(ProgressMessages::champs(encodes.join(QLatin1Char('%'))) == champs,
                 "champs(join(encoded fields)) == fields");
  const QString nok = ProgressMessages::modificationNok(3, message, message);
  Fuzz::verifier(ProgressMessages::champ(nok, 2) == message, "modificationNok keeps the title");
  return 0;
}
