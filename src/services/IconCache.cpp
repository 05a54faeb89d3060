// Pictures of the interface, fetched from the image root on first use.

#include "core/Globals.h"
#include "core/ImageFile.h"
#include "core/Reporting.h"
#include "core/Resources.h"
#include "net/HttpClient.h"
#include "services/Services.h"

// Returns the local path even when the download or the write failed, so callers must cope with a
// file that is not there. A file already present is never fetched again.
QString getImage(const QString &relative) {
  QString path = resource_path(relative);
  if (fileExists(path)) return path;

  // The image root is addressed without this folder: "images/a.png" is asked as root + "a.png".
  QString inRoot = relative;
  inRoot.remove(QStringLiteral("images/"));
  const QString url = Globals::racineUrlImage + inRoot;
  const HttpResponse r = Http::getImage(url);
  QString failure;
  if (!r.ok())
    failure = r.description();
  else
    failure = ImageFile::enregistrer(r.body, path);
  if (!failure.isEmpty())
    Reporting::printConsole(QStringLiteral("url: ") + url + QStringLiteral(" erreur =") + failure);
  return path;
}
