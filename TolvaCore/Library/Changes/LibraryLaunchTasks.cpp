/*
 * Runs one-time maintenance tasks over the stored songs at launch, one after another in the
 * background, and marks each finished one in the library file under its sentinel key. The public
 * run methods only queue a task; the drain begins once start() has been called as well, in either
 * order. It skips a task whose sentinel is present and otherwise calls its body. The backfills
 * share one paged loop that reads a value from each song's file, writes what the page gave and
 * notes the row reached. A failed read or write leaves the sentinel unset, so a later launch can
 * carry on from that row.
 */
#include "TolvaCore/Library/Changes/LibraryLaunchTasks.h"

#include "TolvaCore/Library/Changes/LibraryChangeNotifications.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Export/LibraryWireEncoder.h"
#include "TolvaCore/Library/Changes/TagDictionaryValues.h"

#include "TolvaKernel/LibraryDatabase/StoredSongURL.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QFileInfo>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace Tolva {

LibraryLaunchTasks::LibraryLaunchTasks(LibraryContext& context, LibraryChangeNotifications& changes)
    : context_(context), changes_(changes)
{
}

namespace {

// Stored dates within this many seconds of the file's birth time are left alone.
constexpr double dateAddedTolerance = 1.0;

// One backfill that corrects song rows from their files: which rows it reads, what it finds in a file,
// how it writes what it found (answering the number of rows corrected), and its summary line.
template <typename Value>
struct FileCorrection {
    using Found = std::vector<std::pair<QString, Value>>;

    // Marks the task as done in the library file, and is also the stem of the key that holds its
    // progress.
    const char* sentinelKey = nullptr;
    QString taskName;
    // The two flags narrow the rows to be read; with neither set, the dates backfill goes through
    // songs whatever their year or lyrics.
    bool missingYear = false;
    bool missingLyrics = false;
    // Without candidate rows, stamp the sentinel at once and write no summary.
    bool finishesSilentlyWithoutRows = false;
    // "reconcile", "dates": the failure line reads "<task>: failed to reconcile <n> dates: <error>".
    QString writeVerb;
    QString writeNoun;
    // An empty answer leaves the song's row as it is.
    std::function<std::optional<Value>(const QString& path)> valueInFile;
    std::function<int(LibraryDatabase& database, const Found& found)> write;
    // Both numbers are ints, so swapping corrected and read would compile unnoticed.
    std::function<QString(int corrected, int read)> summary;
};

// A backfill that fills a column from one value of each file's tags: the release year of yearless
// songs, or else the plain lyrics of lyric-less ones.
template <typename Value>
FileCorrection<Value> tagCorrection(const char* sentinelKey, const QString& taskName, bool missingYear,
                                    const QString& valueNoun, const QString& candidateNoun,
                                    std::shared_ptr<LibraryTagReading> tagReader,
                                    std::optional<Value> (*valueInTags)(const QVariantMap&),
                                    void (MaintenanceQueries::*store)(const std::vector<std::pair<QString, Value>>&))
{
    // One flag decides both filters, so exactly one of them is set: true reads yearless songs,
    // false lyric-less ones. The value type has to fit the tag function and the store, qint64 for
    // years and QString for lyrics.
    return FileCorrection<Value>{
        .sentinelKey = sentinelKey,
        .taskName = taskName,
        .missingYear = missingYear,
        .missingLyrics = !missingYear,
        .finishesSilentlyWithoutRows = false,
        .writeVerb = QStringLiteral("write"),
        .writeNoun = valueNoun,
        .valueInFile = [tagReader, valueInTags](const QString& path) -> std::optional<Value> {
            // A missing tag reader and a file whose tags cannot be read both count as a file
            // without a value.
            const auto tags = tagReader ? tagReader->metadata(path) : std::nullopt;
            return tags ? valueInTags(*tags) : std::nullopt;
        },
        .write = [store](LibraryDatabase& database, const typename FileCorrection<Value>::Found& found) {
            (database.maintenance().*store)(found);
            // The store answers no count, so each row handed to it counts as corrected.
            return static_cast<int>(found.size());
        },
        .summary = [taskName, valueNoun, candidateNoun](int found, int read) {
            // With 12 found among 340 read, the lyrics task writes "Lyrics backfill: filled in 12
            // of 340 lyric-less song(s) from file tags".
            return found > 0 ? QStringLiteral("%1: filled in %2 of %3 %4 song(s) from file tags")
                                   .arg(taskName, QString::number(found), QString::number(read), candidateNoun)
                             : QStringLiteral("%1: no %2 found across %3 %4 songs")
                                   .arg(taskName, valueNoun, QString::number(read), candidateNoun);
        },
    };
}

} // namespace

void LibraryLaunchTasks::runSoundCheckGainRemediation()
{
    queueOnce(soundCheckGainRemediationSentinel,
              QStringLiteral("Sound Check gain remediation gate read failed; skipping this launch: "),
              &LibraryLaunchTasks::remediateSoundCheckGains);
}

void LibraryLaunchTasks::runRecentlyAddedBackfill()
{
    queueOnce(recentlyAddedBackfillSentinel,
              QStringLiteral("Recently Added backfill gate read failed; skipping this launch: "),
              &LibraryLaunchTasks::backfillRecentlyAddedDates);
}

void LibraryLaunchTasks::runReleaseYearBackfill()
{
    queueOnce(releaseYearBackfillSentinel, QStringLiteral("Release year backfill gate read failed; skipping this launch: "),
              &LibraryLaunchTasks::backfillReleaseYearsFromTags);
}

void LibraryLaunchTasks::runLyricsBackfill()
{
    queueOnce(lyricsBackfillSentinel, QStringLiteral("Lyrics backfill gate read failed; skipping this launch: "),
              &LibraryLaunchTasks::backfillLyricsFromTags);
}

void LibraryLaunchTasks::queueOnce(const char* sentinelKey, const QString& gateFailureLine,
                                   void (LibraryLaunchTasks::*body)(LibraryDatabase&))
{
    // A task turned away here is not kept for later in this launch; as nothing is stamped, it
    // stays due.
    if (context_.isAwaitingRestoreRestart())
        return;
    // The tasks run one after another: each passes over every file-based song, and side by side they
    // took the launch's cores and its reads of the library file.
    std::lock_guard lock(queuedMutex_);
    // Added before the drain is considered: a running drain will reach the task, and an idle one
    // is started for it.
    queued_.push_back({sentinelKey, gateFailureLine, body});
    drainIfStarted();
}

void LibraryLaunchTasks::start()
{
    // Tasks queued up to now begin here; those queued later set the drain going themselves.
    std::lock_guard lock(queuedMutex_);
    started_ = true;
    drainIfStarted();
}

void LibraryLaunchTasks::drainIfStarted()
{
    // The caller holds queuedMutex_, since the test and the setting of draining_ must be one step.
    // The flag keeps a second background run from starting, which is what makes the tasks run one
    // at a time.
    if (!started_ || draining_ || queued_.empty())
        return;
    draining_ = true;
    VeskKitCore::inBackground(context_.whileAlive([this] { runQueued(); }));
}

void LibraryLaunchTasks::runQueued()
{
    for (;;) {
        Queued next;
        {
            std::lock_guard lock(queuedMutex_);
            // Finding the queue empty and clearing draining_ happen under one lock. If the flag
            // were cleared later, a task queued in between would see a drain still running, start
            // none, and be left waiting.
            if (queued_.empty()) {
                draining_ = false;
                return;
            }
            next = std::move(queued_.front());
            queued_.pop_front();
        }
        // Runs without the lock, because a task can take long and others must still be able to
        // queue meanwhile.
        runOnce(next);
    }
}

void LibraryLaunchTasks::runOnce(const Queued& task)
{
    // The database is had on the task's thread: at launch it may still be opening, and only the main
    // thread refuses to wait for that.
    const auto database = context_.database();
    // Nothing is recorded or stamped without a database, so the task stays due.
    if (!database)
        return;
    std::optional<QString> sentinel;
    try {
        sentinel = database->maintenance().metaValueForKey(QString::fromLatin1(task.sentinelKey));
    } catch (const std::exception& error) {
        qCWarning(Log::library).noquote() << task.gateFailureLine + QString::fromUtf8(error.what());
        // An unreadable sentinel is not treated as an absent one: running the body could repeat
        // work that is already done.
        record(task.sentinelKey, {.ending = Ending::gateUnreadable});
        return;
    }
    // Only the presence of the sentinel counts, not the text stored under it.
    if (!sentinel)
        (this->*task.body)(*database);
}

// Corrects no rows; it records an empty outcome and stamps the sentinel, so that later launches
// stop at the gate.
void LibraryLaunchTasks::remediateSoundCheckGains(LibraryDatabase& database)
{
    context_.debugLog(QStringLiteral("Sound Check gain remediation: not run; no build of this program wrote such gains"));
    record(soundCheckGainRemediationSentinel, {});
    stampSentinel(database, soundCheckGainRemediationSentinel, QStringLiteral("Sound Check gain remediation"));
}

void LibraryLaunchTasks::backfillRecentlyAddedDates(LibraryDatabase& database)
{
    correctFromFiles(
        database,
        FileCorrection<QDateTime>{
            .sentinelKey = recentlyAddedBackfillSentinel,
            .taskName = QStringLiteral("Recently Added backfill"),
            .missingYear = false,
            .missingLyrics = false,
            .finishesSilentlyWithoutRows = true,
            .writeVerb = QStringLiteral("reconcile"),
            .writeNoun = QStringLiteral("dates"),
            .valueInFile = [](const QString& path) -> std::optional<QDateTime> {
                // Where the file system gives no birth time the date is invalid, and the song
                // keeps its stored one.
                const QDateTime born = QFileInfo(path).birthTime();
                return born.isValid() ? std::optional(born) : std::nullopt;
            },
            .write = [](LibraryDatabase& db, const FileCorrection<QDateTime>::Found& found) {
                // With a tolerance of 1.0, a date 0.4 seconds off stays and one 3 seconds off is
                // replaced. The count can therefore be lower than the number of dates found.
                return db.writes().setDatesAdded(found, dateAddedTolerance);
            },
            .summary = [](int corrected, int read) {
                return corrected > 0
                    ? QStringLiteral("Recently Added backfill: re-dated %1 file-based song(s) from filesystem").arg(corrected)
                    : QStringLiteral("Recently Added backfill: no rows needed re-dating across %1 songs").arg(read);
            },
        });
}

void LibraryLaunchTasks::backfillReleaseYearsFromTags(LibraryDatabase& database)
{
    correctFromFiles(database, tagCorrection<qint64>(releaseYearBackfillSentinel, QStringLiteral("Release year backfill"), true,
                                                     QStringLiteral("years"), QStringLiteral("yearless"),
                                                     context_.neighbours().tagReader, &TagDictionaryValues::releaseYear,
                                                     &MaintenanceQueries::setYearsReleased));
}

void LibraryLaunchTasks::backfillLyricsFromTags(LibraryDatabase& database)
{
    correctFromFiles(database, tagCorrection<QString>(lyricsBackfillSentinel, QStringLiteral("Lyrics backfill"), false,
                                                      QStringLiteral("lyrics"), QStringLiteral("lyric-less"),
                                                      context_.neighbours().tagReader, &TagDictionaryValues::lyrics,
                                                      &MaintenanceQueries::savePlainLyrics));
}

// Ends in one of three ways. A failed fetch or write records how far it got and stamps nothing; a
// run without rows, where the correction allows it, stamps at once; any other run logs its
// summary, announces its corrections and stamps. The counts cover this launch only, since a
// resumed run begins again from zero.
template <typename Correction>
void LibraryLaunchTasks::correctFromFiles(LibraryDatabase& database, const Correction& correction)
{
    const QString& task = correction.taskName;
    const QString progressKey = progressKeyFor(correction.sentinelKey);
    // Stored file names are checked before any file is touched: none may reach outside the folder.
    const std::optional<QString> musicFolder = StoredSongURL::musicFolderPath();
    Outcome outcome;
    // A launch that ended part way left the row after which its work was not yet written.
    std::int64_t afterRow = resumeRow(database, progressKey, task);
    // Counts pages in a row that found nothing: the twentieth saves the progress. A page with a
    // find saves at once and sets the count back to 0.
    constexpr int pagesBetweenNotes = 20;
    int pagesSinceNote = 0;
    // A page of rows at a time, each written before the next is read: a large library is never held whole.
    for (;;) {
        MaintenanceQueries::FileBasedSongPage page;
        try {
            page = database.maintenance().fileBasedSongs(correction.missingYear, correction.missingLyrics, afterRow,
                                                         backfillPageSize);
        } catch (const std::exception& error) {
            context_.warningLog(task + QStringLiteral(": failed to fetch song refs: ") + QString::fromUtf8(error.what()));
            finishEarly(correction.sentinelKey, {.ending = Ending::fetchFailed, .candidates = outcome.candidates,
                                                 .found = outcome.found, .corrected = outcome.corrected});
            return;
        }
        // Reached when there are no rows left, also after a whole number of full pages: with
        // exactly two pages of songs, the third fetch comes back empty.
        if (page.entries.empty())
            break;
        typename Correction::Found found;
        for (const auto& row : page.entries) {
            const auto url = StoredSongURL::resolve(musicFolder, false, row.filename, row.assetURL);
            // Such a row gives no value but still counts as a candidate, and the next page starts
            // after it.
            if (!url || !url->isLocalFile())
                continue;
            if (auto value = correction.valueInFile(url->toLocalFile()))
                found.emplace_back(row.id, std::move(*value));
        }
        // Both counts rise before the write, so a failed write reports its page as read and found,
        // while corrected keeps the total of the earlier pages.
        outcome.candidates += static_cast<int>(page.entries.size());
        outcome.found += static_cast<int>(found.size());
        try {
            // Files are read on the task's thread; the write joins the others on the database queue.
            if (!found.empty())
                outcome.corrected += context_.databaseQueue().sync([&] { return correction.write(database, found); });
        } catch (const std::exception& error) {
            context_.warningLog(QStringLiteral("%1: failed to %2 %3 %4: ")
                                    .arg(task, correction.writeVerb, QString::number(found.size()), correction.writeNoun)
                                + QString::fromUtf8(error.what()));
            finishEarly(correction.sentinelKey, {.ending = Ending::writeFailed, .candidates = outcome.candidates,
                                                 .found = outcome.found, .corrected = outcome.corrected});
            return;
        }
        // Moves past the rows without a value too, or a page that found nothing would be fetched
        // again without end. It comes after the write, so a page whose write failed is never noted
        // as done.
        afterRow = page.lastRow;
        // A page shorter than asked for is the last one. Its row need not be noted, because the
        // stamp below ends the task and clears the progress.
        if (page.entries.size() < backfillPageSize)
            break;
        // A page that wrote is noted at once; long stretches that write nothing, now and then.
        if (!found.empty() || ++pagesSinceNote >= pagesBetweenNotes) {
            saveProgress(database, progressKey, afterRow, task);
            pagesSinceNote = 0;
        }
    }
    if (outcome.candidates == 0 && correction.finishesSilentlyWithoutRows) {
        record(correction.sentinelKey, {});
        stampSentinel(database, correction.sentinelKey, task);
        return;
    }
    context_.debugLog(correction.summary(outcome.corrected, outcome.candidates));
    record(correction.sentinelKey, outcome);
    // One announcement after the last page, so readers refresh once for the whole run, and not at
    // all if no row changed.
    if (outcome.corrected > 0)
        announceFullRefresh();
    stampSentinel(database, correction.sentinelKey, task);
}

void LibraryLaunchTasks::finishEarly(const char* sentinelKey, Outcome outcome)
{
    record(sentinelKey, outcome);
    // What the pages before the failure wrote is stored: readers hear of it now, not at the next launch.
    if (outcome.corrected > 0)
        announceFullRefresh();
}

QString LibraryLaunchTasks::progressKeyFor(const char* sentinelKey)
{
    // A sentinel key "abc" gives "abc_written_through_row", so each task resumes from a row of its
    // own.
    return QString::fromLatin1(sentinelKey) + QStringLiteral("_written_through_row");
}

std::int64_t LibraryLaunchTasks::resumeRow(LibraryDatabase& database, const QString& progressKey, const QString& taskName)
{
    try {
        const std::optional<QString> stored = database.maintenance().metaValueForKey(progressKey);
        bool isNumber = false;
        // "1200" resumes after row 1200; a missing, non-numeric, zero or negative value gives 0,
        // the start.
        const qint64 row = stored ? stored->toLongLong(&isNumber) : 0;
        return isNumber && row > 0 ? row : 0;
    } catch (const std::exception& error) {
        // Starting over costs time, never a correction.
        context_.warningLog(taskName + QStringLiteral(": failed to read where the last launch stopped: ")
                            + QString::fromUtf8(error.what()));
        return 0;
    }
}

void LibraryLaunchTasks::saveProgress(LibraryDatabase& database, const QString& progressKey, std::int64_t row,
                                      const QString& taskName)
{
    try {
        context_.databaseQueue().sync([&] { database.maintenance().setMetaValue(QString::number(row), progressKey); });
    } catch (const std::exception& error) {
        // The pages written stay written; a later launch only reads them again.
        context_.warningLog(taskName + QStringLiteral(": failed to note the rows done: ") + QString::fromUtf8(error.what()));
    }
}

void LibraryLaunchTasks::stampSentinel(LibraryDatabase& database, const char* sentinelKey, const QString& taskName)
{
    // Milliseconds become seconds with a fraction: 1500 is stored as 1.5.
    const double secondsSince1970 = static_cast<double>(VeskKitCore::Clock::current().now().toMSecsSinceEpoch()) / 1000.0;
    try {
        // The sentinel is set before the progress is cleared. If only the first succeeds, the task
        // still counts as done and the leftover row is not read again.
        context_.databaseQueue().sync([&] {
            database.maintenance().setMetaValue(QString::fromStdString(LibraryWireEncoder::numberText(secondsSince1970)),
                                                QString::fromLatin1(sentinelKey));
            database.maintenance().setMetaValue(std::nullopt, progressKeyFor(sentinelKey));
        });
    } catch (const std::exception& error) {
        context_.warningLog(taskName + QStringLiteral(": failed to stamp completion sentinel: ") + QString::fromUtf8(error.what()));
    }
}

std::optional<LibraryLaunchTasks::Outcome> LibraryLaunchTasks::lastOutcome(const char* sentinelKey) const
{
    std::lock_guard lock(outcomesMutex_);
    const auto it = outcomes_.find(QString::fromLatin1(sentinelKey));
    // Empty when the task has recorded nothing since this object was made, for instance because
    // its sentinel was already there.
    return it == outcomes_.end() ? std::nullopt : std::optional(it->second);
}

void LibraryLaunchTasks::record(const char* sentinelKey, Outcome outcome)
{
    // Tasks record on the background thread while lastOutcome may be asked from another, hence the
    // lock. A later outcome replaces the earlier one under the same key.
    std::lock_guard lock(outcomesMutex_);
    outcomes_[QString::fromLatin1(sentinelKey)] = outcome;
}

void LibraryLaunchTasks::announceFullRefresh()
{
    changes_.noteChange(LibraryChangePayload::ChangeKind::fullRefresh, {});
}

} // namespace Tolva
