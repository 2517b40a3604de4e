#pragma once

#include "TolvaCore/Foundation/LibraryAccess.h"

#include <memory>

namespace Tolva {

class Library;
class LibraryHolder;

// The library calls of references, archived entities and playlists, answered by the library a holder
// has: the launch installs one over its library before making it. Any thread: each call holds the
// library for its duration; without one it answers as an empty library would.
class HeldLibraryAccess final : public LibraryAccess {
public:
    explicit HeldLibraryAccess(std::shared_ptr<const LibraryHolder> library) : library_(std::move(library)) {}

    bool hasLibrary() override;
    SongPtr indexedSong(const std::optional<QString>& title, const std::optional<QString>& albumArtistName,
                        const std::optional<QString>& albumTitle, std::optional<qint64> trackNumber) override;
    std::shared_ptr<SongRefManager> songRefs() override;
    std::uint64_t entityCacheVersion() override;
    CleanUpReadiness referenceCleanUpReadiness() override;
    std::uint64_t readFailureCount() override;
    void announcePlaylistsUpdated() override;
    void saveUserPlaylists() override;
    void runOnDatabaseQueue(std::function<void()> work) override;
    ArtistPtr artistNamed(const QString& name) override;
    AlbumPtr album(const QString& title, const std::optional<QString>& artistName) override;
    void didModifySong(const SongPtr& song, std::optional<LibraryEntityModificationReason> reason) override;
    void applyUserMetadata(const SongPtr& song, bool bumpsEntityCacheVersion) override;
    void saveLyrics(const QString& songId, const std::optional<QString>& plain, const std::optional<TimedLyrics>& timed) override;
    SongPtr songForId(const QString& identifier) override;
    SongList cachedDatabaseSongs() override;
    PlaylistList playlistsNamed(const QString& text) override;
    PlaylistList genresNamed(const QString& text) override;
    AlbumList searchAlbums(const QString& text) override;
    ArtistList searchArtists(const QString& text) override;
    SongList searchSongRecords(const QString& text, const std::optional<QString>& albumName,
                               const std::optional<QString>& artistName) override;
    SearchResult search(const QString& text) override;

private:
    template <class R, class F>
    R with(R empty, F&& call) const;
    template <class F>
    void run(F&& call) const;

    std::shared_ptr<const LibraryHolder> library_;
};

} // namespace Tolva
