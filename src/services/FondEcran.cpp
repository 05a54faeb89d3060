/*
 * Downloads a backdrop and decodes it in memory; a null failure pointer is accepted and simply
 * drops the message.
 */
#include "services/FondEcran.h"

#include "net/HttpClient.h"

QImage lireFondEcran(const QString &url, QString *echec) {
  const HttpResponse r = Http::getImage(url);
  QImage image;
  if (!r.ok()) {
    if (echec) *echec = r.description();
  } else if (!image.loadFromData(r.body) && echec) {
    *echec = QStringLiteral("ce n'est pas une image : ") + url;
  }
  return image;
}
