/*
 * Turns the play queue's saved state into a compact JSON object and back, and carries it to and
 * from disk. The free functions do the conversion and the file access on whichever thread calls
 * them. The store is called on the main thread, runs those functions on its own queue and posts
 * each outcome back to the main thread. State handed over for writing passes through one
 * mutex-guarded slot, so a burst of saves ends in a single write of the newest state.
 */
#include "TolvaCore/Playback/Queue/QueueFile.h"

#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaKernel/KernelStorage.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Storage/AtomicFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace Tolva::QueueFile {

namespace {
QJsonArray toArray(const QStringList& ids)
{
    QJsonArray array;
    for (const QString& id : ids)
        array.append(id);
    return array;
}

// All or nothing: one element that is not a string rejects the whole list, as dropping it would
// shift the positions after it. An empty array is valid and gives an empty list, which differs
// from no value.
std::optional<QStringList> fromArray(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList ids;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        ids.append(element.toString());
    }
    return ids;
}
} // namespace

QString defaultPath()
{
    return QDir(KernelStorage::applicationSupportURL().toLocalFile()).filePath(QStringLiteral("Tolva Queue.json"));
}

QByteArray encode(const PersistedQueueState& state)
{
    QJsonObject object{{QStringLiteral("originalIDs"), toArray(state.originalIDs)},
                       {QStringLiteral("activeIDs"), toArray(state.activeIDs)},
                       {QStringLiteral("historyIDs"), toArray(state.historyIDs)},
                       {QStringLiteral("isShuffleEnabled"), state.isShuffleEnabled},
                       {QStringLiteral("repeatMode"), state.repeatMode}};
    // Without a position the key is left out, and decoding takes a missing key as no position.
    if (state.currentIndex)
        object.insert(QStringLiteral("currentIndex"), static_cast<qint64>(*state.currentIndex));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<PersistedQueueState> decode(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    PersistedQueueState state;
    auto original = fromArray(object.value(QStringLiteral("originalIDs")));
    auto active = fromArray(object.value(QStringLiteral("activeIDs")));
    auto history = fromArray(object.value(QStringLiteral("historyIDs")));
    const QJsonValue shuffle = object.value(QStringLiteral("isShuffleEnabled"));
    const QJsonValue repeat = object.value(QStringLiteral("repeatMode"));
    // A missing key yields an undefined value, which fails these checks like a wrong type does.
    // Only the position is optional.
    if (!original || !active || !history || !shuffle.isBool() || !repeat.isString())
        return std::nullopt;
    state.originalIDs = *original;
    state.activeIDs = *active;
    state.historyIDs = *history;
    state.isShuffleEnabled = shuffle.toBool();
    state.repeatMode = repeat.toString();
    // A position is a whole number within what a JSON number holds exactly; anything else is no position.
    const QJsonValue index = object.value(QStringLiteral("currentIndex"));
    // For example 3 is taken, while 2.5 differs from its floor and 1e16 exceeds the bound. The
    // bound also keeps the cast within 64 bits. A negative whole number such as -1 passes, and
    // nothing here compares the position with the lists' lengths.
    if (const double d = index.toDouble(); index.isDouble() && std::isfinite(d) && std::fabs(d) <= 9.0e15 && d == std::floor(d))
        state.currentIndex = static_cast<std::int64_t>(d);
    return state;
}

std::optional<PersistedQueueState> read(const QString& path)
{
    const auto bytes = VeskKitCore::AtomicFile::read(path);
    if (!bytes)
        return std::nullopt;
    std::optional<PersistedQueueState> state = decode(*bytes);
    // Bytes that do not decode throw instead of returning no state, so that the store can tell a
    // damaged file from one that gave nothing and move it aside.
    if (!state)
        throw VeskKitCore::StorageError(VeskKitCore::StorageErrorCode::readFailed, QStringLiteral("not a play queue"));
    return state;
}

void write(const QString& path, const PersistedQueueState& state)
{
    VeskKitCore::AtomicFile::write(path, encode(state));
}

} // namespace Tolva::QueueFile

namespace Tolva {

QueueFileStore::QueueFileStore(QString path)
    : path_(std::move(path)), queue_(CoreLabels::queueLabel(QStringLiteral(".playback.queueFile")))
{
}

QueueFileStore::~QueueFileStore() = default;

void QueueFileStore::read(std::function<void(const ReadOutcome&)> arrived)
{
    TOLVA_ASSERT_MAIN_THREAD();
    queue_.async([this, arrived = std::move(arrived)] {
        TOLVA_ASSERT_ON(queue_);
        ReadOutcome outcome;
        try {
            outcome.state = QueueFile::read(path_);
        } catch (const VeskKitCore::StorageError& error) {
            // The queue starts empty and its next save would write over the only copy: the copy is kept
            // aside, before any write can come, and its place told.
            QString detail = path_ + QStringLiteral(": ") + error.message();
            // Moving aside can fail too; its message then takes the place of the new path, and the
            // outcome is still delivered.
            try {
                detail += QStringLiteral("\n") + VeskKitCore::AtomicFile::moveAside(path_);
            } catch (const VeskKitCore::StorageError& kept) {
                detail += QStringLiteral("\n") + kept.message();
            }
            outcome.unreadable = detail;
        }
        VeskKitCore::onMainQueue([arrived, outcome = std::move(outcome)] { arrived(outcome); });
    });
}

// If states A, B and C are handed over before the queue gets to run, A posts the job and B and C
// each replace what waits. Only C is written, and only C's callback is called.
void QueueFileStore::write(PersistedQueueState state, WriteEnded ended)
{
    TOLVA_ASSERT_MAIN_THREAD();
    bool handed = false;
    {
        std::lock_guard lock(waitingMutex_);
        // Must be read before the slot is filled, or it would be true each time and no job would
        // be posted.
        handed = waiting_.has_value();
        waiting_ = Waiting{std::move(state), std::move(ended)};
    }
    // A write already handed and not yet begun takes the newer state.
    if (!handed)
        queue_.async([this] { writeWaiting(); });
}

void QueueFileStore::writeWaiting()
{
    TOLVA_ASSERT_ON(queue_);
    std::optional<Waiting> taken;
    {
        std::lock_guard lock(waitingMutex_);
        // Emptying the slot lets a state handed over during the disk write post a job of its own.
        // The lock is released before that write, so the main thread does not wait on the disk for
        // it.
        taken.swap(waiting_);
    }
    if (!taken)
        return;
    std::optional<QString> failure;
    try {
        QueueFile::write(path_, taken->state);
    } catch (const VeskKitCore::StorageError& error) {
        failure = error.message();
    }
    VeskKitCore::onMainQueue([ended = std::move(taken->ended), failure] {
        if (ended)
            ended(failure);
    });
}

void QueueFileStore::waitUntilDone()
{
    // Draining from the queue itself would wait for the very job that is waiting.
    TOLVA_ASSERT_NOT_ON(queue_);
    queue_.drain();
}

} // namespace Tolva
