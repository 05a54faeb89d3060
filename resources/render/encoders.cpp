/*
 * Turns QImages into the bytes of ICO and GIF files, all in memory. encodeIco has Qt write each
 * picture as its own small file, checks the layout of each, then splices them under one directory
 * with new offsets. encodeGif maps the pixels of all frames to one shared palette, then passes
 * each frame's indices to lzw, which packs its codes through BitWriter. Both report failure by
 * returning false with a message in *error, and set their output only once everything has
 * succeeded.
 */
#include "encoders.h"

#include <QBuffer>
#include <QHash>
#include <QImageWriter>

#include <vector>

namespace {

void put16(QByteArray &out, int v) {
  out.append(char(v & 0xFF));
  out.append(char((v >> 8) & 0xFF));
}

// Reads through uchar because a plain char may be signed, and a byte such as 0xF0 would then
// spread ones over the higher bits. There is no bounds check: at + 4 must not pass the end.
quint32 get32(const QByteArray &in, int at) {
  const auto *d = reinterpret_cast<const uchar *>(in.constData()) + at;
  return quint32(d[0]) | quint32(d[1]) << 8 | quint32(d[2]) << 16 | quint32(d[3]) << 24;
}

void set32(QByteArray &out, int at, quint32 v) {
  for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Variable-width codes packed least significant bit first, as GIF wants.
class BitWriter {
 public:
  void put(int code, int width) {
    // At most 7 bits are left over from the previous call, so a 12-bit code fills 19 of the 32
    // bits at worst. The code must fit its width, since nothing masks it here.
    acc_ |= quint32(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      bytes_.append(char(acc_ & 0xFF));
      acc_ >>= 8;
      bits_ -= 8;
    }
  }
  QByteArray finish() {
    // The last partial byte goes out with zeros in its unused high bits. bytes_ is not cleared, so
    // one writer serves one stream.
    if (bits_ > 0) bytes_.append(char(acc_ & 0xFF));
    acc_ = 0;
    bits_ = 0;
    return bytes_;
  }

 private:
  QByteArray bytes_;
  quint32 acc_ = 0;
  int bits_ = 0;
};

// GIF's LZW. The code width grows exactly when the decoder's table reaches
// the next power of two; the decoder adds its entries one code later than the
// encoder, which is why the check uses the index just added.
QByteArray lzw(const std::vector<uchar> &pixels, int minCodeSize) {
  const int clearCode = 1 << minCodeSize;
  const int endCode = clearCode + 1;
  const int alphabet = 1 << minCodeSize;
  // One row per code, one column per pixel value: the cell holds the code for that string extended
  // by that pixel. Zero can mean "none" because real entries start at endCode + 1. Pixel values
  // must stay below alphabet, or they would land in the next row.
  std::vector<quint16> child(size_t(4096) * alphabet, 0);  // 0: no entry yet
  int next = endCode + 1;
  int width = minCodeSize + 1;
  // The decoder adds no entry for the first code after a clear, so the width check before the end
  // code has to know whether the last code was that one.
  bool firstAfterClear = true;
  BitWriter bits;
  bits.put(clearCode, width);
  int current = pixels[0];
  for (size_t i = 1; i < pixels.size(); ++i) {
    const int k = pixels[i];
    const quint16 known = child[size_t(current) * alphabet + k];
    if (known) {
      current = known;
      continue;
    }
    bits.put(current, width);
    firstAfterClear = false;
    const int added = next++;
    child[size_t(current) * alphabet + k] = quint16(added);
    // With minCodeSize 2 the width starts at 3 and the first entry is 6; entries 6 and 7 keep it,
    // entry 8 raises it to 4.
    if (added >= (1 << width) && width < 12) ++width;
    // 4095 is the last index 12 bits can hold, so both sides start over. The clear code still goes
    // out at the old width, before the reset.
    if (added == 4095) {
      bits.put(clearCode, width);
      std::fill(child.begin(), child.end(), 0);
      next = endCode + 1;
      width = minCodeSize + 1;
      firstAfterClear = true;
    }
    // The pixel that broke the match was not part of the code just written; it starts the next
    // string, also after a clear.
    current = k;
  }
  bits.put(current, width);
  // The decoder adds an entry for this last code too, which may widen the end code.
  if (!firstAfterClear && next < 4096 && next >= (1 << width) && width < 12) ++width;
  bits.put(endCode, width);
  return bits.finish();
}

}  // namespace

bool encodeIco(const QVector<QImage> &images, QByteArray *ico, QString *error) {
  QVector<QByteArray> singles;
  for (const QImage &image : images) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "ico");
    if (!writer.write(image)) {
      *error = QStringLiteral("ICO writer: %1").arg(writer.errorString());
      return false;
    }
    // The checks below let the second pass copy bytes 6 to 21 as the entry and the rest as data.
    // Offsets 14 and 18 hold the data's length and position; the size test comes first so that
    // get32 stays within the buffer.
    const QByteArray one = buffer.data();
    // ICONDIR (6 bytes) with one ICONDIRENTRY (16 bytes), then the data.
    if (one.size() < 22 || one[4] != 1 || one[5] != 0 || get32(one, 18) != 22 ||
        get32(one, 14) != quint32(one.size() - 22)) {
      *error = QStringLiteral("ICO writer: unexpected layout");
      return false;
    }
    singles.append(one);
  }
  QByteArray out;
  put16(out, 0);
  put16(out, 1);
  put16(out, singles.size());
  // Data starts after the header and all entries: with two images of 1000 and 3000 data bytes, the
  // first begins at 6 + 32 = 38 and the second at 1038.
  quint32 offset = 6 + 16 * quint32(singles.size());
  for (const QByteArray &one : singles) {
    const int at = out.size();
    out.append(one.mid(6, 16));
    // Only the position, 12 bytes into the entry, changes: it was 22 in the single file.
    set32(out, at + 12, offset);
    offset += get32(one, 14);
  }
  for (const QByteArray &one : singles) out.append(one.mid(22));
  *ico = out;
  return true;
}

bool encodeGif(const QVector<QImage> &frames, int delayMs, QByteArray *gif, QString *error) {
  if (frames.isEmpty()) {
    *error = QStringLiteral("GIF: no frames");
    return false;
  }
  const QSize size = frames.first().size();
  if (size.width() > 0xFFFF || size.height() > 0xFFFF) {
    *error = QStringLiteral("GIF: too large");
    return false;
  }

  // Index 0 is the transparent colour.
  QVector<QRgb> palette{qRgb(0, 0, 0)};
  // Index 0 is never entered here, so opaque black gets a slot of its own and is not taken for
  // transparent.
  QHash<QRgb, int> indexOf;
  QVector<std::vector<uchar>> indexed;
  for (const QImage &frame : frames) {
    if (frame.size() != size) {
      *error = QStringLiteral("GIF: frames differ in size");
      return false;
    }
    const QImage argb = frame.convertToFormat(QImage::Format_ARGB32);
    std::vector<uchar> pixels;
    pixels.reserve(size_t(size.width()) * size.height());
    for (int y = 0; y < size.height(); ++y) {
      const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
      for (int x = 0; x < size.width(); ++x) {
        if (qAlpha(row[x]) < 128) {
          pixels.push_back(0);
          continue;
        }
        // Dropping the alpha lets pixels that differ only in opacity share one palette entry.
        const QRgb colour = row[x] | 0xFF000000u;
        auto it = indexOf.constFind(colour);
        if (it == indexOf.constEnd()) {
          if (palette.size() == 256) {
            *error = QStringLiteral("GIF: more than 255 colours");
            return false;
          }
          it = indexOf.insert(colour, palette.size());
          palette.append(colour);
        }
        pixels.push_back(uchar(it.value()));
      }
    }
    indexed.append(std::move(pixels));
  }
  // The table size must be a power of two: 5 palette entries give tableBits 3, a table of 8 whose
  // unused places are filled with black.
  int tableBits = 1;
  while ((1 << tableBits) < palette.size()) ++tableBits;
  // GIF's LZW starts at 2 bits even when the table has only two colours.
  const int minCodeSize = qMax(2, tableBits);

  QByteArray out("GIF89a");
  put16(out, size.width());
  put16(out, size.height());
  out.append(char(0x80 | 0x70 | (tableBits - 1)));  // global table, 8-bit colour resolution
  out.append(char(0));                              // background: the transparent index
  out.append(char(0));
  for (int i = 0; i < (1 << tableBits); ++i) {
    const QRgb c = i < palette.size() ? palette[i] : 0;
    out.append(char(qRed(c)));
    out.append(char(qGreen(c)));
    out.append(char(qBlue(c)));
  }
  if (frames.size() > 1) {
    out.append(
        "\x21\xFF\x0B"
        "NETSCAPE2.0"
        "\x03\x01",
        16);
    put16(out, 0);  // loop forever
    out.append(char(0));
  }
  for (const std::vector<uchar> &pixels : indexed) {
    // Graphic control: restore to background after each frame, so the
    // transparent pixels of the next one do not show the previous one.
    out.append("\x21\xF9\x04", 3);
    out.append(char((2 << 2) | 1));
    // GIF counts in hundredths of a second, rounded here to the nearest: 44 ms gives 4, 45 ms
    // gives 5.
    put16(out, (delayMs + 5) / 10);
    out.append(char(0));
    out.append(char(0));
    out.append(char(0x2C));
    put16(out, 0);
    put16(out, 0);
    put16(out, size.width());
    put16(out, size.height());
    out.append(char(0));
    out.append(char(minCodeSize));
    const QByteArray data = lzw(pixels, minCodeSize);
    // Data travels in blocks of at most 255 bytes, each led by its length: 600 bytes become 255,
    // 255 and 90. The zero length after the loop ends the frame.
    for (int at = 0; at < data.size(); at += 255) {
      const QByteArray block = data.mid(at, 255);
      out.append(char(block.size()));
      out.append(block);
    }
    out.append(char(0));
  }
  out.append(char(0x3B));
  *gif = out;
  return true;
}
