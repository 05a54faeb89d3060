/*
 * Reads a table of wanted pictures and renders their SVG sources to pixels. readTable parses each
 * row into a Picture and refuses combinations the format cannot hold; loadSvg then fetches a row's
 * source with its ink filled in, and renderFrame paints one frame of it at one size. Rendering
 * relies on the earlier checks, for instance that the ink is a known one. These three return false
 * with a message in *error when something is wrong.
 */
#include "pictures.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QTextStream>

#include <cmath>

QString Picture::suffix() const { return QFileInfo(path).suffix().toLower(); }

// An unknown name yields an invalid QColor, which is how rowProblem recognises a bad ink.
QColor Picture::inkColour() const {
  if (ink == QLatin1String("white")) return QColor(0xFF, 0xFF, 0xFF);
  if (ink == QLatin1String("grey")) return QColor(0x80, 0x80, 0x80);
  if (ink == QLatin1String("black")) return QColor(0x00, 0x00, 0x00);
  return {};
}

namespace {

// The pattern alone would accept "0x16"; the final test refuses it, along with numbers too large
// for an int, which toInt turns into 0. *size may be overwritten even on failure.
bool parseSize(const QString &text, QSize *size) {
  static const QRegularExpression re(QStringLiteral("^(\\d+)x(\\d+)$"));
  const auto m = re.match(text);
  if (!m.hasMatch()) return false;
  *size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
  return size->width() > 0 && size->height() > 0;
}

bool parsePositive(const QString &text, int *value) {
  bool ok = false;
  *value = text.toInt(&ok);
  return ok && *value > 0;
}

// Checks what a row asks for against what its format can hold.
QString rowProblem(const Picture &p) {
  // The format follows from the suffix of the output path. An empty result means the row is good.
  const QString s = p.suffix();
  if (s != QLatin1String("png") && s != QLatin1String("jpg") && s != QLatin1String("ico") &&
      s != QLatin1String("gif"))
    return QStringLiteral("unknown format '%1'").arg(s);
  if (p.hasInk() && !p.inkColour().isValid()) return QStringLiteral("unknown ink '%1'").arg(p.ink);
  // An ICO entry stores each side in one byte, where 0 stands for 256, so nothing larger can be
  // described.
  if (s == QLatin1String("ico")) {
    for (const QSize &z : p.sizes)
      if (z.width() != z.height() || z.width() > 256)
        return QStringLiteral("ICO sizes are squares up to 256");
  } else if (p.sizes.size() != 1) {
    return QStringLiteral("only an ICO has several sizes");
  }
  // A GIF needs a delay, while the other formats must keep to a single frame.
  if (s == QLatin1String("gif") ? p.delayMs <= 0 : p.frames != 1)
    return QStringLiteral("frames and delay belong together, on a GIF");
  if (p.quality >= 0 && s != QLatin1String("jpg")) return QStringLiteral("quality is for a JPEG");
  if (s == QLatin1String("jpg") && p.hasInk())
    return QStringLiteral("a JPEG has no transparency to ink");
  return {};
}

}  // namespace

// Rows are appended as they pass, so after a failure the ones before the bad row are still in
// *pictures.
bool readTable(const QString &file, QVector<Picture> *pictures, QString *error) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    *error = QStringLiteral("%1: %2").arg(file, f.errorString());
    return false;
  }
  QTextStream in(&f);
  QSet<QString> seen;
  int lineNo = 0;
  while (!in.atEnd()) {
    const QString line = in.readLine();
    // Counted before blank lines and comments are skipped, so that messages give the line's real
    // position in the file.
    ++lineNo;
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) continue;
    // Any run of blanks separates columns, so no path or option can contain a space. The line is
    // already trimmed, which avoids empty columns at its ends.
    const QStringList cols = trimmed.split(QRegularExpression(QStringLiteral("\\s+")));
    auto fail = [&](const QString &why) {
      *error = QStringLiteral("%1:%2: %3").arg(file).arg(lineNo).arg(why);
      return false;
    };
    if (cols.size() < 4) return fail(QStringLiteral("expected: path source size ink [options]"));
    Picture p;
    p.line = lineNo;
    p.path = cols[0];
    p.source = cols[1];
    p.ink = cols[3];
    // "16x16,32x32" gives two sizes; a stray comma leaves an empty piece, which parseSize refuses.
    for (const QString &z : cols[2].split(QLatin1Char(','))) {
      QSize size;
      if (!parseSize(z, &size)) return fail(QStringLiteral("bad size '%1'").arg(z));
      p.sizes.append(size);
    }
    for (int i = 4; i < cols.size(); ++i) {
      const QString &o = cols[i];
      // Takes everything after the first '=': "frames=12" gives "12", and "frames=1=2" gives
      // "1=2", which then fails as a number.
      const QString value = o.section(QLatin1Char('='), 1);
      bool ok = true;
      if (o == QLatin1String("mirror"))
        p.mirror = true;
      else if (o == QLatin1String("empty"))
        p.empty = true;
      else if (o.startsWith(QLatin1String("frames=")))
        ok = parsePositive(value, &p.frames);
      else if (o.startsWith(QLatin1String("delay=")))
        ok = parsePositive(value, &p.delayMs);
      else if (o.startsWith(QLatin1String("quality=")))
        ok = parsePositive(value, &p.quality) && p.quality <= 100;
      else if (o.startsWith(QLatin1String("show=")))
        ok = parseSize(value, &p.show);
      else
        ok = false;
      if (!ok) return fail(QStringLiteral("bad option '%1'").arg(o));
    }
    // Refuses ".." anywhere in the path, even inside a file name such as "a..b.png".
    if (p.path.startsWith(QLatin1Char('/')) || p.path.contains(QLatin1String("..")))
      return fail(QStringLiteral("the path must stay inside the resources folder"));
    if (seen.contains(p.path)) return fail(QStringLiteral("%1 listed twice").arg(p.path));
    seen.insert(p.path);
    // Must wait until all options are read, because the checks compare them with one another and
    // with the format.
    const QString problem = rowProblem(p);
    if (!problem.isEmpty()) return fail(problem);
    pictures->append(p);
  }
  if (pictures->isEmpty()) {
    *error = QStringLiteral("%1: no pictures").arg(file);
    return false;
  }
  return true;
}

bool loadSvg(const QString &iconsDir, const Picture &picture, QByteArray *svg, QString *error) {
  QFile f(iconsDir + QLatin1Char('/') + picture.source);
  if (!f.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("%1: %2").arg(f.fileName(), f.errorString());
    return false;
  }
  *svg = f.readAll();
  // A plain text replacement over the whole file: with white ink, each currentColor becomes
  // #FFFFFF.
  if (picture.hasInk())
    svg->replace("currentColor", picture.inkColour().name(QColor::HexRgb).toUpper().toLatin1());
  return true;
}

bool renderFrame(const QByteArray &svg, const Picture &picture, QSize size, int frame,
                 QImage *image, QString *error) {
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) {
    *error = QStringLiteral("%1: not a valid SVG").arg(picture.source);
    return false;
  }
  const QRectF box = renderer.viewBoxF();
  // The drawing is stretched to fill the target, so differing proportions would distort it. The
  // tolerance is 1%: a 24x24 view box passes for 100x100, but for 48x47 it is about 2% off and
  // fails.
  const qreal boxAspect = box.width() / box.height();
  const qreal aspect = qreal(size.width()) / size.height();
  if (std::abs(boxAspect / aspect - 1.0) > 0.01) {
    *error = QStringLiteral("%1: view box %2x%3 does not have the aspect of %4x%5")
                 .arg(picture.source)
                 .arg(box.width())
                 .arg(box.height())
                 .arg(size.width())
                 .arg(size.height());
    return false;
  }

  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished with img before the pixels are
    // converted and read below.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (picture.mirror) {
      // Shift and flip together send x to width - x: at width 100, 10 lands on 90.
      p.translate(size.width(), 0);
      p.scale(-1, 1);
    }
    if (picture.frames > 1) {
      // Turns about the centre, by 90 degrees for frame 3 of 12. Frame 12 would equal frame 0, so
      // frames run from 0 to frames - 1 and the loop closes without a repeat. The mirroring was
      // set first and so applies last: a mirrored picture turns the other way.
      p.translate(size.width() / 2.0, size.height() / 2.0);
      p.rotate(360.0 * frame / picture.frames);
      p.translate(-size.width() / 2.0, -size.height() / 2.0);
    }
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
  }

  if (picture.hasInk()) {
    // Antialiasing leaves rounding noise in the colour of faint pixels: set
    // every pixel to the exact ink, after checking the SVG drew nothing else.
    const QColor ink = picture.inkColour();
    // Premultiplied channels are scaled by alpha and could not be compared with the ink, nor hold
    // it exactly.
    img = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
      auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x) {
        const QRgb px = row[x];
        // Only pixels at least half opaque are checked, each channel within 8 of the ink: grey
        // accepts 120 to 136. Fainter ones are recoloured unchecked.
        if (qAlpha(px) >= 128 &&
            (std::abs(qRed(px) - ink.red()) > 8 || std::abs(qGreen(px) - ink.green()) > 8 ||
             std::abs(qBlue(px) - ink.blue()) > 8)) {
          *error = QStringLiteral("%1: colour %2 at %3,%4 is not the ink (%5); use currentColor")
                       .arg(picture.source, QColor(px).name())
                       .arg(x)
                       .arg(y)
                       .arg(picture.ink);
          return false;
        }
        // The alpha is kept, so edges stay smooth; even fully transparent pixels now carry the
        // ink's colour.
        row[x] = qRgba(ink.red(), ink.green(), ink.blue(), qAlpha(px));
      }
    }
    // Left unpremultiplied: premultiplying would round the ink of faint pixels.
  }
  *image = img;
  return true;
}
