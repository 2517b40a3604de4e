#pragma once

#include "TolvaCore/Import/FolderSources.h"
#include "TolvaCore/Import/FolderSubscribePlan.h"
#include "TolvaCore/Import/SyncRecords.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace Tolva {

class FolderSubscriptionSessions;
class Library;

// One run of a folder subscription: list the folder and read the library (on a background thread),
// plan, preview when the plan asks for it, delete, pull the new files and record the outcome. The
// session's own steps and state live on the main thread; every read runs on the background queue and
// every write on the library's database queue, each step going on here with the result, so the main
// thread never waits on the database. It holds its sessions' owner weakly: once that is gone it ends
// quietly at its next step.
class FolderSubscribeSession : public std::enable_shared_from_this<FolderSubscribeSession> {
public:
    FolderSubscribeSession(std::weak_ptr<FolderSubscriptionSessions> owner, SyncRecords::Relationship relationship,
                           FolderSource source, bool persistOnCommit, bool userInitiated);

    // Main thread.
    void run();

private:
    struct Planned {
        bool reachable = true;
        std::optional<FolderSubscribePlan::Plan> plan; // none: no plan can be made now (the log says why)
    };
    // Background queue.
    // `songs`: the library the plan reads; none plans as if it held nothing.
    static Planned makePlan(const std::shared_ptr<Library>& songs, const SyncRecords::Relationship& relationship,
                            const FolderSource& source);
    void preview(const FolderSubscribePlan::Plan& plan);
    void commit(const FolderSubscribePlan::Plan& plan);
    // After the commit's rows are written: the songs to delete, or none when they could not be.
    void carryOut(const FolderSubscribePlan::Plan& plan, const std::optional<SongList>& deletions);
    void cancel();
    void finish();
    void end(bool declined = false);

    const std::weak_ptr<FolderSubscriptionSessions> owner_;
    // Main thread.
    SyncRecords::Relationship relationship_;
    FolderSource source_;
    bool persistOnCommit_;
    bool userInitiated_;
    int pulledCount_ = 0;
    int deletedCount_ = 0;
};

} // namespace Tolva
