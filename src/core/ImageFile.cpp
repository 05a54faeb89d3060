#include "core/ImageFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace ImageFile {

namespace {
QByteArray formatOf(const QString &path) {
  QByteArray f = QFileInfo(path).suffix().toLower().toLatin1();
  return f == "jpeg" ? QByteArray("jpg") : f;
}
}  // namespace

QString enregistrer(const QByteArray &bytes, const QString &path) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  QByteArray detected = reader.format().toLower();
  if (detected == "jpeg") detected = "jpg";
  const QImage image = reader.read();
  if (image.isNull())
    return QStringLiteral("ce n'est pas une image (") + reader.errorString() + ')';

  if (!QDir().mkpath(QFileInfo(path).path()))
    return QStringLiteral("dossier des affiches impossible à créer");
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return out.errorString();
  const QByteArray wanted = formatOf(path);
  if (wanted.isEmpty() || wanted == detected) {
    if (out.write(bytes) != bytes.size()) {
      out.cancelWriting();
      return out.errorString();
    }
  } else {
    QImageWriter writer(&out, wanted);
    if (!writer.write(image)) {
      out.cancelWriting();
      return QStringLiteral("écriture impossible : ") + writer.errorString();
    }
  }
  if (!out.commit()) return out.errorString();
  return QString();
}

}  // namespace ImageFile
