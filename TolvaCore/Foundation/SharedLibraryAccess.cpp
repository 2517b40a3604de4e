/*
 * Answers the library interface by passing each call to the library that is shared at that moment,
 * or straight to a storage object. One adapter object serves all callers and adds no fields of its
 * own, so it needs no lock. Calls that need the library go through two private helpers: one
 * returns a value and takes the answer to give without a library, the other returns nothing and
 * skips the work. Both hold a shared pointer while the library is in use, so replacing the library
 * on another thread cannot destroy it in the middle of a call.
 */
#include "TolvaCore/Foundation/SharedLibraryAccess.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Stores/LyricsStorage.h"
#include "TolvaCore/Library/Stores/PlaylistMetadataStorage.h"
#include "TolvaCore/Library/Stores/UserMetadataStorage.h"

#include <limits>

namespace Tolva::SharedLibraryAccess {

namespace {
// Forwards every call to the shared library of the moment, so a replaced library is followed. Each
// call holds the library for its duration, since calls come from worker threads too; without a
// library a call answers as an empty one would.
class Adapter final : public LibraryAccess {
public:
    SongPtr indexedSong(const std::optional<QString>& title, const std::optional<QString>& albumArtistName,
                        const std::optional<QString>& albumTitle, std::optional<qint64> trackNumber) override
    {
        // The lookup takes an int, so the number is narrowed only after the range check.
        // 3000000000 would otherwise wrap to -1294967296 and ask for another track; here it ends
        // as "not found". An absent number stays absent and is passed on as such.
        std::optional<int> track;
        if (trackNumber) {
            // No stored track number lies outside int.
            if (*trackNumber < std::numeric_limits<int>::min() || *trackNumber > std::numeric_limits<int>::max())
                return nullptr;
            track = static_cast<int>(*trackNumber);
        }
        return with(SongPtr(), [&](Library& library) {
            return library.lookups().indexedSong(title, albumArtistName, albumTitle, track);
        });
    }

    std::uint64_t entityCacheVersion() override
    {
        return with(std::uint64_t(0), [](Library& library) { return library.entityVersion(); });
    }

    CleanUpReadiness referenceCleanUpReadiness() override
    {
        // The order decides the answer: an updating library reports updating even when it has no
        // database. Ready needs all of these at once: no update, no awaited restart, a database
        // and at least one counted song. The count comes last, so it is not read when an earlier
        // test has already settled the matter.
        return with(CleanUpReadiness::unavailable, [](Library& library) {
            if (library.isUpdating())
                return CleanUpReadiness::updating;
            // A failed count reads as 0, so a library that cannot read counts as empty here.
            if (library.isAwaitingRestoreRestart() || !library.database() || library.lookups().totalSongCount() <= 0)
                return CleanUpReadiness::unavailable;
            return CleanUpReadiness::ready;
        });
    }

    std::uint64_t readFailureCount() override
    {
        return with(std::uint64_t(0), [](Library& library) { return library.readFailureCount(); });
    }

    void announcePlaylistsUpdated() override
    {
        run([](Library& library) { library.listManager()->notifyPlaylistsUpdated(false); });
    }

    void saveUserPlaylists() override
    {
        // The playlists come from the library's own list manager, so without a library nothing is
        // saved, rather than an empty list being written over the stored one.
        run([](Library& library) {
            PlaylistMetadataStorage::shared().save(library.listManager()->playlists().user);
        });
    }

    void runOnDatabaseQueue(std::function<void()> work) override
    {
        // The work is moved on, which is sound because the helper calls this lambda at most once.
        // Without a library the work is dropped and does not run, so a caller must not wait for it
        // unconditionally.
        run([&](Library& library) { library.runOnDatabaseQueue(std::move(work)); });
    }

    ArtistPtr artistNamed(const QString& name) override
    {
        return with(ArtistPtr(), [&](Library& library) { return library.search().artistNamed(name); });
    }
    AlbumPtr album(const QString& title, const std::optional<QString>& artistName) override
    {
        return with(AlbumPtr(), [&](Library& library) { return library.search().album(title, artistName); });
    }
    void didModifySong(const SongPtr& song, std::optional<LibraryEntityModificationReason> reason) override
    {
        run([&](Library& library) { library.mutations().didModifySong(song, reason); });
    }
    void applyUserMetadata(const SongPtr& song, bool bumpsEntityCacheVersion) override
    {
        // This goes to the storage object directly, without the helpers, so it is carried out even
        // when no library is shared. Saving lyrics works the same way.
        UserMetadataStorage::shared().apply(song, bumpsEntityCacheVersion);
    }
    void saveLyrics(const QString& songId, const std::optional<QString>& plain,
                    const std::optional<TimedLyrics>& timed) override
    {
        LyricsStorage::shared().save(songId, plain, timed);
    }

    SongPtr songForId(const QString& identifier) override
    {
        return with(SongPtr(), [&](Library& library) { return library.lookups().songForId(identifier); });
    }
    SongList cachedDatabaseSongs() override
    {
        return with(SongList(), [](Library& library) { return library.lookups().cachedDatabaseSongs(false); });
    }
    PlaylistList playlistsNamed(const QString& text) override
    {
        return with(PlaylistList(), [&](Library& library) { return library.search().playlistNamed(text); });
    }
    PlaylistList genresNamed(const QString& text) override
    {
        return with(PlaylistList(), [&](Library& library) { return library.search().genreNamed(text); });
    }
    AlbumList searchAlbums(const QString& text) override
    {
        return with(AlbumList(), [&](Library& library) { return library.search().searchAlbums(text); });
    }
    ArtistList searchArtists(const QString& text) override
    {
        return with(ArtistList(), [&](Library& library) { return library.search().searchArtists(text); });
    }
    SongList searchSongRecords(const QString& text, const std::optional<QString>& albumName,
                               const std::optional<QString>& artistName) override
    {
        // The records are turned into a plain list inside the lambda, while the library is still
        // held.
        return with(SongList(), [&](Library& library) {
            return library.search().searchSongRecords(text, albumName, artistName).all();
        });
    }
    SearchResult search(const QString& text) override
    {
        return with(SearchResult{}, [&](Library& library) {
            // The songs part is optional; when it is unset the caller gets an empty list and
            // cannot tell the two apart.
            auto [entity, songs] = library.search().search(text);
            return SearchResult{std::move(entity), songs.value_or(SongList{})};
        });
    }

private:
    // The result type is fixed by the first argument, and what the lambda returns is converted to
    // it. The pointer is fetched once and used for the whole call, so the test and the use see the
    // same library.
    template <class R, class F>
    static R with(R empty, F&& call)
    {
        auto library = Library::sharedPointer();
        if (!library)
            return empty;
        R answer = call(*library);
        // Ends the hold before returning. If the library was replaced meanwhile and this was the
        // last reference, it is destroyed here, on the calling thread.
        library.reset();
        return answer;
    }

    template <class F>
    static void run(F&& call)
    {
        auto library = Library::sharedPointer();
        if (!library)
            return;
        call(*library);
        library.reset();
    }
};

Adapter adapter;
} // namespace

LibraryAccess* existing()
{
    // The answer holds for this moment only, and the pointer does not keep the library alive. If
    // the library goes away afterwards, the adapter is still valid and gives its empty answers.
    return Library::sharedPointer() ? &adapter : nullptr;
}

LibraryAccess& shared()
{
    return adapter;
}

} // namespace Tolva::SharedLibraryAccess
