#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>
#include <variant>

class QMimeData;

// Reading a pasted or dropped picture for the editor's artwork, with bounds on what it may cost:
// the encoded bytes and the decoded pixels are checked before anything is decoded. Any thread.
namespace Tolva::ArtworkImageReading {

inline constexpr qint64 maximumEncodedBytes = 20 * 1024 * 1024;
inline constexpr qint64 maximumPixels = 50'000'000;
// A picture bigger than this, written into more than one file, is confirmed first.
inline constexpr qint64 confirmedWriteBytes = 5 * 1024 * 1024;

enum class ArtworkImageError {
    noImage,    // the data holds no picture
    tooLarge,   // over the byte or pixel bound
    unreadable, // a picture that does not decode
};

using ArtworkImageResult = std::variant<QImage, ArtworkImageError>;

ArtworkImageResult readImageBytes(const QByteArray& bytes);
// A local file's bytes, its size checked before it is read.
std::variant<QByteArray, ArtworkImageError> fileBytes(const QString& path);

// What a clipboard or drop offers, taken on the GUI thread: encoded picture bytes, a local file to read,
// or a picture the platform decoded already. `readOffered` reads encoded bytes
// before a file.
struct OfferedImage {
    std::optional<QByteArray> bytes;
    std::optional<QString> localFile;
    std::optional<QImage> decoded;
};
std::optional<OfferedImage> offeredImage(const QMimeData& data);
ArtworkImageResult readOffered(const OfferedImage& offer);

// Equal for pictures of equal size and pixels, whatever their source.
QByteArray pixelDigest(const QImage& image);
// The bytes written into the files (PNG).
QByteArray encodedForWriting(const QImage& image);

} // namespace Tolva::ArtworkImageReading
