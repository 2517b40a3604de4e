#pragma once

#include "TolvaCore/Library/Changes/LibraryEvents.h"
#include "TolvaCore/Sync/SyncProfile.h"

#include "TolvaKernel/Sync/SongFuzzyIdentity.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include <QHash>

#include <memory>
#include <vector>

namespace Tolva::Sync {

// What the user chose to bring over in a restore.
struct RestoreOptions {
    SyncSourceScope scope;
    bool includePlaylists = false;
    // The favourite, hidden and skip-when-shuffling flags.
    bool includeFavorites = false;
    // Play and skip counts, the dates last played and added.
    bool includePlayHistory = false;
};

// What the applier needs of the library. Main thread.
class RestoreTarget {
public:
    virtual ~RestoreTarget() = default;
    // The songs that are not hidden, in the library's order.
    virtual SongList visibleSongs() = 0;
    // Writes a song's play history at once.
    virtual void storePlayHistory(const SongPtr& song) = 0;
    virtual PlaylistList userPlaylists() = 0;
    virtual void createPlaylist(const QString& name, const SongList& songs) = 0;
    virtual void appendToPlaylist(const QString& name, const SongList& songs) = 0;
    // The library's events, whose changes start another pass; none: no library to follow. Main thread.
    virtual LibraryEvents* libraryEvents() = 0;
};

// Applies a restore's user state to its songs as they arrive in the library, then recreates its
// playlists: once every song has arrived, or once none has for 90 s. Restored songs are indexed by their
// fuzzy identity, and each pass walks the library once, a slice of songs per turn of the main queue, so
// a large restore never holds the main thread for long. Restored songs without a title, an artist or a
// duration can match nothing and are not waited for. Holds itself until it finishes. Main thread.
class RestoreStateApplier : public std::enable_shared_from_this<RestoreStateApplier> {
public:
    static constexpr double inactivitySeconds = 90.0;
    static constexpr std::size_t sliceSize = 1'000;

    static std::shared_ptr<RestoreStateApplier> make(const SongList& restored, PlaylistList playlists, RestoreOptions options,
                                                     std::shared_ptr<RestoreTarget> target);

    void start();
    bool isComplete() const { return complete_; }
    bool isFinished() const { return finished_; }
    std::size_t pendingCount() const { return pendingCount_; }

private:
    RestoreStateApplier(PlaylistList playlists, RestoreOptions options, std::shared_ptr<RestoreTarget> target);
    void beginPass();
    void continuePass();
    void apply(const Song& restored, const SongPtr& local);
    void restartInactivityTimer();
    void complete();

    RestoreOptions options_;
    PlaylistList playlists_;
    std::shared_ptr<RestoreTarget> target_;
    QHash<QString, std::vector<std::pair<SongFuzzyIdentity, SongPtr>>> pending_; // by bucket key
    std::size_t pendingCount_ = 0;
    SongList passSongs_;
    std::size_t passAt_ = 0;
    bool passRunning_ = false;
    bool passAgain_ = false;
    bool matchedInPass_ = false;
    bool complete_ = false;
    bool finished_ = false;
    std::uint64_t timerGeneration_ = 0;
    std::shared_ptr<RestoreStateApplier> self_; // while running
    // The context of the connection to the library's changes; its end (when the applier finishes or
    // goes) ends the connection.
    std::unique_ptr<QObject> libraryUpdates_ = std::make_unique<QObject>();
};

} // namespace Tolva::Sync
