// Watch sync sends each delta once per link, large ones as files, and stages only files inside the music folder.
#include "FakeWatchLink.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/Watch/WatchSyncWire.h"
#include "TolvaKernel/Watch/WatchWireNames.h"
#include "WatchTransfer/Sync/WatchSyncCoordinator.h"

#include "Support/ChildProcess.h"
#include "Support/EventLoop.h"
#include "Support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTimeZone>

using namespace Tolva;
using WatchTesting::FakeWatchLink;

namespace {

// The fake link records what the coordinator sends, and the tests play the watch by calling the
// coordinator's delegate methods themselves. Nothing connects or finishes a transfer unless a test
// says so.
class WatchSyncCoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override { QDir().mkpath(music()); }

    QString music() const { return QDir(home.path()).filePath(QStringLiteral("Music")); }
    QString staging() const { return QDir(home.path()).filePath(QStringLiteral("Staging")); }

    // A song whose file lies in the music folder under `name` (or nowhere when `content` is empty).
    SongRecord addSong(const QString& id, const QString& name, const QByteArray& content, int day = 0)
    {
        // With empty content no file is written, but the row is still saved with its URL and a
        // size of 0. That is how a test describes a file that is missing or lies elsewhere.
        if (!content.isEmpty()) {
            QFile file(QDir(music()).filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        SongRecord record;
        record.id = id;
        // The name is joined to the folder as it stands, so one that starts with ../ gives a URL
        // leading out of the music folder.
        record.assetURL = QUrl::fromLocalFile(QDir(music()).filePath(name)).toString();
        record.title = QStringLiteral("A title that takes room: ") + id;
        // A higher day makes a newer song, and newer songs are chosen first.
        record.dateAdded = QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc()).addDays(day);
        record.dateImported = record.dateAdded;
        record.fileSize = content.size();
        database->writes().saveSongRecords({record});
        return record;
    }

    // Speaks for a watch that holds these ids. The revision is worked out from the sorted list, so
    // the ids are sorted before both go into the status.
    void report(const std::vector<QString>& have)
    {
        std::vector<QString> sorted = have;
        WatchWireNames::sortPlain(sorted);
        coordinator.linkDidReceive(*link, WatchSyncWire::encode(WatchSyncStatus{1, WatchWireNames::revision(sorted), sorted}));
    }
    // Runs the event loop until the coordinator has nothing left to do, and gives false when the
    // wait runs out, so callers assert on it.
    bool settle()
    {
        return TestSupport::processEventsUntil([&] { return coordinator.isIdle(); });
    }

    // The home must be first and the coordinator last: the coordinator's staging path comes from
    // the home, and it uses the link and the database. Destruction runs the other way and ends the
    // coordinator first.
    TestSupport::TemporaryHome home;
    std::unique_ptr<LibraryDatabase> database = LibraryDatabase::openInMemory();
    std::shared_ptr<FakeWatchLink> link = std::make_shared<FakeWatchLink>();
    WatchSyncCoordinator coordinator{link, *database, staging(), [this] { return music(); }};
};

} // namespace

TEST_F(WatchSyncCoordinatorTest, SendsADeltaOnceUntilTheLinkActivatesOrLosesIt)
{
    addSong(QStringLiteral("a.mp3"), QStringLiteral("a.mp3"), "aaaa");
    report({QStringLiteral("a.mp3")});
    ASSERT_TRUE(settle());
    ASSERT_EQ(link->sent.size(), 1u);
    const WatchSyncDelta delta = WatchSyncWire::decodeDelta(link->sent[0]);
    ASSERT_EQ(delta.upsertSongs.size(), 1u);
    EXPECT_EQ(delta.upsertSongs[0].filename, WatchWireNames::wireFilename(QStringLiteral("a.mp3")));
    EXPECT_TRUE(link->transfers.empty()); // the watch holds it
    EXPECT_TRUE(WatchSyncCoordinator::lastContactDate().has_value());

    // The counts are totals since the start of the test, not per step. An unchanged delta adds
    // nothing, while an activation or a lost payload makes the coordinator forget what it sent, so
    // the same report brings the delta again: 1, 2, 3.
    const struct {
        const char* name;
        std::function<void()> between;
        std::size_t sent;
    } steps[] = {
        {"same delta again", [] {}, 1},
        {"after activation", [&] { coordinator.linkDidActivate(*link); }, 2},
        {"after a lost payload", [&] { coordinator.linkDidFailToSendData(*link); }, 3},
    };
    for (const auto& step : steps) {
        step.between();
        report({QStringLiteral("a.mp3")});
        ASSERT_TRUE(settle());
        EXPECT_EQ(link->sent.size(), step.sent) << step.name;
    }
    // A status of another version changes nothing.
    const int passes = coordinator.evaluationPassCount();
    // This status has version 2 where the others have 1. It must be dropped before it starts a
    // pass, hence the comparison of pass counts.
    coordinator.linkDidReceive(*link, WatchSyncWire::encode(WatchSyncStatus{2, QStringLiteral("r"), {}}));
    ASSERT_TRUE(settle());
    EXPECT_EQ(coordinator.evaluationPassCount(), passes);
}

TEST_F(WatchSyncCoordinatorTest, ALargeDeltaTravelsAsAFileAndAFailedOneIsSentAgain)
{
    // Titles that do not compress, so the delta passes the message limit.
    for (int i = 0; i < 800; ++i) {
        SongRecord record;
        record.id = QStringLiteral("song-%1.mp3").arg(i);
        record.assetURL = record.id;
        // Random letters from a to z carry under five bits each, so 800 titles of 200 letters,
        // 160,000 in all, can't shrink much below 94,000 bytes.
        QByteArray noise(200, Qt::Uninitialized);
        for (char& c : noise)
            c = char('a' + QRandomGenerator::global()->bounded(26));
        record.title = QString::fromLatin1(noise);
        record.dateAdded = QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
        record.dateImported = record.dateAdded;
        record.fileSize = 1;
        database->writes().saveSongRecords({record});
    }
    report({});
    // The pass count tells exactly when the first report has been dealt with, and the second wait
    // below builds on it.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return coordinator.evaluationPassCount() == 1; }));
    EXPECT_TRUE(link->sent.empty());
    ASSERT_FALSE(link->transfers.empty());
    const auto envelope = WatchFileEnvelope::fromMetadata(link->transfers[0].metadata);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->kind, WatchFileEnvelope::Kind::delta);
    EXPECT_TRUE(envelope->filename.startsWith(QLatin1String("delta-")));
    QFile file(link->transfers[0].path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(WatchSyncWire::decodeDelta(file.readAll()).upsertSongs.size(), 800u);
    // Closed before the transfer is ended, since that removes the file from the staging folder.
    file.close();

    // Reports the failure on the link's behalf. The coordinator must drop the staged file and also
    // forget the delta; if it still took it as sent, the next report would bring nothing.
    coordinator.linkDidFinishTransfer(*link, envelope->filename, WatchLinkError::disconnected);
    EXPECT_FALSE(QFileInfo::exists(link->transfers[0].path));
    EXPECT_FALSE(coordinator.lastSentDelta().has_value());
    // The fake link keeps its old transfers, so a growing count is what shows the delta being sent
    // again.
    const std::size_t before = link->transfers.size();
    report({});
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return coordinator.evaluationPassCount() == 2; }));
    EXPECT_GT(link->transfers.size(), before);
}

TEST_F(WatchSyncCoordinatorTest, StagesOnlyFilesInsideTheMusicFolder)
{
    // The days run from 3 down to 0, so the file that may go is considered first and the three
    // that may not come after it.
    addSong(QStringLiteral("in.mp3"), QStringLiteral("in.mp3"), "inside", 3);
    // A row from elsewhere naming a file outside the music folder, by path and by link.
    QFile secret(QDir(home.path()).filePath(QStringLiteral("secret.mp3")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("private");
    secret.close();
    // From the music folder this name leads to secret.mp3 in the home, which exists and can be
    // read. Just its place must keep it from being staged.
    SongRecord outside = addSong(QStringLiteral("out.mp3"), QStringLiteral("../secret.mp3"), QByteArray(), 2);
    // Here the path itself lies inside the music folder and only the link's target is outside, so
    // comparing paths without following links would let it through.
    ASSERT_TRUE(QFile::link(secret.fileName(), QDir(music()).filePath(QStringLiteral("linked.mp3"))));
    addSong(QStringLiteral("linked.mp3"), QStringLiteral("linked.mp3"), QByteArray(), 1);
    addSong(QStringLiteral("missing.mp3"), QStringLiteral("missing.mp3"), QByteArray(), 0);

    report({});
    ASSERT_TRUE(settle());
    std::vector<QString> staged;
    // The delta may travel as a file as well, so the envelopes are filtered by kind and audio
    // alone is counted.
    for (const auto& transfer : link->transfers) {
        const auto envelope = WatchFileEnvelope::fromMetadata(transfer.metadata);
        if (envelope && envelope->kind == WatchFileEnvelope::Kind::audio)
            staged.push_back(envelope->songID);
    }
    EXPECT_EQ(staged, std::vector<QString>{QStringLiteral("in.mp3")});
    QFile sent(link->transfers.back().path);
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    EXPECT_EQ(sent.readAll(), QByteArray("inside"));
    Q_UNUSED(outside);

    // The transfer's end removes the staged file and frees the song.
    coordinator.linkDidFinishTransfer(*link, WatchWireNames::wireFilename(QStringLiteral("in.mp3")), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(sent.fileName()));
}

// Staged files of an earlier run that no transfer still needs go when the coordinator starts, before
// any watch has connected.
TEST(WatchSyncCoordinatorStart, SweepsTheStagingFolder)
{
    TestSupport::TemporaryHome home;
    const QString staging = QDir(home.path()).filePath(QStringLiteral("Staging"));
    QDir().mkpath(staging);
    // One name each for an audio file, a delta and a half-made conversion. Opening creates an
    // empty file, and the temporary object closes it at once.
    for (const char* name : {"0123456789abcdef.mp3", "delta-0123456789abcdef.gz", "0123456789abcdef.part.m4a"})
        QFile(QDir(staging).filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    auto link = std::make_shared<FakeWatchLink>();
    // Set before the coordinator is built, because the sweep asks the link which files are still
    // owed. This name alone must survive.
    link->outstanding = {QStringLiteral("delta-0123456789abcdef.gz")};
    auto database = LibraryDatabase::openInMemory();
    // Building the coordinator is all it takes: no event loop runs and no link activates before
    // the folder is checked.
    WatchSyncCoordinator coordinator(link, *database, staging, [] { return QString(); });
    EXPECT_EQ(QDir(staging).entryList(QDir::Files), QStringList{QStringLiteral("delta-0123456789abcdef.gz")});
}

TEST_F(WatchSyncCoordinatorTest, StatusesDuringAPassLeadToOneMorePassForTheNewest)
{
    // The first report starts a pass, and the other three arrive before the event loop runs again.
    // They replace one another, so four statuses lead to two passes and the ones for x and y are
    // never evaluated.
    addSong(QStringLiteral("a.mp3"), QStringLiteral("a.mp3"), "aaaa");
    report({});
    report({QStringLiteral("x")});
    report({QStringLiteral("y")});
    report({QStringLiteral("a.mp3")});
    // Idle may show for a moment between the two passes: the second is waited for, then a glance for a third.
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return coordinator.evaluationPassCount() >= 2 && coordinator.isIdle(); }));
    TestSupport::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(coordinator.evaluationPassCount(), 2);
    // The second pass ran for the newest status: the watch holds the song, so nothing is staged.
    EXPECT_EQ(WatchSyncWire::decodeDelta(link->sent.back()).removeSongIDs, std::vector<QString>{});
    // The first pass ran for a watch without songs and may have handed a.mp3 to the link before
    // the newest status counted, so a transfer of that one song is accepted.
    EXPECT_TRUE(link->transfers.empty() || WatchFileEnvelope::fromMetadata(link->transfers.back().metadata)->songID == QStringLiteral("a.mp3"));
}

// A selection change stops a conversion under way: the song that no longer goes is not sent, and nothing
// half-made stays in the staging folder.
TEST_F(WatchSyncCoordinatorTest, ASelectionChangeStopsARunningConversion)
{
    const QString path = QDir(music()).filePath(QStringLiteral("long.flac"));
    // Needs ffmpeg on the machine. It writes 1200 seconds of tone at 8000 samples a second, 9.6
    // million samples, so that the conversion lasts long enough to be caught running.
    ASSERT_TRUE(TestSupport::runProgram(QStringLiteral("ffmpeg"),
                                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                         QStringLiteral("lavfi"), QStringLiteral("-i"),
                                         QStringLiteral("sine=frequency=220:duration=1200:sample_rate=8000"), path}));
    // Empty content keeps the helper from writing over the sound file just made. The row is then
    // saved again under the same id with the file's real size, since the helper stored 0.
    SongRecord record = addSong(QStringLiteral("long.flac"), QStringLiteral("long.flac"), QByteArray());
    record.fileSize = QFileInfo(path).size();
    database->writes().saveSongRecords({record});
    report({});
    // A conversion writes under a name with .part. in it, so such a file in the staging folder
    // means one is under way or was left behind.
    const auto converting = [&] { return !QDir(staging()).entryList({QStringLiteral("*.part.*")}, QDir::Files).isEmpty(); };
    ASSERT_TRUE(TestSupport::processEventsUntil(converting, std::chrono::seconds(60)));

    // A scope of no playlists chooses no song at all, so the song being converted is no longer
    // wanted.
    coordinator.setSelection(WatchSyncSelection{WatchSyncSelection::Scope::playlists({}), 1024});
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return coordinator.isIdle(); }, std::chrono::seconds(60)));
    // A delta may be among the transfers, but audio may not: the stopped conversion must not be
    // sent as though it had finished.
    for (const auto& transfer : link->transfers) {
        const auto envelope = WatchFileEnvelope::fromMetadata(transfer.metadata);
        EXPECT_NE(envelope->kind, WatchFileEnvelope::Kind::audio);
    }
    EXPECT_FALSE(converting());
    // The last delta sent belongs to the new selection and so carries no songs.
    EXPECT_TRUE(WatchSyncWire::decodeDelta(link->sent.back()).upsertSongs.empty());
}
