// Pictures of the interface, fetched from the image root on first use.

#include "core/Globals.h"
#include "core/Reporting.h"
#include "core/Resources.h"
#include "net/HttpClient.h"
#include "services/Services.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace {

QByteArray formatOf(const QString &path) {
  QByteArray f = QFileInfo(path).suffix().toLower().toLatin1();
  return f == "jpeg" ? QByteArray("jpg") : f;
}

// Writes the picture whole under a temporary name, then moves it to its name.
// Bytes already in the wanted format are kept as they are (an animated GIF
// would lose its frames if decoded and written again); other bytes are
// decoded and written in the format of the extension.
QString savePicture(const QByteArray &bytes, const QString &path) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  QByteArray detected = reader.format().toLower();
  if (detected == "jpeg") detected = "jpg";
  if (detected.isEmpty() || !reader.canRead()) return QStringLiteral("ce n'est pas une image");

  QDir().mkpath(QFileInfo(path).path());
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return out.errorString();
  const QByteArray wanted = formatOf(path);
  if (detected == wanted) {
    out.write(bytes);
  } else {
    const QImage image = reader.read();
    if (image.isNull()) return QStringLiteral("image illisible : ") + reader.errorString();
    QImageWriter writer(&out, wanted);
    if (!writer.write(image)) {
      out.cancelWriting();
      return QStringLiteral("écriture impossible : ") + writer.errorString();
    }
  }
  if (!out.commit()) return out.errorString();
  return QString();
}

}  // namespace

QString getImage(const QString &relative) {
  QString path = resource_path(relative);
  if (fileExists(path)) return path;

  QString inRoot = relative;
  inRoot.remove(QStringLiteral("images/"));
  const QString url = Globals::racineUrlImage + inRoot;
  const HttpResponse r = Http::get(url);
  QString failure;
  if (!r.ok())
    failure = r.description();
  else
    failure = savePicture(r.body, path);
  if (!failure.isEmpty())
    Reporting::printConsole(QStringLiteral("url: ") + url + QStringLiteral(" erreur =") + failure);
  return path;
}
