/*
 * Runs one watcher thread that turns bursts of inotify events into single update calls. The thread
 * opens the watches, then sleeps in poll until events, a deadline or a stop request arrive;
 * reading events moves the deadline, and once it passes the tree is scanned and the handler queued
 * on the main queue. When watches run out, the same loop also scans at fixed intervals and
 * compares signatures to detect change. The mutex is not recursive, so helpers that lock it must
 * be called without it held. Stopping needs the stop request first and the wake-up second.
 */
#include "TolvaCore/Maintenance/FileSystemMonitor.h"

#include "TolvaCore/Maintenance/MaintenanceLog.h"
#include "TolvaCore/Maintenance/MusicFolderScanner.h"

#include "TolvaCore/Import/FolderWalk.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace Tolva {

namespace {

const Maintenance::LogSource monitorLog(QStringLiteral("FileSystemMonitor"));
// No IN_MODIFY: a file is finished when its writer closes it (or it is made, moved in, deleted or touched),
// and an event per written chunk woke this thread thousands of times during an import for nothing.
constexpr std::uint32_t watchMask =
    IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// After a read the kernel gathers further events this long before the thread looks again: a burst is
// read in a few large gulps instead of one wake-up per file, well inside any quiet period.
constexpr std::chrono::milliseconds gatherInterval{50};

QString timeText(const std::optional<QDateTime>& time)
{
    return time ? time->toLocalTime().toString(QStringLiteral("HH:mm:ss")) : QStringLiteral("Never");
}

} // namespace

double MonitoringStatistics::filterRate() const
{
    // Guards the division: before the first event the rate is 0 rather than NaN.
    return totalEventsDetected > 0 ? static_cast<double>(totalEventsFiltered) / static_cast<double>(totalEventsDetected) * 100.0 : 0.0;
}

QString MonitoringStatistics::summary() const
{
    return QStringList{
        QStringLiteral("File System Monitor Statistics:"),
        QStringLiteral("- Status: ") + (isMonitoring ? QStringLiteral("Active") : QStringLiteral("Inactive")),
        QStringLiteral("- Total Events Detected: %1").arg(totalEventsDetected),
        QStringLiteral("- Events Filtered: %1 (%2%)").arg(totalEventsFiltered).arg(QString::asprintf("%.1f", filterRate())),
        QStringLiteral("- Updates Triggered: %1").arg(totalUpdatesTriggered),
        QStringLiteral("- Last Event: ") + timeText(lastEventTime),
        QStringLiteral("- Last Update: ") + timeText(lastUpdateTime),
        QStringLiteral("- Debounce Interval: %1s").arg(QString::number(debounceInterval, 'f', 1)),
    }.join(QLatin1Char('\n'));
}

std::shared_ptr<FileSystemMonitor> FileSystemMonitor::make(QString directory, double debounceInterval)
{
    // fireUpdate calls weak_from_this, which needs an object owned by a shared_ptr. The
    // constructor is public so that make_shared can reach it, and its tag steers other code to
    // this function.
    return std::make_shared<FileSystemMonitor>(PrivateTag{}, std::move(directory), debounceInterval);
}

FileSystemMonitor::FileSystemMonitor(PrivateTag, QString directory, double debounceInterval)
    : directory_(std::move(directory)), debounceInterval_(debounceInterval)
{
    monitorLog.debug(QStringLiteral("FileSystemMonitor initialized for: ") + directory_);
}

// The jthread would request the stop and join by itself, but poll knows nothing of stop tokens and
// may be waiting without a timeout. The explicit wake-up keeps the join from hanging.
FileSystemMonitor::~FileSystemMonitor()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        wakeWatcher();
        thread_.join();
    }
}

void FileSystemMonitor::startMonitoring(Handler onChange)
{
    std::lock_guard lock(mutex_);
    // A joinable thread with isMonitoring_ still false is one that has not opened the folder yet
    // and may be retrying; it counts as started, so no second watcher is made.
    if (isMonitoring_ || thread_.joinable())
        return;
    handler_ = std::move(onChange);
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void FileSystemMonitor::stopMonitoring()
{
    // The thread is moved out under the mutex but joined without it, since run locks the mutex on
    // its way out and a join under the lock would deadlock. For the same reason this must not be
    // called on the watcher thread itself. The handler is kept, so an update already queued may
    // still call it after the stop.
    std::jthread stopping;
    {
        std::lock_guard lock(mutex_);
        stopping = std::move(thread_);
        deadline_.reset();
    }
    if (stopping.joinable()) {
        stopping.request_stop();
        wakeWatcher();
        // The watcher only sleeps in poll or on the condition; it ends at once.
        stopping.join();
    }
}

void FileSystemMonitor::wakeWatcher()
{
    {
        std::lock_guard lock(mutex_);
        // run closes the descriptor and sets it to -1 under this same mutex, so the write cannot
        // hit a closed or reused number. Nothing reads the counter back, so every later poll
        // returns at once: use this only after a stop request. If the descriptor does not exist
        // yet, run sees the request before it polls.
        if (wakeDescriptor_ >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(wakeDescriptor_, &one, sizeof one);
        }
    }
    wake_.notify_all();
}

bool FileSystemMonitor::takePendingChanges()
{
    std::lock_guard lock(mutex_);
    // Reads and clears in one step under the lock, so each change is reported to one caller.
    // Several updates before a call collapse into a single true.
    return std::exchange(hasPendingChanges_, false);
}

MonitoringStatistics FileSystemMonitor::statistics() const
{
    std::lock_guard lock(mutex_);
    // Filled by position, so the order must follow the fields of MonitoringStatistics.
    return {isMonitoring_, periodicRescan_, totalEventsDetected_, totalEventsFiltered_, totalUpdatesTriggered_,
            lastEventTime_, lastUpdateTime_, debounceInterval_};
}

void FileSystemMonitor::resetStatistics()
{
    std::lock_guard lock(mutex_);
    totalEventsDetected_ = totalEventsFiltered_ = totalUpdatesTriggered_ = 0;
    lastEventTime_.reset();
    lastUpdateTime_.reset();
}

// MARK: Watcher thread

bool FileSystemMonitor::addWatch(const QString& folder)
{
    if (watchLimitForTesting_ >= 0 && watchCount_ >= watchLimitForTesting_) {
        // Imitates the error the kernel gives at its watch limit, because callers tell that case
        // from other failures by errno.
        errno = ENOSPC;
        return false;
    }
    const int watch = ::inotify_add_watch(inotify_, QFile::encodeName(folder).constData(), watchMask | IN_ONLYDIR);
    if (watch < 0)
        return false;
    // inotify returns the same number for a folder it already watches. The path is then replaced
    // and the count left alone, so watching a folder twice counts once.
    if (watchedFolders_.insert_or_assign(watch, folder).second)
        ++watchCount_;
    return true;
}

qint64 FileSystemMonitor::addWatchesUnder(const QString& folder)
{
    // Only a full watch table switches to rescanning. Other failures, such as a folder that has
    // vanished again, carry on to the walk.
    if (!addWatch(folder) && errno == ENOSPC) {
        fallBackToRescanning();
        return 0;
    }
    return addWatchesBelow(folder);
}

void FileSystemMonitor::fallBackToRescanning()
{
    std::lock_guard lock(mutex_);
    // The warning is logged once, on the first switch. Nothing in this class sets the flag back,
    // so a later start of the same monitor rescans as well.
    if (std::exchange(periodicRescan_, true))
        return;
    qCWarning(Log::maintenance).noquote() << QStringLiteral("The system's limit of folder watches is reached; "
                                                            "the music folder is rescanned every %1 s instead")
                                                 .arg(rescanInterval);
}

qint64 FileSystemMonitor::addWatchesBelow(const QString& folder)
{
    qint64 files = 0;
    FolderWalk::Visitor visitor;
    visitor.file = [&files](const FolderWalk::Entry&) { ++files; };
    // Each folder is watched before it is listed, so a file copied into a new folder is either listed
    // here or told by an event: none falls between.
    visitor.folder = [this](const FolderWalk::Entry& entry) {
        // Read without the mutex, which is fine because this runs on the watcher thread, the only
        // one that writes the flag.
        if (periodicRescan_)
            return false;
        if (!addWatch(QFile::decodeName(entry.path)) && errno == ENOSPC) {
            fallBackToRescanning();
            return false;
        }
        return true;
    };
    const FolderWalk::Outcome outcome = FolderWalk::walk(folder, FolderWalk::libraryRules, visitor);
    // What cannot be listed cannot be watched inside either; the next event or rescan looks again.
    if (!outcome.complete())
        qCWarning(Log::maintenance).noquote() << "Folders that cannot be listed are not watched:" << outcome.describe();
    return files;
}

bool FileSystemMonitor::openWatches()
{
    // Non-blocking, because readEvents keeps reading until the queue is empty and would otherwise
    // hang on the last read.
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The top folder must have its own watch. Any failure here, even the watch limit, undoes the
    // opening, and run tries again after retryInterval.
    if (inotify_ < 0 || !QFileInfo(directory_).isDir() || !addWatch(directory_)) {
        monitorLog.debug(QStringLiteral("Failed to open directory for monitoring: ") + directory_);
        closeWatches();
        return false;
    }
    addWatchesBelow(directory_);
    // Takes a baseline so that the first periodic rescan does not report an untouched tree as
    // changed. After an incomplete scan no baseline is stored.
    if (periodicRescan_) {
        const TreeScan scan = scanTree();
        if (scan.complete)
            lastSignature_ = scan.signature;
    }
    std::lock_guard lock(mutex_);
    isMonitoring_ = true;
    monitorLog.debug(QStringLiteral("FileSystemMonitor started for: ") + directory_);
    return true;
}

// Closing the inotify descriptor also drops its watches in the kernel, so the count and the map
// start again from nothing. It also works when the descriptor was never opened.
void FileSystemMonitor::closeWatches()
{
    if (inotify_ >= 0)
        ::close(inotify_);
    inotify_ = -1;
    watchCount_ = 0;
    watchedFolders_.clear();
}

void FileSystemMonitor::readEvents()
{
    alignas(inotify_event) char buffer[16384];
    qint64 events = 0;
    for (;;) {
        const ssize_t length = ::read(inotify_, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (char* cursor = buffer; cursor < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(cursor);
            // Events vary in size: a fixed header followed by len bytes of padded name. The cursor
            // moves on before the event is examined, so the continue below cannot loop on the same
            // one.
            cursor += sizeof(inotify_event) + event->len;
            // The kernel dropped events. Counting this one ensures that a deadline is set and the
            // tree scanned even if nothing else was read.
            if (event->mask & IN_Q_OVERFLOW) {
                ++events;
                continue;
            }
            ++events;
            // A folder that appears (made or moved in) is watched with everything inside it.
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len > 0
                && event->name[0] != '.' && !periodicRescan_) {
                const auto parent = watchedFolders_.find(event->wd);
                if (parent != watchedFolders_.end())
                    events += addWatchesUnder(parent->second + QLatin1Char('/') + QString::fromLocal8Bit(event->name));
            }
        }
    }
    if (events == 0)
        return;
    std::lock_guard lock(mutex_);
    totalEventsDetected_ += events;
    lastEventTime_ = QDateTime::currentDateTimeUtc();
    // Every batch replaces the deadline. With an interval of 2 s, events read at 0 s and 1.5 s
    // lead to one update at about 3.5 s.
    deadline_ = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                       std::chrono::duration<double>(debounceInterval_));
}

FileSystemMonitor::TreeScan FileSystemMonitor::scanTree() const
{
    TreeScan scan;
    const bool withSignature = periodicRescan_;
    // Entry types come with the names; files are looked up only for the signature of a periodic rescan.
    FolderWalk::Visitor visitor;
    visitor.file = [&](const FolderWalk::Entry& entry) {
        if (!MusicFolderScanner::isAudioName(QFile::decodeName(entry.name))) {
            ++scan.filtered;
            return;
        }
        ++scan.found;
        struct stat status {};
        // Each file's path hash, size and modification time are mixed and the results summed, so
        // the order of listing does not matter. A file whose lookup fails still counts as found
        // but adds nothing to the signature.
        if (withSignature && ::fstatat(entry.folderDescriptor, entry.name, &status, 0) == 0)
            scan.signature += qHash(entry.path) ^ static_cast<quint64>(status.st_size) ^ static_cast<quint64>(status.st_mtim.tv_sec)
                              ^ static_cast<quint64>(status.st_mtim.tv_nsec);
    };
    visitor.folder = [&](const FolderWalk::Entry&) {
        ++scan.filtered;
        return true;
    };
    const FolderWalk::Outcome outcome = FolderWalk::walk(directory_, FolderWalk::libraryRules, visitor);
    scan.complete = outcome.complete();
    if (!scan.complete)
        qCWarning(Log::maintenance).noquote() << "The music folder could not be scanned whole:" << outcome.describe();
    return scan;
}

void FileSystemMonitor::fireUpdate(bool onlyWhenChanged)
{
    // found is the number of audio files in the whole tree, and filtered the other files and the
    // folders passed on the way.
    const auto [found, filtered, signature, complete] = scanTree();
    // A periodic rescan reports only a tree that changed since the last look; a scan that could not list
    // every folder says nothing about change.
    if (onlyWhenChanged && !complete)
        return;
    // Compared before the new signature is stored. An empty lastSignature_ equals no signature, so
    // without a baseline the first complete rescan counts as a change. Scans after events store
    // theirs too, which keeps the next rescan from reporting the same change again.
    const bool unchanged = lastSignature_ == signature;
    if (complete)
        lastSignature_ = signature;
    std::lock_guard lock(mutex_);
    totalEventsFiltered_ += filtered;
    // A tree without audio files triggers nothing, though its filtered entries have been counted.
    if (found == 0 || (onlyWhenChanged && unchanged))
        return;
    ++totalUpdatesTriggered_;
    lastUpdateTime_ = QDateTime::currentDateTimeUtc();
    hasPendingChanges_ = true;
    monitorLog.debug(QStringLiteral("Triggering selective library update (%1 files changed)").arg(found));
    VeskKitCore::onMainQueue([weak = weak_from_this()] {
        if (const auto monitor = weak.lock()) {
            Handler handler;
            {
                std::lock_guard lock(monitor->mutex_);
                // Copied so that the call happens without the mutex: the handler may then use
                // takePendingChanges or stopMonitoring, which lock it.
                handler = monitor->handler_;
            }
            if (handler)
                handler();
        }
    });
}

void FileSystemMonitor::run(std::stop_token stop)
{
    {
        std::lock_guard lock(mutex_);
        wakeDescriptor_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    const auto sleepFor = [&](double seconds) {
        std::unique_lock lock(mutex_);
        // The predicate is never true, so the sleep ends when the time is up or when a stop is
        // requested.
        wake_.wait_for(lock, stop, std::chrono::duration<double>(seconds), [] { return false; });
    };
    while (!stop.stop_requested() && !openWatches())
        sleepFor(retryInterval);

    auto nextRescan = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                             std::chrono::duration<double>(rescanInterval));
    while (!stop.stop_requested() && inotify_ >= 0) {
        int timeout = -1;
        std::optional<std::chrono::steady_clock::time_point> deadline;
        bool periodic = false;
        {
            std::lock_guard lock(mutex_);
            deadline = deadline_;
            periodic = periodicRescan_;
        }
        const auto now = std::chrono::steady_clock::now();
        auto until = deadline;
        if (periodic && (!until || nextRescan < *until))
            until = nextRescan;
        // With nothing scheduled the timeout stays -1 and poll waits for a descriptor. Otherwise
        // the cast cuts off fractions, and the added millisecond keeps poll from waking just
        // before the deadline: 1999.6 ms left gives 2000. The floor of 0 matters because a
        // negative timeout would wait forever.
        if (until)
            timeout = static_cast<int>(std::max<std::int64_t>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(*until - now).count() + 1));
        int wakeDescriptor = -1;
        {
            std::lock_guard lock(mutex_);
            wakeDescriptor = wakeDescriptor_;
        }
        pollfd descriptors[2] = {{inotify_, POLLIN, 0}, {wakeDescriptor, POLLIN, 0}};
        ::poll(descriptors, 2, timeout);
        if (stop.stop_requested())
            break;
        if (descriptors[0].revents & POLLIN) {
            readEvents();
            sleepFor(std::chrono::duration<double>(gatherInterval).count());
            if (stop.stop_requested())
                break;
        }
        const auto after = std::chrono::steady_clock::now();
        bool due = false;
        bool periodicDue = false;
        {
            std::lock_guard lock(mutex_);
            // Reads deadline_ afresh rather than the copy from above, since readEvents may just
            // have moved it and stopMonitoring may have cleared it. Events read in this pass
            // therefore postpone the update.
            if (deadline_ && after >= *deadline_) {
                deadline_.reset();
                due = true;
            }
        }
        if (periodic && after >= nextRescan) {
            // When both are due, the event update wins: it scans the tree anyway and reports
            // without requiring a changed signature. The next rescan is counted from now, so late
            // ones do not pile up.
            periodicDue = !due;
            nextRescan = after + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(rescanInterval));
        }
        if (due || periodicDue)
            fireUpdate(!due);
    }
    closeWatches();
    std::lock_guard lock(mutex_);
    if (wakeDescriptor_ >= 0)
        ::close(wakeDescriptor_);
    wakeDescriptor_ = -1;
    isMonitoring_ = false;
    // Cleared again because readEvents may have set a new deadline after stopMonitoring reset it;
    // a later start must not inherit it.
    deadline_.reset();
}

} // namespace Tolva
