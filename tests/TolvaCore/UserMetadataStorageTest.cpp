// Plays and likes are stored with their rows; the last quick change wins and nothing is written during a restore.
#include "LibraryWritesFixture.h"

#include "TolvaCore/Library/Stores/UserMetadataStorage.h"

namespace LibraryWritesTesting {
namespace {

// Checks how the plays, skips, dates and flags set on a song reach its database row, and when that
// row goes away again. Most tests change a separate song object that shares a stored song's
// identifier, hand it to apply, then read the row with stored, which settles the library before it
// looks. The member id ties these steps together, so changing it in a test redirects both the song
// built and the row read. The last two tests differ: one reads the file through a new connection,
// the other relies on the library song's own setters.
class UserMetadataStorageTest : public LibraryWritesTest {
protected:
    void SetUp() override
    {
        makeLibrary();
        id = storeSongs(1)[0];
    }

    // A song with the stored song's identifier whose fields the test sets without it reporting.
    ArchivableSongPtr silentSong()
    {
        Song::Parameters parameters;
        parameters.assetUrl = QUrl::fromLocalFile(libraryFolder + u'/' + id);
        auto song = ArchivableSong::make(parameters, id, false);
        // With this off, the calls to apply are what ask for writes, so a test controls how many
        // there are and with which bumps value.
        song->setCanMarkAsModified(false);
        return song;
    }

    std::optional<UserMetadataRecord> stored()
    {
        settle();
        return database()->userMetadata().userMetadataRecord(id);
    }

    // bumps tells the library whether the change should move its entity version; the row is
    // written either way.
    void apply(const SongPtr& song, bool bumps) { library->storeUserMetadata(song, bumps); }

    QString id;
};

TEST_F(UserMetadataStorageTest, ANeverPlayedFavouriteIsStoredWithoutALastPlayedDate)
{
    const auto song = silentSong();
    song->setFavorite(true);
    apply(song, true);
    const auto row = stored();
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(row->isFavorite);
    EXPECT_EQ(row->playCount, 0);
    EXPECT_EQ(row->skipCount, 0);
    EXPECT_FALSE(row->dateLastPlayed.has_value());

    // Without the flag the song has zero counts and no date, so its row is removed instead of
    // being kept with defaults.
    song->setFavorite(false);
    apply(song, true);
    EXPECT_FALSE(stored().has_value());
}

TEST_F(UserMetadataStorageTest, AWriteGoesIntoTheLibraryItIsAskedOf)
{
    const auto song = silentSong();
    song->setPlayCount(1);
    apply(song, false);
    ASSERT_TRUE(stored().has_value());
    EXPECT_EQ(stored()->playCount, 1);
}

TEST_F(UserMetadataStorageTest, AnyUserDataKeepsTheRow)
{
    struct Case {
        const char* what;
        std::function<void(Song&)> set;
        bool keepsRow;
    };
    const QDateTime played(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    // The date in year 1 counts as no date, so it does not hold the row.
    const Case cases[] = {
        {"play count", [](Song& song) { song.setPlayCount(3); }, true},
        {"skip count", [](Song& song) { song.setSkipCount(1); }, true},
        {"last played", [&](Song& song) { song.setDateLastPlayed(played); }, true},
        {"hidden", [](Song& song) { song.setHidden(true); }, true},
        {"a placeholder date", [](Song& song) { song.setDateLastPlayed(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)); }, false},
        {"nothing", [](Song&) {}, false},
    };
    for (const Case& scenario : cases) {
        // The row kept by the "hidden" pass is still there when the next pass starts. That pass
        // ends without a row, so a write must replace the old values, not merge with them.
        const auto song = silentSong();
        song->setFavorite(true);
        apply(song, true);
        scenario.set(*song);
        song->setFavorite(false);
        apply(song, true);
        EXPECT_EQ(stored().has_value(), scenario.keepsRow) << scenario.what;
    }
}

TEST_F(UserMetadataStorageTest, OnlyFlagChangesMoveTheEntityVersionAndOnlyAfterTheWrite)
{
    const auto song = silentSong();
    song->setPlayCount(2);
    const auto before = library->entityVersion();
    apply(song, false);
    // Settling comes first: the version moves after the write, so an earlier comparison could pass
    // too soon.
    ASSERT_TRUE(stored().has_value());
    EXPECT_EQ(library->entityVersion(), before);

    song->setFavorite(true);
    apply(song, true);
    ASSERT_TRUE(stored().has_value());
    EXPECT_EQ(library->entityVersion(), before + 1);

    // A row for a song that is not stored fails on its reference: nothing moves.
    id = QStringLiteral("not-stored.mp3");
    // Built after id changes, because silentSong copies the identifier when it is called.
    const auto loose = silentSong();
    loose->setFavorite(true);
    apply(loose, true);
    EXPECT_FALSE(stored().has_value());
    EXPECT_EQ(library->entityVersion(), before + 1);
}

TEST_F(UserMetadataStorageTest, TheLastOfQuickChangesWins)
{
    const auto song = silentSong();
    song->setPlayCount(1);
    apply(song, false);
    // Nothing settles between the two calls, so the second change may arrive while the first is
    // still waiting.
    song->setPlayCount(2);
    apply(song, false);
    ASSERT_TRUE(stored().has_value());
    EXPECT_EQ(stored()->playCount, 2);
}

TEST_F(UserMetadataStorageTest, NothingIsWrittenWhileARestoreIsAwaited)
{
    const auto song = silentSong();
    song->setFavorite(true);
    library->closeDatabaseForRestore();
    apply(song, true);
    settle();
    // The library's own database is closed here, so the row is looked for through a second
    // connection to the same file.
    auto reopened = LibraryDatabase(LibraryDatabase::Location::onDisk(databasePath()));
    EXPECT_FALSE(reopened.userMetadata().userMetadataRecord(id).has_value());
}

TEST_F(UserMetadataStorageTest, ALibrarySongWritesItsRowThroughItsSetters)
{
    const SongPtr song = library->lookups().songForId(id);
    song->setFavorite(true);
    song->setPlayCount(4);
    const auto row = stored();
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(row->isFavorite);
    EXPECT_EQ(row->playCount, 4);
    EXPECT_FALSE(row->dateLastPlayed.has_value());
}

} // namespace
} // namespace LibraryWritesTesting
