/*
 * Decides which library answers a caller. Owners that hold a weak pointer go through answering()
 * or orNone(), while shared() reads the process-wide slot that install() fills. NoLibrary stands
 * in where nothing is there, so callers of orNone() and shared() need no null check.
 */
#include "TolvaCore/Foundation/LibraryAccess.h"

#include "TolvaCore/Foundation/InstalledService.h"

#include <mutex>
#include <vector>

namespace Tolva {

namespace {

// What answers before the launch installed its library access: an empty library.
class NoLibrary final : public LibraryAccess {
public:
    bool hasLibrary() override { return false; }
    SongPtr indexedSong(const std::optional<QString>&, const std::optional<QString>&, const std::optional<QString>&,
                        std::optional<qint64>) override
    {
        return nullptr;
    }
    std::uint64_t entityCacheVersion() override { return 0; }
    // Finding no song here proves nothing about deletion, so this must not answer ready, which
    // would let references be dropped.
    CleanUpReadiness referenceCleanUpReadiness() override { return CleanUpReadiness::unavailable; }
    std::uint64_t readFailureCount() override { return 0; }
    void announcePlaylistsUpdated() override {}
    void saveUserPlaylists() override {}
    // The work is discarded, not run, so a caller that waits for it to finish would wait forever.
    void runOnDatabaseQueue(std::function<void()>) override {}
    ArtistPtr artistNamed(const QString&) override { return nullptr; }
    AlbumPtr album(const QString&, const std::optional<QString>&) override { return nullptr; }
    void didModifySong(const SongPtr&, std::optional<LibraryEntityModificationReason>) override {}
    void applyUserMetadata(const SongPtr&, bool) override {}
    void saveLyrics(const QString&, const std::optional<QString>&, const std::optional<TimedLyrics>&) override {}
    SongPtr songForId(const QString&) override { return nullptr; }
    SongList cachedDatabaseSongs() override { return {}; }
    PlaylistList playlistsNamed(const QString&) override { return {}; }
    PlaylistList genresNamed(const QString&) override { return {}; }
    AlbumList searchAlbums(const QString&) override { return {}; }
    ArtistList searchArtists(const QString&) override { return {}; }
    SongList searchSongRecords(const QString&, const std::optional<QString>&, const std::optional<QString>&) override { return {}; }
    SearchResult search(const QString&) override { return {}; }
};

} // namespace

std::shared_ptr<LibraryAccess> LibraryAccess::answering(const std::weak_ptr<LibraryAccess>& library)
{
    // The check and the result use the same locked pointer, so the library cannot be destroyed
    // between them or while the caller holds the result.
    auto living = library.lock();
    return living && living->hasLibrary() ? living : nullptr;
}

std::shared_ptr<LibraryAccess> LibraryAccess::orNone(const std::weak_ptr<LibraryAccess>& library)
{
    static const std::shared_ptr<LibraryAccess> none = std::make_shared<NoLibrary>();
    // Only the lifetime counts here: a living library whose hasLibrary() is false is still
    // returned itself, where answering() gives null.
    auto living = library.lock();
    return living ? living : none;
}

LibraryAccess* LibraryAccess::installed()
{
    return InstalledService<LibraryAccess>::installed();
}

void LibraryAccess::install(std::shared_ptr<LibraryAccess> library)
{
    // Kept for the process: a worker may still hold the one installed before.
    static std::mutex keptMutex;
    // The slot holds a bare pointer and shared() hands out plain references, so ownership has to
    // stay here. Entries are not removed: installing a second library keeps the first alive, and
    // installing null clears the slot but releases nothing.
    static std::vector<std::shared_ptr<LibraryAccess>> kept; // guarded by keptMutex
    std::lock_guard lock(keptMutex);
    InstalledService<LibraryAccess>::install(library.get());
    if (library)
        kept.push_back(std::move(library));
}

void LibraryAccess::installForTesting(LibraryAccess* library)
{
    // Takes no ownership and adds nothing to the kept list, so the caller's object must stay alive
    // while it is in the slot.
    InstalledService<LibraryAccess>::install(library);
}

LibraryAccess& LibraryAccess::shared()
{
    static NoLibrary none;
    return InstalledService<LibraryAccess>::orFallback(none);
}

} // namespace Tolva
