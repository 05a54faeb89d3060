#pragma once
// Pictures downloaded into the resource folder (posters, icons).

#include <QByteArray>
#include <QString>

namespace ImageFile {

// Checks from the first bytes that they are a picture and writes it whole
// under a temporary name in its folder, then moves it to its name, so that a
// reader never sees half a file; nothing is forced to disk (the folders are
// caches that downloads fill again). Bytes already in the format of the
// extension are kept as they are (an animated GIF would lose its frames if
// decoded and written again); others are decoded and written in the format
// of the extension. Empty text on success, else what went wrong (no file is
// left then).
QString enregistrer(const QByteArray &bytes, const QString &path);

}  // namespace ImageFile
