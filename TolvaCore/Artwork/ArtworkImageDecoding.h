#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace Tolva {

// Decoding of artwork bytes, which come from files and peers and are untrusted: the encoded size, the
// announced pixel count and the decoder's allocations are bounded before any pixel is decoded, so a
// hostile picture (a decompression bomb, a truncated or lying header) gives no image instead of a
// crash or gigabytes of memory. Safe on any thread.
namespace ArtworkImageDecoding {

inline constexpr qint64 maxEncodedBytes = 16 * 1024 * 1024; // a FLAC picture block holds at most this
inline constexpr qint64 maxPixels = 40'000'000;             // about 8000 x 5000
inline constexpr int allocationLimitMegabytes = 192;        // what one decode may allocate

// The image in the bytes, scaled so that its longer side holds at most `maxSide` pixels (0: no
// scaling); none when the bytes are too large, announce too many pixels or do not decode.
std::optional<QImage> decode(const QByteArray& bytes, int maxSide = 0);
// The same for a file; the file's size is checked before it is read.
std::optional<QImage> decodeFile(const QString& path, int maxSide = 0);
// True when the bytes decode within the bounds (used to judge embedded pictures).
bool isDecodable(const QByteArray& bytes);

} // namespace ArtworkImageDecoding
} // namespace Tolva
