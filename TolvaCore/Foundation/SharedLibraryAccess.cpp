#include "TolvaCore/Foundation/SharedLibraryAccess.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/LyricsStorage.h"
#include "TolvaCore/Library/PlaylistMetadataStorage.h"
#include "TolvaCore/Library/UserMetadataStorage.h"

#include <limits>

namespace Tolva::SharedLibraryAccess {

namespace {
// Forwards every call to the shared library of the moment, so a replaced library is followed.
class Adapter final : public LibraryAccess {
public:
    SongPtr indexedSong(const std::optional<QString>& title, const std::optional<QString>& albumArtistName,
                        const std::optional<QString>& albumTitle, std::optional<qint64> trackNumber) override
    {
        std::optional<int> track;
        if (trackNumber) {
            // No stored track number lies outside int.
            if (*trackNumber < std::numeric_limits<int>::min() || *trackNumber > std::numeric_limits<int>::max())
                return nullptr;
            track = static_cast<int>(*trackNumber);
        }
        return library().indexedSong(title, albumArtistName, albumTitle, track);
    }

    std::uint64_t entityCacheVersion() override { return library().entityCache().version(); }

    CleanUpReadiness referenceCleanUpReadiness() override
    {
        Library& current = library();
        if (current.isUpdating())
            return CleanUpReadiness::updating;
        // A failed count reads as 0, so a library that cannot read counts as empty here.
        if (current.isAwaitingRestoreRestart() || !current.database() || current.totalSongCount() <= 0)
            return CleanUpReadiness::unavailable;
        return CleanUpReadiness::ready;
    }

    std::uint64_t readFailureCount() override { return library().readFailureCount(); }

    void announcePlaylistsUpdated() override { library().listManager().notifyPlaylistsUpdated(false); }

    void saveUserPlaylists() override
    {
        PlaylistMetadataStorage::shared().save(library().listManager().playlists().user);
    }

    void runOnDatabaseQueue(std::function<void()> work) override { library().databaseQueue().async(std::move(work)); }

    ArtistPtr artistNamed(const QString& name) override { return library().artistNamed(name); }
    AlbumPtr album(const QString& title, const std::optional<QString>& artistName) override
    {
        return library().album(title, artistName);
    }
    void didModifySong(const SongPtr& song, std::optional<LibraryEntityModificationReason> reason) override
    {
        library().didModifySong(song, reason);
    }
    void applyUserMetadata(const SongPtr& song, bool bumpsEntityCacheVersion) override
    {
        UserMetadataStorage::shared().apply(song, bumpsEntityCacheVersion);
    }
    void saveLyrics(const QString& songId, const std::optional<QString>& plain,
                    const std::optional<TimedLyrics>& timed) override
    {
        LyricsStorage::shared().save(songId, plain, timed);
    }

    SongPtr songForId(const QString& identifier) override { return library().songForId(identifier); }
    SongList cachedDatabaseSongs() override { return library().cachedDatabaseSongs(false); }
    PlaylistList playlistsNamed(const QString& text) override { return library().playlistNamed(text); }
    PlaylistList genresNamed(const QString& text) override { return library().genreNamed(text); }
    AlbumList searchAlbums(const QString& text) override { return library().searchAlbums(text); }
    ArtistList searchArtists(const QString& text) override { return library().searchArtists(text); }
    SongList searchSongRecords(const QString& text, const std::optional<QString>& albumName,
                               const std::optional<QString>& artistName) override
    {
        return library().searchSongRecords(text, albumName, artistName);
    }
    SearchResult search(const QString& text) override
    {
        auto [entity, songs] = library().search(text);
        return SearchResult{std::move(entity), songs.value_or(SongList{})};
    }

private:
    static Library& library() { return Library::shared(); }
};

Adapter adapter;
} // namespace

LibraryAccess* existing()
{
    return Library::sharedPointer() ? &adapter : nullptr;
}

LibraryAccess& shared()
{
    Library::shared();
    return adapter;
}

} // namespace Tolva::SharedLibraryAccess
