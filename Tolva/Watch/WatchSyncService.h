#pragma once

#include "WatchTransfer/Sync/WatchSyncSelection.h"

#include <QObject>
#include <QString>

#include <memory>

namespace Tolva {

class Library;
class LibraryDatabase;
class WatchSocketLink;
class WatchSyncCoordinator;

// Watch sync in the program: while "Enable Watch Sync" is on, a link listens for TolvaWatch and a
// coordinator sends it the chosen music; turning the switch off ends both (a running conversion stops).
// Its folders: the link's spool and incoming files in the data folder's "Watch Sync", staged audio in the
// cache folder's. Main thread.
class WatchSyncService {
public:
    static constexpr const char* enabledKey = "Enable Watch Sync";

    explicit WatchSyncService(std::weak_ptr<Library> library);
    ~WatchSyncService();
    WatchSyncService(const WatchSyncService&) = delete;
    WatchSyncService& operator=(const WatchSyncService&) = delete;

    // Starts now when the switch is on, and follows it from now on.
    void observe();
    bool isRunning() const { return coordinator_ != nullptr; }
    // What goes to the watch: the running coordinator's, else the stored one.
    WatchSyncSelection selection() const;
    // Stored, and sent to the watch at once while sync runs.
    void setSelection(const WatchSyncSelection& selection);

private:
    void follow();
    void start();
    void stop();

    std::weak_ptr<Library> library_;
    std::shared_ptr<LibraryDatabase> database_;
    std::shared_ptr<WatchSocketLink> link_;
    std::unique_ptr<WatchSyncCoordinator> coordinator_;
    // The context of the switch's following: gone with the service, so a change of the switch queued for
    // the main thread finds nothing to follow.
    QObject switchFollowing_;
};

} // namespace Tolva
