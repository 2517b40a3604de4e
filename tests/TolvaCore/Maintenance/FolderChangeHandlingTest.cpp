// Folder changes: a mass deletion refused whole, accepted ones backed up first, a missing folder removes nothing.
#include "MaintenanceTestSupport.h"

#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/Maintenance/LibraryUpdateHelper.h"

#include "TolvaCore/Library/LibraryStateForTests.h"
#include "TolvaCore/Maintenance/FileSystemMonitor.h"

#include "Support/EventLoop.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <SQLiteCpp/Statement.h>

using namespace Tolva;
using namespace MaintenanceTesting;
using SelectiveOutcome = LibraryUpdateHelper::SelectiveOutcome;

namespace {

// Stands in for the backup service: it writes nothing, answers success at once and counts how
// often it was asked. The tests read the count to tell whether an update wanted a backup, which an
// accepted deletion does and a refused one or a plain addition does not.
class CountingBackups final : public LibraryBackingUp {
public:
    Outcome createBackupIfNeeded(Trigger) override
    {
        ++requests;
        return {Outcome::Kind::success, {}};
    }
    // Atomic, so the count stays right whichever thread the helper asks from.
    std::atomic<int> requests{0};
};

} // namespace

// Sets up a real music folder, a database holding matching rows and a LibraryUpdateHelper over
// both. A test changes files behind the library's back, then drives the helper directly with
// runSelectiveUpdate() or through a whole pass, and reads the rows back after settle(). The
// library must exist before the helper, which is built on a reference to it.
class FolderChangeHandlingTest : public DiskLibraryFixture {
protected:
    void TearDown() override
    {
        // The helper works on the library and holds callbacks into this fixture, so its operations
        // have to end and it has to go before the base class takes the library down. The check
        // covers a test that ended before it made a helper.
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
            const QString name = QStringLiteral("Artist/song-%1.flac").arg(index);
            ASSERT_TRUE(writeSong(musicFolder() + QLatin1Char('/') + name, QStringLiteral("Song %1").arg(index)));
            // The row gets the path relative to the music folder and the size the file really has
            // on disk, so row and file agree before the test changes anything.
            songs.push_back(songAt(name, QStringLiteral("Song %1").arg(index), QFileInfo(musicFolder() + QLatin1Char('/') + name).size()));
        }
        makeLibrary(songs);
        makeHelper();
    }

    // Builds the helper with the fixture's own extractor and backups, so a second call replaces
    // the helper but keeps the extractor's cache and the backup count. Wait for the old helper's
    // operations before replacing it.
    void makeHelper(bool watching = false)
    {
        UnavailableSystemLibrary* system = &systemLibrary;
        LibraryUpdateHelper::Services services;
        services.extractor = extractor;
        services.backups = backups;
        // Never made here: a folder the test removed stays missing.
        services.musicFolder = [] { return std::optional<QString>(KernelStorage::musicFolderURL()->toLocalFile()); };
        services.enableFileSystemMonitoring = watching;
        services.debounceInterval = 0.2;
        // A request is only counted and no pass is started, so a test sees how often the helper
        // asked without the library changing under it.
        services.requestUpdatePass = [this] { ++passRequests; };
        helper = LibraryUpdateHelper::make(*library, *system, services);
    }

    // Deletes song-0 up to song-(count - 1), the names makeFolderLibrary() gave. The rows stay
    // behind, which is what the next update has to deal with.
    void removeSongFiles(int count)
    {
        for (int index = 0; index < count; ++index)
            QFile::remove(musicFolder() + QStringLiteral("/Artist/song-%1.flac").arg(index));
    }

    qint64 songCount() { return database().utility().songCount(); }

    // The title and artist stored for the file at the path relative to the music folder.
    std::pair<QString, QString> storedTags(const QString& relative)
    {
        // A path without a row answers a pair of empty strings instead of failing. The inbox test
        // relies on this: there an empty title means that the file was never added.
        return database().read("storedTags", [&](SQLite::Database& db) {
            SQLite::Statement statement(db, "SELECT title, artist_name FROM songs WHERE filename = ?");
            statement.bind(1, relative.toStdString());
            if (!statement.executeStep())
                return std::pair<QString, QString>();
            return std::pair(QString::fromUtf8(statement.getColumn(0).getText()), QString::fromUtf8(statement.getColumn(1).getText()));
        });
    }

    // One update pass to its end; answers the merged container.
    std::optional<LibraryUpdateContainer> runPass(LibraryUpdateHelping::UserRequests requests = {})
    {
        // Stays empty unless the helper hands over a container, so callers check has_value() first
        // to learn that the pass reached its end.
        std::optional<LibraryUpdateContainer> received;
        // The handler writes to a local of this call, so it serves this pass alone and each
        // runPass() installs its own.
        helper->setFinalContainerReady([&](const LibraryUpdateContainer& container) { received = container; });
        helper->setUserRequests(requests);
        // The library is marked as updating for the length of the pass. The mark is taken off only
        // after the operations have ended and settle() has run, and resetAfterUpdate() then
        // readies the helper for another pass.
        LibraryTesting::setUpdating(*library, true);
        helper->updateLibrary();
        helper->waitForOperations();
        settle();
        LibraryTesting::setUpdating(*library, false);
        helper->resetAfterUpdate();
        return received;
    }

    // Handed to the helper by reference, so it has to outlive the helper; TearDown() sees to that
    // by releasing the helper first.
    UnavailableSystemLibrary systemLibrary;
    // Shared with the services and kept here as well, so a test can read the cache statistics of
    // the very extractor the helper uses.
    std::shared_ptr<ConcurrentSongDataExtractor> extractor = memoryExtractor();
    std::shared_ptr<CountingBackups> backups = std::make_shared<CountingBackups>();
    std::shared_ptr<LibraryUpdateHelper> helper;
    int passRequests = 0;
};

// A deletion is refused when it takes at least eleven songs and is also either more than a quarter
// of the library or more than a hundred songs. The floor of eleven keeps small libraries usable,
// where a few files are soon a quarter.
TEST(MassDeletionRuleTest, RefusesElevenOrMoreWhenOverAQuarterOrOverAHundred)
{
    struct Case {
        qsizetype deleted;
        qsizetype total;
        bool refused;
    };
    // The cases sit on both sides of each bound. 11 of 40 is 27.5 percent and refused, while 10 of
    // 40 stays below eleven. 11 of 44 is exactly a quarter, which is not over it. 101 of 1000 is
    // only about a tenth but over a hundred, and 100 is not. An empty library gives 0 of 0 and
    // must not be refused.
    for (const Case& each : {Case{11, 40, true}, Case{10, 40, false}, Case{101, 1000, true}, Case{100, 1000, false},
                             Case{11, 44, false}, Case{0, 0, false}, Case{11, 11, true}})
        EXPECT_EQ(LibraryUpdateHelper::isMassDeletion(each.deleted, each.total), each.refused) << each.deleted << "/" << each.total;
}

// Eleven of forty is just over a quarter. The new file is there to show that the refusal covers
// additions too: had it been taken in, the count would be 41.
TEST_F(FolderChangeHandlingTest, AMassDeletionIsRefusedWhole)
{
    makeFolderLibrary(40);
    removeSongFiles(11);
    ASSERT_TRUE(writeSong(musicFolder() + QStringLiteral("/new.flac"), QStringLiteral("New")));
    EXPECT_EQ(helper->runSelectiveUpdate(), SelectiveOutcome::refusedMassDeletion);
    settle();
    EXPECT_EQ(songCount(), 40);
    // A refused update changes nothing, so it must not ask for a backup either.
    EXPECT_EQ(backups->requests.load(), 0);
}

// Ten of forty is the largest deletion this library accepts, one below the floor of eleven. One
// backup is requested for the whole update, not one for each song.
TEST_F(FolderChangeHandlingTest, AnAcceptedDeletionBacksUpThenDropsTheRows)
{
    makeFolderLibrary(40);
    removeSongFiles(10);
    EXPECT_EQ(helper->runSelectiveUpdate(), SelectiveOutcome::applied);
    settle();
    EXPECT_EQ(songCount(), 30);
    EXPECT_EQ(backups->requests.load(), 1);
}

// Five deletions are too few for the mass deletion rule, so other checks have to protect these
// rows: a scan that finds nothing while the library has songs, and a folder that cannot be listed.
// Each has its own outcome.
TEST_F(FolderChangeHandlingTest, AnEmptiedOrMissingFolderRemovesNothing)
{
    makeFolderLibrary(5);
    removeSongFiles(5);
    EXPECT_EQ(helper->runSelectiveUpdate(), SelectiveOutcome::refusedEmptyScan);
    // Removes the folder itself, where the step before only emptied it of songs. The helper's
    // musicFolder service does not create it again.
    QDir(musicFolder()).removeRecursively();
    EXPECT_EQ(helper->runSelectiveUpdate(), SelectiveOutcome::refusedUnlistable);
    settle();
    EXPECT_EQ(songCount(), 5);
}

TEST_F(FolderChangeHandlingTest, NewFilesAreAddedAndAnEmptyLibraryWithAnEmptyFolderIsLeftAlone)
{
    makeLibrary();
    makeHelper();
    // An empty scan is refused only when there are rows to lose. With no songs stored, the same
    // empty folder counts as unchanged.
    EXPECT_EQ(helper->runSelectiveUpdate(), SelectiveOutcome::unchanged);
    ASSERT_TRUE(writeSong(musicFolder() + QStringLiteral("/Album/one.flac"), QStringLiteral("One")));
    // The hidden file and the unfinished download lie beside a good one, so the final count of one
    // shows that both were passed over.
    ASSERT_TRUE(writeSong(musicFolder() + QStringLiteral("/Album/.hidden.flac"), QStringLiteral("Hidden")));
    ASSERT_TRUE(writeSong(musicFolder() + QStringLiteral("/Album/two.flac.part"), QStringLiteral("Partial")));
    EXPECT_EQ(helper->runSelectiveUpdate(), SelectiveOutcome::applied);
    settle();
    EXPECT_EQ(songCount(), 1);
    EXPECT_EQ(backups->requests.load(), 0);
}

// A pass compares paths exactly as they are spelled: a name that differs only in case, in Unicode
// composition or in one letter of a long path is another file, found new when it comes and the stored
// one found gone when its file goes, while a library whose files are all in place is left as it is.
TEST_F(FolderChangeHandlingTest, PathsAreComparedAsSpelledWhateverTheirCaseCompositionOrLength)
{
    // Ten folder names of 60 characters and nine slashes make 609 characters. With a slash and a
    // file name of 205 the whole relative path has 815, while each single name stays below the
    // usual limit of 255 bytes.
    const QString deep = QStringList(10, QString(60, QLatin1Char('d'))).join(QLatin1Char('/'));
    struct Case {
        const char* name;
        QString stored;
        QString other;
    };
    // Each pair differs in one respect only: an upper or lower case letter, an accented letter as
    // one code point or as a letter plus a combining accent, the last letter before the extension,
    // or an added ideographic space. The two long paths have the same length, so neither their
    // length nor their beginning tells them apart.
    const Case cases[] = {
        {"case", QStringLiteral("Case/Song.flac"), QStringLiteral("Case/song.flac")},
        {"composition", QStringLiteral("Form/Caf\u00e9.flac"), QStringLiteral("Form/Cafe\u0301.flac")},
        {"long", deep + QLatin1Char('/') + QString(200, QLatin1Char('n')) + QStringLiteral(".flac"),
         deep + QLatin1Char('/') + QString(199, QLatin1Char('n')) + QStringLiteral("m.flac")},
        {"non-Latin", QStringLiteral("Script/\u6771\u4eac.flac"), QStringLiteral("Script/\u6771\u4eac\u3000.flac")},
    };
    SongList songs;
    for (const Case& each : cases) {
        const QString path = musicFolder() + QLatin1Char('/') + each.stored;
        ASSERT_TRUE(writeSong(path, QString::fromLatin1(each.name))) << each.name;
        songs.push_back(songAt(each.stored, QString::fromLatin1(each.name), QFileInfo(path).size()));
    }
    makeLibrary(songs);
    makeHelper();
    const auto storedNames = [&] {
        return database().read("storedNames", [](SQLite::Database& db) {
            QStringList names;
            SQLite::Statement statement(db, "SELECT filename FROM songs ORDER BY filename");
            while (statement.executeStep())
                names << QString::fromUtf8(statement.getColumn(0).getText());
            return names;
        });
    };
    // The query answers in filename order, so the expected names are sorted too before the lists
    // are compared.
    const auto sorted = [](QStringList names) {
        names.sort();
        return names;
    };
    QStringList stored;
    QStringList others;
    for (const Case& each : cases) {
        stored << each.stored;
        others << each.other;
    }

    // The first pass reads the files once (none was scanned before); it finds none new and none gone.
    helper->runSelectiveUpdate();
    settle();
    EXPECT_EQ(storedNames(), sorted(stored));
    EXPECT_EQ(helper->runSelectiveUpdate(), SelectiveOutcome::unchanged);
    // Both spellings now lie side by side as separate files, which needs a file system that keeps
    // case and composition apart. Four rows become eight.
    for (const Case& each : cases)
        ASSERT_TRUE(writeSong(musicFolder() + QLatin1Char('/') + each.other, QStringLiteral("Other ") + QString::fromLatin1(each.name)));
    EXPECT_EQ(helper->runSelectiveUpdate(), SelectiveOutcome::applied);
    settle();
    EXPECT_EQ(storedNames(), sorted(stored + others));
    // Removes four of eight songs. That is half the library, but fewer than eleven, so the mass
    // deletion rule lets it through.
    for (const Case& each : cases)
        ASSERT_TRUE(QFile::remove(musicFolder() + QLatin1Char('/') + each.stored));
    EXPECT_EQ(helper->runSelectiveUpdate(), SelectiveOutcome::applied);
    settle();
    EXPECT_EQ(storedNames(), sorted(others));
    EXPECT_EQ(helper->runSelectiveUpdate(), SelectiveOutcome::unchanged);
}

// A song's ID is its path below the music folder, so a moved file needs a new ID. The favourite
// mark, the play count and the playlist entry are all stored under the old one and have to be
// carried over.
TEST_F(FolderChangeHandlingTest, ARenameKeepsUserDataAndPlaylistEntries)
{
    makeFolderLibrary(3);
    const QString oldID = QStringLiteral("Artist/song-1.flac");
    UserMetadataRecord user;
    user.songID = oldID;
    user.isFavorite = true;
    user.playCount = 7;
    user.lastModified = QDateTime::currentDateTimeUtc();
    LibraryTesting::onDatabaseQueue(*library, [&] { database().userMetadata().saveUserMetadataRecord(user); });
    PlaylistRecord playlist;
    playlist.id = QStringLiteral("P1");
    playlist.name = QStringLiteral("Mix");
    playlist.type = QStringLiteral("user");
    playlist.lastModified = QDateTime::currentDateTimeUtc();
    LibraryTesting::onDatabaseQueue(*library, [&] {
        database().playlists().replacePlaylists(QStringLiteral("user"), {playlist}, {{QStringLiteral("P1"), {oldID}}});
    });

    ASSERT_TRUE(QDir().mkpath(musicFolder() + QStringLiteral("/Moved")));
    // Folder and file name both change, so neither can link the file to its old row.
    // QFile::rename() does not create folders, hence the mkpath() before it.
    ASSERT_TRUE(QFile::rename(musicFolder() + QLatin1Char('/') + oldID, musicFolder() + QStringLiteral("/Moved/renamed.flac")));
    EXPECT_EQ(helper->runSelectiveUpdate(), SelectiveOutcome::applied);
    settle();

    const QString newID = QStringLiteral("Moved/renamed.flac");
    // Still three: two would mean that the row was lost, four that the moved file was added beside
    // the old row.
    EXPECT_EQ(songCount(), 3);
    const auto moved = database().userMetadata().userMetadataRecord(newID);
    ASSERT_TRUE(moved.has_value());
    EXPECT_TRUE(moved->isFavorite);
    EXPECT_EQ(moved->playCount, 7);
    const auto playlists = database().playlists().fetchPlaylists();
    ASSERT_EQ(playlists.size(), 1u);
    EXPECT_EQ(playlists.front().songIDs, std::vector<QString>{newID});
}

// A move that cannot be written must leave the old row and its play count in place and must not
// add the file under its new path. Otherwise the plays would be lost, or the song would stand
// there twice.
TEST_F(FolderChangeHandlingTest, AMoveWhoseRekeyFailsKeepsTheSongAndTheNextPassMovesIt)
{
    makeFolderLibrary(3);
    const QString oldID = QStringLiteral("Artist/song-2.flac");
    const QString newID = QStringLiteral("Elsewhere/song-2.flac");
    UserMetadataRecord user;
    user.songID = oldID;
    user.playCount = 9;
    user.lastModified = QDateTime::currentDateTimeUtc();
    LibraryTesting::onDatabaseQueue(*library, [&] { database().userMetadata().saveUserMetadataRecord(user); });
    // Runs plain SQL as a write on the database queue, where the fixture's other direct writes go
    // too.
    const auto onWriter = [&](const char* sql) {
        LibraryTesting::onDatabaseQueue(*library, [&] { database().write("test", [&](SQLite::Database& db) { db.exec(sql); }); });
    };
    // The disk refuses the re-key, as a full one would.
    onWriter("CREATE TRIGGER fail_rekey BEFORE UPDATE OF id ON songs BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    // Declared before the receiver, so the receiver is destroyed first and cuts the connection
    // while the counter still exists. A signal from another thread is queued to this one, so the
    // count is read only after settle().
    int failures = 0;
    QObject receiver;
    QObject::connect(&library->events(), &LibraryEvents::writeFailed, &receiver, [&] { ++failures; });

    ASSERT_TRUE(QDir().mkpath(musicFolder() + QStringLiteral("/Elsewhere")));
    ASSERT_TRUE(QFile::rename(musicFolder() + QLatin1Char('/') + oldID, musicFolder() + QLatin1Char('/') + newID));
    helper->runSelectiveUpdate();
    settle();
    EXPECT_EQ(songCount(), 3);
    const auto kept = database().userMetadata().userMetadataRecord(oldID);
    ASSERT_TRUE(kept.has_value()) << "the song lost its plays";
    EXPECT_EQ(kept->playCount, 9);
    EXPECT_FALSE(database().lookups().songRecord(newID).has_value()) << "the moved file was added as a new song";
    EXPECT_EQ(failures, 1);

    // Nothing in the folder changes between the two updates. The second finds the move again by
    // comparing folder and rows, so a failed move needs no record of its own to be retried.
    onWriter("DROP TRIGGER fail_rekey;");
    EXPECT_EQ(helper->runSelectiveUpdate(), SelectiveOutcome::applied);
    settle();
    EXPECT_EQ(songCount(), 3);
    const auto moved = database().userMetadata().userMetadataRecord(newID);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->playCount, 9);
    EXPECT_FALSE(database().lookups().songRecord(oldID).has_value());
}

// Drives three passes by hand under one updating mark: a first scan, one new file, and a folder
// that is gone. The received container is cleared before each later pass, so an old one cannot be
// taken for the new one.
TEST_F(FolderChangeHandlingTest, AnUpdatePassStreamsNewFilesAndMovesTheScanTimeOnlyWhenItCompleted)
{
    makeFolderLibrary(2);
    // The scan times are those of the virtual clock, a little ahead of the files' times.
    time.setNow(QDateTime::currentDateTimeUtc().addSecs(5));
    std::optional<LibraryUpdateContainer> received;
    helper->setFinalContainerReady([&](const LibraryUpdateContainer& container) { received = container; });
    LibraryTesting::setUpdating(*library, true);
    // Never scanned: every file counts as changed.
    helper->updateLibrary();
    helper->waitForOperations();
    settle();
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->streamedFileDeltaCount, 2);

    helper->resetAfterUpdate();
    received.reset();
    time.advanceSeconds(10);
    // The file carries the real time, which lies before the first scan time of five seconds ahead.
    // It is therefore counted for being new to the library, not for its date.
    ASSERT_TRUE(writeSong(musicFolder() + QStringLiteral("/fresh.flac"), QStringLiteral("Fresh")));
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
    // Moves the clock on before the failing pass, so a scan time wrongly stored would differ from
    // the earlier one and the comparison below would catch it.
    time.advanceSeconds(10);
    helper->updateLibrary();
    helper->waitForOperations();
    settle();
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->streamedFileDeltaCount, 0);
    EXPECT_EQ(helper->lastFileScan(), scanned);
    LibraryTesting::setUpdating(*library, false);
}

// Files below Inbox belong to the import, so neither kind of update may add them or count them as
// changes.
TEST_F(FolderChangeHandlingTest, AnUpdatePassLeavesTheInboxToTheImport)
{
    makeFolderLibrary(2);
    ASSERT_TRUE(writeSong(musicFolder() + QStringLiteral("/Inbox/dropped.flac"), QStringLiteral("Dropped")));
    ASSERT_TRUE(writeSong(musicFolder() + QStringLiteral("/Artist/new.flac"), QStringLiteral("New")));
    const std::optional<LibraryUpdateContainer> received = runPass();
    ASSERT_TRUE(received.has_value());
    // Never scanned: the two known files count as changed, beside the new one.
    EXPECT_EQ(received->streamedFileDeltaCount, 3);
    EXPECT_EQ(songCount(), 3);
    EXPECT_EQ(storedTags(QStringLiteral("Artist/new.flac")).first, QStringLiteral("New"));
    // An empty title means here that no row exists for the path.
    EXPECT_TRUE(storedTags(QStringLiteral("Inbox/dropped.flac")).first.isEmpty());

    // A selective update leaves it too, and takes it for neither new nor deleted.
    ASSERT_TRUE(writeSong(musicFolder() + QStringLiteral("/Inbox/later.flac"), QStringLiteral("Later")));
    EXPECT_EQ(helper->runSelectiveUpdate(), SelectiveOutcome::unchanged);
    EXPECT_EQ(songCount(), 3);
}

// The song has no file in the music folder, and the system library in this fixture is unavailable.
// Its absence from both must not read as a deletion; only the stored disconnection setting allows
// that.
TEST_F(FolderChangeHandlingTest, SystemLibrarySongsAreDeletedOnlyOnAnExplicitDisconnection)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl(QStringLiteral("ipod-library://item/item.flac?id=42"));
    parameters.title = QStringLiteral("From the system library");
    makeLibrary({ArchivableSong::make(parameters, std::nullopt, true)});
    makeHelper();
    LibraryTesting::setUpdating(*library, true);
    helper->updateLibrary();
    helper->waitForOperations();
    settle();
    EXPECT_EQ(songCount(), 1);

    helper->resetAfterUpdate();
    // The setting is the only thing that differs between the two passes, so it alone accounts for
    // the row going.
    VeskKitCore::Defaults::setBool(true, SharedContainerDefaults::disconnectedFromSystemLibrary());
    helper->updateLibrary();
    helper->waitForOperations();
    settle();
    EXPECT_EQ(songCount(), 0);
    LibraryTesting::setUpdating(*library, false);
}

TEST_F(FolderChangeHandlingTest, APassReadsTagsAndReadsAFileAgainOnlyWhenItChanged)
{
    makeLibrary();
    makeHelper();
    for (int index = 0; index < 3; ++index)
        ASSERT_TRUE(writeSong(musicFolder() + QStringLiteral("/Album/%1.flac").arg(index), QStringLiteral("Title %1").arg(index),
                              QStringLiteral("Artist")));
    // Every scan time lies before the files' times: only the metadata cache tells an unchanged file.
    time.setNow(QDateTime::currentDateTimeUtc().addSecs(-60));
    auto received = runPass();
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->streamedFileDeltaCount, 3);
    EXPECT_EQ(songCount(), 3);
    EXPECT_EQ(storedTags(QStringLiteral("Album/1.flac")), std::pair(QStringLiteral("Title 1"), QStringLiteral("Artist")));

    // Nothing changed on disk, yet every file is newer than the last scan time. Zero shows that
    // the cache overrules the date.
    received = runPass();
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->streamedFileDeltaCount, 0);

    // Rewrites one tag in one of the three files, so exactly one is streamed again. Its row is
    // updated in place and the count stays at three.
    ASSERT_TRUE(TagLibWrapper::setMetadata(musicFolder() + QStringLiteral("/Album/1.flac"), {{QStringLiteral("TITLE"), QStringLiteral("Retitled")}}));
    received = runPass();
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->streamedFileDeltaCount, 1);
    EXPECT_EQ(storedTags(QStringLiteral("Album/1.flac")).first, QStringLiteral("Retitled"));
    EXPECT_EQ(songCount(), 3);

    // A full rescan hands every file over; none is read again.
    const MetadataCacheStatistics before = extractor->cache().statistics();
    ASSERT_TRUE(runPass({.fileRescan = true}).has_value());
    const MetadataCacheStatistics after = extractor->cache().statistics();
    EXPECT_EQ(after.totalHits - before.totalHits, 3);
    EXPECT_EQ(after.totalMisses, before.totalMisses);
}

TEST_F(FolderChangeHandlingTest, AnUnreadableFileIsReportedAndTheWorkGoesOn)
{
    makeLibrary();
    makeHelper();
    // Writes 4096 equal bytes under a name that ends in .flac. The name passes the folder scan, so
    // the failure comes only when the tags are read.
    const auto writeNoise = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, '\x5a'));
    };
    ASSERT_TRUE(writeSong(musicFolder() + QStringLiteral("/a.flac"), QStringLiteral("A")));
    writeNoise(musicFolder() + QStringLiteral("/broken.flac"));
    ASSERT_TRUE(writeSong(musicFolder() + QStringLiteral("/b.flac"), QStringLiteral("B")));

    const auto received = runPass();
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(songCount(), 2);
    auto failures = helper->lastExtractionFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures.front().path.endsWith(QStringLiteral("/broken.flac")));
    EXPECT_EQ(failures.front().code, MetadataReadErrorCode::notAudio);
    // The pass completed, so its scan time stands.
    EXPECT_GT(helper->lastFileScan().toMSecsSinceEpoch(), 0);

    // The selective update skips it the same way.
    ASSERT_TRUE(writeSong(musicFolder() + QStringLiteral("/c.flac"), QStringLiteral("C")));
    EXPECT_EQ(helper->runSelectiveUpdate(), SelectiveOutcome::applied);
    settle();
    EXPECT_EQ(songCount(), 3);
    failures = helper->lastExtractionFailures();
    // Still one entry after the second run: the same broken file is not listed twice.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures.front().path.endsWith(QStringLiteral("/broken.flac")));
}

// Becoming active asks for a pass each time while nothing watches the folder. With the monitor
// running it asks only if a change was noted, and asking uses the note up.
TEST_F(FolderChangeHandlingTest, BecomingActiveAsksForAPassWhenAChangeWasNotedOrNothingWatches)
{
    makeFolderLibrary(1);
    // Monitoring off: only a pass can tell what changed, every time.
    helper->handleAppDidBecomeActive();
    helper->handleAppDidBecomeActive();
    EXPECT_EQ(passRequests, 2);

    // The first helper's work must end before makeHelper() replaces it with one that watches.
    helper->waitForOperations();
    makeHelper(true);
    passRequests = 0;
    helper->startMonitoringIfEnabled();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return helper->fileSystemMonitor()->statistics().isMonitoring; }));
    helper->handleAppDidBecomeActive();
    EXPECT_EQ(passRequests, 0);

    ASSERT_TRUE(writeSong(musicFolder() + QStringLiteral("/Artist/arrived.flac"), QStringLiteral("Arrived")));
    // Waits until the monitor has reported, which takes at least the quiet period of 0.2 seconds
    // after the file arrived. The report alone asks for no pass here, as the count of one below
    // shows.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return helper->fileSystemMonitor()->statistics().totalUpdatesTriggered > 0; }));
    helper->handleAppDidBecomeActive();
    helper->handleAppDidBecomeActive();
    EXPECT_EQ(passRequests, 1);

    // With the monitor stopped the helper is back to knowing nothing of the folder, so the next
    // activation asks again and the count goes from one to two.
    helper->stopMonitoringIfActive();
    helper->handleAppDidBecomeActive();
    EXPECT_EQ(passRequests, 2);
}
