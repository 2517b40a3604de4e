// The watch follows the chosen music through restarts and absences of either side.
#include "FakeWatchLink.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/Watch/WatchWireNames.h"
#include "WatchTransfer/Link/WatchSocketLink.h"
#include "WatchTransfer/Sync/WatchSyncCoordinator.h"

#include "Support/ChildProcess.h"
#include "Support/EventLoop.h"
#include "Support/TemporaryHome.h"
#include "Support/TestMedia.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTimeZone>

#include <csignal>

using namespace Tolva;
using WatchTesting::texts;

namespace {

// The program's end of the sync runs in the test process, and the real TolvaWatch program runs as
// a child; they meet over a socket in a shared folder. A change of selection goes from the
// coordinator through the link to the child, which writes into its own storage folder, and the
// test watches that folder. Either end can be stopped and made again over the same folders, which
// is how restarts and absences are played. Checks wait until both the files and the coordinator
// have settled.
constexpr std::chrono::seconds patience(60);

// The program's end in this process, TolvaWatch as a child over a storage folder.
class WatchEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(music());
        // One lossless song and one that is copied as it is, so that both ways of staging are
        // used; only the second is in the playlist.
        addSong("tone.flac", 3);
        addSong("tone.mp3", 2);
        PlaylistRecord runs{QStringLiteral("runs"), QStringLiteral("Runs"), QStringLiteral("user"), 0, 0,
                            QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc()), 0, false, 0};
        database->playlists().replacePlaylists(QStringLiteral("user"), {runs},
                                               {{QStringLiteral("runs"), texts({"tone.mp3"})}});
        startProgramEnd();
        link->activate();
        // The program's end must be listening before a test starts the child.
        ASSERT_TRUE(link->isListening());
    }
    WatchSyncCoordinator& coordinator() { return *coordinatorPointer; }

    QString at(const char* name) const { return QDir(home.path()).filePath(QString::fromUtf8(name)); }
    QString music() const { return at("Music"); }
    QString storage() const { return at("Watch"); }

    void addSong(const char* name, int day)
    {
        const QString path = QDir(music()).filePath(QString::fromUtf8(name));
        ASSERT_TRUE(TestMedia::copyPlainTone(path));
        SongRecord song;
        song.id = QString::fromUtf8(name);
        song.assetURL = QUrl::fromLocalFile(path).toString();
        song.title = song.id;
        song.playbackDuration = 1;
        song.dateAdded = QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc()).addDays(day);
        song.dateImported = song.dateAdded;
        song.fileSize = QFileInfo(path).size();
        database->writes().saveSongRecords({song});
    }

    // Starts the child over the same storage each time, so a second start finds what the first one
    // left. Returns only once the child reports that it is ready.
    void startWatch()
    {
        watch = std::make_unique<TestSupport::RunningProgram>(
            QStringLiteral(TOLVA_WATCH_PROGRAM),
            QStringList{QStringLiteral("--storage"), storage(), QStringLiteral("--socket-folder"), at("run")});
        // It may first say what it already holds.
        QString line;
        // Reads at most five lines, waiting up to 20 seconds for each; the check after the loop
        // fails if none was the ready line.
        for (int i = 0; i < 5 && line != QLatin1String("TolvaWatch: ready"); ++i)
            line = watch->readLine(20'000);
        ASSERT_EQ(line, QStringLiteral("TolvaWatch: ready"));
    }

    // The wire names in the watch's audio folder.
    QStringList watchAudio() const { return QDir(QDir(storage()).filePath(QStringLiteral("Audio"))).entryList(QDir::Files); }
    static QStringList wireNames(std::initializer_list<const char*> ids)
    {
        QStringList names;
        for (const char* id : ids)
            names.append(WatchWireNames::wireFilename(QString::fromUtf8(id)));
        // The folder listing comes sorted by name, so the expected names are sorted too before the
        // lists are compared.
        names.sort();
        return names;
    }
    // Settled: the watch holds exactly these files and nothing is on its way.
    bool holds(const QStringList& expected)
    {
        // All three conditions are needed: the files alone may already match while a further delta
        // or transfer is still pending.
        return TestSupport::processEventsUntil(
            [&] {
                return watchAudio() == expected && coordinator().isIdle() && link->outstandingTransferFilenames().isEmpty();
            },
            patience);
    }

    TestSupport::TemporaryHome home;
    // Kept in memory and not made again by startProgramEnd(), so the songs and playlists outlive a
    // "restart" of the program's end. It is declared before the coordinator, which works on it,
    // and is therefore destroyed after it.
    std::unique_ptr<LibraryDatabase> database = LibraryDatabase::openInMemory();
    // The program's end, made again when the program "restarts".
    void startProgramEnd()
    {
        // Without this reset the new coordinator would be built while the old one was still alive
        // over the same database and staging folder.
        coordinatorPointer.reset();
        link = std::make_shared<WatchSocketLink>(WatchSocketLink::Role::program, at("run"), at("Program/Spool"),
                                                 at("Program/Incoming"));
        coordinatorPointer = std::make_unique<WatchSyncCoordinator>(link, *database, at("Program/Staging"),
                                                                    [this] { return music(); });
    }

    std::shared_ptr<WatchSocketLink> link;
    std::unique_ptr<WatchSyncCoordinator> coordinatorPointer;
    std::unique_ptr<TestSupport::RunningProgram> watch;
};

} // namespace

TEST_F(WatchEndToEndTest, TheWatchFollowsTheSelectionThroughRestartsAndAbsence)
{
    startWatch();
    ASSERT_TRUE(holds(wireNames({"tone.flac", "tone.mp3"}))) << watchAudio().join(QLatin1Char(' ')).toStdString();
    // Only the FLAC was converted; the MP3 kept its format.
    EXPECT_TRUE(watchAudio().filter(QStringLiteral(".m4a")).size() == 1);

    // Only the playlist: the lossless song leaves the watch.
    coordinator().setSelection(WatchSyncSelection{WatchSyncSelection::Scope::playlists(texts({"runs"})), 1024});
    ASSERT_TRUE(holds(wireNames({"tone.mp3"})));

    // The watch goes away; the whole library is chosen meanwhile; the delta waits in the spool.
    ASSERT_TRUE(watch->signalAndWait(SIGKILL, 10'000).has_value());
    watch.reset();
    coordinator().setSelection(WatchSyncSelection{});
    // holds() cannot be used here, because with the watch gone the transfers stay outstanding; the
    // coordinator alone has to come to rest.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return coordinator().isIdle(); }, patience));
    EXPECT_FALSE(link->isReachable());

    startWatch();
    ASSERT_TRUE(holds(wireNames({"tone.flac", "tone.mp3"})));

    // Both ends start again: nothing is sent twice and nothing is left over.
    ASSERT_TRUE(watch->signalAndWait(SIGTERM, 10'000).has_value());
    watch.reset();
    startWatch();
    // The files are already in place from before the restart, so holds() could succeed at once.
    // Running events first gives an unwanted second transfer time to begin.
    TestSupport::processEventsFor(std::chrono::milliseconds(300));
    ASSERT_TRUE(holds(wireNames({"tone.flac", "tone.mp3"})));
    EXPECT_TRUE(QDir(QDir(storage()).filePath(QStringLiteral("Incoming"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QDir(at("Program/Staging")).entryList(QDir::Files).isEmpty());

    // The program's end starts again (its selection stored); the watch connects to it anew and nothing
    // is sent to it again.
    const QString landed = QDir(storage()).filePath(QStringLiteral("Audio/") + wireNames({"tone.flac"}).constFirst());
    // A second transfer of the same song would leave the same name, so the file's modification
    // time is what shows whether it was written again.
    const QDateTime landedAt = QFileInfo(landed).lastModified();
    startProgramEnd();
    link->activate();
    ASSERT_TRUE(holds(wireNames({"tone.flac", "tone.mp3"})));
    // The new coordinator starts without a status, so having one proves that the watch has
    // connected to it and reported.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return coordinator().lastStatus().has_value(); }, patience));
    EXPECT_EQ(coordinator().lastStatus()->songIDs, texts({"tone.flac", "tone.mp3"}));
    // Asked again after the status, since that is when the coordinator could decide to send
    // something; only then is the modification time compared.
    ASSERT_TRUE(holds(wireNames({"tone.flac", "tone.mp3"})));
    EXPECT_EQ(QFileInfo(landed).lastModified(), landedAt);

    auto watchLibrary = LibraryDatabase::open(QDir(storage()).filePath(QString::fromLatin1(LibraryDatabase::fileName)));
    std::vector<QString> ids;
    for (const SongRecord& song : watchLibrary->utility().fetchAllSongRecords())
        ids.push_back(song.id);
    // The order in which the records are fetched does not matter here.
    WatchWireNames::sortPlain(ids);
    EXPECT_EQ(ids, texts({"tone.flac", "tone.mp3"}));
    EXPECT_EQ(watchLibrary->playlists().fetchPlaylists().size(), 1u);
}
