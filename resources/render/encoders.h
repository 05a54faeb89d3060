// The two formats Qt cannot write the way the client needs them.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVector>

// One ICO holding every image, each encoded by Qt's own ICO writer (which
// writes a single image per file).
bool encodeIco(const QVector<QImage> &images, QByteArray *ico, QString *error);

// An animated GIF89a that loops forever. Pixels less than half opaque become
// the transparent colour, the others keep their colour; at most 255 colours.
bool encodeGif(const QVector<QImage> &frames, int delayMs, QByteArray *gif, QString *error);
