// The table of pictures (icons/pictures.txt) and how one is drawn from its SVG.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVector>

struct Picture {
  QString path;          // relative to bin/resources, e.g. images/coeur.png
  QString source;        // SVG file name in the icons folder
  QVector<QSize> sizes;  // one, or several for an ICO
  QString ink;           // white, grey, black or asis
  bool mirror = false;
  bool empty = false;  // meant to be fully transparent
  int frames = 1;
  int delayMs = 0;
  int quality = -1;
  QSize show;  // size shown in the UI, for the contact sheet only
  int line = 0;

  QString suffix() const;  // png, jpg, ico or gif
  bool hasInk() const { return ink != QLatin1String("asis"); }
  QColor inkColour() const;
};

// Reads and validates the table; on failure returns false with a message
// naming the line.
bool readTable(const QString &file, QVector<Picture> *pictures, QString *error);

// The SVG source with the picture's ink put in place of currentColor.
bool loadSvg(const QString &iconsDir, const Picture &picture, QByteArray *svg, QString *error);

// Draws one frame (frame/frames of a full turn for an animation), in ARGB32
// with the exact ink when the picture has one. Fails when the SVG is invalid, its view box does not
// have the aspect of the size, or an inked picture contains another colour.
bool renderFrame(const QByteArray &svg, const Picture &picture, QSize size, int frame,
                 QImage *image, QString *error);
