#pragma once

#include "TolvaUI/Cells/ArtworkProvider.h"

#include "TolvaModel/Entities/MediaEntity.h"


#include <QObject>
#include <QPixmap>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace Tolva {

// Artwork for the rows and tiles of one list: a row's model asks with its entity, gets what is cached and
// otherwise starts one request through the provider; when the artwork arrives the owner is told which
// entity it was for, so it repaints that row only. Late answers for a cancelled or replaced request are
// dropped. The provider's artwork update makes every row load again, on the next turn. Without a provider
// every row keeps its placeholder. GUI thread only.
class RowArtworkLoader {
public:
    using Arrived = std::function<void(const MediaEntityPtr& entity)>;

    RowArtworkLoader(QSizeF size, Arrived arrived, std::size_t capacity, std::shared_ptr<ArtworkProvider> provider);
    ~RowArtworkLoader();
    RowArtworkLoader(const RowArtworkLoader&) = delete;
    RowArtworkLoader& operator=(const RowArtworkLoader&) = delete;

    // The artwork when loaded (null while loading or for an entity without artwork).
    QPixmap artwork(const MediaEntityPtr& entity);
    // Stops a running request (its row went away); the next ask starts a new one.
    void cancel(const MediaEntityPtr& entity);
    // Forgets everything loaded and tells the owner about each entity, so visible rows ask again.
    void reloadAll();

    std::size_t runningRequests() const;
    std::size_t cachedCount() const { return entries_.size(); }

private:
    struct Entry {
        QPixmap pixmap;
        bool loaded = false;
        std::uint64_t token = 0;
        std::uint64_t lastUse = 0;
        std::unique_ptr<PendingArtwork> request;
    };
    void evictIfNeeded();

    QSizeF size_;
    Arrived arrived_;
    std::size_t capacity_;
    std::shared_ptr<ArtworkProvider> provider_;
    std::unordered_map<MediaEntityPtr, Entry, EntityHash, EntityEqual> entries_;
    std::uint64_t nextToken_ = 1;
    std::uint64_t clock_ = 0;
    // Completions hold this weakly: none runs into a loader that is gone.
    std::shared_ptr<RowArtworkLoader*> self_;
    QObject updates_; // the context of the provider's update connection: it ends with the loader
};

} // namespace Tolva
