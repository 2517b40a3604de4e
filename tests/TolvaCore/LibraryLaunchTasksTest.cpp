// Launch tasks correct dates added, years and lyrics from the files, page by page, resuming where they stopped.
#include "LibraryTestFixture.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include "TolvaCore/Library/Changes/TagDictionaryValues.h"

#include "TolvaKernel/KernelStorage.h"
#include "TolvaKernel/LibraryDatabase/LyricsRecord.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fileref.h>
#include <tpropertymap.h>

#include <map>

using namespace Tolva;
using namespace LibraryTesting;

namespace {

using Tags = std::map<QString, QString>;

// A library whose music folder is a fresh folder of tiny FLAC files copied from a fixture and tagged through
// TagLib. The launch tasks run on the global pool; each test waits for it and then for the main queue.
class LibraryLaunchTasksTest : public LibraryFixture {
protected:
    // The base fixture goes first because the connection needs its library. The folder path is
    // captured by value, so the provider does not reach into this object. With receiver as
    // context, the counter runs in the receiver's thread, even for a change announced from the
    // pool, and the connection ends with the receiver.
    void SetUp() override
    {
        LibraryFixture::SetUp();
        KernelStorage::setMusicFolderProvider([root = music.path()] { return std::optional(QUrl::fromLocalFile(root)); });
        QObject::connect(&library->events(), &LibraryEvents::changed, &receiver, [this] { ++updates; });
    }

    // The provider is set through a static function and would outlive the test, still naming a
    // temporary folder that is about to be deleted, so it is cleared before the base fixture winds
    // down.
    void TearDown() override
    {
        KernelStorage::setMusicFolderProvider({});
        LibraryFixture::TearDown();
    }

    // A FLAC file in the music folder with these tags; answers its path.
    QString audio(const QString& name, const Tags& tags = {})
    {
        const QString path = music.path() + QLatin1Char('/') + name;
        // Names may hold a subfolder, such as Artist/good.flac, and QFile::copy does not create
        // missing folders.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // 50 ms of silence made once with sox: no test forks a tool while the library's threads run.
        EXPECT_TRUE(QFile::copy(QStringLiteral(TOLVA_TEST_FIXTURES "/silence.flac"), path)) << path.toStdString();
        // The copy takes over the permissions of its source, so a read-only fixture would
        // otherwise make saving the tags fail.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        // Without tags the copy is left exactly as it is and TagLib never opens it.
        if (!tags.empty()) {
            TagLib::FileRef file(QFile::encodeName(path).constData());
            EXPECT_FALSE(file.isNull());
            TagLib::PropertyMap properties = file.file()->properties();
            for (const auto& [key, value] : tags)
                properties.replace(key.toStdString(), TagLib::String(value.toStdString(), TagLib::String::UTF8));
            file.file()->setProperties(properties);
            EXPECT_TRUE(file.save());
        }
        return path;
    }

    // The id doubles as the file name relative to the music folder. The asset URL points to a
    // place that does not exist, so a task that corrects such a row must have found the file
    // through its name.
    static SongRecord fileRow(const QString& id, const QDateTime& dateAdded = QDateTime::fromSecsSinceEpoch(1'000'000'000, Qt::UTC))
    {
        SongRecord row = songRow(id, id);
        row.filename = id;
        row.assetURL = QStringLiteral("file:///nowhere/") + id;
        row.dateAdded = dateAdded;
        return row;
    }

    // Starts the task as launch does and waits until it and what it handed to the main queue are done.
    void run(void (LibraryLaunchTasks::*start)())
    {
        (library->launchTasks().*start)();
        // The order matters: a task on the pool may still hand work to the main queue, so the pool
        // has to be finished before that queue is drained.
        VeskKitCore::waitForBackgroundWork();
        settle();
    }

    // Empty when the task did not get as far as recording an ending in this library object, for
    // instance because its sentinel was already there.
    std::optional<LibraryLaunchTasks::Outcome> outcome(const char* key) { return library->launchTasks().lastOutcome(key); }
    std::optional<QString> sentinel(const char* key) { return database().maintenance().metaValueForKey(QString::fromLatin1(key)); }
    // Dereferences without a check, so the id must belong to a saved row.
    SongRecord stored(const QString& id) { return *database().lookups().songRecord(id); }

    QTemporaryDir music;
    // Counts announcements, not songs: one task that corrects a thousand rows adds 1.
    int updates = 0;
    QObject receiver; // of the library's changes
};

// Ties a task's start method to the key that marks it done, so that one loop can cover the four
// tasks; the name only labels failures.
struct Task {
    void (LibraryLaunchTasks::*start)();
    const char* sentinel;
    const char* name;
};
const Task tasks[] = {
    {&LibraryLaunchTasks::runSoundCheckGainRemediation, LibraryLaunchTasks::soundCheckGainRemediationSentinel,
     "Sound Check gain remediation"},
    {&LibraryLaunchTasks::runRecentlyAddedBackfill, LibraryLaunchTasks::recentlyAddedBackfillSentinel, "Recently Added backfill"},
    {&LibraryLaunchTasks::runReleaseYearBackfill, LibraryLaunchTasks::releaseYearBackfillSentinel, "Release year backfill"},
    {&LibraryLaunchTasks::runLyricsBackfill, LibraryLaunchTasks::lyricsBackfillSentinel, "Lyrics backfill"},
};

TEST_F(LibraryLaunchTasksTest, DatesAddedFollowTheFilesBirthTimeBeyondOneSecond)
{
    struct Case {
        const char* file;
        qint64 offsetMSecs; // stored date minus birth time
        bool redated;
    };
    // A stored date may differ from the birth time by up to one second. 600 ms off stays, 1500 ms
    // off is replaced, and exactly 1000 ms off still stays, so the limit itself belongs to the
    // tolerated side.
    const Case cases[] = {{"near.flac", 600, false}, {"far.flac", -1500, true}, {"edge.flac", 1000, false}};
    std::vector<SongRecord> rows;
    std::map<QString, QDateTime> births;
    for (const Case& c : cases) {
        const QString path = audio(QString::fromLatin1(c.file));
        const QDateTime born = QFileInfo(path).birthTime();
        // Without a birth time there is nothing to compare with, so the test stops here and says
        // why.
        ASSERT_TRUE(born.isValid()) << "the file system keeps no birth times";
        births[c.file] = born;
        rows.push_back(fileRow(QString::fromLatin1(c.file), born.addMSecs(c.offsetMSecs)));
    }
    const QDateTime longAgo = QDateTime::fromSecsSinceEpoch(1'000'000'000, Qt::UTC);
    // A row whose file is not in the music folder must keep its old date.
    rows.push_back(fileRow(QStringLiteral("missing.flac"), longAgo));
    SongRecord system = fileRow(QStringLiteral("system"), longAgo);
    system.isSystemLibraryItem = true;
    system.filename.reset();
    // The URL leads to a real file made just now, so its date of long ago would surely change if
    // system items were not passed over.
    system.assetURL = QUrl::fromLocalFile(audio(QStringLiteral("system.flac"))).toString();
    rows.push_back(system);
    saveRows(rows);

    run(&LibraryLaunchTasks::runRecentlyAddedBackfill);

    for (const Case& c : cases) {
        // Worked out from the birth times read earlier, since the stored row may have been
        // rewritten by now.
        const QDateTime expected = c.redated ? births[c.file] : births[c.file].addMSecs(c.offsetMSecs);
        EXPECT_EQ(stored(QString::fromLatin1(c.file)).dateAdded.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch()) << c.file;
    }
    EXPECT_EQ(stored(QStringLiteral("missing.flac")).dateAdded, longAgo);
    EXPECT_EQ(stored(QStringLiteral("system")).dateAdded, longAgo);
    const auto redating = outcome(LibraryLaunchTasks::recentlyAddedBackfillSentinel);
    ASSERT_TRUE(redating);
    EXPECT_EQ(redating->ending, LibraryLaunchTasks::Ending::completed);
    // Only far.flac lies beyond the tolerance; the other two files are close enough, and the
    // missing and system rows are not touched.
    EXPECT_EQ(redating->corrected, 1);
    EXPECT_EQ(updates, 1);
    const auto stamp = sentinel(LibraryLaunchTasks::recentlyAddedBackfillSentinel);
    ASSERT_TRUE(stamp);
    bool isNumber = false;
    // The sentinel's value is the time of completion in seconds since 1970, with milliseconds as
    // the fraction, hence the tolerance of 0.001.
    EXPECT_NEAR(stamp->toDouble(&isNumber), time.now().toMSecsSinceEpoch() / 1000.0, 0.001);
    EXPECT_TRUE(isNumber);

    // Done once: a later start reads nothing, whatever has changed since.
    auto moved = stored(QStringLiteral("near.flac"));
    // Puts the date far outside the tolerance, so a second pass would have something to correct
    // and would be noticed.
    moved.dateAdded = longAgo;
    saveRows({moved});
    run(&LibraryLaunchTasks::runRecentlyAddedBackfill);
    EXPECT_EQ(stored(QStringLiteral("near.flac")).dateAdded, longAgo);
    EXPECT_EQ(updates, 1);
}

TEST_F(LibraryLaunchTasksTest, ReleaseYearsComeFromTheYearTagOfYearlessSongs)
{
    audio(QStringLiteral("Artist/good.flac"), {{"DATE", "1999"}});
    // A year with a month is refused as a whole; it is not shortened to 1999.
    audio(QStringLiteral("month.flac"), {{"YEAR", "1999-05"}});
    audio(QStringLiteral("zero.flac"), {{"DATE", "0"}});
    audio(QStringLiteral("untagged.flac"));
    audio(QStringLiteral("dated.flac"), {{"DATE", "2005"}});
    std::vector<SongRecord> rows;
    for (const char* id : {"Artist/good.flac", "month.flac", "zero.flac", "untagged.flac", "missing.flac"})
        rows.push_back(fileRow(QString::fromLatin1(id)));
    SongRecord dated = fileRow(QStringLiteral("dated.flac"));
    // Has a year already, so the differing 2005 in its file must not replace it.
    dated.yearReleased = 1990;
    rows.push_back(dated);
    saveRows(rows);

    run(&LibraryLaunchTasks::runReleaseYearBackfill);

    EXPECT_EQ(stored(QStringLiteral("Artist/good.flac")).yearReleased, 1999);
    for (const char* id : {"month.flac", "zero.flac", "untagged.flac", "missing.flac"})
        EXPECT_FALSE(stored(QString::fromLatin1(id)).yearReleased.has_value()) << id;
    EXPECT_EQ(stored(QStringLiteral("dated.flac")).yearReleased, 1990);
    const auto years = outcome(LibraryLaunchTasks::releaseYearBackfillSentinel);
    ASSERT_TRUE(years);
    // The five songs without a year count as candidates, the one with a missing file included.
    // Only good.flac yields a usable year, so just one is corrected.
    EXPECT_EQ(years->candidates, 5);
    EXPECT_EQ(years->corrected, 1);
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(sentinel(LibraryLaunchTasks::releaseYearBackfillSentinel));
}

TEST_F(LibraryLaunchTasksTest, LyricsComeFromTheTagsAndTimedLinesStay)
{
    audio(QStringLiteral("sung.flac"), {{"LYRICS", "la la la"}});
    audio(QStringLiteral("timed.flac"), {{"LYRICS", "plain words"}});
    audio(QStringLiteral("instrumental.flac"));
    audio(QStringLiteral("known.flac"), {{"LYRICS", "from the file"}});
    saveRows({fileRow(QStringLiteral("sung.flac")), fileRow(QStringLiteral("timed.flac")),
              fileRow(QStringLiteral("instrumental.flac")), fileRow(QStringLiteral("known.flac"))});
    TimedLyrics timed;
    timed.lines.push_back({1.0, QStringLiteral("timed line")});
    // Has timed lines but no plain text, so it is still a candidate: the file's words must be
    // added beside the timed line, not in its place.
    LibraryTesting::onDatabaseQueue(*library, [&] { database().lyrics().saveLyricsRecord(LyricsRecord(QStringLiteral("timed.flac"), std::nullopt, timed)); });
    // Already has plain text, so the words in its file must not overwrite what was typed in.
    LibraryTesting::onDatabaseQueue(*library, [&] { database().lyrics().saveLyricsRecord(LyricsRecord(QStringLiteral("known.flac"), QStringLiteral("typed in"), std::nullopt)); });

    run(&LibraryLaunchTasks::runLyricsBackfill);

    EXPECT_EQ(database().lyrics().lyricsRecord(QStringLiteral("sung.flac"))->plain, QStringLiteral("la la la"));
    const auto timedRow = database().lyrics().lyricsRecord(QStringLiteral("timed.flac"));
    EXPECT_EQ(timedRow->plain, QStringLiteral("plain words"));
    ASSERT_TRUE(timedRow->timedLyrics());
    EXPECT_EQ(timedRow->timedLyrics()->lines.size(), 1u);
    // A file without lyrics leaves no row behind, not even an empty one.
    EXPECT_FALSE(database().lyrics().lyricsRecord(QStringLiteral("instrumental.flac")).has_value());
    EXPECT_EQ(database().lyrics().lyricsRecord(QStringLiteral("known.flac"))->plain, QStringLiteral("typed in"));
    const auto lyrics = outcome(LibraryLaunchTasks::lyricsBackfillSentinel);
    ASSERT_TRUE(lyrics);
    // Everything but known.flac is a candidate, which makes 3; instrumental.flac has nothing to
    // offer, which leaves 2 corrected.
    EXPECT_EQ(lyrics->candidates, 3);
    EXPECT_EQ(lyrics->corrected, 2);
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(sentinel(LibraryLaunchTasks::lyricsBackfillSentinel));
}

// More songs than one page holds, all pointing at one file.
std::vector<SongRecord> songsOfOneFile(const QString& file, std::size_t count, const QDateTime& dateAdded)
{
    std::vector<SongRecord> rows;
    for (std::size_t index = 0; index < count; ++index) {
        // Padding to five digits makes the text order of the ids match their number order, so
        // song-00600 sorts after song-00599 and a test can tell which page a row falls into.
        SongRecord row = songRow(QStringLiteral("song-%1").arg(index, 5, 10, QLatin1Char('0')));
        row.filename = file;
        row.dateAdded = dateAdded;
        rows.push_back(row);
    }
    return rows;
}

TEST_F(LibraryLaunchTasksTest, EveryPageOfALargeLibraryIsCorrected)
{
    // Two full pages and a short third one, so the loop has to go on past the first page and also
    // handle a last page that is not full.
    const std::size_t count = 2 * LibraryLaunchTasks::backfillPageSize + 7;
    audio(QStringLiteral("shared.flac"), {{"DATE", "1999"}, {"LYRICS", "words"}});
    saveRows(songsOfOneFile(QStringLiteral("shared.flac"), count, QDateTime::fromSecsSinceEpoch(1'000'000'000, Qt::UTC)));

    run(&LibraryLaunchTasks::runReleaseYearBackfill);
    run(&LibraryLaunchTasks::runLyricsBackfill);

    for (const char* key : {LibraryLaunchTasks::releaseYearBackfillSentinel, LibraryLaunchTasks::lyricsBackfillSentinel}) {
        const auto ended = outcome(key);
        ASSERT_TRUE(ended) << key;
        EXPECT_EQ(ended->ending, LibraryLaunchTasks::Ending::completed) << key;
        EXPECT_EQ(ended->candidates, int(count)) << key;
        EXPECT_EQ(ended->corrected, int(count)) << key;
        EXPECT_TRUE(sentinel(key)) << key;
    }
    // The id is fixed while the count follows the page size: with pages of 500 there are 1007 rows
    // and this is the last. Fewer than 500 to a page and the row would not exist.
    EXPECT_EQ(stored(QStringLiteral("song-01006")).yearReleased, 1999);
    EXPECT_EQ(database().lyrics().lyricsRecord(QStringLiteral("song-01006"))->plain, QStringLiteral("words"));
    // One announcement per task, after all its pages are stored.
    EXPECT_EQ(updates, 2);
}

TEST_F(LibraryLaunchTasksTest, ABackfillStoppedPartWayResumesAfterThePagesItWrote)
{
    const std::size_t page = LibraryLaunchTasks::backfillPageSize;
    const std::size_t count = 2 * page + 7;
    const QString path = audio(QStringLiteral("shared.flac"));
    const QDateTime born = QFileInfo(path).birthTime();
    ASSERT_TRUE(born.isValid()) << "the file system keeps no birth times";
    // Three years off is far beyond the one second that is tolerated, so all the rows need
    // correcting.
    const QDateTime longAgo = born.addYears(-3);
    saveRows(songsOfOneFile(QStringLiteral("shared.flac"), count, longAgo));
    // The second page's write fails, as when a launch ends while it is under way.
    execute("CREATE TRIGGER refuse_one BEFORE UPDATE OF date_added ON songs WHEN OLD.id = 'song-00600' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");

    // The trigger refuses one row that must lie in the second page, so the page size may not
    // exceed 600. With pages of 500, rows 0 to 499 are stored before the failure.
    run(&LibraryLaunchTasks::runRecentlyAddedBackfill);
    const auto failed = outcome(LibraryLaunchTasks::recentlyAddedBackfillSentinel);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->ending, LibraryLaunchTasks::Ending::writeFailed);
    // Exactly one page: rows of the second page that come before the refused one do not count as
    // corrected.
    EXPECT_EQ(failed->corrected, int(page));
    // Without the sentinel the next launch starts the task again, which is what makes resuming
    // possible.
    EXPECT_FALSE(sentinel(LibraryLaunchTasks::recentlyAddedBackfillSentinel));
    EXPECT_EQ(stored(QStringLiteral("song-00000")).dateAdded.toMSecsSinceEpoch(), born.toMSecsSinceEpoch());
    EXPECT_EQ(stored(QStringLiteral("song-00600")).dateAdded, longAgo);
    EXPECT_EQ(updates, 1) << "the first page's dates are stored and announced";

    execute("DROP TRIGGER refuse_one");
    // Started again on the same library, as a later launch would; with the trigger gone, the
    // second page can now be written.
    run(&LibraryLaunchTasks::runRecentlyAddedBackfill);
    const auto resumed = outcome(LibraryLaunchTasks::recentlyAddedBackfillSentinel);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->ending, LibraryLaunchTasks::Ending::completed);
    // With pages of 500 that is 1007 - 500 = 507 candidates, so the place reached was remembered
    // between the runs.
    EXPECT_EQ(resumed->candidates, int(count - page)) << "the page written before is not read again";
    EXPECT_EQ(resumed->corrected, int(count - page));
    // One row from the first run, the row that was refused, and one near the end: together they
    // show that no page was skipped on resuming.
    for (const char* id : {"song-00000", "song-00600", "song-01006"})
        EXPECT_EQ(stored(QString::fromLatin1(id)).dateAdded.toMSecsSinceEpoch(), born.toMSecsSinceEpoch()) << id;
    EXPECT_TRUE(sentinel(LibraryLaunchTasks::recentlyAddedBackfillSentinel));
    // Done, the task keeps no other note of its own.
    EXPECT_EQ(onDatabaseQueue([&] {
                  // Counts the entries whose key begins with the task's prefix. One is left, the
                  // sentinel, so the note of how far the task had come is gone after completion.
                  return database().read("test", [](SQLite::Database& db) {
                      return db.execAndGet("SELECT COUNT(*) FROM schema_meta WHERE key LIKE 'recently_added%'").getInt();
                  });
              }),
              1);
}

TEST_F(LibraryLaunchTasksTest, TheGainRemediationOnlyRecordsItsSentinel)
{
    // The tag and the row carry the same gain, so a task that rewrote either of them would have a
    // value at hand to write.
    const QString path = audio(QStringLiteral("gain.flac"), {{"REPLAYGAIN_TRACK_GAIN", "-6.20 dB"}});
    SongRecord row = fileRow(QStringLiteral("gain.flac"));
    row.normalizationGainDb = -6.2;
    saveRows({row});
    // Hashes the whole file, sound included, so a change outside the tags would show as well.
    const auto contents = [&] {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    };
    const QByteArray before = contents();
    // Taken before the run because the hash alone would miss a rewrite with identical bytes.
    const QDateTime modified = QFileInfo(path).lastModified();

    run(&LibraryLaunchTasks::runSoundCheckGainRemediation);

    EXPECT_EQ(contents(), before);
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);
    EXPECT_EQ(stored(QStringLiteral("gain.flac")).normalizationGainDb, -6.2);
    EXPECT_EQ(updates, 0);
    EXPECT_TRUE(sentinel(LibraryLaunchTasks::soundCheckGainRemediationSentinel));
}

TEST_F(LibraryLaunchTasksTest, WithoutFileBasedSongsEveryTaskCompletes)
{
    SongRecord system = fileRow(QStringLiteral("system"));
    // System items have no file of their own to read, so the library holds songs but no
    // candidates.
    system.isSystemLibraryItem = true;
    saveRows({system});
    for (const Task& task : tasks)
        run(task.start);

    // Having nothing to do still counts as done: the sentinel is written, so later launches need
    // not look again, and no change is announced.
    for (const Task& task : tasks) {
        EXPECT_TRUE(sentinel(task.sentinel)) << task.name;
        const auto ended = outcome(task.sentinel);
        ASSERT_TRUE(ended) << task.name;
        EXPECT_EQ(ended->ending, LibraryLaunchTasks::Ending::completed) << task.name;
        EXPECT_EQ(ended->candidates, 0) << task.name;
        EXPECT_EQ(ended->corrected, 0) << task.name;
    }
    EXPECT_EQ(updates, 0);
}

TEST_F(LibraryLaunchTasksTest, APresentSentinelOfAnyValueMeansDone)
{
    // The file offers a year and lyrics, and its row carries an old date, so three of the tasks
    // would leave a visible trace if they ran.
    audio(QStringLiteral("a.flac"), {{"DATE", "1999"}, {"LYRICS", "words"}});
    saveRows({fileRow(QStringLiteral("a.flac"))});
    // The text is not a number, to show that only the presence of the key counts and its value is
    // not parsed.
    for (const Task& task : tasks)
        LibraryTesting::onDatabaseQueue(*library, [&] { database().maintenance().setMetaValue(QStringLiteral("not a time"), QString::fromLatin1(task.sentinel)); });

    for (const Task& task : tasks) {
        run(task.start);
        // No outcome at all, as opposed to a completed one with 0 candidates: the task ended at
        // its gate.
        EXPECT_FALSE(outcome(task.sentinel)) << task.name;
        // The value is left alone too; a skipped task does not put a fresh time in its place.
        EXPECT_EQ(sentinel(task.sentinel), QStringLiteral("not a time"));
    }
    EXPECT_FALSE(stored(QStringLiteral("a.flac")).yearReleased.has_value());
    EXPECT_FALSE(database().lyrics().lyricsRecord(QStringLiteral("a.flac")).has_value());
    EXPECT_EQ(stored(QStringLiteral("a.flac")).dateAdded, fileRow(QStringLiteral("a.flac")).dateAdded);
}

TEST_F(LibraryLaunchTasksTest, AFailedWriteLeavesTheSentinelUnsetForTheNextLaunch)
{
    audio(QStringLiteral("a.flac"), {{"DATE", "1999"}});
    saveRows({fileRow(QStringLiteral("a.flac"))});
    // Refuses any change of a year but leaves reading intact, so the task fails only after it has
    // found what to write.
    execute("CREATE TRIGGER refuse_years BEFORE UPDATE OF year_released ON songs BEGIN SELECT RAISE(ABORT, 'refused'); END");

    run(&LibraryLaunchTasks::runReleaseYearBackfill);
    const auto failed = outcome(LibraryLaunchTasks::releaseYearBackfillSentinel);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->ending, LibraryLaunchTasks::Ending::writeFailed);
    // Counts the years read from files, whether or not they could be stored, so it is 1 although
    // the row stays without a year.
    EXPECT_EQ(failed->found, 1);
    EXPECT_FALSE(stored(QStringLiteral("a.flac")).yearReleased.has_value());
    EXPECT_FALSE(sentinel(LibraryLaunchTasks::releaseYearBackfillSentinel));
    // Nothing was stored, so nothing is announced; compare the stopped date backfill, whose first
    // page was stored and announced.
    EXPECT_EQ(updates, 0);

    execute("DROP TRIGGER refuse_years");
    run(&LibraryLaunchTasks::runReleaseYearBackfill);
    EXPECT_EQ(stored(QStringLiteral("a.flac")).yearReleased, 1999);
    EXPECT_EQ(outcome(LibraryLaunchTasks::releaseYearBackfillSentinel)->ending, LibraryLaunchTasks::Ending::completed);
    EXPECT_TRUE(sentinel(LibraryLaunchTasks::releaseYearBackfillSentinel));
}

TEST_F(LibraryLaunchTasksTest, AnUnreadableSentinelSkipsTheLaunch)
{
    audio(QStringLiteral("a.flac"), {{"DATE", "1999"}});
    saveRows({fileRow(QStringLiteral("a.flac"))});
    // Takes away the table that holds the sentinels, so asking for one fails instead of answering
    // that it is unset.
    execute("DROP TABLE schema_meta");

    for (const Task& task : tasks) {
        run(task.start);
        const auto skipped = outcome(task.sentinel);
        ASSERT_TRUE(skipped) << task.name;
        // A failed read must not pass for an absent sentinel, or work already done would be
        // repeated; the task gives up for this launch and records why.
        EXPECT_EQ(skipped->ending, LibraryLaunchTasks::Ending::gateUnreadable) << task.name;
    }
    EXPECT_FALSE(stored(QStringLiteral("a.flac")).yearReleased.has_value());
}

TEST_F(LibraryLaunchTasksTest, NothingIsQueuedWhileARestoreRestartIsAwaited)
{
    // From here on the database is closed, and a task started now must not reach it.
    library->closeDatabaseForRestore();
    for (const Task& task : tasks) {
        run(task.start);
        // Differs from the unreadable sentinel, which records an ending: here the start returns
        // without queuing anything, so there is no outcome.
        EXPECT_FALSE(outcome(task.sentinel)) << task.name;
    }
}

TEST(TagDictionaryValuesTest, AReleaseYearIsAWholePositiveNumber)
{
    struct Case {
        QVariant year;
        std::optional<qint64> expected;
    };
    // The text must be a number as a whole: a plus sign and leading zeros pass, while a blank in
    // front or a month behind refuses it. Twenty nines exceed the largest qint64, about 9.2e18,
    // and give no year instead of a wrapped one. The number 1999 is refused because only text is
    // accepted.
    const Case cases[] = {
        {QStringLiteral("1999"), 1999},
        {QStringLiteral("+1999"), 1999},
        {QStringLiteral("0001"), 1},
        {QStringLiteral("0"), std::nullopt},
        {QStringLiteral("-5"), std::nullopt},
        {QStringLiteral("1999-05"), std::nullopt},
        {QStringLiteral(" 1999"), std::nullopt},
        {QStringLiteral("１９９９"), std::nullopt}, // digits of another script
        {QStringLiteral("99999999999999999999"), std::nullopt},
        {QString(), std::nullopt},
        {QVariant(1999), std::nullopt}, // not text
        {QVariant(), std::nullopt},
    };
    for (const Case& c : cases) {
        QVariantMap tags;
        // An invalid variant stands for a missing YEAR key. A null QString still makes a valid
        // variant, so that case tests a key that is present with an empty text.
        if (c.year.isValid())
            tags.insert(QStringLiteral("YEAR"), c.year);
        EXPECT_EQ(TagDictionaryValues::releaseYear(tags), c.expected) << c.year.toString().toStdString();
    }
}

TEST(TagDictionaryValuesTest, LyricsComeFromTheLyricsEntryOrTheFirstLanguageEntry)
{
    struct Case {
        QVariantMap tags;
        std::optional<QString> expected;
    };
    // An entry named exactly LYRICS decides alone: if it is empty or not text, no language entry
    // is tried in its stead. Otherwise the first key starting with "LYRICS:" counts. The map sorts
    // its keys, so LYRICS:A wins over LYRICS:B although it was inserted later, and a bare
    // "LYRICS:" sorts before both, so its empty value ends the search. LYRICSX lacks the colon and
    // does not match.
    const Case cases[] = {
        {{{"LYRICS", "plain"}, {"LYRICS:A", "other"}}, QStringLiteral("plain")},
        {{{"LYRICS", ""}, {"LYRICS:A", "other"}}, std::nullopt},
        {{{"LYRICS", 5}}, std::nullopt},
        {{{"LYRICS:B", "second"}, {"LYRICS:A", "first"}, {"LYRICSX", "no"}}, QStringLiteral("first")},
        {{{"LYRICS:", ""}, {"LYRICS:A", "first"}}, std::nullopt},
        {{{"TITLE", "t"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TagDictionaryValues::lyrics(c.tags), c.expected);
}

} // namespace
