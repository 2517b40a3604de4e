/*
 * Removes stored artwork and the index entries that lead to it, so that the next request has to
 * search again. The public calls capture what they need, then hand the work to one serial queue,
 * so purges run one at a time in the order they were asked for. A purge starts at the index,
 * because the digests dropped there name the images to remove from the cache. Albums and artists
 * lose their mappings only.
 */
#include "TolvaCore/Artwork/ImageCacheManager.h"

#include "TolvaCore/Artwork/ArtworkDatabase.h"
#include "TolvaCore/Artwork/ArtworkDigestCache.h"
#include "TolvaCore/Artwork/ArtworkEvents.h"
#include "TolvaCore/Artwork/ArtworkImageCache.h"
#include "TolvaCore/Artwork/ArtworkKeys.h"
#include "TolvaCore/Artwork/ArtworkSongLookup.h"
#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QSet>

#include <vector>

namespace Tolva {

ImageCacheManager::ImageCacheManager(std::shared_ptr<ArtworkDatabase> database, std::shared_ptr<ArtworkImageCache> cache,
                                     std::shared_ptr<ArtworkSongLookup> songs, std::weak_ptr<ArtworkEvents> events)
    : database_(std::move(database)),
      cache_(std::move(cache)),
      songs_(std::move(songs)),
      events_(std::move(events)),
      queue_(std::make_unique<VeskKitCore::SerialQueue>(CoreLabels::queueLabel(QStringLiteral(".artwork.cachePurge"))))
{
}

ImageCacheManager::~ImageCacheManager() = default;

void ImageCacheManager::invalidateArtwork(const SongPtr& song, std::function<void()> completion)
{
    // With no song there is nothing to purge, yet the completion still comes through the main
    // queue, so a caller waiting for it isn't left hanging.
    if (!song) {
        if (completion)
            VeskKitCore::onMainQueue(std::move(completion));
        return;
    }
    // Queue work uses `this`: the queue is a member and is destroyed first, after running what it holds.
    queue_->async([this, keys = keysOf(*song), completion = std::move(completion)]() mutable {
        purge(keys);
        if (completion)
            VeskKitCore::onMainQueue(std::move(completion));
    });
}

void ImageCacheManager::invalidateArtwork(const QUrl& assetUrl)
{
    queue_->async([this, assetUrl] {
        // An asset for which the lookup gives no song is left alone, its stored digests included.
        if (const SongPtr song = songs_->song(assetUrl))
            purge(keysOf(*song));
    });
}

void ImageCacheManager::refreshArtwork(const SongList& songs)
{
    std::vector<SongKeys> keys;
    for (const SongPtr& song : songs)
        if (song)
            keys.push_back(keysOf(*song));
    // When the list holds nothing but null songs, no update is announced either.
    if (keys.empty())
        return;
    queue_->async([this, keys = std::move(keys)] {
        for (const SongKeys& song : keys)
            purge(song);
        // Announced once, after the last purge: screens that ask again earlier could still be
        // answered from the old mappings.
        ArtworkEvents::announceUpdate(events_);
    });
}

void ImageCacheManager::invalidateArtwork(const SongList& songs)
{
    if (songs.empty())
        return;
    queue_->async([this, songs] {
        // Ten songs with the same album and artist URLs lead to two removals, not twenty.
        QSet<QString> seen;
        for (const SongPtr& song : songs) {
            if (!song)
                continue;
            for (const auto& url : {ArtworkKeys::albumArtworkUrl(*song), ArtworkKeys::artistArtworkUrl(*song)}) {
                if (!url || seen.contains(ArtworkKeys::absoluteString(*url)))
                    continue;
                seen.insert(ArtworkKeys::absoluteString(*url));
                forgetEntity(*url);
                database_->removeEntityIndex(ArtworkKeys::absoluteString(*url));
            }
        }
    });
}

void ImageCacheManager::clearAll()
{
    queue_->async([this] {
        cache_->clear();
        database_->clearAll();
    });
}

void ImageCacheManager::forgetEntity(const QUrl& entityUrl)
{
    TOLVA_ASSERT_ON(*queue_);
    const QString entity = ArtworkKeys::absoluteString(entityUrl);
    database_->removeDigest(entity);
    // The bare key and the sized keys go separately. Removing by the bare entity as a prefix would
    // also hit an entity whose URL merely starts the same way, as one ending in 12 starts one
    // ending in 123.
    database_->removeDigests(entity + QStringLiteral("&size="));
}

ImageCacheManager::SongKeys ImageCacheManager::keysOf(const Song& song)
{
    return {song.assetUrl(), ArtworkKeys::albumArtworkUrl(song), ArtworkKeys::artistArtworkUrl(song)};
}

void ImageCacheManager::purge(const SongKeys& keys)
{
    TOLVA_ASSERT_ON(*queue_);
    const QUrl& asset = keys.asset;
    // No size: the key is a prefix of the keys of every size.
    const QString key = ArtworkKeys::artworkPathKey(asset);
    // The index has to be asked first: the mappings it removes hand back the digests under which
    // the images are cached.
    for (const QString& digestKey : database_->removeDigests(key)) {
        // The marker takes a digest's place for a known absence and names no image.
        if (digestKey != ArtworkKeys::noArtworkMarker)
            cache_->remove(digestKey);
    }
    ArtworkDigestCache(database_).removeDigest(asset);
    database_->removeEntityIndexForSong(ArtworkKeys::absoluteString(asset));
    if (keys.artist)
        forgetEntity(*keys.artist);
    if (keys.album)
        forgetEntity(*keys.album);
}

} // namespace Tolva
