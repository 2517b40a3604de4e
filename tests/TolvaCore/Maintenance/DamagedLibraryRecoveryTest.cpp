// A damaged library comes back with its plays and likes from the newest backup, or from what it still holds.
#include "MaintenanceTestSupport.h"
#include "Support/SyntheticLibrary.h"

#include "TolvaCore/Maintenance/LibraryBackupManager.h"
#include "TolvaCore/Maintenance/LibraryRecoveryPresenter.h"

#include "TolvaKernel/LibraryDatabase/LibrarySchema.h"

#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <future>
#include <thread>

using namespace Tolva;
using namespace MaintenanceTesting;

namespace {

// The library's backups, through one manager of the test's own.
class ManagerBackups final : public LibraryBackingUp {
public:
    explicit ManagerBackups(LibraryBackupManager& manager) : manager_(manager) {}
    Outcome createBackupIfNeeded(Trigger trigger) override
    {
        return outcome(manager_.createBackupIfNeeded(static_cast<BackupTrigger>(trigger)));
    }
    Outcome backUpBeforeDestructiveStep() override { return outcome(manager_.backUpBeforeDestructiveStep()); }
    Outcome backUpBeforeMigration(const QString& path) override { return outcome(manager_.backUpBeforeMigration(path)); }
    void changesStored(LibraryDatabase& database) override { manager_.noteChangesStored(database); }
    void databaseOpened(LibraryDatabase& database) override { manager_.noteDatabaseOpened(database); }
    void libraryFileDamaged(const QString& damagedPath) override { manager_.noteLibraryDamaged(damagedPath); }

private:
    static Outcome outcome(const BackupResult& result)
    {
        return {static_cast<Outcome::Kind>(result.kind), result.reason};
    }
    LibraryBackupManager& manager_;
};

constexpr int songCount = 60;
constexpr int playsEach = 7; // 420 plays
constexpr int likedCount = 30;

std::vector<SongRecord> librarySongs()
{
    return TestSupport::syntheticSongRecords(songCount, 5);
}

// Every song played seven times, every other one liked.
std::vector<UserMetadataRecord> listening(const std::vector<SongRecord>& songs)
{
    std::vector<UserMetadataRecord> rows;
    for (std::size_t index = 0; index < songs.size(); ++index) {
        UserMetadataRecord row;
        row.songID = songs[index].id;
        row.isFavorite = index % 2 == 0;
        row.playCount = playsEach;
        row.dateLastPlayed = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).addSecs(static_cast<qint64>(index));
        row.lastModified = *row.dateLastPlayed;
        rows.push_back(row);
    }
    return rows;
}

// Ten kilobytes of plain lyrics for every song, stored after everything else.
void storeLyrics(SQLite::Database& db, const std::vector<SongRecord>& songs)
{
    SQLite::Statement insert(db, "INSERT INTO lyrics (song_id, plain, timed_json, last_modified) VALUES (?, ?, NULL, '2026-03-01')");
    const std::string plain(10000, 'l');
    for (const SongRecord& song : songs) {
        insert.bind(1, song.id.toStdString());
        insert.bind(2, plain);
        insert.exec();
        insert.reset();
    }
}

class DamagedLibraryRecoveryTest : public DiskLibraryFixture {
protected:
    void SetUp() override
    {
        manager = std::make_unique<LibraryBackupManager>(folder(), [this] { return library; });
        neighbours.backups = [this] { return std::make_shared<ManagerBackups>(*manager); };
    }
    QString folder() const { return home.dataFolder() + QStringLiteral("/Library Backups"); }

    // The library as the program opens it at launch, on its file.
    void makeLibrary()
    {
        library = Library::create(LibraryConfiguration{LibraryDatabase::Location::onDisk(databasePath()), false, false, {}}, neighbours);
        settle();
    }

    void closeLibrary()
    {
        settle();
        library.reset();
    }

    // Stores the songs and what the listener did with them, as the library's writes do.
    void storeListening()
    {
        const auto songs = librarySongs();
        onDatabaseQueue([&] {
            database().write("fill", [&](SQLite::Database& db) {
                TestSupport::insertSongRecords(db, songs);
                TestSupport::insertUserMetadataRecords(db, listening(songs));
            });
        });
        library->setNeedsSave();
        settle();
    }

    // The songs of the music folder put back, as the folder scan does after the damage.
    void rescanSongs()
    {
        std::vector<SongRecord> missing;
        for (const SongRecord& song : librarySongs())
            if (!database().lookups().songExists(song.id))
                missing.push_back(song);
        onDatabaseQueue([&] { database().write("rescan", [&](SQLite::Database& db) { TestSupport::insertSongRecords(db, missing); }); });
        library->setNeedsSave();
        settle();
    }

    void cutInHalf()
    {
        QFile file(databasePath());
        ASSERT_TRUE(file.resize(file.size() / 2));
    }

    void expectEverythingBack()
    {
        EXPECT_EQ(library->lookups().totalSongCount(), songCount);
        EXPECT_EQ(library->lookups().totalPlayCount(), songCount * playsEach);
        EXPECT_EQ(library->lookups().likedSongCount(), likedCount);
    }

    std::unique_ptr<LibraryBackupManager> manager;
};

} // namespace

TEST_F(DamagedLibraryRecoveryTest, ACutLibraryComesBackWithItsPlaysAndLikesFromTheNewestBackup)
{
    // The launch backup is taken while the library is still empty; the library fills later.
    makeLibrary();
    ASSERT_EQ(manager->createBackupIfNeeded(BackupTrigger::appLaunch).kind, BackupResult::Kind::success);
    storeListening();
    // The library goes on changing; a snapshot follows it once the newest is old enough.
    time.advanceSeconds(LibraryBackupManager::followInterval);
    library->setNeedsSave();
    settle();
    closeLibrary();
    cutInHalf();

    makeLibrary();
    EXPECT_TRUE(manager->isRecoveryOffered());
    // The newest backup with the library's content is offered first, with its counts.
    const std::vector<BackupEntry> offered = manager->offeredBackups();
    ASSERT_GE(offered.size(), 2u);
    EXPECT_EQ(offered.front().metadata.songCount, songCount);
    EXPECT_EQ(offered.front().metadata.favoriteCount, likedCount);
    EXPECT_EQ(offered.front().metadata.totalPlayCount, songCount * playsEach);
    EXPECT_EQ(offered.back().metadata.songCount, 0);

    manager->restore(offered.front(), databasePath());
    closeLibrary();
    makeLibrary();
    expectEverythingBack();
}

TEST_F(DamagedLibraryRecoveryTest, ACutLibraryWithoutANewerBackupGetsItsPlaysAndLikesFromWhatItStillHolds)
{
    // Only rows on pages that still read can come back: here the plays and likes were stored before
    // the songs' lyrics, which fill the half that is cut off (with the end of the songs' indexes).
    QDir().mkpath(QFileInfo(databasePath()).absolutePath());
    TestSupport::createLibraryDatabase(databasePath(), LibrarySchema::migrationIdentifiers.size(), [](SQLite::Database& db) {
        const auto songs = librarySongs();
        TestSupport::insertSongRecords(db, songs);
        TestSupport::insertUserMetadataRecords(db, listening(songs));
        storeLyrics(db, songs);
    });
    cutInHalf();

    makeLibrary();
    EXPECT_TRUE(manager->isRecoveryOffered());
    EXPECT_TRUE(QFile::exists(manager->salvagePath()));
    rescanSongs();
    expectEverythingBack();
    // Everything salvaged found its song: nothing is left to merge, and a later change adds nothing.
    EXPECT_FALSE(QFile::exists(manager->salvagePath()));
    library->setNeedsSave();
    settle();
    expectEverythingBack();
}

TEST_F(DamagedLibraryRecoveryTest, AutomaticSnapshotsWaitWhileTheRecoveryIsOffered)
{
    makeLibrary();
    time.advanceSeconds(LibraryBackupManager::followInterval);
    storeListening();
    ASSERT_EQ(manager->backups().size(), 1u);
    closeLibrary();
    cutInHalf();

    makeLibrary();
    time.advanceSeconds(LibraryBackupManager::followInterval);
    rescanSongs();
    EXPECT_EQ(manager->createBackupIfNeeded(BackupTrigger::appLaunch).kind, BackupResult::Kind::skipped);
    EXPECT_EQ(manager->backups().size(), 1u);

    // Once answered, the snapshots follow the library again.
    manager->settleRecoveryOffer();
    library->setNeedsSave();
    settle();
    EXPECT_EQ(manager->backups().size(), 2u);
}

TEST_F(DamagedLibraryRecoveryTest, TheOfferOutlivesTheProcessUntilItIsAnswered)
{
    const QString damaged = home.dataFolder() + QStringLiteral("/Tolva Library.sqlite.damaged-1");
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'x'));
    file.close();
    manager->noteLibraryDamaged(damaged);
    EXPECT_TRUE(LibraryBackupManager(folder(), {}).isRecoveryOffered());
    manager->settleRecoveryOffer();
    EXPECT_FALSE(LibraryBackupManager(folder(), {}).isRecoveryOffered());
}

TEST_F(DamagedLibraryRecoveryTest, AnOlderLibraryFileIsCopiedAsItWasBeforeItIsMigrated)
{
    constexpr std::size_t olderMigrations = 9;
    ASSERT_LT(olderMigrations, LibrarySchema::migrationIdentifiers.size());
    QDir().mkpath(QFileInfo(databasePath()).absolutePath());
    TestSupport::createLibraryDatabase(databasePath(), olderMigrations, [](SQLite::Database& db) {
        const auto songs = librarySongs();
        TestSupport::insertSongRecords(db, songs);
        TestSupport::insertUserMetadataRecords(db, listening(songs));
    });

    makeLibrary();
    ASSERT_EQ(manager->backups().size(), 1u);
    const BackupEntry copy = manager->backups().front();
    EXPECT_EQ(copy.metadata.songCount, songCount);
    EXPECT_EQ(copy.metadata.favoriteCount, likedCount);
    EXPECT_EQ(copy.metadata.totalPlayCount, songCount * playsEach);
    SQLite::Database kept(manager->backupPath(copy.filename).toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(kept.execAndGet("SELECT count(*) FROM schema_migrations").getInt64(), static_cast<qint64>(olderMigrations));

    // The migrated file opens at once the next time: nothing more is copied.
    closeLibrary();
    makeLibrary();
    EXPECT_EQ(manager->backups().size(), 1u);
}

// The launch's snapshot may be asked for before the library file is open; opening it then migrates
// it, and keeps its copy first, while the snapshot waits for that open.
TEST_F(DamagedLibraryRecoveryTest, ASnapshotAskedBeforeAMigratingOpenWaitsForTheOpenAndBothAreKept)
{
    QDir().mkpath(QFileInfo(databasePath()).absolutePath());
    TestSupport::createLibraryDatabase(databasePath(), 9, [](SQLite::Database& db) {
        TestSupport::insertSongRecords(db, librarySongs());
    });
    // The open starts only once the snapshot has asked for the library, so the snapshot is waiting
    // for the database when the open keeps its copy.
    std::promise<void> asked;
    std::shared_future<void> askedOnce = asked.get_future().share();
    std::atomic<bool> answered{false};
    manager = std::make_unique<LibraryBackupManager>(folder(), [this, &asked, &answered] {
        if (!answered.exchange(true))
            asked.set_value();
        return library;
    });
    library = Library::create(LibraryConfiguration{LibraryDatabase::Location::onDisk(databasePath()), false, false,
                                                   [askedOnce] { askedOnce.wait(); }},
                              neighbours);
    BackupResult snapshot;
    std::thread launch([&] { snapshot = manager->createBackup(BackupTrigger::appLaunch); });
    launch.join();
    settle();

    EXPECT_EQ(snapshot.kind, BackupResult::Kind::success);
    ASSERT_EQ(manager->backups().size(), 2u);
    for (const BackupEntry& entry : manager->backups())
        EXPECT_EQ(entry.metadata.songCount, songCount);
    EXPECT_EQ(manager->backups().back().metadata.trigger, BackupTrigger::libraryUpdate);
    EXPECT_EQ(manager->backups().front().metadata.trigger, BackupTrigger::appLaunch);
}
