#pragma once
// MD5 through Qt: for naming and comparing content, never for security.

#include <QByteArray>
#include <QString>

namespace Digest {

// The 16 raw bytes.
QByteArray md5(const QByteArray &data);
// Lower-case hexadecimal, 32 characters.
QString md5Hex(const QByteArray &data);

}  // namespace Digest
