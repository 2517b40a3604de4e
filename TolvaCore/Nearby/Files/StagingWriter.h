#pragma once

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Tolva::Multipeer {

// Received files written into the staging folder on a queue of their own, so the thread reading the
// network never waits on the disk: it hands each block over (shared, not copied) and goes back to its
// socket. At most `maximumQueued` bytes wait; a reader that gets ahead waits for the disk, so memory stays
// bounded however fast the network is. Each file is a StagedUpload: written under a partial name, put in
// place under a unique safe name when ended whole; a failed or abandoned file leaves nothing.
// Any thread but the writer's own may hand files over (one thread per file); `done` handlers run on the
// writer's queue. The queue's thread ends when idle.
class StagingWriter {
public:
    static constexpr qint64 defaultMaximumQueued = 16 * 1024 * 1024;

    class File;

    explicit StagingWriter(qint64 maximumQueued = defaultMaximumQueued);
    // Writes and ends what was handed over before, then stops. A file neither ended nor abandoned is
    // removed when the last hold on it goes.
    ~StagingWriter();

    StagingWriter(const StagingWriter&) = delete;
    StagingWriter& operator=(const StagingWriter&) = delete;

    // A file begun in `stagingFolder` under its sent `name` (the folder is made if missing).
    std::shared_ptr<File> begin(const QString& stagingFolder, const QString& name);
    // Queues `bytes`, which lie in `holder` (kept, not copied, until written); waits while the queue is
    // full. False once the file failed (not writable, disk full) or was abandoned: nothing more is taken.
    bool write(const std::shared_ptr<File>& file, QByteArray holder, QByteArrayView bytes);
    bool write(const std::shared_ptr<File>& file, QByteArray bytes) { return write(file, bytes, bytes); }
    // Closes the file and puts it in place; `done` gets its path, or none when any write or the placing
    // failed (nothing of it stays then).
    void end(const std::shared_ptr<File>& file, std::function<void(std::optional<QString>)> done);
    // Removes what was written; blocks still queued are dropped unwritten. `done` runs once it is gone.
    void abandon(const std::shared_ptr<File>& file, std::function<void()> done = {});

private:
    void enqueue(qint64 bytes, std::function<void()> work);
    void release(qint64 bytes);

    const qint64 maximumQueued_;
    std::mutex mutex_;
    std::condition_variable room_; // bytes were written
    qint64 queued_ = 0;            // guarded by mutex_
    VeskKitCore::SerialQueue queue_;
};

} // namespace Tolva::Multipeer
