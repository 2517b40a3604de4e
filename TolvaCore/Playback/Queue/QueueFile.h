#pragma once

#include "VeskKitCore/Dispatch/SerialQueue.h"
#include "VeskKitCore/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace Tolva {

// What the queue file "Tolva Queue.json" holds.
struct PersistedQueueState {
    QStringList originalIDs;
    QStringList activeIDs;
    QStringList historyIDs;
    std::optional<std::int64_t> currentIndex;
    bool isShuffleEnabled = false;
    QString repeatMode = QStringLiteral("off");
    bool operator==(const PersistedQueueState&) const = default;
};

namespace QueueFile {
QString defaultPath();
QByteArray encode(const PersistedQueueState& state);
// None when the text is no object, or one of the five required keys is missing or mistyped.
std::optional<PersistedQueueState> decode(const QByteArray& bytes);
// None when there is no file; throws VeskKitCore::StorageError when there is one that cannot be read or
// decoded.
std::optional<PersistedQueueState> read(const QString& path);
// Atomic: a failed write leaves the previous file. Throws VeskKitCore::StorageError.
void write(const QString& path, const PersistedQueueState& state);
} // namespace QueueFile

// The queue file's reads and writes, on a serial queue of its own so that the main thread never waits on
// the disk. Its calls are the main thread's, and each answer comes back there. Work runs in the order it
// was handed; a state handed while an earlier one still waits for its turn replaces it.
class QueueFileStore {
public:
    struct ReadOutcome {
        std::optional<PersistedQueueState> state; // none: no file, or an unreadable one
        // The file could not be read: the cause and where it was moved aside, so no save writes over it.
        std::optional<QString> unreadable;
    };
    using WriteEnded = std::function<void(std::optional<QString> failure)>;

    explicit QueueFileStore(QString path);
    ~QueueFileStore(); // runs what was handed to it first
    QueueFileStore(const QueueFileStore&) = delete;
    QueueFileStore& operator=(const QueueFileStore&) = delete;

    void read(std::function<void(const ReadOutcome&)> arrived);
    // `ended` is told the failure, none once the file holds the state; a replaced state is told nothing.
    void write(PersistedQueueState state, WriteEnded ended);
    // Blocks until the work handed before the call has run (at quit, and in tests).
    void waitUntilDone();

private:
    struct Waiting {
        PersistedQueueState state;
        WriteEnded ended;
    };
    void writeWaiting();

    const QString path_;
    std::mutex waitingMutex_;
    std::optional<Waiting> waiting_; // under waitingMutex_: handed by the main thread, taken by the queue
    VeskKitCore::SerialQueue queue_;
};

} // namespace Tolva
