#pragma once

#include "TolvaCore/Artwork/ArtworkDigestCache.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace Tolva {

class ArtworkDatabase;
class ArtworkImageCache;
class ArtworkSongLookup;

// Finds the artwork of a request URL (a song's file, or an album or artist entity) and gives it a
// digest key so equal artwork is stored once per size. Searches run on the image manager's read
// workers, the digest work on a background thread; nothing here runs on the GUI thread. The loader
// keeps no state between requests: what it learns goes to the index and the image cache.
class ArtworkLoader {
public:
    static constexpr qint64 digestByteLimit = 10'485'760;
    static constexpr int standardSide = 720;

    struct Result {
        std::optional<QImage> image;
        std::optional<QByteArray> sourceBytes;
        bool recordsNoArtwork = false;
    };

    ArtworkLoader(std::shared_ptr<ArtworkDatabase> database, std::shared_ptr<ArtworkImageCache> cache,
                  std::shared_ptr<ArtworkSongLookup> songs, double screenScale);

    Result loadArtwork(const QUrl& url) const;
    SongPtr songForAssetUrl(const QUrl& assetUrl) const;
    Result songArtwork(const QUrl& url) const;
    Result entityArtwork(const QUrl& entityUrl) const;

    // Digest key of the image: the digest of a 720-pixel rendition of the source bytes, else of the
    // image, followed by the size suffix ("url_" and a digest of the path key for inputs over the
    // limits); records it for the path key and stores the image under it. Answers the key, none when
    // the image could not be digested.
    std::optional<QString> digestAndStore(const QImage& image, const std::optional<QByteArray>& sourceBytes,
                                          const QUrl& url, const QString& pathKey, const QString& sizeSuffix) const;

private:
    std::optional<QImage> decodeForClass(const QByteArray& bytes, int sizeClass) const;
    static QString pixelDigest(const QImage& image);

    std::shared_ptr<ArtworkDatabase> database_;
    std::shared_ptr<ArtworkImageCache> cache_;
    std::shared_ptr<ArtworkSongLookup> songs_;
    ArtworkDigestCache digests_;
    EntityArtworkIndexCache entities_;
    double screenScale_;
};

} // namespace Tolva
