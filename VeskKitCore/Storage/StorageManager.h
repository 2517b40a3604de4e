#pragma once

#include "VeskKitCore/Dispatch/CoalescedCall.h"
#include "VeskKitCore/Storage/AtomicFile.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace VeskKitCore {

class SerialQueue;

// The role of a root object that a StorageManager keeps on disk.
class Storable {
public:
    virtual ~Storable() = default;

    // The file name of the store; by convention the type's own name ("IdentifierList").
    virtual QString storageName() const = 0;

    // The object's stored form (JSON). Called on the thread that saves: the main thread for a save
    // request, the caller's for saveNow() and flushAll(); never on the write queue and never with a
    // lock of the manager held. An owner whose state lives on its own queue or behind its own lock
    // takes it here (SerialQueue::sync runs inline when already on that queue). Should not throw; an
    // exception is reported as a failed save.
    virtual QByteArray encode() const = 0;
};

// Keeps one root object on disk and saves it lazily: the owner marks it after each change; two seconds
// later, once the events waiting then were handled, the manager encodes its object on the main thread and
// writes it in the background. Writes go
// through an atomic replace on one serial queue per manager, so they never overlap; a failed write keeps
// the previous file and leaves the manager marked, so the next save request or flushAll() retries.
//
// The owner creates the manager in its own constructor and keeps it as its last member, so the manager
// goes (waiting for writes already started) before the rest of the owner.
class StorageManager {
public:
    explicit StorageManager(Storable& object);
    ~StorageManager();

    StorageManager(const StorageManager&) = delete;
    StorageManager& operator=(const StorageManager&) = delete;

    // Callable from any thread.
    void setNeedsSave();
    bool needsSave() const noexcept { return needsSave_.load(); }

    // The save a mark asks for; callable directly to force a pending save. Encodes on the calling
    // thread, writes in the background.
    void saveDataIfNeeded();
    // Encodes and writes now, marked or not, and waits for the write. Throws StorageError; on failure the
    // manager stays marked and the previous file stays.
    void saveNow();
    // Blocks until every write already started has finished.
    void waitForWrites();
    // The failure of the last write, none once a write succeeds.
    std::optional<StorageError> lastSaveError() const;

    const Storable& object() const noexcept { return object_; }
    QString filePath() const { return filePath(object_.storageName()); }
    QUrl fileUrl() const { return fileUrl(object_.storageName()); }

    // Writes every marked store now and waits for every write in flight; answers the failures (the
    // program calls it at quit and prints them). Stores that failed stay marked.
    static std::vector<StorageError> flushAll();

    // The application-support folder (~/.local/share/Tolva), created when missing. Throws StorageError
    // (folderUnavailable) when it cannot be located or created.
    static QString folderPath();
    // The store's file in that folder. The storage name must be one plain file name.
    static QString filePath(const QString& storageName);
    static QUrl fileUrl(const QString& storageName);
    // Where older versions kept the store: the documents folder plus the storage name.
    static QString documentsPath(const QString& storageName);

    enum class MoveOutcome { nothingToMove, moved, failed };
    // Moves a file left in the documents folder to the application-support folder; never over an
    // existing file. A failure prints "Failed to move file: <name>.".
    static MoveOutcome moveFromDocuments(const QString& storageName);
    // Removes the store's file; true when no file is left.
    static bool purge(const QString& storageName);

    using LoadResult = AtomicFile::LoadResult;
    // Reads the store's file for its owner. `decode` answers whether it could use the bytes; when it
    // cannot, the file is moved aside (never written over) and the result says where. Throws
    // StorageError when the file exists but cannot be read, or cannot be moved aside.
    static LoadResult load(const QString& storageName, const std::function<bool(const QByteArray&)>& decode);

private:
    QByteArray encodeObject();
    void write(const QByteArray& bytes);
    void recordFailure(const StorageError& error);

    Storable& object_;
    std::atomic<bool> needsSave_{false};
    std::atomic<bool> requestPending_{false};
    mutable std::mutex errorMutex_;
    std::optional<StorageError> lastError_;
    CoalescedCall saveCall_; // main thread
    std::unique_ptr<SerialQueue> writer_; // last: drained first when the manager goes
};

} // namespace VeskKitCore
