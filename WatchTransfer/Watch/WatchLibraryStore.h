#pragma once

#include "TolvaKernel/LibraryDatabase/PlaylistRecord.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include "VeskKitCore/Notifications/ChangeSignal.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

class LibraryDatabase;

// The watch's read model of its library: songs in title order, albums, user playlists and favourites.
// Follows the receiver's changes, a burst of them coalesced into one reload; announces `changes` when a
// reload finds a different snapshot. Main thread.
class WatchLibraryStore final : public QObject {
public:

    struct AlbumGroup {
        QString id; // artist (empty for none), U+001F, album title
        QString title;
        std::optional<QString> artistName;
        std::vector<SongRecord> songs;

        bool operator==(const AlbumGroup& other) const = default;
    };
    struct Playlist {
        PlaylistRecord record;
        std::vector<SongRecord> songs;

        bool operator==(const Playlist& other) const = default;
    };

    // Follows `libraryChanges` (the receiver's) while both live.
    WatchLibraryStore(LibraryDatabase& database, VeskKitCore::ChangeSignal& libraryChanges);

    // One reload after the coalescing interval, however many notices arrive before it runs.
    void scheduleReload();
    // Rebuilds the snapshot now; a failed read keeps the previous one and posts nothing.
    void reload();

    static QString displayTitle(const SongRecord& song);
    static std::vector<AlbumGroup> makeAlbums(const std::vector<SongRecord>& songsInOrder);

    const std::vector<SongRecord>& songs() const { return songs_; }
    const std::vector<AlbumGroup>& albums() const { return albums_; }
    const std::vector<Playlist>& playlists() const { return playlists_; }
    const std::vector<SongRecord>& favorites() const { return favorites_; }
    int reloadCount() const { return reloadCount_; }
    VeskKitCore::ChangeSignal& changes() const { return *changes_; }
    std::chrono::milliseconds reloadCoalescingInterval{300};

private:
    LibraryDatabase& database_;
    std::unique_ptr<VeskKitCore::ChangeSignal> changes_ = std::make_unique<VeskKitCore::ChangeSignal>();
    bool reloadScheduled_ = false;
    int reloadCount_ = 0;
    std::vector<SongRecord> songs_;
    std::vector<AlbumGroup> albums_;
    std::vector<Playlist> playlists_;
    std::vector<SongRecord> favorites_;
};

} // namespace Tolva
