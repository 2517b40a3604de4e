// The library's backups fail in the background for real; the user is told, and a failure that repeats at
// every stored change is told once.
#include "MaintenanceTestSupport.h"

#include "Support/HeardNotices.h"

#include "TolvaCore/Library/Neighbours/LibraryBackingUp.h"
#include "TolvaCore/Library/Neighbours/LibraryNeighbours.h"
#include "TolvaCore/Maintenance/LibraryBackupManager.h"
#include "TolvaCore/Maintenance/LibraryValidationManager.h"
#include "TolvaCore/Maintenance/MaintenanceLaunch.h"

#include <functional>
#include <thread>

using namespace Tolva;

namespace {

class BackupNoticesTest : public MaintenanceTesting::DiskLibraryFixture {
protected:
    // The library's view of a launch's manager over `folder`, as the launch hands it to the library.
    std::shared_ptr<LibraryBackingUp> heldBackups(const QString& folder)
    {
        manager = std::make_shared<LibraryBackupManager>(folder, [this] { return library; });
        LibraryNeighbourFactories neighbours;
        MaintenanceLaunch::addLibraryNeighbours(
            neighbours, manager, std::make_shared<LibraryValidationManager>(home.dataFolder() + QStringLiteral("/expectations.json")));
        return neighbours.backups();
    }

    // Off the main thread, as the database queue and the launch's background work call it.
    static void offTheMainThread(const std::function<void()>& work)
    {
        std::thread worker(work);
        worker.join();
    }

    std::shared_ptr<LibraryBackupManager> manager;
};

// A regular file where a folder should be: nothing can be written below it, whoever runs the test.
QString blocked(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    return path;
}

TEST_F(BackupNoticesTest, EachFailureIsToldAndARepeatedOneOnce)
{
    makeLibrary({MaintenanceTesting::songAt("a.mp3", "A")});
    LibraryDatabase scratch(LibraryDatabase::Location::inMemory());
    const struct Case {
        const char* name;
        std::function<QString(const QString& place)> backupsFolder; // made in a fresh place
        std::function<void(LibraryBackingUp&)> hook;                // what the library calls, twice
        Notice::Kind kind;
        std::size_t told;
    } cases[] = {
        {"the snapshot that follows the library", [](const QString& place) { return blocked(place); },
         [&scratch](LibraryBackingUp& backups) { backups.changesStored(scratch); }, Notice::Kind::writeFailed, 1},
        {"salvaged rows merged at opening",
         [](const QString& place) {
             QDir().mkpath(place + QStringLiteral("/salvaged-rows.sqlite")); // a folder in the salvage's place
             return place;
         },
         [&scratch](LibraryBackingUp& backups) { backups.databaseOpened(scratch); }, Notice::Kind::writeFailed, 1},
        {"a damaged library's salvage", [](const QString& place) { return blocked(place); },
         [this](LibraryBackingUp& backups) { backups.libraryFileDamaged(databasePath()); }, Notice::Kind::readFailed, 2},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = c.backupsFolder(home.dataFolder() + QStringLiteral("/Backups %1").arg(++index));
        const std::shared_ptr<LibraryBackingUp> backups = heldBackups(folder);
        TestSupport::HeardNotices heard;
        for (int run = 0; run < 2; ++run)
            offTheMainThread([&] { c.hook(*backups); });
        settle();
        EXPECT_EQ(heard.all().size(), c.told);
        EXPECT_EQ(heard.of(c.kind).size(), c.told);
        for (const Notice& notice : heard.all())
            EXPECT_FALSE(notice.detail.isEmpty());
    }
}

// The launch's snapshot and those that follow the library fail alike for one cause: told once, and
// again only after a snapshot was taken.
TEST_F(BackupNoticesTest, ARunOfFailedSnapshotsIsToldOnceUntilOneIsTaken)
{
    makeLibrary({MaintenanceTesting::songAt("a.mp3", "A")});
    LibraryDatabase scratch(LibraryDatabase::Location::inMemory());
    const QString folder = blocked(home.dataFolder() + QStringLiteral("/Backups"));
    const std::shared_ptr<LibraryBackingUp> backups = heldBackups(folder);
    TestSupport::HeardNotices heard;
    const auto followChanges = [&] {
        offTheMainThread([&] { backups->changesStored(scratch); });
        settle();
    };

    offTheMainThread([&] { EXPECT_EQ(MaintenanceLaunch::takeLaunchSnapshot(*manager).kind, BackupResult::Kind::failed); });
    followChanges();
    EXPECT_EQ(heard.of(Notice::Kind::writeFailed).size(), 1u) << "the launch's failure, and not the next";

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    followChanges();
    EXPECT_EQ(manager->backups().size(), 1u) << "a snapshot was taken";
    EXPECT_EQ(heard.of(Notice::Kind::writeFailed).size(), 1u);

    ASSERT_TRUE(QDir(folder).removeRecursively());
    blocked(folder);
    time.advanceSeconds(LibraryBackupManager::followInterval + 1);
    followChanges();
    EXPECT_EQ(heard.of(Notice::Kind::writeFailed).size(), 2u) << "a new run after a snapshot was taken";
    EXPECT_EQ(heard.all().size(), 2u);
}

} // namespace
