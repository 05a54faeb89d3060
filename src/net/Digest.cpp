/*
 * Both forms share one hash: md5Hex only re-encodes the bytes md5 returns.
 */
#include "net/Digest.h"

#include <QCryptographicHash>

namespace Digest {

QByteArray md5(const QByteArray &data) {
  return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

QString md5Hex(const QByteArray &data) { return QString::fromLatin1(md5(data).toHex()); }

}  // namespace Digest
