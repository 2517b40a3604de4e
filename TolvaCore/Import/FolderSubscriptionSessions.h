#pragma once

#include "TolvaCore/Import/FolderSources.h"
#include "TolvaCore/Import/SyncRecords.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace Tolva {

class FolderSourceDownloader;
class FolderSubscribeSession;
class Library;
class LibraryDatabase;

// How a session asks the user. The application shell installs its alerts; without them nothing is
// confirmed, so no session deletes anything unasked.
class SubscribePreviewing {
public:
    virtual ~SubscribePreviewing() = default;
    // Main thread; `answer` runs on the main thread with true for "Continue".
    virtual void preview(const QString& sourceName, int adds, int deletions, std::function<void(bool)> answer) = 0;
    virtual void showUnreachable(const QString& sourceName) = 0;
};

// The folder subscriptions' sessions and what they use, made once by the launch and handed to those who
// start them. At most one session per source runs at a time; its sessions hold this weakly and end
// quietly once it is gone. Everything here lives on the main thread.
class FolderSubscriptionSessions : public std::enable_shared_from_this<FolderSubscriptionSessions> {
public:
    static constexpr int dueIntervalSeconds = 3600;

    // A folder subscription's commit, removal or run end is told to `standingChanged` (main thread): the
    // launch has it tell those who follow the nearby devices' standing (import lies below that layer),
    // holding them weakly.
    static std::shared_ptr<FolderSubscriptionSessions> make(std::weak_ptr<Library> library, std::shared_ptr<FolderSourceDownloader> downloader,
                                                     std::shared_ptr<SubscribePreviewing> previewing,
                                                     std::function<void()> standingChanged = {});

    // Tells `standingChanged` that a folder subscription ended elsewhere (main thread).
    void tellSubscriptionEnded() const;
    // Main thread: creates or refreshes the subscription and starts a session the user asked for.
    void subscribe(const FolderSource& source);
    // Any thread; the session starts on the main thread unless one of the source runs.
    void start(const SyncRecords::Relationship& relationship, const FolderSource& source, bool persistOnCommit, bool userInitiated);
    // Once at launch: checks which subscriptions are due now. The shell calls startDueSessions again
    // whenever the application becomes active.
    void startIfNeeded();
    void startDueSessions();
    bool isRunning(const QString& sourceKey) const;

    FolderSubscriptionSessions(std::weak_ptr<Library> library, std::shared_ptr<FolderSourceDownloader> downloader,
                        std::shared_ptr<SubscribePreviewing> previewing, std::function<void()> standingChanged);

private:
    friend class FolderSubscribeSession;
    // Any thread: a background read goes on without holding this, which only the main thread lets go.
    static void startFrom(std::weak_ptr<FolderSubscriptionSessions> weak, const SyncRecords::Relationship& relationship,
                          const FolderSource& source, bool persistOnCommit, bool userInitiated);
    // Runs `read` later on the background queue with the library's database; not at all without one.
    void readingLibrary(std::function<void(const LibraryDatabase&)> read) const;
    // The session of the source ended; it is declined for a while when `declined`.
    void sessionEnded(const QString& sourceKey, bool declined);

    const std::weak_ptr<Library> library_;
    const std::shared_ptr<FolderSourceDownloader> downloader_;
    const std::shared_ptr<SubscribePreviewing> previewing_;
    const std::function<void()> standingChanged_;
    // Main thread.
    QHash<QString, std::shared_ptr<FolderSubscribeSession>> running_;
    QHash<QString, QDateTime> lastAttemptAt_;
    bool started_ = false;
};

} // namespace Tolva
