#include "server/DemoPosters.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSaveFile>
#include <QStringList>
#include <QVector>
#include <QtMath>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <optional>

namespace {

constexpr int kLargeur = 300;
constexpr int kHauteur = 450;
constexpr int kMarge = 30;  // between the edge and the title

// FNV-1a: qHash is seeded per process, and a poster must not change between runs.
quint32 empreinte(const QString &texte) {
  quint32 h = 2166136261u;
  for (const char c : texte.toUtf8()) {
    h ^= quint8(c);
    h *= 16777619u;
  }
  return h;
}

struct Palette {
  QColor fond, fondSombre, accent, texte;
};

// Dark, saturated field; the accent is its pale complement so that it reads on it.
Palette palette(quint32 h) {
  const int teinte = int(h % 360);
  const int saturation = 150 + int((h >> 9) % 80);
  const int valeur = 85 + int((h >> 16) % 40);
  Palette p;
  p.fond = QColor::fromHsv(teinte, saturation, valeur);
  p.fondSombre = QColor::fromHsv(teinte, saturation, valeur / 3);
  p.accent = QColor::fromHsv((teinte + 180) % 360, 90, 235);
  p.texte = QColor(246, 240, 228);
  return p;
}

QColor avecAlpha(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

void dessinerMotif(QPainter &p, quint32 h, const Palette &pal) {
  const int centreX = 70 + int((h >> 4) % 160);
  switch ((h >> 24) % 4) {
    case 0:  // concentric rings
      p.setPen(QPen(avecAlpha(pal.accent, 45), 3));
      p.setBrush(Qt::NoBrush);
      for (int r = 20; r <= 200; r += 18) p.drawEllipse(QPoint(centreX, 110), r, r);
      break;
    case 1:  // diagonal stripes
      p.setPen(QPen(avecAlpha(pal.accent, 28), 6));
      for (int x = -kHauteur; x < kLargeur; x += 24) p.drawLine(x, 0, x + kHauteur, kHauteur);
      break;
    case 2:  // a disc over a horizon
      p.setPen(Qt::NoPen);
      p.setBrush(avecAlpha(pal.accent, 80));
      p.drawEllipse(QPoint(centreX, 105), 62, 62);
      p.setPen(QPen(avecAlpha(pal.accent, 120), 2));
      p.drawLine(kMarge, 150, kLargeur - kMarge, 150);
      break;
    default:  // rays from below the title
      p.setPen(QPen(avecAlpha(pal.accent, 40), 4));
      for (int i = 0; i < 14; ++i) {
        const qreal angle = qDegreesToRadians(200.0 + i * 10.0);
        p.drawLine(QPointF(centreX, 150),
                   QPointF(centreX + 400 * qCos(angle), 150 + 400 * qSin(angle)));
      }
      break;
  }
}

// ---- text
// Drawn with FreeType straight into the picture: Qt's text needs a
// QGuiApplication, hence a platform plugin, which an administration command
// run on a server has no use for (and whose headless plugin leaks at exit).

// One face of the poster's family, at one pixel size.
class Police {
 public:
  Police(FT_Face face, int pixels, int espacement = 0) : face_(face), espacement_(espacement) {
    FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixels));
  }

  int hauteurLigne() const { return int(face_->size->metrics.height >> 6); }
  int ascendant() const { return int(face_->size->metrics.ascender >> 6); }

  int largeur(const QString &texte) const {
    int x = 0;
    parcourir(texte, [&](FT_GlyphSlot g, int origine) { x = origine + int(g->advance.x >> 6); });
    return x;
  }

  // `couleur`'s alpha is kept; only the pixels inside `clip` change.
  void dessiner(QImage &image, int x, int ligneDeBase, const QString &texte, const QColor &couleur,
                const QRect &clip) const {
    const QRect zone = clip.intersected(image.rect());
    parcourir(texte, [&](FT_GlyphSlot g, int origine) {
      if (FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL) != 0) return;
      const FT_Bitmap &b = g->bitmap;
      for (unsigned ligne = 0; ligne < b.rows; ++ligne) {
        const int y = ligneDeBase - g->bitmap_top + int(ligne);
        if (y < zone.top() || y > zone.bottom()) continue;
        auto *pixels = reinterpret_cast<QRgb *>(image.scanLine(y));
        const unsigned char *couverture = b.buffer + ptrdiff_t(ligne) * b.pitch;
        for (unsigned col = 0; col < b.width; ++col) {
          const int px = x + origine + g->bitmap_left + int(col);
          if (px < zone.left() || px > zone.right() || couverture[col] == 0) continue;
          const int a = couverture[col] * couleur.alpha() / 255;
          const QRgb fond = pixels[px];
          const auto melange = [a](int dessus, int dessous) {
            return (dessus * a + dessous * (255 - a) + 127) / 255;
          };
          pixels[px] =
              qRgb(melange(couleur.red(), qRed(fond)), melange(couleur.green(), qGreen(fond)),
                   melange(couleur.blue(), qBlue(fond)));
        }
      }
    });
  }

 private:
  // Calls `f` with each glyph loaded and its origin from the start of the text.
  template <typename F>
  void parcourir(const QString &texte, F f) const {
    int x = 0;
    FT_UInt precedent = 0;
    bool premier = true;
    for (const uint c : texte.toUcs4()) {
      const FT_UInt index = FT_Get_Char_Index(face_, c);
      if (precedent && index && FT_HAS_KERNING(face_)) {
        FT_Vector k{};
        if (FT_Get_Kerning(face_, precedent, index, FT_KERNING_DEFAULT, &k) == 0)
          x += int(k.x >> 6);
      }
      if (FT_Load_Glyph(face_, index, FT_LOAD_TARGET_LIGHT) != 0) continue;
      if (!premier) x += espacement_;
      f(face_->glyph, x);
      x += int(face_->glyph->advance.x >> 6);
      precedent = index;
      premier = false;
    }
  }

  FT_Face face_;
  int espacement_;
};

// The two faces of the posters, found once by fontconfig and kept for the
// process. Faces are not thread-safe: drawing holds the mutex.
struct Polices {
  std::mutex mutex;
  FT_Library bibliotheque = nullptr;
  FT_Face normale = nullptr;
  FT_Face grasse = nullptr;

  static Polices &instance() {
    static Polices p;
    return p;
  }

  Polices() {
    if (FT_Init_FreeType(&bibliotheque) != 0) {
      bibliotheque = nullptr;
      return;
    }
    // A configuration of our own, destroyed once the two files are found.
    FcConfig *config = FcInitLoadConfigAndFonts();
    normale = ouvrir(config, FC_WEIGHT_REGULAR);
    grasse = ouvrir(config, FC_WEIGHT_BOLD);
    if (config) FcConfigDestroy(config);
  }
  ~Polices() {
    for (FT_Face f : {normale, grasse})
      if (f) FT_Done_Face(f);
    if (bibliotheque) FT_Done_FreeType(bibliotheque);
  }

  FT_Face ouvrir(FcConfig *config, int graisse) const {
    if (!config || !bibliotheque) return nullptr;
    FcPattern *motif = FcPatternCreate();
    FcPatternAddString(motif, FC_FAMILY,
                       reinterpret_cast<const FcChar8 *>("DejaVu Sans Condensed"));
    FcPatternAddString(motif, FC_FAMILY, reinterpret_cast<const FcChar8 *>("sans-serif"));
    FcPatternAddInteger(motif, FC_WEIGHT, graisse);
    FcPatternAddBool(motif, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, motif, FcMatchPattern);
    FcDefaultSubstitute(motif);
    FcResult resultat = FcResultNoMatch;
    FcPattern *trouve = FcFontMatch(config, motif, &resultat);
    FcPatternDestroy(motif);
    FT_Face face = nullptr;
    FcChar8 *fichier = nullptr;
    int index = 0;
    if (trouve && FcPatternGetString(trouve, FC_FILE, 0, &fichier) == FcResultMatch) {
      FcPatternGetInteger(trouve, FC_INDEX, 0, &index);
      if (FT_New_Face(bibliotheque, reinterpret_cast<const char *>(fichier), index, &face) != 0)
        face = nullptr;
    }
    if (trouve) FcPatternDestroy(trouve);
    return face;
  }
};

// Break opportunities of a title: after a blank (which goes) and after a hyphen (which stays).
struct Morceau {
  QString texte;
  bool blancAvant = false;
};

QVector<Morceau> morceaux(const QString &texte) {
  QVector<Morceau> out;
  QString courant;
  bool blancAvant = false;  // of the piece being read
  bool blanc = false;       // seen since the last piece
  const auto finir = [&] {
    if (!courant.isEmpty()) out.push_back({courant, blancAvant});
    courant.clear();
  };
  for (const QChar c : texte) {
    if (c.isSpace()) {
      finir();
      blanc = true;
      continue;
    }
    if (courant.isEmpty()) {
      blancAvant = blanc && !out.isEmpty();
      blanc = false;
    }
    courant += c;
    if (c == QLatin1Char('-')) finir();
  }
  finir();
  return out;
}

// The lines of `texte` within `largeur`; empty when a piece does not fit on
// a line of its own and `couper` is false, else such a piece is cut anywhere.
QStringList lignes(const Police &p, const QString &texte, int largeur, bool couper) {
  QStringList out;
  QString ligne;
  for (const Morceau &m : morceaux(texte)) {
    const QString suite = ligne + (m.blancAvant ? QStringLiteral(" ") : QString()) + m.texte;
    if (ligne.isEmpty() || p.largeur(suite) > largeur) {
      if (!ligne.isEmpty()) out << ligne;
      ligne = m.texte;
      while (p.largeur(ligne) > largeur) {
        if (!couper) return {};
        int n = ligne.size() - 1;
        while (n > 1 && p.largeur(ligne.left(n)) > largeur) --n;
        n = qMax(n, 1);  // one letter a line at worst, so that it ends
        out << ligne.left(n);
        ligne = ligne.mid(n);
      }
    } else {
      ligne = suite;
    }
  }
  if (!ligne.isEmpty()) out << ligne;
  return out;
}

// Lines centred in `boite`, each one horizontally, the block vertically.
void dessinerBloc(QImage &image, const Police &p, const QStringList &texte, const QRect &boite,
                  const QColor &couleur) {
  const int hauteur = p.hauteurLigne() * int(texte.size());
  int haut = boite.top() + (boite.height() - hauteur) / 2;
  for (const QString &ligne : texte) {
    const int x = boite.left() + (boite.width() - p.largeur(ligne)) / 2;
    p.dessiner(image, x, haut + p.ascendant(), ligne, couleur, boite);
    haut += p.hauteurLigne();
  }
}

// The title at the largest size at which it fits the box; a word too long
// for the box even at the smallest size is broken anywhere.
void dessinerTitre(QImage &image, FT_Face face, const QString &titre, const QRect &boite,
                   const QColor &couleur) {
  for (int taille = 56; taille >= 14; taille -= 2) {
    const Police p(face, taille);
    const QStringList texte = lignes(p, titre, boite.width(), false);
    if (!texte.isEmpty() && p.hauteurLigne() * texte.size() <= boite.height())
      return dessinerBloc(image, p, texte, boite, couleur);
  }
  const Police p(face, 14);
  dessinerBloc(image, p, lignes(p, titre, boite.width(), true), boite, couleur);
}

std::optional<QImage> affiche(const QString &titre, const QString &annee) {
  Polices &polices = Polices::instance();
  if (!polices.normale || !polices.grasse) return std::nullopt;
  const quint32 h = empreinte(titre);
  const Palette pal = palette(h);
  QImage image(kLargeur, kHauteur, QImage::Format_RGB32);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient degrade(0, 0, 0, kHauteur);
    degrade.setColorAt(0, pal.fond);
    degrade.setColorAt(1, pal.fondSombre);
    p.fillRect(image.rect(), degrade);
    dessinerMotif(p, h, pal);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(avecAlpha(pal.accent, 210), 2));
    p.drawRect(QRectF(12, 12, kLargeur - 24, kHauteur - 24));
    p.setPen(QPen(avecAlpha(pal.accent, 90), 1));
    p.drawRect(QRectF(17.5, 17.5, kLargeur - 35, kHauteur - 35));
    p.setPen(QPen(pal.accent, 2));
    p.drawLine(kLargeur / 2 - 24, 366, kLargeur / 2 + 24, 366);
  }

  std::lock_guard<std::mutex> verrou(polices.mutex);
  // A title too long even at the smallest size stays inside its box, off the year.
  dessinerTitre(image, polices.grasse, titre.toUpper(),
                QRect(kMarge, 170, kLargeur - 2 * kMarge, 180), pal.texte);
  dessinerBloc(image, Police(polices.normale, 24, 4), {annee},
               QRect(kMarge, 374, kLargeur - 2 * kMarge, 34), pal.accent);
  dessinerBloc(image, Police(polices.normale, 10, 3), {QStringLiteral("DOMAINE PUBLIC")},
               QRect(kMarge, 410, kLargeur - 2 * kMarge, 16), avecAlpha(pal.accent, 170));
  return image;
}

}  // namespace

bool dessinerAffiche(const QString &titre, const QString &annee, const QString &chemin) {
  const std::optional<QImage> image = affiche(titre, annee);
  if (!image) return false;
  QSaveFile fichier(chemin);
  if (!fichier.open(QIODevice::WriteOnly)) return false;
  if (!image->save(&fichier, "JPG", 90)) {
    fichier.cancelWriting();
    return false;
  }
  return fichier.commit();
}
