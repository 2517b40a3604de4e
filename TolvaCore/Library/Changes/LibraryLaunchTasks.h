#pragma once

#include "TolvaCore/Library/Context/LibraryContext.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace Tolva {

class LibraryChangeNotifications;

// The one-shot maintenance tasks started at launch. Each start only queues its task in the background
// and returns, and the queued tasks run once the library has loaded; nothing is queued while a restore
// restart is awaited or without a database. A task runs at most once per library database: when it
// completes it writes its sentinel (the completion time in seconds since 1970) into schema_meta, last,
// and a task whose sentinel is present or cannot be read does nothing. A task that fails before its
// sentinel runs again at the next launch.
class LibraryLaunchTasks {
public:
    LibraryLaunchTasks(LibraryContext& context, LibraryChangeNotifications& changes);
    static constexpr const char* soundCheckGainRemediationSentinel = "soundcheck_gain_remediation_v1";
    static constexpr const char* recentlyAddedBackfillSentinel = "recently_added_date_backfill_v2";
    static constexpr const char* releaseYearBackfillSentinel = "release_year_backfill_v1";
    static constexpr const char* lyricsBackfillSentinel = "lyrics_backfill_v1";
    // The file-based songs a backfill reads, corrects and writes at a time.
    static constexpr std::size_t backfillPageSize = 500;

    // How a task's body last ended, kept so that its work can be checked without reading its log lines.
    enum class Ending { gateUnreadable, fetchFailed, writeFailed, completed };
    struct Outcome {
        Ending ending = Ending::completed;
        int candidates = 0; // rows read
        int found = 0; // rows whose file held a value
        int corrected = 0; // rows written
    };
    // None when the task's body has not run since the library was made (and its gate was readable).
    std::optional<Outcome> lastOutcome(const char* sentinelKey) const;

    // The queued tasks wait until the library is usable: each reads every file-based song, which the
    // launch's first screen must not wait behind. Called once the library has loaded; tasks queued from
    // then on run at once.
    void start();

    void runSoundCheckGainRemediation();
    void runRecentlyAddedBackfill();
    void runReleaseYearBackfill();
    void runLyricsBackfill();

    // The bodies, run on the background queue once the sentinel is found missing.
    //
    // The remediation of loudness gains written into files is never run: no build of this program wrote
    // such gains, and a gain without a peak may come from any tagger. It only records its sentinel and
    // touches neither files nor stored gains.
    void remediateSoundCheckGains(LibraryDatabase& database);
    // Each file-based song's date added becomes its file's birth time when they differ by more than a
    // second; files without a birth time are skipped.
    void backfillRecentlyAddedDates(LibraryDatabase& database);
    // File-based songs without a release year get the year of their file's "YEAR" tag.
    void backfillReleaseYearsFromTags(LibraryDatabase& database);
    // File-based songs without plain lyrics get the lyrics of their file's tags; timed lyrics stay.
    void backfillLyricsFromTags(LibraryDatabase& database);

private:
    // A task waiting its turn: its sentinel, the line for a sentinel that cannot be read, its body.
    struct Queued {
        const char* sentinelKey = nullptr;
        QString gateFailureLine;
        void (LibraryLaunchTasks::*body)(LibraryDatabase&) = nullptr;
    };
    // Queues the task; the queued tasks run in order, one at a time, on one background task.
    void queueOnce(const char* sentinelKey, const QString& gateFailureLine,
                   void (LibraryLaunchTasks::*body)(LibraryDatabase&));
    // Starts a background task draining the queue unless one runs or the tasks wait; under queuedMutex_.
    void drainIfStarted();
    void runQueued();
    // Runs the body unless the sentinel is present or cannot be read.
    void runOnce(const Queued& task);
    // Reads the candidates a page at a time, finds each one's value in its file, writes each page's
    // values, and stamps the sentinel; see the cpp for the lines it writes. A page written is noted in
    // schema_meta (under the sentinel's key with "_written_through_row"), so that a launch ended part way
    // is followed by one that starts after it; the stamp removes the note.
    template <typename Correction>
    void correctFromFiles(LibraryDatabase& database, const Correction& correction);
    // Records a body that stopped on a failure, announcing what its earlier pages wrote.
    void finishEarly(const char* sentinelKey, Outcome outcome);
    static QString progressKeyFor(const char* sentinelKey);
    std::int64_t resumeRow(LibraryDatabase& database, const QString& progressKey, const QString& taskName);
    void saveProgress(LibraryDatabase& database, const QString& progressKey, std::int64_t row, const QString& taskName);
    void stampSentinel(LibraryDatabase& database, const char* sentinelKey, const QString& taskName);
    void announceFullRefresh();
    void record(const char* sentinelKey, Outcome outcome);
    LibraryContext& context_;
    LibraryChangeNotifications& changes_;
    std::mutex queuedMutex_;
    std::deque<Queued> queued_; // guarded by queuedMutex_
    bool draining_ = false; // guarded by queuedMutex_: a background task is running the queued ones
    bool started_ = false; // guarded by queuedMutex_: the library is usable and the tasks may run
    mutable std::mutex outcomesMutex_;
    std::map<QString, Outcome> outcomes_;
};

} // namespace Tolva
