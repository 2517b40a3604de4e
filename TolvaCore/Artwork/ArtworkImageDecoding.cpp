/*
 * Turns encoded bytes or a file into an image, with the cost checked in stages. decode() and
 * decodeFile() check the encoded size and open a device; both then go through read(), which checks
 * the announced dimensions before it decodes.
 */
#include "TolvaCore/Artwork/ArtworkImageDecoding.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace Tolva::ArtworkImageDecoding {

namespace {

std::optional<QImage> read(QIODevice& device, int maxSide)
{
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimitMegabytes);
    const QSize announced = reader.size();
    // A format that cannot tell its size before decoding is refused: its cost could not be bounded.
    if (!announced.isValid() || announced.isEmpty())
        return std::nullopt;
    // Widened to 64 bits first, because the product of two int sides can overflow an int.
    if (static_cast<qint64>(announced.width()) * announced.height() > maxPixels)
        return std::nullopt;
    // With maxSide 360, 4000 x 3000 becomes 360 x 270. A 10000 x 10 strip would become 360 x 0, so
    // expandedTo() keeps both sides at 1 or more.
    if (maxSide > 0 && (announced.width() > maxSide || announced.height() > maxSide))
        reader.setScaledSize(announced.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

std::optional<QImage> decode(const QByteArray& bytes, int maxSide)
{
    if (bytes.isEmpty() || bytes.size() > maxEncodedBytes)
        return std::nullopt;
    QByteArray copy = bytes; // shared, not copied: QBuffer only reads
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    return read(buffer, maxSide);
}

std::optional<QImage> decodeFile(const QString& path, int maxSide)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0 || info.size() > maxEncodedBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return read(file, maxSide);
}

// Really decodes the picture, so a good header with broken pixels is not enough; the small side
// keeps the result small.
bool isDecodable(const QByteArray& bytes)
{
    return decode(bytes, 64).has_value();
}

} // namespace Tolva::ArtworkImageDecoding
