// User data rows are written whole, fail for missing songs unless guarded, and go with their song.
#include "LibraryRowsFixture.h"

using namespace Tolva;
using LibraryRowsTesting::LibraryRowsTest;

namespace {

class UserMetadataRowsTest : public LibraryRowsTest {
protected:
    // Only the song ID and the play count vary, so a second call with the same arguments builds
    // the value a read should give back. The .089 fraction lets such a comparison notice
    // milliseconds lost in storage.
    static UserMetadataRecord record(const QString& id, qint64 plays)
    {
        UserMetadataRecord made;
        made.songID = id;
        made.isFavorite = true;
        made.playCount = plays;
        made.dateLastPlayed = date("2024-03-04 05:06:07.089");
        made.lastModified = date("2024-03-04 05:06:08.000");
        return made;
    }
};

TEST_F(UserMetadataRowsTest, ARecordIsInsertedThenOverwrittenWhole)
{
    addSongs({QStringLiteral("a")});
    EXPECT_FALSE(database->userMetadata().userMetadataRecord(QStringLiteral("a")));
    database->userMetadata().saveUserMetadataRecord(record(QStringLiteral("a"), 3));
    EXPECT_EQ(database->userMetadata().userMetadataRecord(QStringLiteral("a")), record(QStringLiteral("a"), 3));

    // The second save flips both flags, lowers the count from 3 to 1 and clears the play date. A
    // save that merged with the stored row, kept the higher count or passed over empty values
    // would fail here.
    UserMetadataRecord changed = record(QStringLiteral("a"), 1);
    changed.isFavorite = false;
    changed.isHidden = true;
    changed.dateLastPlayed.reset();
    database->userMetadata().saveUserMetadataRecord(changed);
    EXPECT_EQ(database->userMetadata().userMetadataRecord(QStringLiteral("a")), changed);
    // Reads the column itself: the cleared date has to be stored as NULL, not as some text that
    // reads back as empty.
    EXPECT_EQ(number("SELECT COUNT(*) FROM user_metadata WHERE date_last_played IS NULL"), 1);
}

TEST_F(UserMetadataRowsTest, ARecordOfAMissingSongFailsAndTakesItsListWithIt)
{
    addSongs({QStringLiteral("a")});
    EXPECT_THROW(database->userMetadata().saveUserMetadataRecord(record(QStringLiteral("missing"), 1)), LibraryDatabaseError);
    try {
        // The good record stands first, so it could already be written when the missing song
        // fails. The count of 0 at the end shows that the list is saved as a whole or not at all.
        database->userMetadata().saveUserMetadataRecords({record(QStringLiteral("a"), 2), record(QStringLiteral("missing"), 1)});
        ADD_FAILURE() << "a record of a missing song was saved";
    } catch (const LibraryDatabaseError& error) {
        EXPECT_EQ(error.code(), LibraryDatabaseErrorCode::constraintViolation);
        EXPECT_EQ(error.operation(), QStringLiteral("saveUserMetadataRecords"));
    }
    EXPECT_EQ(number("SELECT COUNT(*) FROM user_metadata"), 0);
}

TEST_F(UserMetadataRowsTest, TheGuardedSaveSkipsMissingSongs)
{
    addSongs({QStringLiteral("a")});
    // Here the missing song comes first: skipping it must not end the loop before "a" is reached.
    database->userMetadata().saveUserMetadata({record(QStringLiteral("missing"), 1), record(QStringLiteral("a"), 9)});
    EXPECT_EQ(database->userMetadata().userMetadataRecord(QStringLiteral("a")), record(QStringLiteral("a"), 9));
    EXPECT_EQ(number("SELECT COUNT(*) FROM user_metadata"), 1);
}

TEST_F(UserMetadataRowsTest, BulkReadsGoInBatchesAndSkipSongsWithoutRows)
{
    const std::vector<QString> ids = numberedIds(1100);
    addSongs(ids);
    std::vector<UserMetadataRecord> records;
    // Even indexes 0 to 1098 get a row, which makes 550, and odd ones get none. The play count is
    // the index, so a row handed to the wrong song would show.
    for (std::size_t index = 0; index < ids.size(); index += 2)
        records.push_back(record(ids[index], static_cast<qint64>(index)));
    database->userMetadata().saveUserMetadataRecords(records);
    // Drops the statements logged by the setup, so that the next two checks count only what the
    // reads run. An empty request must run none.
    takeStatements();
    EXPECT_TRUE(database->userMetadata().userMetadataForSongIDs({}).empty());
    EXPECT_TRUE(takeStatements().empty());

    std::vector<QString> asked = ids;
    // One ID is asked for twice. The result is keyed by song, so it still holds 550 entries.
    asked.push_back(ids.front());
    const auto found = database->userMetadata().userMetadataForSongIDs(asked);
    EXPECT_EQ(takeStatements("SELECT * FROM user_metadata WHERE song_id IN (").size(), 3u);
    EXPECT_EQ(found.size(), 550);
    EXPECT_EQ(found.value(ids[1098]), record(ids[1098], 1098));
    EXPECT_FALSE(found.contains(ids[1099]));
}

TEST_F(UserMetadataRowsTest, RowsGoWhenDeletedOrWhenTheirSongGoes)
{
    addSongs({QStringLiteral("a"), QStringLiteral("b")});
    database->userMetadata().saveUserMetadataRecords({record(QStringLiteral("a"), 1), record(QStringLiteral("b"), 1)});
    database->userMetadata().deleteUserMetadata(QStringLiteral("a"));
    // The second delete finds no row and must pass without an error.
    database->userMetadata().deleteUserMetadata(QStringLiteral("a"));
    database->writes().deleteSongs({QStringLiteral("b")});
    EXPECT_EQ(number("SELECT COUNT(*) FROM user_metadata"), 0);
}

} // namespace
