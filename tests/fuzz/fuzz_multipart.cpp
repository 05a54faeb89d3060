// The server's multipart reader, and the dispatch on the media type. The
// input's first line is the Content-Type header's value, the rest the body,
// so that the boundary parameter is fuzzed too.

#include "Fuzz.h"
#include "server/FormParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray entree = Fuzz::octets(data, size);
  const int fin = entree.indexOf('\n');
  const QByteArray type = fin < 0 ? entree : entree.left(fin);
  const QByteArray corps = fin < 0 ? QByteArray() : entree.mid(fin + 1);
  QString erreur;
  if (const std::optional<Server::Form> form = Server::parseMultipart(corps, type, &erreur)) {
    Fuzz::verifier(form->fields.size() + form->files.size() <= Server::kMaxParties,
                   "at most kMaxParties parts");
    for (const Server::FilePart &f : form->files)
      Fuzz::verifier(form->file(f.name) != nullptr, "file() finds the part");
  }
  Server::parseForm(corps, type, &erreur);
  return 0;
}
