// Watching the music folder: a burst is one report, a folder moved in is counted and watched, folders without
// audio never report, half-written files wait.
#include "../Import/FolderTrees.h"
#include "MaintenanceTestSupport.h"

#include "TolvaCore/Maintenance/FileSystemMonitor.h"
#include "TolvaCore/Maintenance/MusicFolderScanner.h"

#include "Support/EventLoop.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

using namespace Tolva;
using namespace std::chrono_literals;

namespace {

constexpr double quietPeriod = 0.2;

struct Watched {
    QTemporaryDir folder;
    std::shared_ptr<FileSystemMonitor> monitor = FileSystemMonitor::make(folder.path(), quietPeriod);
    std::atomic<int> calls{0};

    void start()
    {
        monitor->startMonitoring([this] { ++calls; });
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return monitor->statistics().isMonitoring; }));
    }
    QString path(const QString& relative) const { return folder.path() + QLatin1Char('/') + relative; }
};

} // namespace

TEST(AudioNameTest, FiltersHiddenPartialAndNonAudioNames)
{
    for (const char* accepted : {"Track.MP3", "song.flac", "a.m4a"})
        EXPECT_TRUE(MusicFolderScanner::isAudioName(QString::fromLatin1(accepted))) << accepted;
    for (const char* rejected : {".hidden.mp3", "~track.mp3", "track.mp3.crdownload", "song.mp3.part", "cover.jpg", ".DS_Store", "mp3"})
        EXPECT_FALSE(MusicFolderScanner::isAudioName(QString::fromLatin1(rejected))) << rejected;
}

TEST(AudioNameTest, TheFolderWalkAcceptsWhatTheNameTestAccepts)
{
    QTemporaryDir folder;
    const QStringList names{QStringLiteral("Track.MP3"), QStringLiteral("song.flac"), QStringLiteral("a.m4a"),
                            QStringLiteral("b.Opus"), QStringLiteral("~track.mp3"), QStringLiteral("song.mp3.part"),
                            QStringLiteral("cover.jpg"), QStringLiteral("mp3"), QStringLiteral("notes.mp3.download"),
                            QStringLiteral("Årets låt.ogg"), QStringLiteral("song.ﬂac"), QStringLiteral("long.extension")};
    QSet<QString> expected;
    for (const QString& name : names) {
        MaintenanceTesting::writeAudio(folder.path() + QLatin1Char('/') + name, QStringLiteral("x"));
        if (MusicFolderScanner::isAudioName(name))
            expected.insert(folder.path() + QLatin1Char('/') + name);
    }
    std::vector<qint64> times;
    const std::vector<QString> found = MusicFolderScanner::enumerateAudioFiles(folder.path(), &times);
    EXPECT_EQ(QSet<QString>(found.begin(), found.end()), expected);
    EXPECT_EQ(times.size(), found.size());
    EXPECT_EQ(expected.size(), 5);
}

TEST(FileSystemMonitorTest, ABurstInANewSubfolderYieldsOneReport)
{
#if defined(__SANITIZE_THREAD__)
    // Whether the files land before or after the new folders' watches is a race with the kernel that
    // the sanitizer's slowness loses; the address-sanitizer build runs it.
    GTEST_SKIP() << "timing of watch creation under the thread sanitizer";
#endif
    Watched watched;
    MaintenanceTesting::writeAudio(watched.path("old.mp3"), "Old");
    watched.start();
    // A folder made after the start is watched as well, and so is the folder inside it.
    QDir().mkpath(watched.path("New/Deeper"));
    // The new folders are watched once their creation is counted (a fixed wait was too short on a
    // loaded machine, and the files then went unseen).
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return watched.monitor->statistics().totalEventsDetected >= 1; }));
    for (int index = 0; index < 10; ++index)
        MaintenanceTesting::writeAudio(watched.path(QStringLiteral("New/Deeper/%1.mp3").arg(index)), "x");
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return watched.calls.load() >= 1; }));
    TestSupport::processEventsFor(400ms);
    EXPECT_EQ(watched.calls.load(), 1);
    const MonitoringStatistics statistics = watched.monitor->statistics();
    EXPECT_EQ(statistics.totalUpdatesTriggered, 1);
    EXPECT_GE(statistics.totalEventsDetected, 10);
    EXPECT_TRUE(watched.monitor->takePendingChanges());
    EXPECT_FALSE(watched.monitor->takePendingChanges());
    EXPECT_TRUE(statistics.summary().startsWith(QStringLiteral("File System Monitor Statistics:\n- Status: Active")));
}

// A folder moved in whole brings files no watch saw arrive: they count as seen, and the folder inside it is
// watched from then on.
TEST(FileSystemMonitorTest, AFolderMovedInCountsTheFilesItBringsAndIsWatched)
{
    Watched watched;
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(outside.path() + QStringLiteral("/Album/Disc 2")));
    for (const char* name : {"Album/1.mp3", "Album/2.mp3", "Album/Disc 2/3.mp3"})
        MaintenanceTesting::writeAudio(outside.path() + QLatin1Char('/') + QString::fromLatin1(name), "x");
    watched.start();
    ASSERT_TRUE(QDir().rename(outside.path() + QStringLiteral("/Album"), watched.path(QStringLiteral("Album"))));
    // The move and the three files it brought.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return watched.monitor->statistics().totalEventsDetected >= 4; }))
        << watched.monitor->statistics().totalEventsDetected;
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return watched.calls.load() >= 1; }));

    MaintenanceTesting::writeAudio(watched.path(QStringLiteral("Album/Disc 2/4.mp3")), "x");
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return watched.calls.load() >= 2; })) << "the deeper folder is watched";
}

TEST(FileSystemMonitorTest, AFolderWithoutAudioNeverReports)
{
    Watched watched;
    watched.start();
    MaintenanceTesting::writeAudio(watched.path("notes.txt"), "x");
    MaintenanceTesting::writeAudio(watched.path("song.mp3.part"), "x");
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return watched.monitor->statistics().totalEventsFiltered > 0; }));
    TestSupport::processEventsFor(300ms);
    EXPECT_EQ(watched.calls.load(), 0);
    EXPECT_FALSE(watched.monitor->takePendingChanges());
}

TEST(FileSystemMonitorTest, StoppingCancelsTheScheduledReport)
{
    Watched watched;
    watched.start();
    MaintenanceTesting::writeAudio(watched.path("a.mp3"), "x");
    watched.monitor->stopMonitoring();
    TestSupport::processEventsFor(400ms);
    EXPECT_EQ(watched.calls.load(), 0);
    EXPECT_FALSE(watched.monitor->statistics().isMonitoring);
}

// Another program's change to a song already there is noticed, whatever form it takes.
TEST(FileSystemMonitorTest, AnotherProgramsChangeToAnExistingSongIsReported)
{
    const std::vector<std::pair<const char*, std::function<void(const QString&)>>> changes{
        {"rewritten in place",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(1);
             file.write("changed");
         }},
        {"appended to",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("more");
         }},
        {"touched", [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3), QFileDevice::FileModificationTime));
         }},
        {"renamed", [](const QString& path) { ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".renamed.mp3"))); }},
        {"deleted", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }},
    };
    for (const auto& [label, change] : changes) {
        SCOPED_TRACE(label);
        Watched watched;
        MaintenanceTesting::writeAudio(watched.path("kept.mp3"), "Kept");
        MaintenanceTesting::writeAudio(watched.path("song.mp3"), "Song");
        watched.start();
        change(watched.path("song.mp3"));
        EXPECT_TRUE(TestSupport::processEventsUntil([&] { return watched.calls.load() >= 1; }));
        TestSupport::processEventsFor(300ms);
        EXPECT_EQ(watched.calls.load(), 1);
    }
}

// A file still being written is not a change yet: its writes wake nobody, its close reports it once.
TEST(FileSystemMonitorTest, AFileBeingWrittenIsReportedOnceItsWriterClosesIt)
{
    Watched watched;
    MaintenanceTesting::writeAudio(watched.path("song.mp3"), "Song");
    watched.start();
    {
        QFile file(watched.path("song.mp3"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        for (int chunk = 0; chunk < 20; ++chunk) {
            file.write(QByteArray(4096, 'x'));
            file.flush();
            TestSupport::processEventsFor(20ms);
        }
        TestSupport::processEventsFor(3 * 200ms);
        EXPECT_EQ(watched.calls.load(), 0);
        EXPECT_EQ(watched.monitor->statistics().totalEventsDetected, 0);
    }
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return watched.calls.load() >= 1; }));
    TestSupport::processEventsFor(300ms);
    EXPECT_EQ(watched.calls.load(), 1);
}

TEST(FileSystemMonitorTest, PastTheWatchLimitItFallsBackToRescanning)
{
    Watched watched;
    QDir().mkpath(watched.path("One/Two"));
    watched.monitor->setWatchLimitForTesting(2);
    watched.start();
    EXPECT_TRUE(watched.monitor->statistics().isUsingPeriodicRescan);
}

namespace {

QStringList audioNamed(const QStringList& files)
{
    return FolderTrees::named(files, MusicFolderScanner::isAudioName);
}

class MusicFolderTrees : public FolderTrees::TreeTest {};

} // namespace

// The library's update lists the music folder by the library's rules; a folder it cannot list fails
// the whole listing, so no song below it reads as deleted.
TEST_P(MusicFolderTrees, TheScannerListsByTheLibrarysRulesAndFailsOnAFolderItCannotList)
{
    if (!table().complete) {
        EXPECT_THROW(MusicFolderScanner::enumerateAudioFiles(tree().root()), std::runtime_error);
        return;
    }
    std::vector<qint64> times;
    const std::vector<QString> found = MusicFolderScanner::enumerateAudioFiles(tree().root(), &times);
    QStringList files;
    for (const QString& path : found)
        files << tree().relative(path);
    EXPECT_EQ(FolderTrees::sorted(files), audioNamed(table().library));
    EXPECT_EQ(times.size(), found.size());
}

// The monitor watches every folder the library's rules enter, each once: with exactly that many
// watches allowed it needs no rescanning, with one fewer it does.
TEST_P(MusicFolderTrees, TheMonitorWatchesEachFolderTheLibrarysRulesEnterOnce)
{
    // The root, and the folders below it that can be listed (a locked one cannot be watched either).
    const int folders = 1 + static_cast<int>(table().libraryFolders.size()) - (table().locks ? 1 : 0);
    for (const int limit : {folders, folders - 1}) {
        if (limit < 1)
            continue; // the root itself could not be watched
        const std::shared_ptr<FileSystemMonitor> monitor = FileSystemMonitor::make(tree().root(), quietPeriod);
        monitor->setWatchLimitForTesting(limit);
        monitor->startMonitoring([] {});
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return monitor->statistics().isMonitoring; }));
        EXPECT_EQ(monitor->statistics().isUsingPeriodicRescan, limit < folders) << "limit " << limit;
        monitor->stopMonitoring();
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, MusicFolderTrees, ::testing::ValuesIn(FolderTrees::cases()), FolderTrees::testName);
