#pragma once

#include "TolvaCore/Library/Export/PortableLibrary.h"
#include "TolvaCore/Sync/DeleteSafeguard.h"
#include "TolvaCore/Sync/RestoreStateApplier.h"
#include "TolvaCore/Sync/SongStateMerge.h"
#include "TolvaCore/Sync/SyncProfile.h"

#include "TolvaKernel/Sync/LibraryManifest.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva::Sync {

class LocalSongIndex;

// This library as a run reads it once, off the main thread.
struct LocalSnapshot {
    // Every song, hidden ones included, in the library's order.
    SongList songs;
    qint64 albumCount = 0;
    qint64 artistCount = 0;
    QString sharingIdentifier;
    PlaylistList userPlaylists;
    // Where the songs live is gone: the delete phase refuses whatever the numbers.
    bool libraryFolderMissing = false;
};

// What kind of run, with what it needs.
struct SyncRequest {
    enum class Kind { oneWay, profile, restore };
    Kind kind = Kind::oneWay;
    bool addOnly = false;               // one-way runs
    std::optional<SyncProfile> profile; // profile runs
    RestoreOptions restore;             // restore runs
};

// A status line or a phase, in the order a run reports them.
struct SyncReport {
    enum class Type { status, phase };
    Type type = Type::status;
    QString status;
    SyncPhase phase = SyncPhase::idle;
    std::optional<QString> detail;

    static SyncReport line(QString text) { return {Type::status, std::move(text), SyncPhase::idle, std::nullopt}; }
    static SyncReport stage(SyncPhase phase, std::optional<QString> detail = std::nullopt)
    {
        return {Type::phase, QString(), phase, std::move(detail)};
    }
    bool operator==(const SyncReport&) const = default;
};

// Who the other side is, as the plan needs it.
struct SyncPartner {
    QString uuid;
    QString displayName;
    bool supportsPush = false;
};

// Everything a run decided, worked out off the main thread from the two sides; applying it is the
// synchroniser's. A plain value: any thread.
struct SyncPlan {
    std::vector<SyncReport> reports;
    // Files of the other side to bring here, and of this side to push there.
    QList<QUrl> fetch;
    QList<QUrl> send;
    // A two-way run whose partner cannot take a push asks it to run its own pass.
    bool askReciprocalPass = false;
    // Identifiers pushed and not yet confirmed by the partner.
    QSet<QString> pendingPush;
    // Received songs whose state goes into their local match, found through `index`.
    QSet<QString> mergeIdentifiers;
    std::shared_ptr<const LocalSongIndex> index;
    std::shared_ptr<const PortableLibrary> remote;
    SongStateMerge::PlaylistPlan playlists;
    // Local songs to move to the trash through the library's delete, behind the safeguard.
    SongList deletions;
    // The local songs the other side lacks (within the scope) in a run that deletes, allowed or not.
    qint64 lacking = 0;
    DeleteSafeguard::Decision deleteDecision = DeleteSafeguard::Decision::nothingToDo;
    // The profile as the run leaves it; none for one-way and restore runs.
    std::optional<SyncProfile> stampedProfile;
    // Restore runs: the songs to come, and the applier's input when the user asked for state.
    bool startApplier = false;
    SongList restoredSongs;
    PlaylistList restorePlaylists;
    qint64 localSongs = 0;
    qint64 remoteSongs = 0;
};

// Works out a run. `remote` is the library the other side sent, whole; the plan scopes it itself.
// `remoteManifest`, when the other side sent one, is used only for a whole-library comparison.
// `elapsedSeconds` gives the seconds since the run began (for the status lines).
SyncPlan planRun(const SyncRequest& request, const LocalSnapshot& local, const std::shared_ptr<const PortableLibrary>& remote,
                 const std::optional<LibraryManifest>& remoteManifest, const SyncPartner& partner, const QDateTime& now,
                 const std::function<double()>& elapsedSeconds);

// The received playlists a restore re-creates: named, not a built-in list, and for a playlist scope only
// those named exactly like it.
PlaylistList playlistsToRestore(const PortableLibrary& received, const SyncSourceScope& scope);

} // namespace Tolva::Sync
