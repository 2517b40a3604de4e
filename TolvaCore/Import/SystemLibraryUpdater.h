#pragma once

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Import/SystemMusicLibrary.h"
#include "TolvaCore/Library/Neighbours/SystemLibraryUpdating.h"

#include <QDateTime>
#include <QSet>

#include <functional>
#include <memory>
#include <mutex>

namespace Tolva {

class Library;

// Talks to the system music library for the library: imports its songs (all, or only those the library
// does not hold yet), answers whether it has any, turns its playlists into playlists of library songs,
// and coalesces its change notices into one update request once they have been quiet for more than
// ten seconds. Touches the system library only while access is authorised.
//
// Threads: imports run on the caller's thread (the update pipeline's queue); the coalescing state is
// guarded by a mutex; the progress counters belong to the import in progress.
class SystemLibraryUpdater final : public SystemLibraryUpdating {
public:
    static constexpr double quietSeconds = 10.0;
    static constexpr int chunkSize = 200;
    static constexpr int otherProcessProgressCount = 5;

    SystemLibraryUpdater(std::weak_ptr<Library> library, std::shared_ptr<SystemMusicLibrary> system);

    bool isAuthorized() const override;
    PlaylistList systemLibraryPlaylists() override;

    struct ImportResult {
        std::vector<ArchivableSongPtr> songs;
        std::vector<QUrl> otherExistingURLs;
    };
    // `librarySystemURLs`: the asset URL texts of the library's system-library songs (partial imports).
    ImportResult performImport(bool partial, const QSet<QString>& librarySystemURLs,
                               const std::function<void(double)>& progress = {});
    bool hasSystemLibrarySongs() const;
    static ArchivableSongPtr makeSong(const SystemMediaItem& item);
    // User playlists of song references, for the explicit import of the system playlists.
    PlaylistList userPlaylistsFromSystemPlaylists(const SongList& librarySongs) const;

    // One change notice; the timer of the caller calls sendUpdateRequestIfQuiet every five seconds while
    // one is pending. True when the request was sent.
    void receiveUpdateRequest(const QDateTime& now = QDateTime::currentDateTimeUtc());
    bool sendUpdateRequestIfQuiet(const QDateTime& now = QDateTime::currentDateTimeUtc());
    bool hasPendingRequest() const;

private:
    void step(int& counter, int songsToImport, const std::function<void(double)>& progress);

    std::weak_ptr<Library> library_;
    std::shared_ptr<SystemMusicLibrary> system_;
    mutable std::mutex mutex_;
    int updateRequestCount_ = 0;
    QDateTime lastUpdateRequestDate_;
};

} // namespace Tolva
