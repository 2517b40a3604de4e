#pragma once

#include "TolvaCore/Library/Context/LibraryContext.h"
#include "TolvaCore/Library/Context/VersionedCacheEntry.h"
#include "TolvaCore/Library/Reading/HeldListings.h"

#include "TolvaKernel/LibraryDatabase/SongLookupQueries.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace Tolva {

class LibraryEntities;

// The library's whole lists, each kept with the entity-cache version it was built at and handed out
// again until that version moves. A valid entry costs two locks and a comparison; a build runs without
// the lock held, and an entry is stamped with the version read before its build, so a change that
// lands during a build leaves an entry the next read rebuilds.
//
// A list is built once per version: a caller that finds the same list of the same version being built
// on another thread waits for that build and takes its value, instead of building it a second time
// beside it. Only the database queue never waits (a build may read through it) and builds its own.
class LibraryReadCaches {
public:
    LibraryReadCaches(LibraryContext& context, LibraryEntities& entities);
    using ArtistCounts = SongLookupQueries::ArtistCounts;
    template <class Entity>
    using Sections = std::vector<std::vector<std::shared_ptr<Entity>>>;

    // Every album in the database's title order (ListingOrder). After a change that names the songs it
    // wrote, the list held is patched from those songs (HeldListings), else read whole; the same holds
    // for the artists.
    AlbumList cachedDatabaseAlbums();
    // Every valid artist in the database's name order (ListingOrder).
    ArtistList cachedDatabaseArtists();
    QHash<QString, ArtistCounts> artistCounts();
    // The counts of the current version when they are made already, else none: never reads.
    std::optional<QHash<QString, ArtistCounts>> madeArtistCounts();
    // File-based songs, newest first.
    SongList cachedFileBasedSongs();
    SongList cachedSystemLibrarySongs();
    // Hidden songs by title.
    SongList cachedHiddenSongs();
    // Groupings of all songs (hidden ones included): genres and composers largest first, years newest
    // first.
    PlaylistList cachedGenres();
    PlaylistList cachedComposers();
    PlaylistList cachedYears();
    PlaylistList cachedDatabaseGenres() { return cachedGenres(); }
    PlaylistList cachedDatabaseComposers() { return cachedComposers(); }
    PlaylistList cachedDatabaseYears() { return cachedYears(); }
    // The song with this asset URL (of two, the later in library order).
    SongPtr assetURLIndex(const QUrl& url);

    // The versioned slots of the collation sections; the build runs only when the slot is stale.
    Sections<Song> cachedSortedSongSections(const std::function<Sections<Song>()>& build);
    Sections<Album> cachedSortedAlbumSections(const std::function<Sections<Album>()>& build);
    Sections<Artist> cachedSortedArtistSections(const std::function<Sections<Artist>()>& build);

    // Empties the album list cache (an album order setting changed).
    void resetCachedAlbums();

private:
    using AssetIndex = QHash<QUrl, SongPtr>;
    enum class GroupingKind { genre, composer, year };

    // A valid entry, else a build stored under the version read before it; a failed build throws and
    // stores nothing.
    template <class Value>
    std::shared_ptr<const Value> cachedOrBuilt(VersionedCacheSlot<Value>& slot, const std::function<Value()>& build);
    // The read-through of every cache: cachedOrBuilt answering empty on failure. `needsDatabase` answers
    // empty without a database; `failureLine` names a failed build.
    template <class Value>
    std::shared_ptr<const Value> readThrough(VersionedCacheSlot<Value>& slot, bool needsDatabase,
                                             const char* failureLine, const std::function<Value()>& build);
    // The held listing of the slot brought to the current version: patched when the changes since name
    // their songs, else read whole.
    template <class Held, class Read, class Patch>
    std::shared_ptr<const Held> heldListing(VersionedCacheSlot<Held>& slot, const char* operation, Read read, Patch patch);
    using PartitionQuery = std::vector<SongRecord> (*)(const LibraryDatabase&);
    SongList cachedDatabasePartition(VersionedCacheSlot<SongList>& slot, PartitionQuery query);
    PlaylistList cachedGroupings(VersionedCacheSlot<PlaylistList>& slot, GroupingKind kind);
    // Every song (hidden ones included) at the current version, read once for the groupings and the
    // asset index together; a failed read throws and leaves nothing stored.
    std::shared_ptr<const SongList> everySong();

    // The slots and the builds underway, under the mutex; each build is marked by its slot and version
    // and its end is signalled to the waiters.
    using BuildKey = std::pair<const void*, std::uint64_t>;
    std::mutex cachedReadsMutex_;
    std::condition_variable buildEnded_;
    std::multiset<BuildKey> building_;
    VersionedCacheSlot<HeldAlbums> cachedAlbums_;
    VersionedCacheSlot<HeldArtists> cachedArtists_;
    VersionedCacheSlot<QHash<QString, ArtistCounts>> cachedArtistCounts_;
    VersionedCacheSlot<SongList> cachedFileBasedSongs_;
    VersionedCacheSlot<SongList> cachedSystemLibrarySongs_;
    VersionedCacheSlot<SongList> cachedHiddenSongs_;
    VersionedCacheSlot<SongList> everySong_;
    VersionedCacheSlot<PlaylistList> cachedGenres_;
    VersionedCacheSlot<PlaylistList> cachedComposers_;
    VersionedCacheSlot<PlaylistList> cachedYears_;
    VersionedCacheSlot<Sections<Song>> cachedSortedSongs_;
    VersionedCacheSlot<Sections<Album>> cachedSortedAlbums_;
    VersionedCacheSlot<Sections<Artist>> cachedSortedArtists_;
    VersionedCacheSlot<AssetIndex> cachedAssetURLIndex_;
    LibraryContext& context_;
    LibraryEntities& entities_;
};

} // namespace Tolva
