#include "server/DemoPosters.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSaveFile>
#include <QtMath>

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

QFont police(int pixels, bool gras) {
  QFont f(QStringLiteral("DejaVu Sans Condensed"));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(pixels);
  f.setBold(gras);
  return f;
}

// The largest size at which the wrapped title fits the box; a word too long
// for the box even at the smallest size is broken anywhere.
QFont policeDuTitre(const QString &titre, const QRect &boite, int *drapeaux) {
  const int base = Qt::AlignHCenter | Qt::AlignVCenter;
  for (int taille = 56; taille >= 14; taille -= 2) {
    const QFont f = police(taille, true);
    const QRect r = QFontMetrics(f).boundingRect(QRect(0, 0, boite.width(), 10000),
                                                 base | Qt::TextWordWrap, titre);
    if (r.width() <= boite.width() && r.height() <= boite.height()) {
      *drapeaux = base | Qt::TextWordWrap;
      return f;
    }
  }
  *drapeaux = base | Qt::TextWrapAnywhere;
  return police(14, true);
}

QImage affiche(const QString &titre, const QString &annee) {
  const quint32 h = empreinte(titre);
  const Palette pal = palette(h);
  QImage image(kLargeur, kHauteur, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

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

  const QString texte = titre.toUpper();
  const QRect boite(kMarge, 170, kLargeur - 2 * kMarge, 180);
  int drapeaux = 0;
  p.setFont(policeDuTitre(texte, boite, &drapeaux));
  p.setPen(pal.texte);
  p.setClipRect(boite);  // a title too long even at the smallest size stays off the year
  p.drawText(boite, drapeaux, texte);
  p.setClipping(false);

  p.setPen(QPen(pal.accent, 2));
  p.drawLine(kLargeur / 2 - 24, 366, kLargeur / 2 + 24, 366);
  QFont fAnnee = police(24, false);
  fAnnee.setLetterSpacing(QFont::AbsoluteSpacing, 4);
  p.setFont(fAnnee);
  p.drawText(QRect(kMarge, 374, kLargeur - 2 * kMarge, 34), Qt::AlignCenter, annee);

  QFont fPied = police(10, false);
  fPied.setLetterSpacing(QFont::AbsoluteSpacing, 3);
  p.setFont(fPied);
  p.setPen(avecAlpha(pal.accent, 170));
  p.drawText(QRect(kMarge, 410, kLargeur - 2 * kMarge, 16), Qt::AlignCenter,
             QStringLiteral("DOMAINE PUBLIC"));
  p.end();
  return image;
}

}  // namespace

bool dessinerAffiche(const QString &titre, const QString &annee, const QString &chemin) {
  const QImage image = affiche(titre, annee);
  QSaveFile fichier(chemin);
  if (!fichier.open(QIODevice::WriteOnly)) return false;
  if (!image.save(&fichier, "JPG", 90)) {
    fichier.cancelWriting();
    return false;
  }
  return fichier.commit();
}
