/*
 * Keeps song records in memory, keyed by path, and mirrors them to one file. A lookup compares the
 * entry's stamp with the file's present one and drops the entry when they differ. Hits and stores
 * ask scheduleSave for a deadline, and startWorker puts persistenceLoop on the serial queue, where
 * it runs posted work and due saves and returns once neither is left. Where locks nest, the order
 * is file mutex, table mutex, worker mutex.
 */
#include "TolvaCore/Metadata/MetadataCache.h"

#include "TolvaCore/Metadata/MetadataCacheFile.h"

#include "VeskKitCore/Storage/AtomicFile.h"
#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

namespace Tolva {

namespace {

struct LoadedFile {
    MetadataCacheFile::Document document;
    bool compressed = false;
};

} // namespace

MetadataCache::MetadataCache() : MetadataCache(Options{}) {}

MetadataCache::MetadataCache(Options options)
    : options_(std::move(options))
    , persistence_(std::make_unique<VeskKitCore::SerialQueue>(QStringLiteral("tolva.metadata.cacheSaves")))
{
}

MetadataCache::~MetadataCache()
{
    {
        // Set under the worker mutex so that the loop cannot miss it between testing its wait
        // condition and falling asleep.
        std::lock_guard lock(workerMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    persistence_.reset(); // runs what was asked for, then ends its thread
    // Replaces any save still waiting for its deadline, since a stopping loop no longer runs
    // those. The queue has ended, so no job competes with it.
    saveNow();
}

std::optional<QString> MetadataCache::defaultFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return std::nullopt;
    return folder + QLatin1Char('/') + QLatin1String(MetadataCacheFile::fileName);
}

void MetadataCache::ensureLoaded()
{
    // Double-checked: the acquire pairs with the release store below, so a thread that sees true
    // also sees the loaded table. The second test, under the file mutex, stops two first callers
    // from both loading. The flag is set even when nothing could be read, so a missing file is not
    // tried again on each call.
    if (loaded_.load(std::memory_order_acquire))
        return;
    std::lock_guard fileLock(fileMutex_);
    if (loaded_.load(std::memory_order_acquire))
        return;
    loadFromDisk();
    loaded_.store(true, std::memory_order_release);
}

std::optional<SongDataContainer> MetadataCache::cachedMetadata(const QString& path)
{
    ensureLoaded();
    {
        // A path the table does not know is answered here, without touching the disk.
        std::lock_guard lock(tableMutex_);
        if (table_.find(path) == table_.end()) {
            ++totalMisses_;
            return std::nullopt;
        }
    }
    // The file is examined outside the lock.
    const std::optional<FileStamp> stamp = FileStamp::of(path);
    std::lock_guard lock(tableMutex_);
    // Looked up afresh, because another thread may have removed or replaced the entry while the
    // lock was released.
    const auto found = table_.find(path);
    if (found == table_.end()) {
        ++totalMisses_;
        return std::nullopt;
    }
    // A file whose stamp cannot be had counts as changed. Such a lookup adds to both the
    // invalidations and the misses.
    if (!stamp || !(*stamp == found->second.stamp)) {
        table_.erase(found);
        ++totalInvalidations_;
        ++totalMisses_;
        dirtyMetadata_ = true;
        scheduleSave();
        return std::nullopt;
    }
    // The access time decides what eviction and the stale check remove, so a mere hit is also
    // worth a save.
    found->second.lastAccessedAt = MetadataCacheFile::now();
    ++totalHits_;
    dirtyAccessTimes_ = true;
    scheduleSave();
    return *found->second.record;
}

void MetadataCache::store(const SongDataContainer& record, const QString& path, const FileStamp& stampBeforeRead)
{
    ensureLoaded();
    const double now = MetadataCacheFile::now();
    {
        std::lock_guard lock(tableMutex_);
        table_[path] = MetadataCacheEntry{std::make_shared<const SongDataContainer>(record), stampBeforeRead, now, now};
        dirtyMetadata_ = true;
        enforceCountLimit();
    }
    scheduleSave();
}

bool MetadataCache::entry(const QString& path, double modificationDate, qint64 size)
{
    ensureLoaded();
    std::lock_guard lock(tableMutex_);
    const auto found = table_.find(path);
    // The time is compared for exact equality, with no tolerance. This query counts as neither hit
    // nor miss and leaves the access time alone.
    return found != table_.end() && found->second.stamp.modificationDate == modificationDate
           && found->second.stamp.size == size;
}

void MetadataCache::invalidate(const QString& path)
{
    std::lock_guard lock(tableMutex_);
    if (table_.erase(path) > 0) {
        ++totalInvalidations_;
        dirtyMetadata_ = true;
        scheduleSave();
    }
}

void MetadataCache::clear()
{
    {
        std::lock_guard workerLock(workerMutex_);
        // Drops the waiting save, which the emptied table no longer needs.
        saveDeadline_.reset();
    }
    {
        std::lock_guard lock(tableMutex_);
        table_.clear();
        dirtyMetadata_ = false;
        dirtyAccessTimes_ = false;
    }
    // Posted so that the caller waits neither for the file mutex nor for the disk.
    post([this] {
        std::lock_guard fileLock(fileMutex_);
        deleteCacheFile();
    });
}

MetadataCacheStatistics MetadataCache::statistics()
{
    ensureLoaded();
    std::lock_guard lock(tableMutex_);
    MetadataCacheStatistics statistics;
    statistics.totalHits = totalHits_;
    statistics.totalMisses = totalMisses_;
    statistics.totalInvalidations = totalInvalidations_;
    statistics.currentSize = static_cast<qint64>(table_.size());
    const qint64 lookups = totalHits_ + totalMisses_;
    // A percentage: 3 hits and 1 miss give 75.0. Without lookups it is 0 instead of a division by
    // zero.
    statistics.hitRate = lookups == 0 ? 0.0 : 100.0 * static_cast<double>(totalHits_) / static_cast<double>(lookups);
    statistics.diskLoads = diskLoads_;
    statistics.diskSaves = diskSaves_;
    return statistics;
}

QString MetadataCache::statisticsText()
{
    const MetadataCacheStatistics s = statistics();
    return QStringLiteral("Cache Statistics - Hits: %1, Misses: %2, Invalidations: %3, Size: %4, Hit Rate: %5%, "
                          "Disk Loads: %6, Disk Saves: %7")
        .arg(s.totalHits)
        .arg(s.totalMisses)
        .arg(s.totalInvalidations)
        .arg(s.currentSize)
        .arg(QString::number(s.hitRate, 'f', 1))
        .arg(s.diskLoads)
        .arg(s.diskSaves);
}

bool MetadataCache::saveNow()
{
    std::lock_guard fileLock(fileMutex_);
    return performSave();
}

void MetadataCache::releaseMemory()
{
    // Must finish before the lock below: saveNow takes the same file mutex, which is not
    // recursive.
    saveNow();
    std::lock_guard fileLock(fileMutex_);
    std::lock_guard lock(tableMutex_);
    table_.clear();
    dirtyMetadata_ = false;
    dirtyAccessTimes_ = false;
    // Cleared while the file mutex is still held, so the next ensureLoaded can only start reading
    // after the table is empty.
    loaded_.store(false, std::memory_order_release);
}

// Under the file mutex.
void MetadataCache::loadFromDisk()
{
    if (!options_.filePath || !QFileInfo::exists(*options_.filePath))
        return;
    const QString& path = *options_.filePath;
    LoadedFile loaded;
    try {
        const std::optional<QByteArray> bytes = VeskKitCore::AtomicFile::read(path);
        if (!bytes)
            return;
        // No value here means the bytes are tried as bare JSON, the form that save writes when
        // compression yields nothing.
        const std::optional<QByteArray> json = MetadataCacheFile::decompress(*bytes);
        loaded.compressed = json.has_value();
        loaded.document = MetadataCacheFile::decode(json ? *json : *bytes, MetadataCacheFile::now());
    } catch (const std::exception&) {
        // A cache holds nothing that cannot be read again from the files: an unreadable one goes.
        deleteCacheFile();
        return;
    }
    if (!loaded.compressed) {
        applyLoaded(std::move(loaded.document.entries));
        return;
    }
    if (loaded.document.version != MetadataCacheFile::version) {
        deleteCacheFile();
        return;
    }
    applyLoaded(std::move(loaded.document.entries));
    {
        std::lock_guard lock(tableMutex_);
        ++diskLoads_;
    }
    runMaintenance();
}

void MetadataCache::applyLoaded(MetadataCacheTable loaded)
{
    std::lock_guard lock(tableMutex_);
    // Entries stored while the file was read are newer than the file's.
    for (auto& [path, entry] : table_)
        loaded[path] = std::move(entry);
    table_ = std::move(loaded);
}

void MetadataCache::runMaintenance()
{
    std::vector<QString> paths;
    {
        std::lock_guard lock(tableMutex_);
        const double cutoff = MetadataCacheFile::now() - staleAfterSeconds;
        const std::size_t before = table_.size();
        // With now at 3000000 the cutoff is 408000: an entry last used at 400000 goes, one used at
        // exactly 408000 stays.
        std::erase_if(table_, [cutoff](const auto& item) { return item.second.lastAccessedAt < cutoff; });
        if (table_.size() != before)
            dirtyMetadata_ = true;
        paths.reserve(table_.size());
        for (const auto& item : table_)
            paths.push_back(item.first);
    }
    // Checking up to tens of thousands of paths is slow, so it runs on the persistence thread over
    // a copied list, and the table is locked only to erase. The job may hold this because the
    // destructor ends the queue before the members go.
    post([this, paths = std::move(paths)] {
        std::vector<QString> gone;
        for (const QString& path : paths) {
            if (!QFileInfo::exists(path))
                gone.push_back(path);
        }
        if (gone.empty())
            return;
        std::lock_guard lock(tableMutex_);
        for (const QString& path : gone)
            table_.erase(path);
        dirtyMetadata_ = true;
        scheduleSave();
    });
}

// Under the file mutex.
bool MetadataCache::performSave()
{
    MetadataCacheTable snapshot;
    {
        std::lock_guard lock(tableMutex_);
        dirtyMetadata_ = false;
        dirtyAccessTimes_ = false;
        // The copy shares the records through their shared pointers, so the lock is held only
        // briefly and not during encoding and writing.
        snapshot = table_;
    }
    const bool saved = save(snapshot);
    std::lock_guard lock(tableMutex_);
    if (saved)
        ++diskSaves_;
    else if (!snapshot.empty())
        dirtyMetadata_ = true;
    return saved;
}

bool MetadataCache::save(const MetadataCacheTable& snapshot)
{
    if (!options_.filePath)
        return false;
    // An empty table never overwrites the file. After releaseMemory the destructor's save finds
    // the table empty, and the file must survive that.
    if (snapshot.empty())
        return true;
    const QByteArray json = MetadataCacheFile::encode(snapshot, MetadataCacheFile::now());
    const QByteArray compressed = MetadataCacheFile::compress(json);
    try {
        VeskKitCore::AtomicFile::write(*options_.filePath, compressed.isEmpty() ? json : compressed);
        return true;
    } catch (const VeskKitCore::StorageError&) {
        return false;
    }
}

void MetadataCache::deleteCacheFile()
{
    if (options_.filePath)
        QFile::remove(*options_.filePath);
}

// Under the table mutex.
void MetadataCache::enforceCountLimit()
{
    if (table_.size() <= countLimit)
        return;
    std::vector<std::pair<double, QString>> byAccess;
    byAccess.reserve(table_.size());
    for (const auto& [path, entry] : table_)
        byAccess.emplace_back(entry.lastAccessedAt, path);
    // Evicts down to well below the limit so that not every further store has to: 50001 entries
    // lose 10001 and leave 40000.
    const std::size_t evicted = table_.size() - countAfterEviction;
    // Only partitions: the least recently used entries end up in front, in no particular order,
    // which is cheaper than a full sort and enough for erasing them.
    std::nth_element(byAccess.begin(), byAccess.begin() + static_cast<std::ptrdiff_t>(evicted), byAccess.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t index = 0; index < evicted; ++index)
        table_.erase(byAccess[index].second);
    dirtyMetadata_ = true;
}

// Any thread; may be called under the table mutex (the worker mutex is taken after it, never before).
void MetadataCache::scheduleSave()
{
    std::lock_guard lock(workerMutex_);
    // Saved at most the delay after the first unsaved change, however busy the run: a crash loses no
    // more than that. A deadline already set is kept.
    if (saveDeadline_)
        return;
    saveDeadline_ = std::chrono::steady_clock::now() + options_.saveDelay;
    startWorker();
}

void MetadataCache::post(std::function<void()> work)
{
    std::lock_guard lock(workerMutex_);
    work_.push_back(std::move(work));
    startWorker();
}

// Under the worker mutex. The persistence work runs only while there is something to do: a save
// waiting for its deadline or posted file work. Nothing checks periodically.
void MetadataCache::startWorker()
{
    // Notifies even when the loop is already active, since it may be asleep waiting for a deadline
    // while new work has arrived.
    wake_.notify_all();
    // One loop at a time. Once stopping_ is set nothing more is submitted, so persistence_ is not
    // used after the destructor has reset it.
    if (workerActive_ || stopping_)
        return;
    workerActive_ = true;
    persistence_->async([this] { persistenceLoop(); });
}

void MetadataCache::persistenceLoop()
{
    std::unique_lock lock(workerMutex_);
    for (;;) {
        if (work_.empty() && saveDeadline_ && !stopping_) {
            // Compared with a copy, because clear can drop the deadline and a later change set
            // another; either ends the wait and the loop judges the new state.
            const auto waitedFor = saveDeadline_;
            wake_.wait_until(lock, *waitedFor,
                             [this, &waitedFor] { return stopping_ || !work_.empty() || saveDeadline_ != waitedFor; });
        }
        std::deque<std::function<void()>> work;
        work.swap(work_);
        bool saveDue = false;
        if (saveDeadline_ && *saveDeadline_ <= std::chrono::steady_clock::now() && !stopping_) {
            // Reset before the save runs, so a change made during the save gets a deadline of its
            // own.
            saveDeadline_.reset();
            saveDue = true;
        }
        if (work.empty() && !saveDue) {
            if (stopping_ || !saveDeadline_) {
                // Cleared under the same lock as the tests above: a request is either seen by this
                // pass or finds the flag false and submits a new loop.
                workerActive_ = false; // the next request starts the loop again
                return;
            }
            continue; // woken before the deadline
        }
        // The items and saveNow take the other mutexes, and scheduleSave takes this one under the
        // table mutex, so keeping it locked could deadlock.
        lock.unlock();
        // Work already asked for (a file deletion) still happens when stopping; saving is the destructor's.
        for (auto& item : work)
            item();
        // Comes after the items, so a deletion taken in the same pass cannot remove what this save
        // writes.
        if (saveDue)
            saveNow();
        lock.lock();
    }
}

} // namespace Tolva
