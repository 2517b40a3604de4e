// Each failure the user must know about, made to happen for real, reaches the main window's banners.
#include "Tolva/App/WindowNotices.h"
#include "Tolva/Window/MainWindow.h"

#include "TolvaCore/Maintenance/LibraryBackupManager.h"
#include "TolvaCore/Maintenance/MaintenanceLaunch.h"
#include "TolvaCore/Metadata/MetadataWriter.h"
#include "TolvaCore/Playback/PlaybackDefaults.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/Queue.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaUI/Views/ContextualMessage.h"
#include "TolvaUI/Views/NoticeStack.h"

#include "Platform/Audio/RecordingAudioOutput.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include "TolvaCore/Maintenance/MaintenanceTestSupport.h"
#include "TolvaCore/Playback/PlaybackTestSupport.h"
#include "TolvaCore/Playback/ToneFiles.h"

#include "Support/HeardNotices.h"
#include "../ShownBanners.h"

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

using namespace Tolva;
using VeskKitCore::Defaults;

// Makes a decode, a gain write, a queue save, a queue load and the library backups fail on real
// files, then checks the title and detail of the banner that each failure raises in a MainWindow.
// WindowNotices stands between the two: it is given the window's stack and the events of `heard`,
// and the player's events too once makePlayer has run. A test provokes the failure, waits for the
// work behind it, calls settleAll and then reads banners(); read earlier, a notice could still be
// on its way. Expected titles come from the same localized strings as the banners, so a new
// wording breaks nothing here.
QString noticeText(const char* key, const QString& argument = {})
{
    const QString text = VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Localizable"));
    // arg() puts the argument in the place of %1; without an argument the text is returned as it
    // stands.
    return argument.isEmpty() ? text : text.arg(argument);
}

// A regular file where a folder should be: nothing can be written below it, whoever runs the test.
QString blockedFolder(const QTemporaryDir& scratch)
{
    const QString path = scratch.filePath(QStringLiteral("blocked"));
    QFile file(path);
    // Opening for writing creates the file, and leaving the function closes it. The name is the
    // same on each call, so a test that lets a real folder grow at this path has to clear it
    // before it calls again.
    file.open(QIODevice::WriteOnly);
    return path;
}

// The order of the members matters: they are built from the top and destroyed from the bottom. The
// notices come after the window and `heard`, whose stack and events they are given, and so are
// gone before either.
class FailureNoticesTest : public MaintenanceTesting::DiskLibraryFixture {
protected:
    void SetUp() override
    {
        window.show();
        settle();
    }
    void TearDown() override
    {
        // The player goes before the queue it was built on, and both go before the base fixture
        // takes down its own state.
        player.reset();
        queue.reset();
        DiskLibraryFixture::TearDown();
    }

    // The banners the window shows, newest first, as "title | detail".
    QStringList banners() const { return TolvaAppTesting::shownBanners(*window.noticeStack()); }
    // One round may run work that queues more work, such as a failure handed on to the notices and
    // then to the stack. Four rounds leave room for such a chain.
    void settleAll()
    {
        for (int round = 0; round < 4; ++round)
            settle();
    }

    // Builds the queue, the player and the notices in that order, since each needs the one before.
    // The queue gets an empty path, unlike the queues in the saving tests, which name a file.
    void makePlayer()
    {
        queue = Queue::create(Queue::Options{source, {}, false});
        auto output = std::make_unique<Platform::RecordingAudioOutput>();
        // The plain pointer is taken before the output is moved into the player; afterwards
        // `output` is null and the recorder can be reached only this way.
        recorder = output.get();
        player = HybridPlayer::create(HybridPlayer::Options{queue, std::move(output), false, {}, {}, std::make_shared<MetadataWriter>()});
        // The first notices were built without a player, so they are replaced by ones that also
        // get its events. This has to happen before anything plays, or an early failure would go
        // unheard.
        notices = std::make_unique<WindowNotices>(*window.noticeStack(), heard.events(), &player->events(), nullptr);
    }
    // Pulls the output as the decoder fills it until `frames` were heard.
    void play(int frames)
    {
        PlaybackTesting::pullFollowingTheEngine(*player, *recorder, frames, [this] { settleAll(); });
    }

    static WindowServices inlineServices()
    {
        WindowServices made;
        // The work runs before the call returns, so what the window hands to the background is
        // finished without a wait.
        made.inBackground = [](std::function<void()> work) { work(); };
        return made;
    }

    QTemporaryDir scratch;
    // Has to stand above the window, whose initializer reads it.
    WindowServices services = inlineServices();
    MainWindow window{services, {}};
    // The window's notices, told of the player's failures once there is a player.
    TestSupport::HeardNotices heard;
    std::unique_ptr<WindowNotices> notices = std::make_unique<WindowNotices>(*window.noticeStack(), heard.events(), nullptr, nullptr);
    std::shared_ptr<PlaybackTesting::FakeSongSource> source = std::make_shared<PlaybackTesting::FakeSongSource>();
    std::shared_ptr<Queue> queue;
    std::shared_ptr<HybridPlayer> player;
    // Not owned: it points into the output that was handed to the player, and is null until
    // makePlayer has run.
    Platform::RecordingAudioOutput* recorder = nullptr;
};

TEST_F(FailureNoticesTest, ASongWhoseFileCannotBeDecodedIsNamedInTheWindow)
{
    const QString path = scratch.filePath(QStringLiteral("broken.flac"));
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The bytes are all 0x5a, so the file lacks the "fLaC" marker a FLAC stream starts with,
    // although its name promises one.
    broken.write(QByteArray(4096, '\x5a'));
    broken.close();
    makePlayer();
    player->play({source->add(QStringLiteral("Broken Song"), 1.0, path)}, false, nullptr, std::nullopt, RepeatMode::off);
    // Up to 44100 frames are asked for, and the last callback turns true as soon as a banner
    // stands.
    PlaybackTesting::pullFollowingTheEngine(*player, *recorder, 44100, [this] { settleAll(); },
                                            [this] { return !banners().isEmpty(); });
    // A fatal check, because front() on an empty list is undefined.
    ASSERT_EQ(banners().size(), 1);
    EXPECT_TRUE(banners().front().startsWith(noticeText("Notices.PlaybackFailed", QStringLiteral("Broken Song")) + QStringLiteral(" | ")));
    // The separator " | " is three characters long, so a banner longer than title plus 3 has at
    // least one character of detail.
    EXPECT_GT(banners().front().size(), noticeText("Notices.PlaybackFailed", QStringLiteral("Broken Song")).size() + 3)
        << "the decoder's reason is the detail";
}

// The measured loudness of a song heard whole is written into its file; a file gone meanwhile is told.
TEST_F(FailureNoticesTest, ALoudnessThatCannotBeWrittenIntoItsFileIsNamedInTheWindow)
{
    // All three settings are in place before the player is made and the song is started.
    Defaults::setBool(true, PlaybackDefaults::disableGaplessTrim());
    Defaults::setBool(true, DefaultsKey::isSoundCheckEnabled());
    Defaults::setBool(true, PlaybackDefaults::writeMeasuredGainToFiles());
    const QString path = scratch.filePath(QStringLiteral("measured.flac"));
    const QString next = scratch.filePath(QStringLiteral("next.flac"));
    // 3 * 44100 frames are the 3.0 seconds given to the source below, and 22050 frames are the 0.5
    // seconds of the following song.
    PlaybackTesting::writeTone(path, "flac", 0, 3 * 44100, 1000, 0.1); // about −20 LUFS: given a gain
    PlaybackTesting::writeTone(next, "flac", 0, 22050, 440);
    makePlayer();
    const SongPtr measured = source->add(QStringLiteral("Measured"), 3.0, path);
    const SongPtr following = source->add(QStringLiteral("Following"), 0.5, next);
    player->play({measured, following}, false, nullptr, std::nullopt, RepeatMode::off);
    settleAll();
    // Waits in real time, for at least 20 seconds before giving up, until the decoder has nothing
    // left to do. The file may go only after that, or the song would fail to play instead of
    // failing to be written.
    for (int guard = 0; guard < 20000 && !player->engine().isDecoderIdle(); ++guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QFile::remove(path); // what was opened still plays
    // 132300 frames finish the first song and 2048 more lead into the second, which is 22050 long
    // and so is still current at the next check.
    play(3 * 44100 + 4 * 512);
    // Shows that the first song really ran to its end; only a song heard whole has its loudness
    // written.
    ASSERT_EQ(queue->currentSong(), following);
    // The write has to be over before the events are settled, or its failure could arrive after
    // the banners are counted.
    MetadataWriter::fileRewriteQueue().drain();
    settleAll();
    ASSERT_EQ(banners().size(), 1);
    EXPECT_TRUE(banners().front().startsWith(noticeText("Notices.GainWriteFailed", QStringLiteral("Measured"))
                                             + QStringLiteral(" | ") + path))
        << "the detail names the file: " << banners().front().toStdString();
}

// A change is saved after a short wait; a failed save is tried again after the same wait, and only a
// second failure in a row is told, once until a save succeeds.
TEST_F(FailureNoticesTest, AQueueThatCannotBeSavedTwiceInARowIsToldOnce)
{
    // With the obstacle removed before the retry, one failure is followed by a success and no
    // banner shows; with it left in place, two failures in a row give one banner.
    const struct {
        bool unblockBeforeRetry;
        int banners;
    } cases[] = {{true, 0}, {false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unblockBeforeRetry);
        // Banners of an earlier case would otherwise be counted in this one.
        window.noticeStack()->dismissAll();
        const QString blocked = blockedFolder(scratch);
        // The parent of this path is a regular file, so neither the queue file nor a folder for it
        // can be made.
        const QString path = blocked + QStringLiteral("/queue.json");
        queue = Queue::create(Queue::Options{source, path, true});
        settleAll();
        queue->setNewQueue({source->add(QStringLiteral("Queued"))}, 0, false, false);
        // The virtual clock runs past the save's wait, waitForFile lets the file work finish, and
        // settleAll delivers the outcome. The retry below goes through the same three steps.
        time.advanceSeconds(2.5); // the change's save fails
        queue->waitForFile();
        settleAll();
        EXPECT_TRUE(banners().isEmpty()) << "a first failure is only tried again";
        if (c.unblockBeforeRetry) {
            ASSERT_TRUE(QFile::remove(blocked));
        }
        time.advanceSeconds(2.5); // the retry
        queue->waitForFile();
        settleAll();
        EXPECT_EQ(banners().size(), c.banners);
        // In the unblocked case the retry has to make the missing folder as well as the file,
        // since only the obstacle was removed.
        EXPECT_EQ(QFileInfo::exists(path), c.unblockBeforeRetry);
        if (c.banners) {
            queue->saveNow(); // a third failure in a row
            settleAll();
            ASSERT_EQ(banners().size(), 1);
            EXPECT_TRUE(banners().front().startsWith(noticeText("Notices.QueueSaveFailed") + QStringLiteral(" | ") + path))
                << "told once, not counted again: " << banners().front().toStdString();
        }
        // The queue is let go before its path is cleared for the next case.
        queue.reset();
        // One of these two calls does the work: a case left blocked has a regular file here, while
        // an unblocked one has a folder with the saved queue in it, which QFile::remove cannot
        // delete.
        QFile::remove(blocked);
        QDir(blocked).removeRecursively();
    }
}

// A queue file that cannot be read back is told, and kept aside so that no later save writes over it.
TEST_F(FailureNoticesTest, AQueueFileThatCannotBeReadIsToldAndKept)
{
    // An empty optional means that no file is written at all, which is an ordinary first start and
    // raises no banner. The garbled bytes break off inside an array; "[]" is valid JSON but an
    // array where the queue's file holds an object.
    const struct {
        const char* name;
        std::optional<QByteArray> bytes;
        int banners;
    } cases[] = {{"no file", std::nullopt, 0},
                 {"garbled", QByteArray("{\"originalIDs\": [\"a\""), 1},
                 {"not a queue", QByteArray("[]"), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.noticeStack()->dismissAll();
        // A new folder for each case, so that the kept copies found below belong to this case
        // alone.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("queue.json"));
        if (c.bytes) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.bytes);
        }
        queue = Queue::create(Queue::Options{source, path, true});
        // The banner is looked for only after the read has finished and its events are delivered.
        queue->load();
        queue->waitForFile();
        settleAll();
        EXPECT_TRUE(queue->isEmpty());
        ASSERT_EQ(banners().size(), c.banners);
        // Without a file there is no banner text and no kept copy to look at.
        if (!c.bytes)
            continue;
        EXPECT_TRUE(banners().front().startsWith(noticeText("Notices.QueueUnreadable") + QStringLiteral(" | ") + path))
            << banners().front().toStdString();
        // The pattern leaves the end of the name open; the test relies on the prefix and on there
        // being exactly one copy.
        const QStringList kept = QDir(folder.path()).entryList({QStringLiteral("queue.json.unreadable-*")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        QFile keptFile(folder.filePath(kept.front()));
        ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
        // The copy has to hold the unreadable bytes unchanged, so that nothing of the user's queue
        // is lost.
        EXPECT_EQ(keptFile.readAll(), *c.bytes);
        EXPECT_TRUE(banners().front().contains(kept.front())) << "the detail names the kept copy";

        queue->setNewQueue({source->add(QStringLiteral("Queued"))}, 0, false, false);
        time.advanceSeconds(2.5);
        queue->waitForFile();
        settleAll();
        EXPECT_TRUE(QFileInfo::exists(path)) << "the queue is saved again";
        // Comparing the whole list of names shows that the new save neither removed the kept copy
        // nor added a second one.
        EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("queue.json.unreadable-*")}, QDir::Files), kept);
        // Released while its folder still exists, since the folder is deleted at the end of this
        // round.
        queue.reset();
    }
}

// The banners are not dismissed between the cases. That works because the successful case comes
// first and leaves none; a case added after the failing one would have to clear them.
TEST_F(FailureNoticesTest, ALaunchBackupThatFailsIsToldAndOneThatWorksIsNot)
{
    makeLibrary({MaintenanceTesting::songAt("a.mp3", "A")});
    const struct {
        bool blocked;
        BackupResult::Kind result;
        int banners;
    } cases[] = {{false, BackupResult::Kind::success, 0}, {true, BackupResult::Kind::failed, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocked);
        // The failing case points the backups at a regular file, below which no snapshot can be
        // stored.
        const QString folder = c.blocked ? blockedFolder(scratch) : scratch.filePath(QStringLiteral("Library Backups"));
        LibraryBackupManager backups(folder, [this] { return library; });
        BackupResult result;
        // The snapshot is taken off the main thread, so a failure has to cross over to reach the
        // window. The join comes before `result` is read and before the events are settled.
        std::thread launch([&] { result = MaintenanceLaunch::takeLaunchSnapshot(backups); });
        launch.join();
        settleAll();
        EXPECT_EQ(result.kind, c.result);
        EXPECT_EQ(banners().size(), c.banners);
        if (c.banners) {
            EXPECT_TRUE(banners().front().startsWith(noticeText("Notices.LaunchBackupFailed") + QStringLiteral(" | ") + folder))
                << "the detail names the folder: " << banners().front().toStdString();
        }
    }
}

// The backups' list on disk is what the next launch offers for a restore: failing to read or write it is told.
TEST_F(FailureNoticesTest, ABackupListThatCannotBeWrittenOrReadIsTold)
{
    makeLibrary({MaintenanceTesting::songAt("a.mp3", "A")});
    const QString folder = scratch.filePath(QStringLiteral("Library Backups"));
    const QString manifest = folder + QStringLiteral("/manifest.json");
    {
        LibraryBackupManager backups(folder, [this] { return library; });
        // mkpath makes a folder that is itself named manifest.json, so the list cannot be written
        // as a file. Made before the manager, it would spoil the first read instead.
        ASSERT_TRUE(QDir().mkpath(manifest)); // a folder in the list's place once it was read
        BackupResult result;
        std::thread snapshot([&] { result = backups.createBackup(BackupTrigger::manual); });
        snapshot.join();
        EXPECT_EQ(result.kind, BackupResult::Kind::success) << "the snapshot itself is kept";
    }
    settleAll();
    ASSERT_EQ(banners().size(), 1);
    EXPECT_TRUE(banners().front().startsWith(noticeText("Notices.BackupListNotSaved") + QStringLiteral(" | ") + manifest));

    // The folder has to go before a regular file can take its name.
    ASSERT_TRUE(QDir(manifest).removeRecursively());
    QFile garbled(manifest);
    ASSERT_TRUE(garbled.open(QIODevice::WriteOnly));
    garbled.write("not a list");
    // Closed before the next manager is built, so that the bytes are on disk when it reads them.
    garbled.close();
    // Constructing the manager is enough to read the list; no backup is asked for.
    LibraryBackupManager reopened(folder, [this] { return library; });
    settleAll();
    // The banner of the failed write still stands, so there are two, and the newer one is in
    // front.
    ASSERT_EQ(banners().size(), 2);
    EXPECT_TRUE(banners().front().startsWith(noticeText("Notices.BackupListUnreadable") + QStringLiteral(" | ") + manifest));
}

} // namespace
