#pragma once
// The backdrop picture of a film, read from its address (time-outs 3 s to
// connect, 5 s to read). Decoding happens on the calling thread, so a worker
// hands the main thread a ready image.

#include <QImage>
#include <QString>

// The decoded picture, or a null image with the failure text in `echec`.
QImage lireFondEcran(const QString &url, QString *echec);
