#pragma once

#include "TolvaCore/Sync/FlagMirrorLibrary.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace Tolva::Sync {

class FolderKeyValueStore;

// Mirrors the favourite, hidden and skip-when-shuffling flags between the user's devices through the
// shared store: each device publishes the flags it set last under its own key, "flags." and its sharing
// identifier, as a compressed payload of at most 262,144 bytes; reads the others, applies the winners
// (last writer wins) in main-queue chunks of 200 and restamps them as the sender's, so it never
// publishes them as its own. Runs are coalesced 2 s after the last trigger.
//
// Start, stop and scheduling belong to the main thread (asserted); a pass runs on the mirror's own
// serial queue, which alone touches the last pushed bytes. Stopping queues the removal of this device's
// key behind a pass already running, so no pass writes the key again after it.
class FlagCloudSync : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype payloadBudget = 262'144;
    static constexpr std::size_t chunkSize = 200;
    static constexpr double debounceSeconds = 2.0;

    // What the last pass came to; no screen shows it, the log says why a pass failed.
    enum class Status {
        stopped,
        upToDate,
        // The shared folder is missing or cannot be read: nothing was merged or published.
        unavailable,
        // This device's flags do not fit the budget: they were not published (lastPayloadSize says how large).
        overBudget,
        // The library or the store failed; the log says how.
        failed,
    };
    Q_ENUM(Status)

    FlagCloudSync(FolderKeyValueStore& store, std::shared_ptr<FlagMirrorLibrary> library,
                  std::function<QString()> deviceID, QObject* parent = nullptr);
    ~FlagCloudSync() override;

    // Does nothing without a sharing identifier that can name a key, or when started already.
    void start();
    void stop();
    bool isStarted() const { return started_; }
    // A pass about 2 s from now; later calls within that time postpone it. Nothing while stopped.
    void scheduleSync();

    Status status() const { return status_.load(); }
    // The size of the payload of the last pass that made one, in bytes.
    qsizetype lastPayloadSize() const { return lastPayloadSize_.load(); }
    // Blocks until the passes already queued have run (quit, tests).
    void drain() { queue_.drain(); }

    // One pass now, on the calling thread (benchmarks; never the main thread).
    void runPass();

private:
    void run(std::uint64_t generation, const QString& own);
    // False when the store could not be read: then nothing is published either.
    bool pull(const std::vector<FlagSyncRow>& rows, const QString& own);
    void push(const std::vector<FlagSyncRow>& rows, const QString& own, std::uint64_t generation);
    std::vector<FlagSyncPayload> readRemotePayloads(const QString& own);

    FolderKeyValueStore& store_;
    std::shared_ptr<FlagMirrorLibrary> library_;
    std::function<QString()> deviceID_;
    bool started_ = false;                        // main thread
    QString startedKey_;                          // main thread: the key published under while started
    std::atomic<std::uint64_t> generation_ = 0;   // raised on the main thread, read by passes
    std::optional<QByteArray> lastPushed_;        // mirror queue
    std::atomic<Status> status_ = Status::stopped;
    std::atomic<qsizetype> lastPayloadSize_ = 0;
    QMetaObject::Connection libraryUpdates_;
    QMetaObject::Connection flagEdits_;
    QMetaObject::Connection storeChanges_;
    // Last, so it is the first to go: the passes it still holds run while everything else is there.
    VeskKitCore::SerialQueue queue_;
};

} // namespace Tolva::Sync
