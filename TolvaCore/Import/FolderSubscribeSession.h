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

class FolderSourceDownloader;
class Library;

// How a session asks the user. The application shell installs its alerts; without them nothing is
// confirmed, so no session deletes anything unasked.
class SubscribePreviewing {
public:
    virtual ~SubscribePreviewing() = default;
    // Main thread; `answer` runs on the main thread with true for "Continue".
    virtual void preview(const QString& sourceName, int adds, int deletions, std::function<void(bool)> answer) = 0;
    virtual void showUnreachable(const QString& sourceName) = 0;
};

// One run of a folder subscription: list the folder and read the library (on a background thread),
// plan, preview when the plan asks for it, delete, pull the new files and record the outcome. At most one
// session per source runs at a time. The registry and the session's own steps and state live on the
// main thread; every read runs on the background queue and every write on the library's database
// queue, each step going on here with the result, so the main thread never waits on the database.
class FolderSubscribeSession : public std::enable_shared_from_this<FolderSubscribeSession> {
public:
    static constexpr int dueIntervalSeconds = 3600;

    // The library and services sessions use; set at launch (main thread). A folder subscription's
    // commit, removal or run end is told to `standingChanged` (main thread): the launch has it tell those
    // who follow the nearby devices' standing (import lies below that layer), holding them weakly.
    static void install(std::weak_ptr<Library> library, std::shared_ptr<FolderSourceDownloader> downloader,
                        std::shared_ptr<SubscribePreviewing> previewing, std::function<void()> standingChanged = {});
    // Tells the installed `standingChanged` that a folder subscription ended elsewhere (main thread).
    static void tellSubscriptionEnded();

    // Main thread: creates or refreshes the subscription and starts a session the user asked for.
    static void subscribe(const FolderSource& source);
    static void start(const SyncRecords::Relationship& relationship, const FolderSource& source, bool persistOnCommit,
                      bool userInitiated);
    // Once at launch: checks which subscriptions are due now. The shell calls startDueSessions again
    // whenever the application becomes active.
    static void startIfNeeded();
    static void startDueSessions();
    static bool isRunning(const QString& sourceKey);

    FolderSubscribeSession(SyncRecords::Relationship relationship, FolderSource source, bool persistOnCommit, bool userInitiated);

private:
    void run();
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
    void end();

    // Main thread.
    SyncRecords::Relationship relationship_;
    FolderSource source_;
    bool persistOnCommit_;
    bool userInitiated_;
    int pulledCount_ = 0;
    int deletedCount_ = 0;
};

} // namespace Tolva
