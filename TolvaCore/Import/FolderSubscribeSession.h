#pragma once

#include "TolvaCore/Import/FolderSources.h"
#include "TolvaCore/Import/FolderSubscribePlan.h"
#include "TolvaCore/Import/SyncRecords.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Tolva {

class FolderSourceDownloader;

// How a session asks the user. The application shell installs its alerts; without them nothing is
// confirmed, so no session deletes anything unasked.
class SubscribePreviewing {
public:
    virtual ~SubscribePreviewing() = default;
    // Main thread; `answer` runs on the main thread with true for "Continue".
    virtual void preview(const QString& sourceName, int adds, int deletions, std::function<void(bool)> answer) = 0;
    virtual void showUnreachable(const QString& sourceName) = 0;
};

// One run of a folder subscription: list the folder (on a background thread), plan, preview when the
// plan asks for it, delete, pull the new files and record the outcome. At most one session per source
// runs at a time; the registry and the session's own steps live on the main thread.
class FolderSubscribeSession : public std::enable_shared_from_this<FolderSubscribeSession> {
public:
    static constexpr int dueIntervalSeconds = 3600;

    // The services sessions use; set at launch (main thread).
    static void install(std::shared_ptr<FolderSourceDownloader> downloader, std::shared_ptr<SubscribePreviewing> previewing);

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
    void scanFolder();
    void preview(const FolderSubscribePlan::Plan& plan);
    void commit(const FolderSubscribePlan::Plan& plan);
    void cancel();
    void finish();
    void end();

    SyncRecords::Relationship relationship_;
    FolderSource source_;
    bool persistOnCommit_;
    bool userInitiated_;
    int pulledCount_ = 0;
    int deletedCount_ = 0;
};

} // namespace Tolva
