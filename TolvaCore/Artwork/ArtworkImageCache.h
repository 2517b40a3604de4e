#pragma once

#include "TolvaCore/Artwork/ArtworkDiskStore.h"
#include "TolvaCore/Artwork/BoundedCache.h"

#include <QImage>
#include <QString>

#include <optional>

namespace Tolva {

// Images by digest key: in memory (at most 150 images and 50 MiB) and on disk. The memory half may be
// read on any thread, the GUI thread included; the disk half only off it.
class ArtworkImageCache {
public:
    static constexpr std::size_t memoryCountLimit = 150;
    static constexpr std::int64_t memoryCostLimit = 50LL * 1024 * 1024;

    explicit ArtworkImageCache(QString diskFolder, qint64 diskSizeCap = ArtworkDiskStore::defaultSizeCap);

    // "Tolva" inside the user's cache folder.
    static QString defaultFolder();

    std::optional<QImage> memoryImage(const QString& key);
    // Reads the disk (bounded decode) and keeps a hit in memory. Never on the GUI thread.
    std::optional<QImage> diskImage(const QString& key);
    // In memory only (nearby-device artwork).
    void storeInMemory(const QString& key, const QImage& image);
    // In memory, and on disk when `encoded` is given.
    void store(const QString& key, const QImage& image, const std::optional<QByteArray>& encoded);
    void remove(const QString& key);
    void clear();
    ArtworkDiskStore& disk() { return disk_; }

    // PNG for images that may be transparent, JPEG at the quality (0 to 1) otherwise; none when encoding fails.
    static std::optional<QByteArray> encodedData(const QImage& image, double quality = 0.8);

private:
    BoundedCache<QString, QImage> memory_{memoryCountLimit, memoryCostLimit};
    ArtworkDiskStore disk_;
};

} // namespace Tolva
