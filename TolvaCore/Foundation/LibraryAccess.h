#pragma once

#include "TolvaModel/Entities/EntityPointers.h"
#include "TolvaModel/Library/LibraryEntityModificationReason.h"
#include "TolvaModel/Lyrics/TimedLyrics.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Tolva {

class SongRefManager;

// The calls that references, archived entities, playlists and the intents handler make on the
// library. Each library has its answers (HeldLibraryAccess, `Library::access()`), handed to the
// playlists made for it, which hold them weakly; tests hand a library of their own, so this logic is
// checked without a database. The launch still installs its answers for the archived songs and albums.
class LibraryAccess {
public:
    virtual ~LibraryAccess() = default;
    // Whether a library answers now; the launch's may not be open yet.
    virtual bool hasLibrary() { return true; }

    // References: the song with these four fields, or none.
    virtual SongPtr indexedSong(const std::optional<QString>& title, const std::optional<QString>& albumArtistName,
                                const std::optional<QString>& albumTitle, std::optional<qint64> trackNumber) = 0;

    // The library's song references, which the playlists made for it resolve through; none without a
    // library.
    virtual std::shared_ptr<SongRefManager> songRefs() { return nullptr; }

    // Playlists.
    virtual std::uint64_t entityCacheVersion() = 0;
    // Whether references that resolve to nothing may be dropped now. Only a library that is open,
    // not updating, holds songs and whose last read succeeded can tell a deleted song from a song it
    // failed to read.
    enum class CleanUpReadiness { ready, updating, unavailable };
    virtual CleanUpReadiness referenceCleanUpReadiness() = 0;
    // Grows with every read of the library that failed; a clean-up that saw it move drops nothing.
    virtual std::uint64_t readFailureCount() = 0;
    // The library's `playlistsChanged(false)`, on a later turn of the main thread; any thread.
    virtual void announcePlaylistsUpdated() = 0;
    // Stores the whole list of user playlists; callable from any thread.
    virtual void saveUserPlaylists() = 0;
    virtual void runOnDatabaseQueue(std::function<void()> work) = 0;

    // Archived entities.
    virtual ArtistPtr artistNamed(const QString& name) = 0;
    virtual AlbumPtr album(const QString& title, const std::optional<QString>& artistName) = 0;
    virtual void didModifySong(const SongPtr& song, std::optional<LibraryEntityModificationReason> reason) = 0;
    virtual void applyUserMetadata(const SongPtr& song, bool bumpsEntityCacheVersion) = 0;
    virtual void saveLyrics(const QString& songId, const std::optional<QString>& plain,
                            const std::optional<TimedLyrics>& timed) = 0;

    // Intents.
    virtual SongPtr songForId(const QString& identifier) = 0;
    virtual SongList cachedDatabaseSongs() = 0;
    virtual PlaylistList playlistsNamed(const QString& text) = 0;
    virtual PlaylistList genresNamed(const QString& text) = 0;
    virtual AlbumList searchAlbums(const QString& text) = 0;
    virtual ArtistList searchArtists(const QString& text) = 0;
    virtual SongList searchSongRecords(const QString& text, const std::optional<QString>& albumName,
                                       const std::optional<QString>& artistName) = 0;
    struct SearchResult {
        MediaEntityPtr entity;
        SongList songs;
    };
    virtual SearchResult search(const QString& text) = 0;

    // The library while it lives and has one; null otherwise.
    static std::shared_ptr<LibraryAccess> answering(const std::weak_ptr<LibraryAccess>& library);
    // The library while it lives, else one that answers as an empty library.
    static std::shared_ptr<LibraryAccess> orNone(const std::weak_ptr<LibraryAccess>& library);

    // The installed library, else one that answers as an empty library.
    static LibraryAccess& shared();
    // The launch's, before anything reads the library; kept for the process.
    static void install(std::shared_ptr<LibraryAccess> library);
    // Tests: answer this library; nullptr goes back to none. It must outlive its installation.
    static void installForTesting(LibraryAccess* library);

protected:
    static LibraryAccess* installed();
};

} // namespace Tolva
