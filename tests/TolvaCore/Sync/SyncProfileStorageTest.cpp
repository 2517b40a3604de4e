// Sync profiles: one per device, written once after a run of changes, an unreadable file set aside.
#include "TolvaCore/Sync/SyncProfileStorage.h"

#include "Support/VirtualTime.h"

#include "VeskKitCore/Storage/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tolva::Sync;

namespace {

// The peer is its own source. Each call makes a new id, so two profiles for one peer differ in id
// and can replace each other only by peer.
SyncProfile profileOf(const char* peer, SyncMode mode = SyncMode::addOnly)
{
    return SyncProfile::create(QUuid::createUuid(), QLatin1String(peer), QStringLiteral("Device"), mode,
                               SyncSourceScope::library(), QLatin1String(peer), false,
                               QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC));
}

// Opens the storage on a file in a temporary folder and checks that file directly, so a test sees
// what reached the disk and not just what the storage holds in memory.
class SyncProfileStorageTest : public testing::Test {
protected:
    QString path() const { return folder.filePath(QStringLiteral("Tolva Sync Profiles")); }
    // No value means there is no file to open, which is different from an empty array. Content
    // that is not a JSON array also comes out as an empty one.
    std::optional<QJsonArray> written() const
    {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QJsonDocument::fromJson(file.readAll()).array();
    }
    // The file is closed when the helper returns, so a storage opened afterwards finds all the
    // bytes. A failed assertion leaves only this helper, not the calling test.
    void writeFile(const QByteArray& bytes)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Files set aside keep the original name and gain a suffix that varies, hence the wildcard.
    QStringList asideFiles() const
    {
        return QDir(folder.path()).entryList({QStringLiteral("Tolva Sync Profiles.unreadable-*")}, QDir::Files);
    }
    // Moving the clock lets a due save start; waiting for the writes then keeps the following look
    // at the file from coming too early.
    void settle(double seconds, SyncProfileStorage& storage)
    {
        time.advanceSeconds(seconds);
        storage.waitForWrites();
    }

    TestSupport::VirtualTime time;
    QTemporaryDir folder;
};

// The second profile for "A" takes the place of the first: the list stays A, B with two entries,
// and A now has the new mode. Peers are told apart by case, so "b" finds nothing.
TEST_F(SyncProfileStorageTest, OneProfilePerPeerInItsPlace)
{
    const auto storage = SyncProfileStorage::open(path());
    storage->update(profileOf("A"));
    storage->update(profileOf("B"));
    storage->update(profileOf("A", SyncMode::mirror));
    const auto all = storage->allProfiles();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].peerUUID, QStringLiteral("A"));
    EXPECT_EQ(all[0].mode, SyncMode::mirror);
    EXPECT_EQ(storage->profileFor(QStringLiteral("B"))->peerUUID, QStringLiteral("B"));
    EXPECT_FALSE(storage->profileFor(QStringLiteral("b")));
}

TEST_F(SyncProfileStorageTest, ChangesAreAnnouncedEachAndWrittenOnceAfterTheLast)
{
    // Given by the opener, as the program does, so a receiver can connect before the file is read.
    const auto events = std::make_shared<SyncProfileEvents>();
    int announced = 0;
    QObject receiver;
    QObject::connect(events.get(), &SyncProfileEvents::profilesChanged, &receiver, [&] { ++announced; });
    const auto storage = SyncProfileStorage::open(path(), events);
    EXPECT_EQ(&storage->events(), events.get());
    storage->update(profileOf("A"));
    // The signal is queued rather than sent from inside update(), so the count changes only after
    // the pending turn has run.
    EXPECT_EQ(announced, 0) << "told before the turn after the change";
    time.runPending();
    settle(0.5, *storage);
    storage->update(profileOf("B"));
    time.runPending();
    EXPECT_EQ(announced, 2);
    // That makes 1.4 seconds since "A" but only 0.9 since "B". No file yet means that the second
    // change started the wait again.
    settle(0.9, *storage);
    EXPECT_FALSE(written()) << "written before a second had passed since the last change";
    // 1.1 seconds after "B", so the wait is over and one write holds both profiles.
    settle(0.2, *storage);
    ASSERT_TRUE(written());
    EXPECT_EQ(written()->size(), 2);

    // Removing what is not there still announces and saves.
    QFile::remove(path());
    // The file was deleted just before, so its return can only come from this removal.
    storage->removeProfile(QStringLiteral("nobody"));
    time.runPending();
    EXPECT_EQ(announced, 3);
    settle(1.1, *storage);
    ASSERT_TRUE(written());
    // A second storage on the same path has to read both profiles back from the new file.
    EXPECT_EQ(SyncProfileStorage::open(path())->allProfiles().size(), 2u);
}

TEST_F(SyncProfileStorageTest, APendingChangeIsWrittenBySaveNow)
{
    const auto storage = SyncProfileStorage::open(path());
    // With no change pending there is nothing to save, so not even an empty file appears.
    storage->saveNow();
    EXPECT_FALSE(written());
    storage->update(profileOf("A"));
    storage->saveNow();
    ASSERT_TRUE(written());
    EXPECT_EQ(written()->size(), 1);
    // The timer that was pending finds nothing left to write.
    QFile::remove(path());
    // With the file gone, a late write by the earlier timer would show up as a new one.
    time.runPending();
    settle(1.1, *storage);
    EXPECT_FALSE(written());
}

// In each case the original bytes must survive under another name while the readable profiles are
// loaded.
TEST_F(SyncProfileStorageTest, AnUnreadableFileIsMovedAsideAndGoodProfilesKept)
{
    struct Case {
        const char* name;
        QByteArray file;
        std::size_t kept;
    };
    QJsonObject good = profileOf("A").toJson();
    QJsonObject bad = profileOf("B").toJson();
    // Without its id a profile does not read. Beside it the array holds the number 7, which is no
    // profile at all, so one of the three entries is kept.
    bad.remove(QStringLiteral("id"));
    const Case cases[] = {
        {"an object", R"({"id":"x"})", 0},
        {"not JSON", "{garbage", 0},
        {"one bad profile", QJsonDocument(QJsonArray{good, bad, 7}).toJson(), 1},
    };
    for (const Case& c : cases) {
        // Clears what earlier cases set aside, so that the count of one below belongs to this
        // case.
        for (const QString& name : asideFiles())
            QFile::remove(folder.filePath(name));
        writeFile(c.file);
        const auto storage = SyncProfileStorage::open(path());
        EXPECT_EQ(storage->allProfiles().size(), c.kept) << c.name;
        // Stops the test here on a mismatch, because the next line takes the first entry of the
        // list.
        ASSERT_EQ(asideFiles().size(), 1u) << c.name;
        QFile aside(folder.filePath(asideFiles()[0]));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.file) << c.name;
        // What was read is written back at once when asked.
        storage->saveNow();
        // The unreadable original has been moved away, so a file at the path can only be a new
        // one. It is written when something was kept and not otherwise.
        if (c.kept > 0) {
            ASSERT_TRUE(written()) << c.name;
            EXPECT_EQ(written()->size(), qsizetype(c.kept));
        } else {
            EXPECT_FALSE(written()) << c.name;
        }
        QFile::remove(path());
    }
}

TEST_F(SyncProfileStorageTest, AFailedWriteStaysPendingAndReachesSaveNow)
{
    const QString blocked = folder.filePath(QStringLiteral("blocked"));
    // A directory stands where the file should go, so the write cannot succeed.
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/Tolva Sync Profiles")));
    const auto storage = SyncProfileStorage::open(blocked + QStringLiteral("/Tolva Sync Profiles"));
    storage->update(profileOf("A"));
    EXPECT_THROW(storage->saveNow(), VeskKitCore::StorageError);
    // The second throw is the point: a save with nothing pending does not write, so the change
    // must have been kept after the first failure.
    EXPECT_THROW(storage->saveNow(), VeskKitCore::StorageError);
}

} // namespace
