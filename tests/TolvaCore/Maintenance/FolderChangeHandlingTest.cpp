#include "MaintenanceTestSupport.h"

#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/Maintenance/LibraryUpdateHelper.h"

#include "VeskKitCore/Defaults/Defaults.h"

using namespace Tolva;
using namespace MaintenanceTesting;
using Outcome = LibraryUpdateHelper::SelectiveOutcome;

namespace {

class CountingBackups final : public LibraryBackingUp {
public:
    Outcome createBackupIfNeeded(Trigger) override
    {
        ++requests;
        return {Outcome::Kind::success, {}};
    }
    std::atomic<int> requests{0};
};

} // namespace

class FolderChangeHandlingTest : public DiskLibraryFixture {
protected:
    void TearDown() override
    {
        if (helper)
            helper->waitForOperations();
        helper.reset();
        DiskLibraryFixture::TearDown();
    }

    // A library of `count` songs, each with its file in the music folder.
    void makeFolderLibrary(int count)
    {
        SongList songs;
        for (int index = 0; index < count; ++index) {
            const QString name = QStringLiteral("Artist/song-%1.mp3").arg(index);
            writeAudio(musicFolder() + QLatin1Char('/') + name, QStringLiteral("Song %1").arg(index));
            songs.push_back(songAt(name, QStringLiteral("Song %1").arg(index), QFileInfo(musicFolder() + QLatin1Char('/') + name).size()));
        }
        makeLibrary(songs);
        makeHelper();
    }

    void makeHelper()
    {
        UnavailableSystemLibrary* system = &systemLibrary;
        LibraryUpdateHelper::Services services;
        services.extractor = extractor;
        services.backups = backups;
        // Never made here: a folder the test removed stays missing.
        services.musicFolder = [] { return std::optional<QString>(KernelStorage::musicFolderURL()->toLocalFile()); };
        services.enableFileSystemMonitoring = false;
        helper = LibraryUpdateHelper::make(*library, *system, services);
    }

    void removeSongFiles(int count)
    {
        for (int index = 0; index < count; ++index)
            QFile::remove(musicFolder() + QStringLiteral("/Artist/song-%1.mp3").arg(index));
    }

    qint64 songCount() { return database().utility().songCount(); }

    UnavailableSystemLibrary systemLibrary;
    std::shared_ptr<ContentExtractor> extractor = std::make_shared<ContentExtractor>();
    std::shared_ptr<CountingBackups> backups = std::make_shared<CountingBackups>();
    std::shared_ptr<LibraryUpdateHelper> helper;
};

TEST(MassDeletionRuleTest, RefusesElevenOrMoreWhenOverAQuarterOrOverAHundred)
{
    struct Case {
        qsizetype deleted;
        qsizetype total;
        bool refused;
    };
    for (const Case& each : {Case{11, 40, true}, Case{10, 40, false}, Case{101, 1000, true}, Case{100, 1000, false},
                             Case{11, 44, false}, Case{0, 0, false}, Case{11, 11, true}})
        EXPECT_EQ(LibraryUpdateHelper::isMassDeletion(each.deleted, each.total), each.refused) << each.deleted << "/" << each.total;
}

TEST_F(FolderChangeHandlingTest, AMassDeletionIsRefusedWhole)
{
    makeFolderLibrary(40);
    removeSongFiles(11);
    writeAudio(musicFolder() + QStringLiteral("/new.mp3"), QStringLiteral("New"));
    EXPECT_EQ(helper->runSelectiveUpdate(), Outcome::refusedMassDeletion);
    settle();
    EXPECT_EQ(songCount(), 40);
    EXPECT_EQ(backups->requests.load(), 0);
}

TEST_F(FolderChangeHandlingTest, AnAcceptedDeletionBacksUpThenDropsTheRows)
{
    makeFolderLibrary(40);
    removeSongFiles(10);
    EXPECT_EQ(helper->runSelectiveUpdate(), Outcome::applied);
    settle();
    EXPECT_EQ(songCount(), 30);
    EXPECT_EQ(backups->requests.load(), 1);
}

TEST_F(FolderChangeHandlingTest, AnEmptiedOrMissingFolderRemovesNothing)
{
    makeFolderLibrary(5);
    removeSongFiles(5);
    EXPECT_EQ(helper->runSelectiveUpdate(), Outcome::refusedEmptyScan);
    QDir(musicFolder()).removeRecursively();
    EXPECT_EQ(helper->runSelectiveUpdate(), Outcome::refusedUnlistable);
    settle();
    EXPECT_EQ(songCount(), 5);
}

TEST_F(FolderChangeHandlingTest, NewFilesAreAddedAndAnEmptyLibraryWithAnEmptyFolderIsLeftAlone)
{
    makeLibrary();
    makeHelper();
    EXPECT_EQ(helper->runSelectiveUpdate(), Outcome::unchanged);
    writeAudio(musicFolder() + QStringLiteral("/Album/one.mp3"), QStringLiteral("One"));
    writeAudio(musicFolder() + QStringLiteral("/Album/.hidden.mp3"), QStringLiteral("Hidden"));
    writeAudio(musicFolder() + QStringLiteral("/Album/two.mp3.part"), QStringLiteral("Partial"));
    EXPECT_EQ(helper->runSelectiveUpdate(), Outcome::applied);
    settle();
    EXPECT_EQ(songCount(), 1);
    EXPECT_EQ(backups->requests.load(), 0);
}

TEST_F(FolderChangeHandlingTest, ARenameKeepsUserDataAndPlaylistEntries)
{
    makeFolderLibrary(3);
    const QString oldID = QStringLiteral("Artist/song-1.mp3");
    UserMetadataRecord user;
    user.songID = oldID;
    user.isFavorite = true;
    user.playCount = 7;
    user.lastModified = QDateTime::currentDateTimeUtc();
    database().userMetadata().saveUserMetadataRecord(user);
    PlaylistRecord playlist;
    playlist.id = QStringLiteral("P1");
    playlist.name = QStringLiteral("Mix");
    playlist.type = QStringLiteral("user");
    playlist.lastModified = QDateTime::currentDateTimeUtc();
    database().playlists().replacePlaylists(QStringLiteral("user"), {playlist}, {{QStringLiteral("P1"), {oldID}}});

    ASSERT_TRUE(QDir().mkpath(musicFolder() + QStringLiteral("/Moved")));
    ASSERT_TRUE(QFile::rename(musicFolder() + QLatin1Char('/') + oldID, musicFolder() + QStringLiteral("/Moved/renamed.mp3")));
    EXPECT_EQ(helper->runSelectiveUpdate(), Outcome::applied);
    settle();

    const QString newID = QStringLiteral("Moved/renamed.mp3");
    EXPECT_EQ(songCount(), 3);
    const auto moved = database().userMetadata().userMetadataRecord(newID);
    ASSERT_TRUE(moved.has_value());
    EXPECT_TRUE(moved->isFavorite);
    EXPECT_EQ(moved->playCount, 7);
    const auto playlists = database().playlists().fetchPlaylists();
    ASSERT_EQ(playlists.size(), 1u);
    EXPECT_EQ(playlists.front().songIDs, std::vector<QString>{newID});
}

TEST_F(FolderChangeHandlingTest, AnUpdatePassStreamsNewFilesAndMovesTheScanTimeOnlyWhenItCompleted)
{
    makeFolderLibrary(2);
    // The scan times are those of the virtual clock, a little ahead of the files' times.
    time.setNow(QDateTime::currentDateTimeUtc().addSecs(5));
    std::optional<LibraryUpdateContainer> received;
    helper->setFinalContainerReady([&](const LibraryUpdateContainer& container) { received = container; });
    library->context().flags.isUpdating.store(true);
    // Never scanned: every file counts as changed.
    helper->updateLibrary();
    helper->waitForOperations();
    settle();
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->streamedFileDeltaCount, 2);

    helper->resetAfterUpdate();
    received.reset();
    time.advanceSeconds(10);
    writeAudio(musicFolder() + QStringLiteral("/fresh.mp3"), QStringLiteral("Fresh"));
    helper->updateLibrary();
    helper->waitForOperations();
    settle();
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->streamedFileDeltaCount, 1);
    EXPECT_EQ(songCount(), 3);
    const QDateTime scanned = helper->lastFileScan();
    EXPECT_GT(scanned.toMSecsSinceEpoch(), 0);
    EXPECT_TRUE(database().maintenance().metaValueForKey(QStringLiteral("last_file_scan")).has_value());

    // The folder cannot be listed: the pass still completes, and the scan time stays.
    helper->resetAfterUpdate();
    received.reset();
    QDir(musicFolder()).removeRecursively();
    time.advanceSeconds(10);
    helper->updateLibrary();
    helper->waitForOperations();
    settle();
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->streamedFileDeltaCount, 0);
    EXPECT_EQ(helper->lastFileScan(), scanned);
    library->context().flags.isUpdating.store(false);
}

TEST_F(FolderChangeHandlingTest, SystemLibrarySongsAreDeletedOnlyOnAnExplicitDisconnection)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl(QStringLiteral("ipod-library://item/item.mp3?id=42"));
    parameters.title = QStringLiteral("From the system library");
    makeLibrary({ArchivableSong::make(parameters, std::nullopt, true)});
    makeHelper();
    library->context().flags.isUpdating.store(true);
    helper->updateLibrary();
    helper->waitForOperations();
    settle();
    EXPECT_EQ(songCount(), 1);

    helper->resetAfterUpdate();
    VeskKitCore::Defaults::setBool(true, SharedContainerDefaults::disconnectedFromSystemLibrary());
    helper->updateLibrary();
    helper->waitForOperations();
    settle();
    EXPECT_EQ(songCount(), 0);
    library->context().flags.isUpdating.store(false);
}
