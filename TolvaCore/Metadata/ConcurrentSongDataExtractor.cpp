/*
 * Reads song data from many files with a bounded set of workers. startRun wraps each call in a Run
 * and queues it; workers claim one index at a time from the front run, read that file through the
 * cache or directly, and store the outcome or add it to a batch. Each finished file is counted in
 * complete, and the thread that counts the last one builds the result and calls finished. The
 * blocking forms wait on a future which that callback fulfils. The extractor's mutex covers
 * claiming, a run's own mutex its results, and neither is held while a file is read.
 */
#include "TolvaCore/Metadata/ConcurrentSongDataExtractor.h"

#include "TagBridge/TagLibWrapper.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Logging/Logging.h"

#include <QFileInfo>

#include <algorithm>
#include <future>
#include <thread>
#include <optional>

namespace Tolva {

namespace {

const VeskKitCore::Logging& extractorLog()
{
    static const VeskKitCore::Logging logging(QStringLiteral("ConcurrentSongDataExtractor"), Log::metadata());
    return logging;
}

// The freedesktop trash lives in ".local/share/Trash" and, on other volumes, in ".Trash-<uid>".
bool isTrashed(const QString& path)
{
    return path.contains(QLatin1String("/.Trash/")) || path.contains(QLatin1String("/.Trash-"))
        || path.contains(QLatin1String("/.local/share/Trash/"));
}

// Files a walk found: nothing to look at, only the trash to leave out.
QStringList untrashed(const QStringList& files)
{
    QStringList kept = files;
    kept.removeIf(isTrashed);
    return kept;
}

// The canonical path is empty for a file that does not exist; the absolute path then stands in, so
// the read that fails can still name the file in the log.
QString resolved(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

} // namespace

// One call's files. `next` is claimed under the extractor's mutex; everything else under the run's own.
struct ConcurrentSongDataExtractor::Run {
    QStringList paths;
    // Index of the first file not yet claimed. A run stays queued only while this is below the
    // number of paths, which lets work() claim without a range check.
    std::size_t next = 0;
    // One slot per path, as in failures, so workers that finish out of order still give results in
    // input order.
    std::vector<std::optional<SongDataContainer>> records;
    std::vector<std::optional<MetadataReadErrorCode>> failures;
    Progress progress;
    std::size_t reportEvery = 1;
    qint64 batchSize = 0;
    Batch onBatch;
    std::function<void(ExtractionResult)> finished;
    CacheUse cacheUse = CacheUse::remember;
    Sources sources = Sources::anyPaths;

    std::mutex mutex;
    // Files finished, whether read, failed or given up by stop(); the run closes when this reaches
    // the number of paths.
    std::size_t done = 0;
    qint64 hits = 0;
    qint64 misses = 0;
    std::vector<SongDataContainer> buffer;
};

namespace {
unsigned workerCount(unsigned requested)
{
    // hardware_concurrency may return 0 when the count is unknown, and with no worker a run would
    // never end.
    const unsigned count = requested > 0 ? requested : std::thread::hardware_concurrency();
    return std::max(1u, count);
}
} // namespace

ConcurrentSongDataExtractor::ConcurrentSongDataExtractor(MetadataCache::Options cacheOptions, unsigned threadCount)
    : cache_(std::move(cacheOptions))
    , workerLimit_(workerCount(threadCount))
    , pool_(std::make_unique<VeskKitCore::ConcurrentQueue>(QStringLiteral("tolva.import.tagReads"), workerLimit_))
{
    TagLibWrapper::start();
    extractorLog().log(QStringLiteral("ConcurrentSongDataExtractor initialized with %1 concurrent operations").arg(workerLimit_));
}

ConcurrentSongDataExtractor::~ConcurrentSongDataExtractor()
{
    // Stopping first keeps the workers from claiming more files, so the reset waits only for the
    // files in hand.
    stop();
    pool_.reset();
}

void ConcurrentSongDataExtractor::stop()
{
    std::vector<std::pair<std::shared_ptr<Run>, std::size_t>> unclaimed;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const std::shared_ptr<Run>& run : runs_) {
            const auto total = static_cast<std::size_t>(run->paths.size());
            // With 100 paths, 40 claimed and 37 done, 60 are given up here: done rises to 97, and
            // the worker that finishes the last of the three in hand closes the run.
            unclaimed.emplace_back(run, total - run->next);
            run->next = total;
        }
        runs_.clear();
    }
    // Done after the lock is released, because complete may close the run and call its finished
    // callback, which could enter the extractor again.
    for (const auto& [run, count] : unclaimed)
        complete(*run, count);
}

QStringList ConcurrentSongDataExtractor::extractableURLs(const QStringList& paths)
{
    QStringList accepted;
    accepted.reserve(paths.size());
    for (const QString& path : paths) {
        if (isTrashed(path) || QFileInfo(path).isDir())
            continue;
        accepted.append(path);
    }
    return accepted;
}

std::shared_ptr<ConcurrentSongDataExtractor::Run>
ConcurrentSongDataExtractor::startRun(const QStringList& paths, Progress progress, qint64 batchSize, Batch onBatch,
                                      std::function<void(ExtractionResult)> finished, CacheUse cacheUse, Sources sources)
{
    auto run = std::make_shared<Run>();
    run->paths = sources == Sources::resolvedFiles ? untrashed(paths) : extractableURLs(paths);
    run->sources = sources;
    // Counted after filtering, so progress and the end of the run depend only on files that will
    // be claimed.
    const auto count = static_cast<std::size_t>(run->paths.size());
    // A run that hands its records out in batches keeps none of them.
    run->records.resize(onBatch ? 0 : count);
    run->failures.resize(count);
    // Gives about 50 progress steps: 230 files report at every 4th, while fewer than 100 report at
    // each one.
    run->reportEvery = count >= 50 ? count / 50 : 1;
    run->progress = std::move(progress);
    run->batchSize = batchSize;
    run->onBatch = std::move(onBatch);
    run->finished = std::move(finished);
    run->cacheUse = cacheUse;
    // An empty run has no last file to close it, so it must be finished here, on the caller's
    // thread and before startRun returns.
    bool stopped = count == 0;
    unsigned starting = 0;
    if (!stopped) {
        std::lock_guard lock(mutex_);
        stopped = stopping_;
    }
    if (stopped) {
        run->finished(ExtractionResult{});
        return run;
    }
    {
        std::lock_guard lock(mutex_);
        runs_.push_back(run);
        // Tops the workers up to the limit: with a limit of 8, 6 running and 5 files, 2 start. If
        // none can start, those already running reach this run in turn. Counting them under the
        // lock, before they are submitted, keeps a second caller from exceeding the limit.
        starting = static_cast<unsigned>(std::min<std::size_t>(workerLimit_ - workers_, count));
        workers_ += starting;
    }
    for (unsigned i = 0; i < starting; ++i)
        pool_->async([this] { work(); });
    return run;
}

ExtractionResult ConcurrentSongDataExtractor::extractSongData(const QStringList& paths, Progress progress)
{
    std::promise<ExtractionResult> promise;
    std::future<ExtractionResult> result = promise.get_future();
    startRun(paths, std::move(progress), 0, {}, [&promise](ExtractionResult done) { promise.set_value(std::move(done)); });
    return result.get();
}

ExtractionResult ConcurrentSongDataExtractor::extractSongDataStreaming(const QStringList& paths, qint64 batchSize,
                                                                       const Batch& onBatch, Progress progress)
{
    std::promise<ExtractionResult> promise;
    std::future<ExtractionResult> result = promise.get_future();
    // startRun takes an empty batch callback to mean that records are collected, so a missing one
    // is replaced by one that drops them.
    startRun(paths, std::move(progress), batchSize, onBatch ? onBatch : [](std::vector<SongDataContainer>) {},
             [&promise](ExtractionResult done) { promise.set_value(std::move(done)); });
    return result.get();
}

void ConcurrentSongDataExtractor::startSongDataStreaming(const QStringList& paths, qint64 batchSize, Batch onBatch,
                                                         std::function<void(ExtractionResult)> finished, CacheUse cacheUse,
                                                         Sources sources)
{
    startRun(paths, {}, batchSize, onBatch ? std::move(onBatch) : [](std::vector<SongDataContainer>) {}, std::move(finished),
             cacheUse, sources);
}

void ConcurrentSongDataExtractor::extractSongData(const QStringList& paths, Progress progress,
                                                  std::function<void(ExtractionResult)> completion)
{
    startRun(paths, std::move(progress), 0, {}, [completion = std::move(completion)](ExtractionResult done) {
        // The shared pointer lets the main-queue callback, whose captures are const, move the
        // records out instead of copying them.
        auto shared = std::make_shared<ExtractionResult>(std::move(done));
        VeskKitCore::onMainQueue([completion, shared] { completion(std::move(*shared)); });
    });
}

void ConcurrentSongDataExtractor::work()
{
    std::unique_lock lock(mutex_);
    while (true) {
        // The check and the decrement share one lock with startRun, so a new run is either seen by
        // this worker or finds its place free.
        if (stopping_ || runs_.empty()) {
            --workers_;
            return;
        }
        // This shared pointer keeps the run alive after it leaves the queue, which happens when
        // its last file is claimed, not when it is finished.
        std::shared_ptr<Run> run = runs_.front();
        const std::size_t index = run->next++;
        if (run->next == static_cast<std::size_t>(run->paths.size()))
            runs_.pop_front();
        lock.unlock();
        handle(*run, index);
        lock.lock();
    }
}

SongDataContainer ConcurrentSongDataExtractor::read(const QString& path, CacheUse cacheUse, bool& hit)
{
    if (cacheUse == CacheUse::remember) {
        if (std::optional<SongDataContainer> cached = cache_.cachedMetadata(path)) {
            hit = true;
            return std::move(*cached);
        }
    }
    if (cacheUse == CacheUse::bypass) {
        // Counted before the read, so files that turn out unreadable are included.
        ++filesRead_;
        return readSongData(path);
    }
    // Taken before the read: a file changed while it is read is read again next time.
    const std::optional<FileStamp> stamp = FileStamp::of(path);
    if (!stamp)
        throw MetadataReadError(MetadataReadErrorCode::notFound, QStringLiteral("No readable file at ") + path);
    ++filesRead_;
    SongDataContainer record = readSongData(path);
    cache_.store(record, path, *stamp);
    return record;
}

void ConcurrentSongDataExtractor::handle(Run& run, std::size_t index)
{
    const QString& given = run.paths.at(static_cast<qsizetype>(index));
    const QString path = run.sources == Sources::resolvedFiles ? given : resolved(given);
    std::optional<SongDataContainer> record;
    std::optional<MetadataReadErrorCode> failure;
    bool hit = false;
    // One bad file is logged and left behind; the walk goes on.
    try {
        record = read(path, run.cacheUse, hit);
    } catch (const MetadataReadError& error) {
        failure = error.code();
        record.reset();
        extractorLog().log(error.message(), VeskKitCore::LogType::warning);
    } catch (const std::exception& error) {
        // Any other exception is reported as not audio; letting it escape would leave the file
        // uncounted and the run open.
        failure = MetadataReadErrorCode::notAudio;
        record.reset();
        extractorLog().log(QStringLiteral("Reading %1 failed: %2").arg(path, QString::fromUtf8(error.what())),
                     VeskKitCore::LogType::warning);
    }

    std::vector<SongDataContainer> batch;
    {
        // A failed read or one that bypasses the cache leaves hit false and counts as a miss.
        std::lock_guard lock(run.mutex);
        (hit ? run.hits : run.misses) += 1;
        run.failures[index] = failure;
        if (record) {
            if (run.onBatch) {
                run.buffer.push_back(std::move(*record));
                // A batch size of 0 or less is met by the first record, so each goes out alone.
                // The full buffer is swapped out under the lock and delivered after it, so several
                // workers may be in the callback at once.
                if (static_cast<qint64>(run.buffer.size()) >= run.batchSize)
                    batch.swap(run.buffer);
            } else {
                run.records[index] = std::move(record);
            }
        }
    }
    if (!batch.empty())
        run.onBatch(std::move(batch));

    // Must follow the batch callback, otherwise another thread could close the run while this
    // batch is still being handled.
    complete(run, 1);
}

void ConcurrentSongDataExtractor::complete(Run& run, std::size_t count)
{
    bool last = false;
    {
        std::lock_guard lock(run.mutex);
        const auto total = static_cast<std::size_t>(run.paths.size());
        const std::size_t before = run.done;
        run.done += count;
        // Reports when done crosses a multiple of the step: with a step of 4, 7 to 8 reports and 8
        // to 9 does not. Holding the lock during the call keeps the fractions rising.
        if (run.progress && count > 0 && (run.done / run.reportEvery != before / run.reportEvery || run.done == total))
            run.progress(static_cast<double>(run.done) / static_cast<double>(std::max<std::size_t>(1, total)));
        last = count > 0 && run.done == total;
    }
    if (last)
        close(run);
}

// Every other file of the run is finished, its batch handled: this thread closes the run.
void ConcurrentSongDataExtractor::close(Run& run)
{
    // No lock is needed, as every other thread has already counted its files under the run's
    // mutex. This delivers the remainder: 25 records in batches of 10 leave 5 here.
    if (run.onBatch && !run.buffer.empty())
        run.onBatch(std::exchange(run.buffer, {}));
    ExtractionResult result;
    result.cacheHits = run.hits;
    result.cacheMisses = run.misses;
    // The records are empty for a batch run, hence the bounds check. Files given up by stop() have
    // neither a record nor a failure and are left out.
    for (std::size_t at = 0; at < run.failures.size(); ++at) {
        if (at < run.records.size() && run.records[at])
            result.records.push_back(std::move(*run.records[at]));
        if (run.failures[at])
            result.failures.push_back(ExtractionFailure{run.paths.at(static_cast<qsizetype>(at)), *run.failures[at]});
    }
    extractorLog().log(QStringLiteral("Concurrent metadata extraction completed: %1 files, %2 hits, %3 misses, %4 errors")
                     .arg(run.paths.size())
                     .arg(run.hits)
                     .arg(run.misses)
                     .arg(result.failures.size()));
    run.finished(std::move(result));
}

} // namespace Tolva
