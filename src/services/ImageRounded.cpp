/*
 * Draws a picture with rounded corners at a given opacity, on a transparent image of the same
 * size. A null picture is replaced by the placeholder, and the pixmap form goes through the image
 * form.
 */
#include "services/Services.h"

#include <QPainter>
#include <QPainterPath>

QImage imageRounded(const QImage &picture, qreal radius, qreal opacity) {
  const QImage source =
      picture.isNull() ? QImage(getImage(QStringLiteral("AfficheDuFilm/noThumbs.jpg"))) : picture;
  QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
  // A null source has no size, so there is nothing to paint on.
  if (source.isNull()) return out;
  out.fill(Qt::transparent);
  QPainter painter(&out);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  painter.setOpacity(opacity);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QBrush(source));
  painter.drawRoundedRect(out.rect(), radius, radius);
  return out;
}

QPixmap imageRounded(const QPixmap &picture, qreal radius, qreal opacity) {
  return QPixmap::fromImage(imageRounded(picture.toImage(), radius, opacity));
}
