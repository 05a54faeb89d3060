// Build-time tool: draws the client's pictures from their SVG sources.
//   render_icons render TABLE ICONS_DIR OUT_DIR      writes the pictures and images/MANIFEST.txt
//   render_icons check  TABLE ICONS_DIR OUT_DIR      verifies what render wrote
//   render_icons sheet  TABLE OUT_DIR SHEET.png SCALE [MAX_SIDE]
//                                                   contact sheet for a human eye
#include "encoders.h"
#include "pictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>

#include <cstdio>

namespace {

// Relative to OUT_DIR. render() writes it after the last picture has been saved, one path per line
// in table order, and check() compares it with a fresh reading of the table.
const char *const kManifest = "images/MANIFEST.txt";

// Goes to stderr, so the summary that check() prints on stdout stays apart. The bytes behind
// qPrintable() live until the end of the full expression, long enough for fprintf.
void complain(const QString &message) {
  std::fprintf(stderr, "render_icons: %s\n", qPrintable(message));
}

// Every image of a file: the ICO reader only moves on when told to, the GIF
// reader only by reading.
QVector<QImage> readImages(const QString &file, QString *error) {
  // The format comes from the file's content, not from its suffix.
  QImageReader reader(file, QImageReader::imageFormat(file));
  QVector<QImage> images;
  // imageCount() can be 0 or negative, for a format without a count or a broken file. One read is
  // still tried, so that a failure comes back with the reader's own error string.
  const int count = qMax(1, reader.imageCount());
  for (int i = 0; i < count; ++i) {
    if (count > 1 && reader.format() == "ico") reader.jumpToImage(i);
    const QImage image = reader.read();
    // One unreadable image voids the whole file. Callers take an empty vector as the failure, so a
    // partial list does not reach them.
    if (image.isNull()) {
      *error = QStringLiteral("image %1: %2").arg(i).arg(reader.errorString());
      return {};
    }
    images.append(image);
  }
  return images;
}

// Creates the parent folders, then writes through a temporary file that commit() renames into
// place, so a failed write leaves an earlier file of that name as it was. A folder that cannot be
// created shows up as open() failing.
bool saveFile(const QString &path, const QByteArray &data, QString *error) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile f(path);
  // The order matters: commit() is reached only after a complete write. A QSaveFile destroyed
  // without it drops its temporary file.
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
    *error = QStringLiteral("%1: %2").arg(path, f.errorString());
    return false;
  }
  return true;
}

// Encodes into memory, so that writing to disk stays with saveFile(). A negative quality leaves
// the writer's default in place.
bool encodeWithQt(const QImage &image, const char *format, int quality, QByteArray *data,
                  QString *error) {
  QBuffer buffer(data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0) writer.setQuality(quality);
  if (!writer.write(image)) {
    *error = QStringLiteral("%1 writer: %2").arg(QString::fromLatin1(format), writer.errorString());
    return false;
  }
  return true;
}

// Appends to `frames` without clearing it, which lets renderOne() gather the sizes of an ICO in
// one vector. The SVG is loaded once per call and serves all frames. After a failure the vector
// may hold the frames drawn so far.
bool renderFrames(const QString &iconsDir, const Picture &p, QSize size, QVector<QImage> *frames,
                  QString *error) {
  QByteArray svg;
  if (!loadSvg(iconsDir, p, &svg, error)) return false;
  for (int i = 0; i < p.frames; ++i) {
    QImage frame;
    if (!renderFrame(svg, p, size, i, &frame, error)) return false;
    frames->append(frame);
  }
  return true;
}

// Collects the images size by size, frame by frame, then encodes them by suffix. An ICO row with
// sizes 16x16 and 32x32 yields two images in that order; a GIF row with one size and four frames
// yields four. PNG and JPEG use only the first image.
bool renderOne(const QString &iconsDir, const QString &outDir, const Picture &p, QString *error) {
  const QString s = p.suffix();
  QVector<QImage> images;
  for (const QSize &size : p.sizes)
    if (!renderFrames(iconsDir, p, size, &images, error)) return false;

  QByteArray data;
  bool ok = false;
  if (s == QLatin1String("png")) {
    // ARGB32 makes the PNG writer keep an alpha channel, which checkPicture() demands of every
    // type but JPEG.
    ok = encodeWithQt(images[0].convertToFormat(QImage::Format_ARGB32), "png", -1, &data, error);
  } else if (s == QLatin1String("jpg")) {
    // JPEG has no transparency, so the picture is laid over black: white at half alpha comes out
    // mid grey. The fill is needed because a new QImage starts with undefined pixels.
    QImage opaque(images[0].size(), QImage::Format_RGB32);
    opaque.fill(Qt::black);
    // The temporary painter is destroyed at the end of this statement, so painting is over before
    // the image is encoded.
    QPainter(&opaque).drawImage(0, 0, images[0]);
    // A row without a quality carries -1 and gets 90.
    ok = encodeWithQt(opaque, "jpeg", p.quality >= 0 ? p.quality : 90, &data, error);
  } else if (s == QLatin1String("ico")) {
    for (QImage &image : images) image = image.convertToFormat(QImage::Format_ARGB32);
    ok = encodeIco(images, &data, error);
  } else {
    ok = encodeGif(images, p.delayMs, &data, error);
  }
  // Puts the path in front of the encoder's message. The new text is complete before it replaces
  // the old one.
  if (!ok) {
    *error = QStringLiteral("%1: %2").arg(p.path, *error);
    return false;
  }
  return saveFile(outDir + QLatin1Char('/') + p.path, data, error);
}

// Stops at the first failure and leaves the pictures already saved. The manifest comes last, so a
// run that breaks off does not write a new one.
int render(const QString &table, const QString &iconsDir, const QString &outDir) {
  QVector<Picture> pictures;
  QString error;
  if (!readTable(table, &pictures, &error)) {
    complain(error);
    return 1;
  }
  QByteArray manifest;
  for (const Picture &p : pictures) {
    if (!renderOne(iconsDir, outDir, p, &error)) {
      complain(error);
      return 1;
    }
    manifest += p.path.toUtf8() + '\n';
  }
  if (!saveFile(outDir + QLatin1Char('/') + QLatin1String(kManifest), manifest, &error)) {
    complain(error);
    return 1;
  }
  return 0;
}

// ---- check -----------------------------------------------------------------

class Checker {
 public:
  // Counts besides printing, so checking can go on after a problem and check() can turn the total
  // into the exit status.
  void fail(const QString &what) {
    complain(what);
    ++failures_;
  }
  // Hands the condition back so that a caller can stop where later steps depend on it, or ignore
  // the result where the checks are independent.
  bool expect(bool condition, const QString &what) {
    if (!condition) fail(what);
    return condition;
  }
  int failures() const { return failures_; }

 private:
  int failures_ = 0;
};

// Alpha reduced to what a GIF can hold, colour kept where opaque.
QImage binarised(const QImage &image) {
  // When the format already matches, the copy shares its pixels with the caller's image; the
  // non-const scanLine() below detaches it before anything is changed.
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
    // The cut is at 128: 0x80FF0000 becomes 0xFFFF0000, while 0x7FFF0000 becomes 0. Clearing the
    // colour as well keeps hidden colours in transparent pixels from making two images unequal.
    // encodeGif() has to cut at the same level, or soft edges would differ in gifRoundTrip().
    for (int x = 0; x < out.width(); ++x)
      row[x] = qAlpha(row[x]) >= 128 ? (row[x] | 0xFF000000u) : 0u;
  }
  return out;
}

// Decodes a GIF with Qt's reader and compares every frame with the source.
bool gifRoundTrip(const QVector<QImage> &frames, int delayMs, const QByteArray &gif, Checker &c,
                  const QString &name) {
  // setData() does nothing on an open buffer, so it comes first. The buffer is declared before the
  // reader because the reader uses it until it is destroyed.
  QBuffer buffer;
  buffer.setData(gif);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "gif");
  // A wrong count ends the comparison, since the loop below pairs the i-th image read with
  // frames[i].
  if (!c.expect(reader.imageCount() == frames.size(),
                QStringLiteral("%1: %2 frames read, %3 written")
                    .arg(name)
                    .arg(reader.imageCount())
                    .arg(frames.size())))
    return false;
  // Qt reports -1 for an animation that repeats without end. A single frame has nothing to repeat,
  // so neither the loop nor the delay is checked for it.
  if (frames.size() > 1)
    c.expect(reader.loopCount() == -1, name + QStringLiteral(": does not loop forever"));
  for (int i = 0; i < frames.size(); ++i) {
    const QImage read = reader.read();
    if (!c.expect(!read.isNull(), QStringLiteral("%1: frame %2 unreadable: %3")
                                      .arg(name)
                                      .arg(i)
                                      .arg(reader.errorString())))
      return false;
    // Qt reports the delay of the frame just read.
    if (frames.size() > 1)
      c.expect(
          reader.nextImageDelay() == delayMs,
          QStringLiteral("%1: frame %2 delay %3 ms").arg(name).arg(i).arg(reader.nextImageDelay()));
    // Both sides go through the same cut, because the source may have soft edges while a GIF pixel
    // is either opaque or transparent. The first differing frame ends the comparison; a wrong
    // delay is only counted and the loop goes on.
    if (!c.expect(binarised(read) == binarised(frames[i]),
                  QStringLiteral("%1: frame %2 differs").arg(name).arg(i)))
      return false;
  }
  return true;
}

// Large noisy frames fill the LZW table several times over and use every
// code width, which the loader alone never does.
void gifEncoderSelfTest(Checker &c) {
  // The fixed seed gives the same noise on each run, so a failing case can be repeated.
  QRandomGenerator rng(20240611);
  QVector<QRgb> colours;
  // Alpha is forced to 255 so that these pixels pass binarised() unchanged.
  for (int i = 0; i < 200; ++i) colours.append(rng.generate() | 0xFF000000u);
  struct Case {
    const char *name;
    QSize size;
    int colours;
    int frames;
  };
  // `colours` counts opaque colours, with transparent added on top, and must not exceed the 200
  // generated above. With 0 the whole frame is transparent.
  const Case cases[] = {
      {"noise 200 colours", {203, 157}, 200, 3},
      {"noise 2 colours", {300, 211}, 2, 2},
      {"single pixel", {1, 1}, 1, 1},
      {"all transparent", {17, 5}, 0, 2},
  };
  for (const Case &k : cases) {
    QVector<QImage> frames;
    for (int f = 0; f < k.frames; ++f) {
      QImage img(k.size, QImage::Format_ARGB32);
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
          // Runs of equal pixels as well as noise, so long strings get coded too.
          const bool run = (y / 7) % 2 == 0;
          // The result runs from 0, transparent, to k.colours, which picks colours[pick - 1]. Rows
          // 0 to 6 hold runs nine pixels wide: with 2 colours, x 0 to 8 gives 0, 9 to 17 gives 1,
          // 18 to 26 gives 2, and 27 starts again at 0. Rows 7 to 13 are noise, and so on in turn.
          const int pick =
              k.colours ? int((run ? quint32(x / 9) : rng.generate()) % quint32(k.colours + 1)) : 0;
          img.setPixel(x, y, pick == 0 ? 0u : colours[pick - 1]);
        }
      frames.append(img);
    }
    QByteArray gif;
    QString error;
    if (!c.expect(encodeGif(frames, 50, &gif, &error),
                  QStringLiteral("GIF self-test %1: %2").arg(QLatin1String(k.name), error)))
      continue;
    gifRoundTrip(frames, 50, gif, c, QStringLiteral("GIF self-test ") + QLatin1String(k.name));
  }
  // This image must be refused. It has 272 pixels and qRgb() keeps the low eight bits of i, so
  // pixels 256 to 271 repeat reds 0 to 15, which leaves exactly 256 opaque colours.
  QVector<QImage> tooMany{QImage(16, 17, QImage::Format_ARGB32)};
  for (int i = 0; i < 16 * 17; ++i) tooMany[0].setPixel(i % 16, i / 16, qRgb(i, 0, 0));
  QByteArray gif;
  QString error;
  c.expect(!encodeGif(tooMany, 50, &gif, &error),
           QStringLiteral("GIF self-test: 256 colours accepted"));
}

// Existence, format, readability and image count return early, because what follows relies on
// them. Wrong sizes, a lost alpha channel and foreign colours are only counted, so one run reports
// them together.
void checkPicture(const QString &iconsDir, const QString &outDir, const Picture &p, Checker &c) {
  const QString file = outDir + QLatin1Char('/') + p.path;
  if (!c.expect(QFileInfo::exists(file), p.path + QStringLiteral(": missing"))) return;
  const QString s = p.suffix();
  // Qt calls the format "jpeg" where the table's suffix is jpg; the other suffixes equal Qt's
  // names.
  const QByteArray expectedFormat = s == QLatin1String("jpg") ? QByteArray("jpeg") : s.toLatin1();
  const QByteArray actualFormat = QImageReader::imageFormat(file);
  if (!c.expect(
          actualFormat == expectedFormat,
          QStringLiteral("%1: content is '%2'").arg(p.path, QString::fromLatin1(actualFormat))))
    return;

  QString error;
  QVector<QImage> images = readImages(file, &error);
  if (!c.expect(!images.isEmpty(), p.path + QStringLiteral(": ") + error)) return;
  // An ICO holds one image per size, the other types one per frame. The count has to match before
  // p.sizes[i] is indexed by image number below.
  const int expected = s == QLatin1String("ico") ? p.sizes.size() : p.frames;
  if (!c.expect(images.size() == expected, QStringLiteral("%1: %2 images, expected %3")
                                               .arg(p.path)
                                               .arg(images.size())
                                               .arg(expected)))
    return;
  bool alpha = true;
  for (QImage &image : images) {
    // Has to be asked before the conversion on the next line, since an ARGB32 image has an alpha
    // channel whatever the file held.
    alpha = alpha && image.hasAlphaChannel();
    image = image.convertToFormat(QImage::Format_ARGB32);
  }
  for (int i = 0; i < images.size(); ++i) {
    const QSize want = s == QLatin1String("ico") ? p.sizes[i] : p.sizes[0];
    c.expect(images[i].size() == want, QStringLiteral("%1: image %2 is %3x%4, expected %5x%6")
                                           .arg(p.path)
                                           .arg(i)
                                           .arg(images[i].width())
                                           .arg(images[i].height())
                                           .arg(want.width())
                                           .arg(want.height()));
  }
  if (s != QLatin1String("jpg")) c.expect(alpha, p.path + QStringLiteral(": no alpha channel"));

  const QColor ink = p.inkColour();
  for (const QImage &image : images) {
    int maxAlpha = 0;
    bool inkOk = true;
    for (int y = 0; y < image.height(); ++y) {
      const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        maxAlpha = qMax(maxAlpha, qAlpha(row[x]));
        // Pixels with alpha below 32 are left out of the colour test. With white ink, 0xC8FEFEFE
        // is a foreign colour, while any colour at alpha 31 passes.
        if (p.hasInk() && qAlpha(row[x]) >= 32 && (row[x] & 0xFFFFFF) != (ink.rgb() & 0xFFFFFF))
          inkOk = false;
      }
    }
    if (p.empty) {
      c.expect(maxAlpha == 0, p.path + QStringLiteral(": meant to be transparent"));
    } else {
      // At least one pixel must have alpha 255, which catches a blank or merely faint drawing. A
      // JPEG meets this by nature, as it decodes fully opaque.
      c.expect(maxAlpha == 255, p.path + QStringLiteral(": nothing fully opaque drawn"));
      c.expect(inkOk, p.path + QStringLiteral(": colours other than the ink ") + p.ink);
    }
  }

  if (s == QLatin1String("gif")) {
    QVector<QImage> frames;
    // The frames are drawn afresh from the SVG, so a GIF left from an earlier SVG or table row
    // shows up as a difference, just as an encoding fault does.
    if (!c.expect(renderFrames(iconsDir, p, p.sizes[0], &frames, &error), error)) return;
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    gifRoundTrip(frames, p.delayMs, f.readAll(), c, p.path);
    // Catches an animation that seems to stand still. With 8 frames a step is 45 degrees, so a
    // shape that repeats every 90 degrees could make frame 2 equal to frame 0.
    for (int i = 1; i < frames.size(); ++i)
      c.expect(frames[i] != frames[0],
               QStringLiteral("%1: frame %2 same as frame 0").arg(p.path).arg(i));
  }
}

int check(const QString &table, const QString &iconsDir, const QString &outDir) {
  QVector<Picture> pictures;
  QString error;
  if (!readTable(table, &pictures, &error)) {
    complain(error);
    return 1;
  }
  Checker c;
  QStringList listed;
  for (const Picture &p : pictures) listed << p.path;
  QFile manifest(outDir + QLatin1Char('/') + QLatin1String(kManifest));
  // The manifest ends in a newline, and SkipEmptyParts drops the empty piece after it. The lists
  // are compared element by element, so a changed order fails too.
  if (c.expect(manifest.open(QIODevice::ReadOnly | QIODevice::Text),
               manifest.fileName() + QStringLiteral(": missing")))
    c.expect(QString::fromUtf8(manifest.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts) ==
                 listed,
             QStringLiteral("MANIFEST.txt does not list the table's pictures in order"));

  QSet<QString> used;
  for (const Picture &p : pictures) {
    used.insert(p.source);
    checkPicture(iconsDir, outDir, p, c);
  }
  // Needs `used` filled by the loop above. Taking a picture out of the table therefore means
  // removing its SVG as well, unless another row draws from it. Names must match exactly, case
  // included.
  for (const QString &svg : QDir(iconsDir).entryList({QStringLiteral("*.svg")}, QDir::Files))
    c.expect(used.contains(svg), svg + QStringLiteral(": not used by any picture"));

  // Runs whatever the table holds and adds to the same count, so an encoder fault fails the check
  // even without a GIF row.
  gifEncoderSelfTest(c);
  if (c.failures()) {
    complain(QStringLiteral("%1 problem(s)").arg(c.failures()));
    return 1;
  }
  std::printf("render_icons: %d pictures checked\n", int(pictures.size()));
  return 0;
}

// ---- contact sheet -----------------------------------------------------------

QImage scaled(const QImage &image, int factor, Qt::TransformationMode mode) {
  // With a fast transformation each pixel becomes a block: 16x16 at factor 4 gives 64x64 made of
  // 4x4 squares.
  return image.scaled(image.size() * factor, Qt::IgnoreAspectRatio, mode);
}

// One cell per picture: true size, the size shown in the UI when it differs,
// then enlarged (nearest pixel), over dark or, for black ink, light.
int sheet(const QString &table, const QString &outDir, const QString &sheetFile, int scale,
          int maxSide) {
  // Works from the files that render wrote, so render has to run first. One unreadable picture
  // ends the run before anything is drawn.
  QVector<Picture> pictures;
  QString error;
  if (!readTable(table, &pictures, &error)) {
    complain(error);
    return 1;
  }
  const QColor dark(0x20, 0x21, 0x24), light(0xE8, 0xE8, 0xE8);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  const QFontMetrics fm(font);
  const int width = 1800, pad = 12;

  // `parts` are drawn from left to right, and a null image among them stands for a gap.
  struct Cell {
    QString label;
    QVector<QImage> parts;
    bool onLight;
  };
  QVector<Cell> cells;
  for (const Picture &p : pictures) {
    const QVector<QImage> images = readImages(outDir + QLatin1Char('/') + p.path, &error);
    if (images.isEmpty()) {
      complain(p.path + QStringLiteral(": ") + error);
      return 1;
    }
    int side = 0;
    for (const QImage &img : images) side = qMax(side, qMax(img.width(), img.height()));
    // The longest side over all images of the file decides, and 0 means no limit. With a limit of
    // 64, an ICO holding 16x16 and 256x256 is left out whole.
    if (maxSide > 0 && side > maxSide) continue;
    Cell cell{QFileInfo(p.path).fileName(), {}, p.ink == QLatin1String("black")};
    for (int i = 0; i < images.size(); ++i) {
      const QImage &img = images[i];
      cell.parts.append(img);
      if (p.show.isValid() && p.show != img.size())
        cell.parts.append(img.scaled(p.show, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
      // Of an animation, only the first frame enlarged.
      const int f = img.width() * scale > 512 || (p.frames > 1 && i > 0) ? 1 : scale;
      // At scale 4 an image 128 wide gives 512 and is enlarged, while 129 gives 516 and is not. A
      // scale of 1 or less, including text that toInt() reads as 0, adds no enlarged copy.
      if (f > 1) cell.parts.append(scaled(img, f, Qt::FastTransformation));
      cell.parts.append(QImage());  // a gap between images
    }
    cells.append(cell);
  }

  // Lay the cells out in rows.
  struct Placed {
    int cell;
    QRect rect;
  };
  QVector<Placed> placed;
  // x and y are where the next cell goes; rowHeight is the tallest cell of the current row and
  // tells how far down the next row starts.
  int x = pad, y = pad, rowHeight = 0;
  for (int i = 0; i < cells.size(); ++i) {
    int w = 0, h = 0;
    for (const QImage &part : cells[i].parts) {
      // A gap takes 4 + 6 = 10, the step the painting loop makes with px += 10. The two loops must
      // agree, or images would run out of their cell.
      w += (part.isNull() ? 4 : part.width()) + 6;
      h = qMax(h, part.height());
    }
    // Parts 16 and 64 wide with the closing gap give 22 + 70 + 10 = 102, and margins of 5 on both
    // sides make 112. A longer label widens the cell.
    w = qMax(w + 10, fm.horizontalAdvance(cells[i].label) + 16);
    h += fm.height() + 20;
    // The right limit is 1800 - 12 = 1788, so a cell 300 wide at x = 1500 moves to the next row.
    // The second condition keeps a cell wider than the sheet from leaving an empty row before it.
    if (x + w > width - pad && x > pad) {
      x = pad;
      y += rowHeight + pad;
      rowHeight = 0;
    }
    placed.append({i, QRect(x, y, w, h)});
    x += w + pad;
    rowHeight = qMax(rowHeight, h);
  }
  // The height is known only once all cells are placed, which is why layout and painting are
  // separate passes.
  QImage out(width, y + rowHeight + pad, QImage::Format_RGB32);
  out.fill(QColor(0x30, 0x31, 0x36));
  QPainter painter(&out);
  painter.setFont(font);
  for (const Placed &pl : placed) {
    const Cell &cell = cells[pl.cell];
    painter.fillRect(pl.rect, cell.onLight ? light : dark);
    int px = pl.rect.x() + 5;
    for (const QImage &part : cell.parts) {
      if (part.isNull()) {
        px += 10;
        continue;
      }
      painter.drawImage(px, pl.rect.y() + 5, part);
      px += part.width() + 6;
    }
    painter.setPen(cell.onLight ? Qt::black : QColor(0xC8, 0xC8, 0xC8));
    painter.drawText(QPoint(pl.rect.x() + 5, pl.rect.bottom() - 6), cell.label);
  }
  // Painting has to be finished before save() reads the image, whose format follows from the
  // suffix of sheetFile.
  painter.end();
  if (!out.save(sheetFile)) {
    complain(sheetFile + QStringLiteral(": cannot write"));
    return 1;
  }
  return 0;
}

// Exit status 2 sets a wrong command line apart from a run that failed, which gives 1.
int usage() {
  complain(
      QStringLiteral("usage: render_icons render|check TABLE ICONS_DIR OUT_DIR\n"
                     "       render_icons sheet TABLE OUT_DIR SHEET.png SCALE [MAX_SIDE]"));
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  // Read from the raw argv, because the kind of application must be known before arguments() can
  // be asked.
  const bool sheetMode = argc > 1 && qstrcmp(argv[1], "sheet") == 0;
  // Only the sheet writes text, which needs fonts and so a GUI application;
  // the rest paints shapes into images, which Qt Core's application allows.
  QScopedPointer<QCoreApplication> app(sheetMode ? new QGuiApplication(argc, argv)
                                                 : new QCoreApplication(argc, argv));
  // Drops the program name, so args[0] is the mode. A known mode with the wrong number of
  // arguments falls through to usage().
  const QStringList args = app->arguments().mid(1);
  if (args.size() == 4 && args[0] == QLatin1String("render"))
    return render(args[1], args[2], args[3]);
  if (args.size() == 4 && args[0] == QLatin1String("check"))
    return check(args[1], args[2], args[3]);
  if ((args.size() == 5 || args.size() == 6) && sheetMode)
    return sheet(args[1], args[2], args[3], args[4].toInt(),
                 args.size() == 6 ? args[5].toInt() : 0);
  return usage();
}
