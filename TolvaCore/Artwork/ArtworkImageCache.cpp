/*
 * Puts an in-memory image cache in front of a store of encoded files, both under the same keys.
 * memoryImage() is the cheap first lookup; diskImage() reads and decodes the file and promotes a
 * hit to memory. store() fills memory in any case and ignores a failed disk write, so an image
 * stays usable without its file.
 */
#include "TolvaCore/Artwork/ArtworkImageCache.h"

#include "TolvaCore/Artwork/ArtworkImageDecoding.h"

#include <QBuffer>
#include <QImageWriter>
#include <QStandardPaths>

namespace Tolva {

ArtworkImageCache::ArtworkImageCache(QString diskFolder, qint64 diskSizeCap) : disk_(std::move(diskFolder), diskSizeCap) {}

QString ArtworkImageCache::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Tolva/Artwork");
}

std::optional<QImage> ArtworkImageCache::memoryImage(const QString& key)
{
    return memory_.value(key);
}

std::optional<QImage> ArtworkImageCache::diskImage(const QString& key)
{
    const auto bytes = disk_.data(key);
    if (!bytes)
        return std::nullopt;
    auto image = ArtworkImageDecoding::decode(*bytes);
    if (!image) {
        disk_.remove(key); // a damaged file is not read again
        return std::nullopt;
    }
    // The cost is the size of the decoded pixels, not of the file: 1000 x 1000 at 4 bytes per
    // pixel counts as 4000000 bytes of the memory limit.
    memory_.insert(key, *image, image->sizeInBytes());
    return image;
}

void ArtworkImageCache::storeInMemory(const QString& key, const QImage& image)
{
    memory_.insert(key, image, image.sizeInBytes());
}

void ArtworkImageCache::store(const QString& key, const QImage& image, const std::optional<QByteArray>& encoded)
{
    memory_.insert(key, image, image.sizeInBytes());
    if (encoded)
        disk_.store(key, *encoded);
}

void ArtworkImageCache::remove(const QString& key)
{
    memory_.remove(key);
    disk_.remove(key);
}

void ArtworkImageCache::clear()
{
    memory_.clear();
    disk_.clear();
}

std::optional<QByteArray> ArtworkImageCache::encodedData(const QImage& image, double quality)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const bool transparent = image.hasAlphaChannel();
    QImageWriter writer(&buffer, transparent ? "png" : "jpeg");
    // The writer takes 0 to 100, so the default 0.8 becomes 80.
    if (!transparent)
        writer.setQuality(static_cast<int>(quality * 100));
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

} // namespace Tolva
