#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace Tolva::Multipeer {

// The binary frames between devices: four ASCII letters, then a JSON document, zlib-compressed (raw
// DEFLATE), or plain when compressing fails.
inline constexpr char manifestMagic[] = "TOLM";
inline constexpr char libraryMagic[] = "TOLV";

QByteArray packFrame(const char* magic, QByteArrayView json);
// The JSON a frame carries: its bytes after the magic inflated, or as they are when they do not inflate.
QByteArray unpackFrame(QByteArrayView frame);

} // namespace Tolva::Multipeer
