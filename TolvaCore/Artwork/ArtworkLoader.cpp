/*
 * Finds the artwork behind a request URL and files the result under a digest key. loadArtwork()
 * sends album and artist URLs to entityArtwork(), which tries the index and cache, then the song
 * remembered for the entity, then the entity's songs in turn; other URLs go to songArtwork(),
 * which reads the file. digestAndStore() takes an image with its source bytes, picks a key, and
 * writes the mapping and the cache entry that entityArtwork() looks up. Since it reads files and
 * the disk cache, loading belongs off the GUI thread.
 */
#include "TolvaCore/Artwork/ArtworkLoader.h"

#include "TolvaCore/Artwork/ArtworkDatabase.h"
#include "TolvaCore/Artwork/ArtworkImageCache.h"
#include "TolvaCore/Artwork/ArtworkImageDecoding.h"
#include "TolvaCore/Artwork/ArtworkKeys.h"
#include "TolvaCore/Artwork/ArtworkSongLookup.h"
#include "TolvaCore/Artwork/FlacPictureReader.h"
#include "TolvaKernel/Crypto/Sha256.h"
#include "TagBridge/EmbeddedPicture.h"
#include "TolvaModel/Entities/Song.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cmath>

namespace Tolva {

namespace {

const QSet<QString> imageExtensions = {QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                       QStringLiteral("gif"),  QStringLiteral("bmp"),  QStringLiteral("tiff"),
                                       QStringLiteral("tif"),  QStringLiteral("heic"), QStringLiteral("heif")};
const QSet<QString> taggedExtensions = {QStringLiteral("mp3"), QStringLiteral("m4a"),  QStringLiteral("mp4"),
                                        QStringLiteral("wav"), QStringLiteral("wave"), QStringLiteral("aif"),
                                        QStringLiteral("aiff"), QStringLiteral("ogg"),  QStringLiteral("oga"),
                                        QStringLiteral("opus")};

} // namespace

// A scale that is zero, negative or not a number falls back to 1, so the rendition sizes stay
// positive.
ArtworkLoader::ArtworkLoader(std::shared_ptr<ArtworkDatabase> database, std::shared_ptr<ArtworkImageCache> cache,
                             std::shared_ptr<ArtworkSongLookup> songs, double screenScale)
    : database_(std::move(database)),
      cache_(std::move(cache)),
      songs_(std::move(songs)),
      digests_(database_),
      entities_(database_),
      screenScale_(screenScale > 0 ? screenScale : 1.0)
{
}

// Points become pixels, rounded up: class 1 at scale 2 gives 300, and at 1.25 gives 188 from
// 187.5. Class 3 has side 0, which decodes without scaling.
std::optional<QImage> ArtworkLoader::decodeForClass(const QByteArray& bytes, int sizeClass) const
{
    const int side = ArtworkKeys::renditionSide(sizeClass);
    return ArtworkImageDecoding::decode(bytes, side == 0 ? 0 : static_cast<int>(std::ceil(side * screenScale_)));
}

SongPtr ArtworkLoader::songForAssetUrl(const QUrl& assetUrl) const
{
    return songs_->song(assetUrl);
}

ArtworkLoader::Result ArtworkLoader::loadArtwork(const QUrl& url) const
{
    return ArtworkKeys::isEntityUrl(url) ? entityArtwork(url) : songArtwork(url);
}

ArtworkLoader::Result ArtworkLoader::songArtwork(const QUrl& url) const
{
    const int sizeClass = ArtworkKeys::sizeClass(url);
    const QUrl clean = ArtworkKeys::withoutSize(url);
    if (!clean.isValid())
        return {};
    Result result;
    const bool isFile = clean.isLocalFile();
    const QString path = clean.toLocalFile();
    const QString extension = QFileInfo(clean.path()).suffix();
    const QString lowered = extension.toLower();

    // Returns true only when the bytes decode. The source bytes stay in the result even if they do
    // not, until a later attempt replaces them.
    auto tryBytes = [&](std::optional<QByteArray> bytes) {
        if (!bytes)
            return false;
        result.sourceBytes = std::move(bytes);
        result.image = decodeForClass(*result.sourceBytes, sizeClass);
        return result.image.has_value();
    };

    bool found = false;
    // Files with an image extension skip the tag readers and go straight to the whole-file attempt
    // below.
    if (isFile && !imageExtensions.contains(lowered)) {
        if (taggedExtensions.contains(lowered))
            found = tryBytes(EmbeddedPicture::read(path));
        if (!found && lowered == QLatin1String("flac"))
            found = tryBytes(FlacPictureReader::extractArtwork(path));
    }
    // Also reached by audio files that gave no picture and by unknown extensions: the content
    // decides, not the name. The size is checked before readAll(), so a long recording is not
    // loaded into memory just to be refused.
    if (!found && isFile) {
        const QFileInfo info(path);
        if (info.isFile() && info.size() > 0 && info.size() <= ArtworkImageDecoding::maxEncodedBytes) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                found = tryBytes(file.readAll());
        }
    }
    // A file that is not there yet is searched again next time; anything else remembers its absence.
    result.recordsNoArtwork = found || !isFile || QFileInfo::exists(path);
    return result;
}

ArtworkLoader::Result ArtworkLoader::entityArtwork(const QUrl& entityUrl) const
{
    const QString entity = ArtworkKeys::absoluteString(entityUrl);
    // The no-artwork marker is stored in place of a digest and names no cached image, so it is
    // passed over and the search goes on.
    if (const auto digest = database_->digest(ArtworkKeys::artworkPathKey(entityUrl));
        digest && *digest != ArtworkKeys::noArtworkMarker) {
        auto image = cache_->memoryImage(*digest);
        // Memory comes first, because a disk hit costs a read and a decode.
        if (!image)
            image = cache_->diskImage(*digest);
        if (image)
            return {image, std::nullopt, true};
    }
    if (const auto source = database_->entityIndex(entity)) {
        const QUrl songUrl(source->songAssetUrl, QUrl::StrictMode);
        if (songUrl.isValid() && !songUrl.isEmpty()) {
            Result result = songArtwork(songUrl);
            if (result.image)
                return result;
            // The remembered song no longer gives an image, so the link is dropped and the search
            // below can choose another song.
            database_->removeEntityIndex(entity);
        }
    }
    const auto query = ArtworkKeys::entityQuery(entityUrl);
    if (!query)
        return {};
    const SongList songs = ArtworkKeys::isArtistUrl(entityUrl) ? songs_->artistSongs(query->title)
                                                               : songs_->albumSongs(query->title, query->artist);
    if (songs.empty())
        return {};
    for (const SongPtr& song : songs) {
        if (!song)
            continue;
        const QUrl asset = song->assetUrl();
        Result result = songArtwork(asset);
        // The first song with a picture stands for the entity. It is recorded as the source, so
        // the next request can go straight to it without a library search.
        if (result.image) {
            entities_.setArtworkSource(asset, ArtworkKeys::absoluteString(asset), entity);
            return result;
        }
    }
    // Songs were found but none gave an image, so the result asks for that absence to be
    // remembered.
    return {std::nullopt, std::nullopt, true};
}

QString ArtworkLoader::pixelDigest(const QImage& image)
{
    // The pixels of a fixed format, not an encoding: as stable within a build and far cheaper.
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888);
    Sha256 hash;
    // The dimensions are hashed first, so 2 x 8 and 4 x 4 images with the same run of pixels get
    // different digests.
    hash.add(QByteArray::number(pixels.width()) + 'x' + QByteArray::number(pixels.height()) + ':');
    // Four bytes per pixel in this format. Hashing row by row with this length leaves out any
    // padding at the end of a scan line.
    const auto rowBytes = static_cast<qsizetype>(pixels.width()) * 4;
    for (int y = 0; y < pixels.height(); ++y)
        hash.add(QByteArrayView(reinterpret_cast<const char*>(pixels.constScanLine(y)), rowBytes));
    return hash.hex();
}

// The key is a pixel digest where that is affordable, else a hash of the path key. The size suffix
// is added to either, because the stored image is the rendition for that size: one digest can have
// entries ending in "100x100" and "300x300". Returns none when no digest is known, the source
// gives none and the image is null.
std::optional<QString> ArtworkLoader::digestAndStore(const QImage& image, const std::optional<QByteArray>& sourceBytes,
                                                     const QUrl& url, const QString& pathKey, const QString& sizeSuffix) const
{
    std::optional<QString> digestKey;
    // A digest already known for the URL saves the decoding and hashing.
    if (const auto known = digests_.digest(url)) {
        digestKey = *known + sizeSuffix;
    } else {
        const QString urlKey = QStringLiteral("url_") + ArtworkKeys::sha256Hex(pathKey.toUtf8()) + sizeSuffix;
        std::optional<QString> digest;
        // Large sources are not decoded a second time just for a digest. Their key comes from the
        // path, so equal pictures under different paths do not share an entry.
        if (sourceBytes && sourceBytes->size() > digestByteLimit) {
            digestKey = urlKey;
        } else {
            if (sourceBytes) {
                // Decoded again at one fixed side rather than hashing the image passed in, so that
                // requests for different sizes of one source arrive at the same digest.
                if (const auto standard = ArtworkImageDecoding::decode(*sourceBytes, standardSide))
                    digest = pixelDigest(*standard);
            }
            if (!digest) {
                // Estimates the RGBA bytes that pixelDigest() would hash: 1000 x 1000 counts as
                // 4000000. The 64-bit cast comes first so that the product cannot overflow an int.
                if (static_cast<qint64>(image.width()) * image.height() * 4 > digestByteLimit)
                    digestKey = urlKey;
                else if (!image.isNull())
                    digest = pixelDigest(image);
                else
                    return std::nullopt;
            }
        }
        if (digest) {
            digestKey = *digest + sizeSuffix;
            // Saved without the suffix, so another size of the same URL can reuse it. A key made
            // from the path is not saved here.
            digests_.setDigest(*digest, url);
        }
    }
    // The key is set on each path that gets here. This mapping is what entityArtwork() reads to
    // find the cached image.
    database_->setDigest(*digestKey, ArtworkKeys::artworkPathKey(url));
    // If encoding fails, the image is kept in memory only.
    cache_->store(*digestKey, image, ArtworkImageCache::encodedData(image));
    return digestKey;
}

} // namespace Tolva
