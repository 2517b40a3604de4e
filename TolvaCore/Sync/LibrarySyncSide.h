#pragma once

#include "TolvaCore/Sync/SyncPorts.h"

#include <memory>

namespace Tolva {
class Library;
class PlaylistsHelper;
}

namespace Tolva::Sync {

// The library as a sync or restore run reads and changes it: every song (hidden ones too) read
// off the main thread, user playlists made and extended through the playlists helper, songs removed
// through the library's delete (its safety backup, then the trash). Held weakly: a library gone reads
// as a failure, never as an empty one.
class LibrarySyncSide final : public SyncLocalLibrary, public RestoreTarget, public std::enable_shared_from_this<LibrarySyncSide> {
public:
    LibrarySyncSide(std::weak_ptr<Library> library, std::weak_ptr<PlaylistsHelper> playlists);

    LocalSnapshot snapshot() override;
    void createPlaylist(const QString& name, const SongList& songs) override;
    void appendToPlaylist(const QString& name, const SongList& songs) override;
    void deleteSongs(const SongList& songs) override;
    std::shared_ptr<RestoreTarget> restoreTarget() override { return shared_from_this(); }

    SongList visibleSongs() override;
    LibraryEvents* libraryEvents() override;
    // The songs' setters store what they change.
    void storePlayHistory(const SongPtr&) override {}
    PlaylistList userPlaylists() override;

private:
    std::weak_ptr<Library> library_;
    std::weak_ptr<PlaylistsHelper> playlists_;
};

} // namespace Tolva::Sync
