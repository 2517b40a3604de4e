#pragma once

#include "TolvaCore/Library/Neighbours/ArtworkCaching.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QUrl>

#include <functional>
#include <optional>
#include <memory>

namespace Tolva {

class ArtworkDatabase;
class ArtworkEvents;
class ArtworkImageCache;
class ArtworkSongLookup;

// Forgets artwork when songs change: a song's own artwork of every size after its tags were written,
// the album and artist artwork of added songs, and everything on request. The work waits on the index,
// so it runs on a serial queue of its own, never on the GUI thread; completions come on the GUI thread.
class ImageCacheManager final : public ArtworkCaching {
public:
    ImageCacheManager(std::shared_ptr<ArtworkDatabase> database, std::shared_ptr<ArtworkImageCache> cache,
                      std::shared_ptr<ArtworkSongLookup> songs, std::weak_ptr<ArtworkEvents> events);
    ~ImageCacheManager() override;

    // Purges the song's images of every size, its file digest, the entities it stands for and the
    // mappings of its album and artist; then the completion (GUI thread).
    void invalidateArtwork(const SongPtr& song, std::function<void()> completion);
    void invalidateArtwork(const QUrl& assetUrl);
    // Added songs: their albums and artists are searched again; their own artwork stays.
    void invalidateArtwork(const SongList& songs) override;
    void refreshArtwork(const SongList& songs) override;
    void clearAll() override;

    void drain() { queue_->drain(); }

private:
    // What a purge needs of a song, read where the song may be read.
    struct SongKeys {
        QUrl asset;
        std::optional<QUrl> album;
        std::optional<QUrl> artist;
    };
    static SongKeys keysOf(const Song& song);
    void purge(const SongKeys& keys);
    void forgetEntity(const QUrl& entityUrl);

    std::shared_ptr<ArtworkDatabase> database_;
    std::shared_ptr<ArtworkImageCache> cache_;
    std::shared_ptr<ArtworkSongLookup> songs_;
    std::weak_ptr<ArtworkEvents> events_; // told after a refresh's purge
    std::unique_ptr<VeskKitCore::SerialQueue> queue_; // destroyed first
};

} // namespace Tolva
