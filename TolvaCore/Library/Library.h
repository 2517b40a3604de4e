#pragma once

#include "TolvaCore/Library/DatabaseAlbum.h"
#include "TolvaCore/Library/DatabaseArtist.h"
#include "TolvaCore/Library/DatabaseSong.h"
#include "TolvaCore/Library/LibraryBrowsing.h"
#include "TolvaCore/Library/LibraryChangeNotifications.h"
#include "TolvaCore/Library/LibraryChangePayload.h"
#include "TolvaCore/Library/LibraryError.h"
#include "TolvaCore/Library/LibraryJSONWriter.h"
#include "TolvaCore/Library/LibraryLaunchTasks.h"
#include "TolvaCore/Library/LibraryLists.h"
#include "TolvaCore/Library/LibraryLookups.h"
#include "TolvaCore/Library/LibraryMirror.h"
#include "TolvaCore/Library/LibraryMutations.h"
#include "TolvaCore/Library/LibraryNotifications.h"
#include "TolvaCore/Library/LibraryReadCaches.h"
#include "TolvaCore/Library/LibrarySearch.h"
#include "TolvaCore/Library/LibrarySectionedViews.h"
#include "TolvaCore/Library/LibrarySections.h"
#include "TolvaCore/Library/LibraryUpdates.h"

#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Library/LibraryRoles.h"

#include "VeskKitCore/Notifications/NotificationCenter.h"

#include <QDateTime>

#include <memory>
#include <vector>

namespace Tolva {

// The one library object of the process: a facade over the library database and its entity cache
// through which every screen and service reads and changes the user's songs, albums, artists and
// playlists. Its work is split into areas (lookups, read caches, sections, lists, sectioned views,
// search, updates, mutations, the database mirror, notifications, browsing, launch tasks) that share
// one LibraryState; this class adds construction, saving and the small accessors.
//
// Made only through create() (or makeForTesting()), owned by shared pointers: the songs, albums and
// artists it hands out refer back to it weakly.
class Library final : public LibraryChangeNotifications,
                      public LibraryLookups,
                      public LibraryReadCaches,
                      public LibrarySections,
                      public LibraryLists,
                      public LibrarySectionedViews,
                      public LibrarySearch,
                      public LibraryUpdates,
                      public LibraryMutations,
                      public LibraryMirror,
                      public LibraryBrowsing,
                      public LibraryJSONWriter,
                      public LibraryLaunchTasks,
                      public std::enable_shared_from_this<Library> {
public:
    using ChangePayload = LibraryChangePayload;
    using ArtistType = Artist;
    using AlbumType = Album;
    using SongType = Song;
    using PlaylistType = Playlist;
    template <class Value>
    using VersionedArray = VersionedCacheEntry<std::vector<Value>>;

    ~Library() override;

    // The shared library; the first read creates it (on the main thread, during launch).
    static Library& shared();
    static std::shared_ptr<Library> sharedPointer();
    static void setShared(std::shared_ptr<Library> library);
    // The entity-cache version of a library held weakly; none when it is gone. Lazily fetched values of
    // albums and artists are stamped with it.
    static std::optional<std::uint64_t> entityVersionStamp(const std::weak_ptr<Library>& library);

    // Builds a library and runs its second stage. The new library becomes the shared one before that
    // stage runs, so code reached from it finds this library.
    static std::shared_ptr<Library> create(bool requestingUpdate);
    static std::shared_ptr<Library> create(LibraryConfiguration configuration);
    // A testing library on its own database (in memory unless a location is given) seeded with the
    // songs; it never requests updates or saves.
    static std::shared_ptr<Library> makeForTesting(const SongList& testingSongs = {},
                                                   std::optional<LibraryDatabase::Location> location = std::nullopt);

    // Saving: the database needs none; a save records the validation expectations.
    void setNeedsSave();
    void saveLibraryIfNeeded();
    bool needsSave() const { return needsSave_.load(); }
    QDateTime lastSaved() const;

    std::shared_ptr<LibraryUpdateObserving> updateObserver() const;
    void setUpdateObserver(const std::weak_ptr<LibraryUpdateObserving>& observer);

    bool isEmpty() { return visibleSongCount() == 0; }
    bool isFileBasedOnly() { return totalSongCount() == fileBasedSongCount(); }
    bool isSystemLibraryConnected() const;
    std::uint64_t lastUpdateFingerprint() const { return lastUpdateFingerprint_.load(); }
    double version() const { return 4.0; }
    bool didFinishCommonInit() const { return didFinishCommonInit_.load(); }

    PlayQueueing& queue() const;
    void setQueue(std::shared_ptr<PlayQueueing> queue);
    LibraryListManaging& listManager() const;

    PlaylistList smartPlaylists() const;
    PlaylistList utilityPlaylists() const;
    PlaylistList systemLibraryPlaylists() const;
    PlaylistList userPlaylists() const;
    // The smart playlists followed by the user playlists.
    PlaylistList allPlaylists() const;
    AlbumList favoriteAlbums() const;
    AlbumList recentlyAddedAlbums() const;
    SongList mostPlayedSongs() const;
    AlbumList mostPlayedAlbums() const;

    void updateUtilityLists();
    void importSystemLibraryPlaylists();
    // Appends the songs not yet in the playlist; answers how many.
    int addMissingSongs(const SongList& songs, Playlist& playlist);

    // The library role: visible songs, valid artists, all albums, smart and user playlists.
    ArtistList artists() { return cachedDatabaseArtists(); }
    AlbumList albums() { return cachedDatabaseAlbums(); }
    SongList songs() { return cachedDatabaseSongs(false); }
    PlaylistList playlists() const { return allPlaylists(); }

private:
    struct PrivateTag {};

public:
    Library(PrivateTag, LibraryConfiguration configuration);

private:
    static std::shared_ptr<Library> construct(LibraryConfiguration configuration);
    void seedTestingSongs(const SongList& songs);
    void commonInit();
    void observeNotifications();
    void runStartupLoad();
    void installUserPlaylists(const PlaylistList& playlists);
    void scheduleUserPlaylistsRetry();
    void runLaunchValidation();

    std::atomic<bool> needsSave_{false};
    mutable std::mutex savedMutex_;
    QDateTime lastSaved_;
    mutable std::mutex observerMutex_;
    std::weak_ptr<LibraryUpdateObserving> updateObserver_;
    std::atomic<int> userPlaylistLoadAttempts_{0};
    std::vector<VeskKitCore::NotificationObservation> observations_;
};

} // namespace Tolva
