#include "core/ImageFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ImageFile {

namespace {
QByteArray formatOf(const QString &path) {
  QByteArray f = QFileInfo(path).suffix().toLower().toLatin1();
  return f == "jpeg" ? QByteArray("jpg") : f;
}

// A name of its own in the same folder for each write, so that two threads
// saving the same poster never write into one file.
QString nomTemporaire(const QString &path) {
  static std::atomic<unsigned> compteur{0};
  const QFileInfo info(path);
  return info.path() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') +
         QString::number(::getpid()) + QLatin1Char('-') + QString::number(compteur++) +
         QStringLiteral(".part");
}

// Whole or nothing: a temporary file moved to its name. No sync to disk: the
// poster folder is a cache that downloads fill again.
QString ecrireEntier(const QByteArray &contenu, const QString &path) {
  if (!QDir().mkpath(QFileInfo(path).path()))
    return QStringLiteral("dossier des affiches impossible à créer");
  const QString temporaire = nomTemporaire(path);
  QFile out(temporaire);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return out.errorString();
  const bool ecrit = out.write(contenu) == contenu.size() && out.flush();
  const QString erreur = out.errorString();
  out.close();
  if (!ecrit) {
    QFile::remove(temporaire);
    return erreur;
  }
  if (std::rename(QFile::encodeName(temporaire).constData(), QFile::encodeName(path).constData()) !=
      0) {
    QFile::remove(temporaire);
    return QStringLiteral("écriture impossible : ") + QString::fromLocal8Bit(strerror(errno));
  }
  return QString();
}
}  // namespace

QString enregistrer(const QByteArray &bytes, const QString &path) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The format from the first bytes; the picture itself is decoded only when
  // it has to be written in another format.
  QByteArray detected = reader.format().toLower();
  if (detected == "jpeg") detected = "jpg";
  if (detected.isEmpty() || !reader.canRead())
    return QStringLiteral("ce n'est pas une image (") + reader.errorString() + ')';

  const QByteArray wanted = formatOf(path);
  if (wanted.isEmpty() || wanted == detected) return ecrireEntier(bytes, path);

  const QImage image = reader.read();
  if (image.isNull())
    return QStringLiteral("ce n'est pas une image (") + reader.errorString() + ')';
  QByteArray converti;
  QBuffer sortie(&converti);
  sortie.open(QIODevice::WriteOnly);
  QImageWriter writer(&sortie, wanted);
  if (!writer.write(image)) return QStringLiteral("écriture impossible : ") + writer.errorString();
  return ecrireEntier(converti, path);
}

}  // namespace ImageFile
