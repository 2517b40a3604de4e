#pragma once

#include "TolvaCore/Metadata/MetadataCacheEntry.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Tolva {

struct MetadataCacheStatistics {
    qint64 totalHits = 0;
    qint64 totalMisses = 0;
    qint64 totalInvalidations = 0;
    qint64 currentSize = 0;
    double hitRate = 0;
    qint64 diskLoads = 0;
    qint64 diskSaves = 0;
    bool isPersistent = true;
};

// Remembers the record read from each audio file, by absolute path, while the file's modification time
// and size stay as they were when it was read. Each extractor owns one; all use the same file in the
// user's caches folder, and the last save replaces it.
//
// Threads: the table, counters and dirty flags live under `tableMutex_` and are touched from any
// thread. File work (load, save, deletion, existence checks) runs under `fileMutex_`, on the caller's
// thread for the first load and on the cache's own persistence thread otherwise. The file mutex may be
// taken before the table mutex, never the reverse.
class MetadataCache {
public:
    struct Options {
        // None: no file (nothing loads or saves).
        std::optional<QString> filePath = defaultFilePath();
        std::chrono::milliseconds saveDelay{5000};
    };

    static constexpr std::size_t countLimit = 50000;
    static constexpr std::size_t countAfterEviction = 40000;
    static constexpr double staleAfterSeconds = 2592000; // 30 days

    MetadataCache();
    explicit MetadataCache(Options options);
    // Stops the persistence thread and saves the whole table.
    ~MetadataCache();
    MetadataCache(const MetadataCache&) = delete;
    MetadataCache& operator=(const MetadataCache&) = delete;

    // "<caches folder>/metadata-cache-v3.bin"; none without a caches folder.
    static std::optional<QString> defaultFilePath();

    // A copy of the record when the entry's stamp still matches the file; drops an outdated entry.
    std::optional<SongDataContainer> cachedMetadata(const QString& path);
    // Remembers the record under the stamp the file had before it was read, so a file changed while
    // it was read is read again next time.
    void store(const SongDataContainer& record, const QString& path, const FileStamp& stampBeforeRead);
    // Whether the entry for the path was made for exactly this modification time and size.
    bool entry(const QString& path, double modificationDate, qint64 size);
    void invalidate(const QString& path);
    // Empties the table and deletes the file.
    void clear();
    MetadataCacheStatistics statistics();
    QString statisticsText();

    // Loads the file once, on first use.
    void ensureLoaded();
    // Saves the table now, on the calling thread (at quit, and when a caller must know it is written).
    bool saveNow();
    // Drops the table from memory (the file stays) so the next use reads the file again.
    void releaseMemory();

private:
    void loadFromDisk();
    void applyLoaded(MetadataCacheTable loaded);
    void runMaintenance();
    bool performSave();
    bool save(const MetadataCacheTable& snapshot);
    void deleteCacheFile();
    void enforceCountLimit();
    void scheduleSave();
    void post(std::function<void()> work);
    void startWorker();
    void persistenceLoop();

    Options options_;

    std::mutex tableMutex_;
    MetadataCacheTable table_;
    qint64 totalHits_ = 0;
    qint64 totalMisses_ = 0;
    qint64 totalInvalidations_ = 0;
    qint64 diskLoads_ = 0;
    qint64 diskSaves_ = 0;
    bool dirtyMetadata_ = false;
    bool dirtyAccessTimes_ = false;

    std::mutex fileMutex_;
    std::atomic<bool> loaded_{false};

    // The persistence work's state, under `workerMutex_`.
    std::mutex workerMutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    std::optional<std::chrono::steady_clock::time_point> saveDeadline_;
    bool stopping_ = false;
    bool workerActive_ = false; // the persistence loop is submitted or running
    std::unique_ptr<VeskKitCore::SerialQueue> persistence_; // its thread ends when idle
};

} // namespace Tolva
