// Likes synced through a shared folder end with the later value on both devices, within their budget.
#include "TolvaCore/Sync/FlagCloudSync.h"
#include "TolvaCore/Sync/FolderKeyValueStore.h"
#include "TolvaCore/Library/Changes/LibraryEvents.h"

#include "Support/VirtualTime.h"

#include "TolvaKernel/Sync/CompressedData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <random>

using namespace Tolva;
using namespace Tolva::Sync;

namespace {

// Runs whole flag mirrors against each other without a real library or network. Each Device owns a
// folder, a key-value store on it, a fake library and the FlagCloudSync between them, while
// copyFlagsAcross plays the tool that carries files between folders. A pass has a fixed order:
// schedule, move the virtual clock past the debounce, drain the background work, then run what it
// left for the main queue. The fake library locks its state because a pass reads it while the test
// thread goes on, and it can hold a read to freeze a pass halfway.
QDateTime stampAt(const char* time)
{
    return QDateTime::fromString(QStringLiteral("2025-03-01T") + QLatin1String(time) + u'Z', Qt::ISODate);
}

// A library of flag rows, changed as the real one is: a setter stamps with this device and the time of
// setting, a restamp overwrites that stamp.
class FakeFlagLibrary final : public FlagMirrorLibrary {
public:
    explicit FakeFlagLibrary(QString device) : device_(std::move(device)) {}

    // Everything in the identity but the title is fixed, so rows on two devices describe the same
    // song exactly when their titles match, whatever their ids. That is how "a1" and "b1" meet.
    void add(const char* id, const QString& title, bool favorite, std::optional<QString> owner, const QDateTime& time)
    {
        std::lock_guard lock(mutex_);
        FlagSyncRow row{QLatin1String(id), SongFuzzyIdentity(title, QStringLiteral("Ada"), QStringLiteral("North"), 200, 1),
                        {}, {}, {}};
        row.favorite = {favorite, std::move(owner), time};
        rows_.push_back(std::move(row));
    }
    void removeSong(const QString& id)
    {
        std::lock_guard lock(mutex_);
        std::erase_if(rows_, [&](const FlagSyncRow& row) { return row.songID == id; });
    }
    // Returns a copy taken under the lock, or a default state when the song is not there.
    FlagSyncRow::FlagState favorite(const QString& id) const
    {
        std::lock_guard lock(mutex_);
        for (const FlagSyncRow& row : rows_)
            if (row.songID == id)
                return row.favorite;
        return {};
    }
    std::vector<std::size_t> chunks() const
    {
        std::lock_guard lock(mutex_);
        return chunks_;
    }
    // The next read of rows waits until let go.
    void holdNextRead()
    {
        std::lock_guard lock(mutex_);
        hold_ = true;
    }
    // Lets a test act while a pass is certainly in the middle of its read, not merely scheduled.
    void waitUntilReading()
    {
        std::unique_lock lock(mutex_);
        // The predicate makes the order harmless: if the read began before this call, reading_ is
        // already true and the wait returns at once.
        changed_.wait(lock, [this] { return reading_; });
    }
    void letGo()
    {
        std::lock_guard lock(mutex_);
        hold_ = false;
        changed_.notify_all();
    }

    // Announces the read first and only then waits for the hold to end. Waiting releases the
    // mutex, so letGo and the other calls can still get in. The rows are copied after the hold, so
    // edits made during it are included.
    std::optional<std::vector<FlagSyncRow>> flagRows() override
    {
        std::unique_lock lock(mutex_);
        reading_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !hold_; });
        reading_ = false;
        return rows_;
    }
    // Writes the value as a local setter would, with this device as owner, and returns only the
    // changes whose song still exists. The caller needs that list to know what to restamp.
    std::vector<FlagSyncMerge::Change> applyChanges(const std::vector<FlagSyncMerge::Change>& chunk) override
    {
        std::lock_guard lock(mutex_);
        // The size is noted as offered, before missing songs are passed over.
        chunks_.push_back(chunk.size());
        std::vector<FlagSyncMerge::Change> applied;
        for (const FlagSyncMerge::Change& change : chunk) {
            for (FlagSyncRow& row : rows_) {
                if (row.songID != change.songID)
                    continue;
                // 23:00 is later than any stamp the tests give. If restamp did not follow, the
                // receiver would look like the latest setter and would publish the value as its
                // own.
                row.favorite = {change.decision.value, device_, stampAt("23:00:00")};
                applied.push_back(change);
            }
        }
        return applied;
    }
    // The tests schedule their passes, but for the flag edits they tell.
    LibraryEvents* libraryEvents() override { return &events; }
    // Public so that a test can emit flagsEdited itself, as a real edit would.
    LibraryEvents events;

    // Keeps the value and replaces owner and time with those of the decision, so that the flag
    // still belongs to the device that set it.
    void restamp(const std::vector<FlagSyncMerge::Change>& applied) override
    {
        std::lock_guard lock(mutex_);
        for (const FlagSyncMerge::Change& change : applied)
            for (FlagSyncRow& row : rows_)
                if (row.songID == change.songID)
                    row.favorite = {row.favorite.value, change.decision.deviceID, change.decision.at};
    }

private:
    QString device_;
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FlagSyncRow> rows_;
    std::vector<std::size_t> chunks_;
    bool hold_ = false;
    bool reading_ = false;
};

// The member order matters: the mirror receives the store and the library, so both are declared
// before it, and it is destroyed before them.
struct Device {
    explicit Device(const QString& name)
        : name(name), library(std::make_shared<FakeFlagLibrary>(name)), mirror(store, library, [name] { return name; })
    {
        store.setFolder(folder.path());
    }
    // The store keeps a key as a file named after it with .bin added, so device AAAA publishes
    // into flags.AAAA.bin.
    QString keyFile() const { return folder.filePath(QStringLiteral("flags.") + name + QStringLiteral(".bin")); }
    // Reads the file directly instead of through the store, so it sees what another device would
    // receive. No file gives nullopt.
    std::optional<FlagSyncPayload> published() const
    {
        QFile file(keyFile());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return FlagSyncPayload::fromJson(*CompressedData::zlibDecompress(file.readAll()));
    }

    QString name;
    QTemporaryDir folder;
    FolderKeyValueStore store;
    std::shared_ptr<FakeFlagLibrary> library;
    FlagCloudSync mirror;
};

// What a sync tool does: every file of one folder into the other, then the store looks again.
void copyFlagsAcross(Device& from, Device& to)
{
    for (const QString& name : QDir(from.folder.path()).entryList(QDir::Files)) {
        // The receiver's own file is left alone. The sender's folder may hold an older copy from
        // an earlier exchange, which would overwrite what the receiver has published since. The
        // dot after the name keeps a longer name with the same beginning from matching.
        if (name.startsWith(QStringLiteral("flags.") + to.name + u'.'))
            continue;
        // QFile::copy does not overwrite an existing file, so the old copy has to go first.
        QFile::remove(to.folder.filePath(name));
        ASSERT_TRUE(QFile::copy(from.folder.filePath(name), to.folder.filePath(name)));
    }
    to.store.synchronize();
}

class FlagCloudSyncTest : public testing::Test {
protected:
    // One debounced pass and the main-queue work it leaves.
    void pass(Device& device)
    {
        device.mirror.scheduleSync();
        // The extra tenth of a second puts the clock clearly past the debounce.
        time.advanceSeconds(FlagCloudSync::debounceSeconds + 0.1);
        device.mirror.drain();
        // This must follow drain: received changes reach the library from the main queue, and they
        // are only queued once the background part is done.
        time.runPending();
    }

    TestSupport::VirtualTime time;
};

TEST_F(FlagCloudSyncTest, TwoDevicesEndWithTheLaterValueAndOnlyItsSetterPublishesIt)
{
    Device a(QStringLiteral("AAAA"));
    Device b(QStringLiteral("BBBB"));
    // Same title, so the same song, liked on one device at 10:00 and unliked on the other at
    // 10:05. The later value has to win on both.
    a.library->add("a1", QStringLiteral("Go"), true, QStringLiteral("AAAA"), stampAt("10:00:00"));
    b.library->add("b1", QStringLiteral("Go"), false, QStringLiteral("BBBB"), stampAt("10:05:00"));
    // Files another device cannot have meant: a value that is not bytes, bytes that do not inflate.
    b.store.setValue(QStringLiteral("flags.CCCC"), QStringLiteral("not a payload"));
    b.store.setValue(QStringLiteral("flags.DDDD"), QByteArray("\xff\x00garbage", 9));
    a.mirror.start();
    b.mirror.start();
    pass(a);
    pass(b);
    // The first passes published both payloads. They are exchanged here, and the next passes merge
    // them.
    copyFlagsAcross(a, b);
    copyFlagsAcross(b, a);
    pass(a);
    pass(b);

    // The stamp is the setter's 10:05 and not the 23:00 of applyChanges, which shows that the
    // restamp took place.
    EXPECT_EQ(a.library->favorite(QStringLiteral("a1")), (FlagSyncRow::FlagState{false, QStringLiteral("BBBB"), stampAt("10:05:00")}));
    EXPECT_EQ(b.library->favorite(QStringLiteral("b1")), (FlagSyncRow::FlagState{false, QStringLiteral("BBBB"), stampAt("10:05:00")}));
    // A received value is not published as the receiver's own.
    pass(a);
    ASSERT_TRUE(a.published());
    // The only row now belongs to BBBB, so this device still publishes a payload, but one without
    // entries.
    EXPECT_TRUE(a.published()->entries.empty());
    ASSERT_TRUE(b.published());
    ASSERT_EQ(b.published()->entries.size(), 1u);
    EXPECT_FALSE(b.published()->entries[0].value);
    EXPECT_EQ(a.mirror.status(), FlagCloudSync::Status::upToDate);
}

TEST_F(FlagCloudSyncTest, ChangesArriveInChunksAndSongsGoneMeanwhileAreSkipped)
{
    Device a(QStringLiteral("AAAA"));
    Device b(QStringLiteral("BBBB"));
    // On one side every song is unliked and never stamped, on the other liked and stamped at
    // 09:00, so all 450 produce a change.
    for (int i = 0; i < 450; ++i) {
        const QByteArray id = QByteArray::number(i);
        a.library->add(id.constData(), QStringLiteral("Song %1").arg(i), false, std::nullopt, stampAt("08:00:00"));
        b.library->add(id.constData(), QStringLiteral("Song %1").arg(i), true, QStringLiteral("BBBB"), stampAt("09:00:00"));
    }
    b.mirror.start();
    pass(b);
    copyFlagsAcross(b, a);
    a.mirror.start();
    // The steps of pass are written out here to leave a gap between drain, when the changes are
    // decided, and runPending, when they are applied. Song 7 disappears in that gap.
    a.mirror.scheduleSync();
    time.advanceSeconds(FlagCloudSync::debounceSeconds + 0.1);
    a.mirror.drain();
    a.library->removeSong(QStringLiteral("7"));
    time.runPending();
    // 450 changes split into 200, 200 and 50. Song 7 still counts in its chunk because sizes are
    // noted as offered.
    EXPECT_EQ(a.library->chunks(), (std::vector<std::size_t>{200, 200, 50}));
    EXPECT_EQ(a.library->favorite(QStringLiteral("8")), (FlagSyncRow::FlagState{true, QStringLiteral("BBBB"), stampAt("09:00:00")}));
    EXPECT_EQ(a.library->favorite(QStringLiteral("449")).owner, QStringLiteral("BBBB"));
}

TEST_F(FlagCloudSyncTest, APayloadOverBudgetIsAStatusAndThePreviousOneStays)
{
    Device a(QStringLiteral("AAAA"));
    a.library->add("small", QStringLiteral("Go"), true, QStringLiteral("AAAA"), stampAt("10:00:00"));
    a.mirror.start();
    pass(a);
    ASSERT_TRUE(a.published());
    const auto before = a.published();
    // Titles that do not compress.
    std::mt19937 random(7);
    // Random base-36 titles keep compression from bringing the payload under the budget, and the
    // fixed seed gives the same titles in every run.
    for (int i = 0; i < 40000; ++i) {
        const QByteArray id = QByteArray::number(i);
        a.library->add(id.constData(), QString::number(random(), 36) + QString::number(random(), 36), true,
                       QStringLiteral("AAAA"), stampAt("10:00:00"));
    }
    pass(a);
    EXPECT_EQ(a.mirror.status(), FlagCloudSync::Status::overBudget);
    EXPECT_GT(a.mirror.lastPayloadSize(), FlagCloudSync::payloadBudget);
    // The file still holds the one entry of the first pass: an oversized payload neither replaces
    // nor removes it.
    EXPECT_EQ(a.published(), before);
}

TEST_F(FlagCloudSyncTest, StopWithdrawsTheKeyAfterARunningPass)
{
    Device a(QStringLiteral("AAAA"));
    a.library->add("a1", QStringLiteral("Go"), true, QStringLiteral("AAAA"), stampAt("10:00:00"));
    a.mirror.start();
    // The hold has to be set before the pass is scheduled, or the read could be over before the
    // test reaches stop.
    a.library->holdNextRead();
    a.mirror.scheduleSync();
    time.advanceSeconds(FlagCloudSync::debounceSeconds + 0.1);
    a.library->waitUntilReading();
    a.mirror.stop();
    // The read is released before drain, since the pass cannot finish while it is held.
    a.library->letGo();
    a.mirror.drain();
    time.runPending();
    EXPECT_FALSE(QFile::exists(a.keyFile()));
    EXPECT_EQ(a.mirror.status(), FlagCloudSync::Status::stopped);
    // Stopped, nothing is scheduled; started again, it publishes anew.
    pass(a);
    EXPECT_FALSE(QFile::exists(a.keyFile()));
    a.mirror.start();
    pass(a);
    EXPECT_TRUE(QFile::exists(a.keyFile()));
}

TEST_F(FlagCloudSyncTest, AnUnchangedPayloadIsWrittenOnlyIntoANewFolder)
{
    Device a(QStringLiteral("AAAA"));
    a.library->add("a1", QStringLiteral("Go"), true, QStringLiteral("AAAA"), stampAt("10:00:00"));
    a.mirror.start();
    pass(a);
    // Deleting the file behind the mirror's back makes a skipped write visible: had the unchanged
    // payload been written again, the file would be back.
    ASSERT_TRUE(QFile::remove(a.keyFile()));
    pass(a);
    EXPECT_FALSE(QFile::exists(a.keyFile()));
    QTemporaryDir other;
    a.store.setFolder(other.path());
    pass(a);
    EXPECT_TRUE(QFile::exists(other.filePath(QStringLiteral("flags.AAAA.bin"))));
}

TEST_F(FlagCloudSyncTest, AMissingFolderMergesAndPublishesNothing)
{
    Device a(QStringLiteral("AAAA"));
    a.library->add("a1", QStringLiteral("Go"), true, QStringLiteral("AAAA"), stampAt("10:00:00"));
    a.mirror.start();
    const QString path = a.folder.path();
    ASSERT_TRUE(a.folder.remove());
    pass(a);
    EXPECT_EQ(a.mirror.status(), FlagCloudSync::Status::unavailable);
    // The mirror must not create the folder itself; a missing one may be a drive that is not
    // mounted.
    EXPECT_FALSE(QDir(path).exists());
    EXPECT_TRUE(a.library->chunks().empty());
    ASSERT_TRUE(QDir().mkpath(path));
    pass(a);
    EXPECT_EQ(a.mirror.status(), FlagCloudSync::Status::upToDate);
    EXPECT_TRUE(QFile::exists(a.keyFile()));
    // This folder was made again by mkpath, so the test clears it away itself.
    QDir(path).removeRecursively();
}

TEST_F(FlagCloudSyncTest, AStampedFlagEditIsPublishedAfterTheDebounce)
{
    Device a(QStringLiteral("AAAA"));
    a.library->add("a1", QStringLiteral("Go"), true, QStringLiteral("AAAA"), stampAt("10:00:00"));
    a.mirror.start();
    pass(a);
    a.library->add("a2", QStringLiteral("Stop"), true, QStringLiteral("AAAA"), stampAt("11:00:00"));
    // Adding a row tells the mirror nothing; this signal is what schedules the pass.
    emit a.library->events.flagsEdited();
    time.runPending();
    // Half a second short of the debounce the old payload is still there. The 0.6 seconds added
    // below end a tenth past it, and the second entry appears.
    time.advanceSeconds(FlagCloudSync::debounceSeconds - 0.5);
    a.mirror.drain();
    EXPECT_EQ(a.published()->entries.size(), 1u);
    time.advanceSeconds(0.6);
    a.mirror.drain();
    EXPECT_EQ(a.published()->entries.size(), 2u);
}

TEST_F(FlagCloudSyncTest, WithoutASharingIdentifierTheMirrorStaysStopped)
{
    QTemporaryDir folder;
    FolderKeyValueStore store;
    store.setFolder(folder.path());
    // The identifier becomes part of a key and so of a file name. An empty one, one with a path in
    // it and one with spaces and brackets are all turned down, and start leaves the mirror
    // stopped.
    for (const QString& id : {QString(), QStringLiteral("../up"), QStringLiteral("A (copy)")}) {
        FlagCloudSync mirror(store, std::make_shared<FakeFlagLibrary>(id), [id] { return id; });
        mirror.start();
        EXPECT_FALSE(mirror.isStarted()) << id.toStdString();
    }
}

} // namespace
