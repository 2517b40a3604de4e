#pragma once

#include "TolvaCore/Metadata/MetadataCache.h"
#include "TolvaCore/Metadata/SongDataReader.h"

#include "VeskKitCore/Dispatch/ConcurrentQueue.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Tolva {

// A file that could not be read: the walk went on without it.
struct ExtractionFailure {
    QString path;
    MetadataReadErrorCode code;
};

struct ExtractionResult {
    // One record per readable file, in input order.
    std::vector<SongDataContainer> records;
    std::vector<ExtractionFailure> failures;
    qint64 cacheHits = 0;
    qint64 cacheMisses = 0;
};

// Turns file paths into song-data records, many files at once, behind its own metadata cache. Up to as
// many workers as the machine has processors take the runs in the order they came and claim one file
// at a time from the oldest, so no task per file exists up front and all runs of one extractor together
// read at most that many files at once. Workers start with a run and end when no file is left; their
// threads come from a lazy queue and end when idle, so an extractor with nothing to read holds none.
//
// Threads: the workers read files and call the progress and batch callbacks; completions of the
// asynchronous forms run on the main queue. Never call the synchronous forms from a callback.
class ConcurrentSongDataExtractor {
public:
    using Progress = std::function<void(double fraction)>;
    using Batch = std::function<void(std::vector<SongDataContainer> records)>;

    explicit ConcurrentSongDataExtractor(MetadataCache::Options cacheOptions = {}, unsigned threadCount = 0);
    ~ConcurrentSongDataExtractor();
    ConcurrentSongDataExtractor(const ConcurrentSongDataExtractor&) = delete;
    ConcurrentSongDataExtractor& operator=(const ConcurrentSongDataExtractor&) = delete;

    unsigned maxConcurrentOperations() const noexcept { return workerLimit_; }
    MetadataCache& cache() noexcept { return cache_; }
    // Files read from disk so far (not taken from the cache), by every run.
    qint64 filesRead() const noexcept { return filesRead_.load(); }

    // Blocks until every file has been handled.
    ExtractionResult extractSongData(const QStringList& paths, Progress progress = {});
    // Hands the records out in batches of `batchSize` (the last holds the rest; 0 or less: one by one)
    // in completion order; returns after the last batch.
    ExtractionResult extractSongDataStreaming(const QStringList& paths, qint64 batchSize, const Batch& onBatch,
                                              Progress progress = {});
    // Whether a run looks its files up in the metadata cache and remembers what it read there.
    enum class CacheUse { remember, bypass };
    // What a run is handed: any paths (each resolved, folders and trashed files left out), or files a
    // walk found, already resolved, read as given without a look at each first.
    enum class Sources { anyPaths, resolvedFiles };
    // Returns at once: the batches and then `finished` (with the counts and failures; its records are
    // empty) run on the pool's threads. For callers that consume the batches while the run goes on.
    void startSongDataStreaming(const QStringList& paths, qint64 batchSize, Batch onBatch,
                                std::function<void(ExtractionResult)> finished, CacheUse cacheUse = CacheUse::remember,
                                Sources sources = Sources::anyPaths);
    // Returns at once; the completion runs on the main queue with the whole result.
    void extractSongData(const QStringList& paths, Progress progress, std::function<void(ExtractionResult)> completion);

    // For quitting: the files in hand are finished, no other file of any run is read, and every run ends
    // now or when its last file in hand is done (its result without the files never read). Runs started
    // later end at once, empty. Any thread but the workers'.
    void stop();

    // Paths that can be read: no folders, nothing in a trash folder. Input order is kept.
    static QStringList extractableURLs(const QStringList& paths);

private:
    struct Run;
    std::shared_ptr<Run> startRun(const QStringList& paths, Progress progress, qint64 batchSize, Batch onBatch,
                                  std::function<void(ExtractionResult)> finished, CacheUse cacheUse = CacheUse::remember,
                                  Sources sources = Sources::anyPaths);
    // The record of one file, through the cache when the run uses it.
    SongDataContainer read(const QString& path, CacheUse cacheUse, bool& hit);
    void work();
    void handle(Run& run, std::size_t index);
    // Counts `count` more files of the run as done; the thread that counts the last one closes it.
    void complete(Run& run, std::size_t count);
    void close(Run& run);

    MetadataCache cache_;
    std::atomic<qint64> filesRead_{0};
    const unsigned workerLimit_;
    std::mutex mutex_; // guards runs_, workers_ and stopping_
    std::deque<std::shared_ptr<Run>> runs_;
    unsigned workers_ = 0; // workers submitted and not yet ended
    bool stopping_ = false;
    std::unique_ptr<VeskKitCore::ConcurrentQueue> pool_; // last: its destructor waits for the workers
};

} // namespace Tolva
