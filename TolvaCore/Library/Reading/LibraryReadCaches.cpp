/*
 * Keeps lists derived from the library in slots stamped with the entity-cache version and rebuilds
 * them when that version moves. Public reads go through readThrough, which turns a failed build
 * into an empty answer, and from there to cachedOrBuilt, which shares one build between threads.
 * Album and artist lists are patched from the changed songs where possible, while groupings and
 * the asset index are derived from one shared list of songs. One mutex guards the slots and the
 * marks of running builds; it is not held while a build runs, because builds take it themselves.
 */
#include "TolvaCore/Library/Reading/LibraryReadCaches.h"

#include "TolvaCore/Library/Entities/LibraryEntities.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Reading/LibraryGroupings.h"

#include <QScopeGuard>

namespace Tolva {

LibraryReadCaches::LibraryReadCaches(LibraryContext& context, LibraryEntities& entities)
    : context_(context), entities_(entities)
{
}

template <class Value>
std::shared_ptr<const Value> LibraryReadCaches::cachedOrBuilt(VersionedCacheSlot<Value>& slot,
                                                              const std::function<Value()>& build)
{
    const std::uint64_t version = context_.entityCache().version();
    // The slot's address stands for the list. With the version in the key, a caller at version 6
    // does not wait for a build still running for version 5.
    const BuildKey key{&slot, version};
    // The database queue never waits for another build: that build may need the queue.
    const bool mayWait = !context_.databaseQueue().isCurrent();
    {
        std::unique_lock lock(cachedReadsMutex_);
        // The end signal is shared by all slots, so a woken caller checks its own slot and key
        // again before it returns, waits on or builds.
        for (;;) {
            if (slot && slot->version == version)
                return slot->value;
            if (!mayWait || !building_.contains(key))
                break;
            buildEnded_.wait(lock);
        }
        // The database queue may add a second mark for a key already being built, which is why the
        // marks are a multiset.
        building_.insert(key);
    }
    // However the build ends its mark goes; after a failed build each waiter tries on its own.
    const auto ended = qScopeGuard([&] {
        {
            std::lock_guard lock(cachedReadsMutex_);
            // Erasing through an iterator removes one mark. Erasing by key would also remove the
            // mark of another build of the same list that is still running.
            building_.erase(building_.find(key));
        }
        buildEnded_.notify_all();
    });
    auto built = std::make_shared<const Value>(build());
    // Declared after `ended`, this lock is released before the guard takes the same mutex, which
    // would otherwise deadlock. The value is also stored before the mark goes, so woken waiters
    // find it.
    std::lock_guard lock(cachedReadsMutex_);
    // A slow build for version 5 that ends after version 6 was stored leaves the newer entry
    // alone; its own caller still gets the value it built.
    if (!slot || slot->version <= version)
        slot = VersionedCacheEntry<Value>{version, built};
    return built;
}

template <class Value>
std::shared_ptr<const Value> LibraryReadCaches::readThrough(VersionedCacheSlot<Value>& slot, bool needsDatabase,
                                                            const char* failureLine, const std::function<Value()>& build)
{
    // One shared empty value per value type, so the result is never null and callers can
    // dereference it unchecked. It is not put in the slot, so the next read tries again.
    static const auto empty = std::make_shared<const Value>();
    if (needsDatabase && (context_.isAwaitingRestoreRestart() || !context_.database()))
        return empty;
    try {
        return cachedOrBuilt(slot, build);
    } catch (const LibraryError& error) {
        // An unavailable database gives an empty answer without a log line; other library errors
        // are logged when the caller passed a failure line.
        if (failureLine && error.code() != LibraryErrorCode::databaseUnavailable)
            context_.debugLog(QString::fromUtf8(failureLine) + error.message());
        return empty;
    } catch (const std::exception& error) {
        if (failureLine)
            context_.debugLog(QString::fromUtf8(failureLine) + QString::fromUtf8(error.what()));
        return empty;
    }
}

template <class Held, class Read, class Patch>
std::shared_ptr<const Held> LibraryReadCaches::heldListing(VersionedCacheSlot<Held>& slot, const char* operation, Read read,
                                                           Patch patch)
{
    const std::string failureLine = std::string(operation) + " failed: ";
    return readThrough<Held>(slot, true, failureLine.c_str(), [&] {
        VersionedCacheSlot<Held> held;
        {
            // Copying the slot shares the held value, which stays alive for the patch even if
            // another thread replaces or resets the slot meanwhile.
            std::lock_guard lock(cachedReadsMutex_);
            held = slot;
        }
        // Songs the held listing already followed are followed again harmlessly: a patch reads what the
        // named songs are now. Steps of user data alone name songs too, which costs a patch nothing wrong.
        if (const auto since = held ? context_.entityCache().changesSince(held->version) : std::nullopt) {
            auto patched = context_.checkedRead(operation, [&](const LibraryDatabase& database) {
                return patch(*held->value, since->songIDs, database, entities_);
            });
            // A patch that gives no result falls through to the whole read below, as does a
            // missing entry or a change history that cannot name the songs.
            if (patched)
                return std::move(*patched);
        }
        return context_.checkedRead(operation, [&](const LibraryDatabase& database) { return read(database, entities_); });
    });
}

AlbumList LibraryReadCaches::cachedDatabaseAlbums()
{
    return heldListing(cachedAlbums_, "cachedDatabaseAlbums", HeldListings::readAlbums, HeldListings::patchedAlbums)->entities;
}

ArtistList LibraryReadCaches::cachedDatabaseArtists()
{
    return heldListing(cachedArtists_, "cachedDatabaseArtists", HeldListings::readArtists, HeldListings::patchedArtists)
        ->entities;
}

QHash<QString, LibraryReadCaches::ArtistCounts> LibraryReadCaches::artistCounts()
{
    return *readThrough<QHash<QString, ArtistCounts>>(cachedArtistCounts_, true, "artistCounts failed: ", [this] {
        return context_.checkedRead("artistCounts", [](const LibraryDatabase& database) {
            return database.lookups().artistSongAndAlbumCounts();
        });
    });
}

// Does not wait for a build underway either. No value means the counts are not made for this
// version, whereas artistCounts answers a failed read with an empty hash.
std::optional<QHash<QString, LibraryReadCaches::ArtistCounts>> LibraryReadCaches::madeArtistCounts()
{
    const std::uint64_t version = context_.entityCache().version();
    std::lock_guard lock(cachedReadsMutex_);
    if (cachedArtistCounts_ && cachedArtistCounts_->version == version)
        return *cachedArtistCounts_->value;
    return std::nullopt;
}

SongList LibraryReadCaches::cachedDatabasePartition(VersionedCacheSlot<SongList>& slot, PartitionQuery query)
{
    return *readThrough<SongList>(slot, true, "cachedDatabasePartition query failed: ", [this, query] {
        return context_.checkedRead("cachedDatabasePartition", [&](const LibraryDatabase& database) {
            // The records become entities inside the same checked read, on the database that
            // answered the query.
            return entities_.materializeSongs(query(database), database);
        });
    });
}

SongList LibraryReadCaches::cachedFileBasedSongs()
{
    return cachedDatabasePartition(cachedFileBasedSongs_, [](const LibraryDatabase& d) { return d.browse().recentlyAddedFileSongs(); });
}

SongList LibraryReadCaches::cachedSystemLibrarySongs()
{
    return cachedDatabasePartition(cachedSystemLibrarySongs_, [](const LibraryDatabase& d) { return d.browse().systemLibrarySongs(); });
}

SongList LibraryReadCaches::cachedHiddenSongs()
{
    return cachedDatabasePartition(cachedHiddenSongs_, [](const LibraryDatabase& d) { return d.utility().hiddenSongs(); });
}

std::shared_ptr<const SongList> LibraryReadCaches::everySong()
{
    // Called from within the builds of the groupings and the asset index, so a failure here also
    // ends the outer build, and readThrough answers empty. The version is read anew: if it moves
    // from 5 to 6 in between, a grouping stamped 5 may hold songs of version 6 and is rebuilt at
    // the next read.
    return cachedOrBuilt<SongList>(everySong_, [this] { return entities_.allSongs(true); });
}

// A grouping is built from every song; when they cannot be read nothing is stored, so the next read
// tries again instead of keeping empty groupings until the next change.
PlaylistList LibraryReadCaches::cachedGroupings(VersionedCacheSlot<PlaylistList>& slot, GroupingKind kind)
{
    return *readThrough<PlaylistList>(slot, true, "cachedDatabaseSongs failed: ", [this, kind] {
        const std::shared_ptr<const SongList> songs = everySong();
        switch (kind) {
        case GroupingKind::genre:
            return LibraryGroupings::genres(*songs, context_.access());
        case GroupingKind::composer:
            return LibraryGroupings::composers(*songs, context_.access());
        case GroupingKind::year:
            // Years are made after the switch, so that every path of the lambda returns a list.
            break;
        }
        return LibraryGroupings::years(*songs, context_.access());
    });
}

PlaylistList LibraryReadCaches::cachedGenres() { return cachedGroupings(cachedGenres_, GroupingKind::genre); }
PlaylistList LibraryReadCaches::cachedComposers() { return cachedGroupings(cachedComposers_, GroupingKind::composer); }
PlaylistList LibraryReadCaches::cachedYears() { return cachedGroupings(cachedYears_, GroupingKind::year); }

SongPtr LibraryReadCaches::assetURLIndex(const QUrl& url)
{
    // No database is demanded up front, so an index already made for this version still answers
    // without one.
    const auto index = readThrough<AssetIndex>(cachedAssetURLIndex_, false, "cachedDatabaseSongs failed: ", [this] {
        const std::shared_ptr<const SongList> songs = everySong();
        AssetIndex built;
        built.reserve(static_cast<qsizetype>(songs->size()));
        for (const SongPtr& song : *songs)
            built.insert(song->assetUrl(), song);
        return built;
    });
    // An unknown URL, or the empty index of a failed build, gives a null song.
    return index->value(url);
}

LibraryReadCaches::Sections<Song> LibraryReadCaches::cachedSortedSongSections(const std::function<Sections<Song>()>& build)
{
    // The slot is checked by version alone, so `build` is ignored while the entry is current, and
    // its result should depend on nothing that can change without moving the version. With no
    // failure line, a failed build gives empty sections without logging.
    return *readThrough<Sections<Song>>(cachedSortedSongs_, false, nullptr, build);
}

LibraryReadCaches::Sections<Album> LibraryReadCaches::cachedSortedAlbumSections(const std::function<Sections<Album>()>& build)
{
    return *readThrough<Sections<Album>>(cachedSortedAlbums_, false, nullptr, build);
}

LibraryReadCaches::Sections<Artist> LibraryReadCaches::cachedSortedArtistSections(
    const std::function<Sections<Artist>()>& build)
{
    return *readThrough<Sections<Artist>>(cachedSortedArtists_, false, nullptr, build);
}

void LibraryReadCaches::resetCachedAlbums()
{
    // An album order setting does not have to move the version, so the entry itself is dropped.
    // With nothing held there is nothing to patch, and heldListing reads the whole list.
    std::lock_guard lock(cachedReadsMutex_);
    cachedAlbums_.reset();
}

} // namespace Tolva
