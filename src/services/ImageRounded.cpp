#include "services/Services.h"

#include <QPainter>
#include <QPainterPath>

QPixmap imageRounded(const QPixmap &picture, qreal radius, qreal opacity) {
  const QPixmap source =
      picture.isNull() ? QPixmap(getImage(QStringLiteral("AfficheDuFilm/noThumbs.jpg"))) : picture;
  QPixmap out(source.size());
  out.fill(Qt::transparent);
  if (source.isNull()) return out;
  QPainter painter(&out);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  painter.setOpacity(opacity);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QBrush(source));
  painter.drawRoundedRect(out.rect(), radius, radius);
  return out;
}
