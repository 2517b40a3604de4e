#pragma once

#include <QDateTime>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

namespace Tolva {

struct MonitoringStatistics {
    bool isMonitoring = false;
    bool isUsingPeriodicRescan = false;
    qint64 totalEventsDetected = 0;
    qint64 totalEventsFiltered = 0;
    qint64 totalUpdatesTriggered = 0;
    std::optional<QDateTime> lastEventTime;
    std::optional<QDateTime> lastUpdateTime;
    double debounceInterval = 2.0;

    double filterRate() const;
    QString summary() const;
};

// Watches the whole tree of the music folder with inotify (a watch per folder, added as folders
// appear) and calls its handler on the main queue one quiet period after the last event of a burst,
// when the tree holds audio files. Past the system's watch limit it falls back to rescanning the tree
// every `rescanInterval` seconds and says so. A folder that cannot be opened is tried again every 30 s.
//
// State: everything below `mutex_` is shared between the caller and the watcher thread, which does the
// reading, scanning and debouncing; the handler is copied under the mutex and run on the main queue,
// holding the monitor weakly.
class FileSystemMonitor : public std::enable_shared_from_this<FileSystemMonitor> {
public:
    using Handler = std::function<void()>;

    static constexpr double retryInterval = 30.0;
    static constexpr double rescanInterval = 60.0;

    static std::shared_ptr<FileSystemMonitor> make(QString directory, double debounceInterval);
    ~FileSystemMonitor();
    FileSystemMonitor(const FileSystemMonitor&) = delete;
    FileSystemMonitor& operator=(const FileSystemMonitor&) = delete;

    const QString& monitoredDirectory() const { return directory_; }
    // Keeps the earlier handler when already watching.
    void startMonitoring(Handler onChange);
    void stopMonitoring();
    bool takePendingChanges();
    MonitoringStatistics statistics() const;
    void resetStatistics();
    // Tests: pretends the watch limit is `count` watches.
    void setWatchLimitForTesting(int count) { watchLimitForTesting_ = count; }

private:
    struct PrivateTag {};

public:
    FileSystemMonitor(PrivateTag, QString directory, double debounceInterval);

private:
    void run(std::stop_token stop);
    bool openWatches();
    void closeWatches();
    // The folder and every folder below it that the library's rules enter.
    // Both answer the files already inside: they landed before any watch could tell of them.
    qint64 addWatchesUnder(const QString& folder);
    qint64 addWatchesBelow(const QString& folder);
    void fallBackToRescanning();
    bool addWatch(const QString& folder);
    void readEvents();
    // Collects the tracked audio files of the tree and reports them; counts the rejected entries.
    struct TreeScan {
        qint64 found = 0;
        qint64 filtered = 0;
        quint64 signature = 0;
        bool complete = true; // false: a folder could not be listed
    };
    TreeScan scanTree() const;
    void fireUpdate(bool onlyWhenChanged);
    void wakeWatcher();

    const QString directory_;
    const double debounceInterval_;
    int watchLimitForTesting_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    bool isMonitoring_ = false;
    bool periodicRescan_ = false;
    bool hasPendingChanges_ = false;
    Handler handler_;
    qint64 totalEventsDetected_ = 0;
    qint64 totalEventsFiltered_ = 0;
    qint64 totalUpdatesTriggered_ = 0;
    std::optional<QDateTime> lastEventTime_;
    std::optional<QDateTime> lastUpdateTime_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;

    // The watcher thread's own.
    int inotify_ = -1;
    int wakeDescriptor_ = -1;
    int watchCount_ = 0;
    std::unordered_map<int, QString> watchedFolders_;
    std::optional<quint64> lastSignature_;
    std::jthread thread_;
};

} // namespace Tolva
