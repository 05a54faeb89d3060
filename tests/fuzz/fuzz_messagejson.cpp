// Message JSON reader: one message record or a list of them.

#include "Fuzz.h"
#include "core/MessageJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray entree = Fuzz::octets(data, size);
  QString erreur;
  if (std::optional<Message> message = messageFromJsonBytes(entree, &erreur))
    messageToJson(*message);
  if (std::optional<QVector<Message>> messages = messagesFromJsonBytes(entree, &erreur))
    messagesToJson(*messages);
  return 0;
}
