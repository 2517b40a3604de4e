#pragma once

#include "TolvaCore/Library/Export/PortableLibrary.h"
#include "TolvaCore/Nearby/Trust/MessageKind.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"
#include "TolvaCore/Sync/RestoreStateApplier.h"
#include "TolvaCore/Sync/SyncRunPlan.h"

#include "TolvaKernel/Sync/LibraryManifest.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace Tolva::Sync {

// The other device of a run, as the nearby link reaches it. Main thread; completions come there too.
class SyncPeerLink {
public:
    using ManifestDone = std::function<void(std::optional<LibraryManifest>)>;
    // The library, or none with whether the device's user declined.
    using LibraryDone = std::function<void(std::shared_ptr<const PortableLibrary>, bool declined)>;

    virtual ~SyncPeerLink() = default;
    // Paired and not blocked: the right a sync needs.
    virtual bool maySync(const Multipeer::Peer& peer) = 0;
    // A restore asks less: the device's user allowed it, and this device's user trusts it or paired with it.
    virtual bool mayRestore(const Multipeer::Peer& peer) { return maySync(peer); }
    virtual void requestManifest(const Multipeer::Peer& peer, ManifestDone done) = 0;
    virtual void requestLibrary(const Multipeer::Peer& peer, LibraryDone done) = 0;
    // A request that timed out: its completion must not run any more.
    virtual void abandonRequests(const Multipeer::Peer& peer) = 0;
    // Files of the device, streamed into this library as they come.
    virtual void requestFiles(const QList<QUrl>& files, const Multipeer::Peer& peer) = 0;
    // This library's files, announced to the device as a sync push.
    virtual void pushFiles(const QList<QUrl>& files, const Multipeer::Peer& peer) = 0;
    virtual void send(Multipeer::MessageKind kind, const Multipeer::Peer& peer,
                      const std::optional<QString>& argument = std::nullopt) = 0;
    // The status line or phase the sync screens show.
    virtual void report(const SyncReport& report) = 0;
};

// This library as a run reads and changes it.
class SyncLocalLibrary {
public:
    virtual ~SyncLocalLibrary() = default;
    // Off the main thread; throws the library's error when it cannot be read, so that a failed listing
    // never looks like an empty library.
    virtual LocalSnapshot snapshot() = 0;
    // Main thread.
    virtual void createPlaylist(const QString& name, const SongList& songs) = 0;
    virtual void appendToPlaylist(const QString& name, const SongList& songs) = 0;
    // The library's own delete: a safety backup first, then the files to the trash.
    virtual void deleteSongs(const SongList& songs) = 0;
    virtual std::shared_ptr<RestoreTarget> restoreTarget() = 0;
};

} // namespace Tolva::Sync
