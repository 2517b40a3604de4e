// Field stamps: each replaces the one before, flags carry their own stamp, and a deleted song takes its stamps.
#include "LibraryRowsFixture.h"

using namespace Tolva;

namespace {

// Checks the stamps that record when and by which device a song's field was last changed, and the
// flag rows built from them for syncing. Tests save songs, write stamps through
// recordFieldVersions, and read them back singly, as the newest date for each song, or merged with
// the user's metadata in flagSyncRows. Songs have to be saved before they can be stamped, since
// stamps belong to a song's row and go when it is deleted. A separate test covers the mapping
// between flag names and values.
class FieldVersionRowsTest : public LibraryRowsTesting::LibraryRowsTest {
protected:
    // The defaults make a song that gets a flag row; a test changes one argument at a time to see
    // which lack takes the row away.
    void addRecognisableSong(const QString& id, std::optional<QString> albumArtist = std::nullopt,
                             std::optional<QString> artist = QStringLiteral("Ada"), double duration = 180,
                             bool fromSystemLibrary = false)
    {
        SongRecord record = songRecord(id);
        record.artistName = std::move(artist);
        record.albumArtistName = std::move(albumArtist);
        record.albumTitle = QStringLiteral("North Road");
        record.playbackDuration = duration;
        record.isSystemLibraryItem = fromSystemLibrary;
        database->writes().saveSongRecords({record});
    }

    std::vector<QString> flagRowIds() const
    {
        std::vector<QString> ids;
        for (const auto& row : database->fieldVersions().flagSyncRows())
            ids.push_back(row.songID);
        // Sorted so that the comparison does not depend on the order in which the rows are
        // returned.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST_F(FieldVersionRowsTest, AStampReplacesTheOneBeforeAndTheNewestIsTheSongsEditTime)
{
    addSongs({QStringLiteral("a"), QStringLiteral("b")});
    takeStatements();
    // An empty list of fields must not reach the database at all, not even to open a transaction.
    database->fieldVersions().recordFieldVersions(QStringLiteral("a"), {}, date("2025-01-01 00:00:00.000"), QStringLiteral("me"));
    EXPECT_TRUE(takeStatements().empty());

    database->fieldVersions().recordFieldVersions(QStringLiteral("a"), {QStringLiteral("isFavorite"), QStringLiteral("title")},
                                                  date("2025-01-01 00:00:00.000"), QStringLiteral("me"));
    // Only isFavorite is stamped again, with an earlier date and another device; the title stamp
    // from the call before must stay as it was.
    database->fieldVersions().recordFieldVersions(QStringLiteral("a"), {QStringLiteral("isFavorite")},
                                                  date("2024-06-01 00:00:00.123"), QStringLiteral("other"));
    const auto stamps = database->fieldVersions().fieldVersions(QStringLiteral("a"));
    // Still two, not three: a song holds one stamp for each field, and the second isFavorite stamp
    // took the place of the first.
    ASSERT_EQ(stamps.size(), 2u);
    const auto favourite = std::find_if(stamps.begin(), stamps.end(), [](const auto& s) { return s.field == u"isFavorite"; });
    ASSERT_NE(favourite, stamps.end());
    // Replaced even though the new stamp is older: no comparison is made here.
    EXPECT_EQ(*favourite, (FieldVersionRecord{QStringLiteral("a"), QStringLiteral("isFavorite"),
                                              date("2024-06-01 00:00:00.123"), QStringLiteral("other")}));
    database->fieldVersions().recordFieldVersions(QStringLiteral("b"), {QStringLiteral("genre")},
                                                  date("2023-01-01 00:00:00.000"), QString());
    // The newest date is taken over all of a song's stamps. For "a" it comes from title,
    // 2025-01-01, because isFavorite now holds the older 2024-06-01.
    const auto latest = database->fieldVersions().latestFieldVersionDates();
    EXPECT_EQ(latest.size(), 2);
    EXPECT_EQ(latest.value(QStringLiteral("a")), date("2025-01-01 00:00:00.000"));
    EXPECT_EQ(latest.value(QStringLiteral("b")), date("2023-01-01 00:00:00.000"));

    // A batch naming a song that is not there saves nothing; a deleted song takes its stamps along.
    EXPECT_ANY_THROW(database->fieldVersions().recordFieldVersions(QStringLiteral("missing"), {QStringLiteral("x")},
                                                                   date("2025-01-01 00:00:00.000"), QString()));
    execute("DELETE FROM songs WHERE id = 'a'");
    EXPECT_TRUE(database->fieldVersions().fieldVersions(QStringLiteral("a")).empty());
}

TEST_F(FieldVersionRowsTest, FlagRowsCarryEachFlagsStampOrTheDateAdded)
{
    // Each song after this one departs from it in one respect: an empty album artist, no artist at
    // all, a length of zero, the system library as its source, or a blank title.
    addRecognisableSong(QStringLiteral("plain"));
    addRecognisableSong(QStringLiteral("emptyAlbumArtist"), QString());
    addRecognisableSong(QStringLiteral("noArtist"), std::nullopt, std::nullopt);
    addRecognisableSong(QStringLiteral("silent"), std::nullopt, QStringLiteral("Ada"), 0);
    addRecognisableSong(QStringLiteral("system"), std::nullopt, QStringLiteral("Ada"), 180, true);
    addRecognisableSong(QStringLiteral("untitled"));
    // The helper takes no title, so it is blanked in SQL. Two spaces, not an empty text, show that
    // blanks alone do not count as a title.
    execute("UPDATE songs SET title = '  ' WHERE id = 'untitled'");
    // Songs another machine cannot recognise, or that come from the system library, have no row; an empty
    // album artist is no album artist.
    EXPECT_EQ(flagRowIds(), (std::vector<QString>{QStringLiteral("emptyAlbumArtist"), QStringLiteral("plain")}));

    UserMetadataRecord flags;
    flags.songID = QStringLiteral("plain");
    flags.isFavorite = true;
    flags.isHidden = true;
    // Differs from both the stamp and the date added, so the checks below would show it if this
    // date were used for a flag.
    flags.lastModified = date("2024-05-05 00:00:00.000");
    database->userMetadata().saveUserMetadataRecord(flags);
    database->fieldVersions().recordFieldVersions(QStringLiteral("plain"), {QStringLiteral("isFavorite")},
                                                  date("2025-02-03 04:05:06.007"), QStringLiteral("phone"));
    const auto rows = database->fieldVersions().flagSyncRows();
    const auto plain = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.songID == u"plain"; });
    ASSERT_NE(plain, rows.end());
    // The stamp gives this flag its device and date, while the value itself comes from the
    // metadata.
    EXPECT_EQ(plain->favorite, (FlagSyncRow::FlagState{true, QStringLiteral("phone"), date("2025-02-03 04:05:06.007")}));
    // Hidden is set but has no stamp, so the device is absent and the date is the one the song was
    // added, not the metadata's 2024-05-05.
    EXPECT_EQ(plain->hidden, (FlagSyncRow::FlagState{true, std::nullopt, date("2024-01-02 03:04:05.006")}));
    EXPECT_EQ(plain->skipWhenShuffling, (FlagSyncRow::FlagState{false, std::nullopt, date("2024-01-02 03:04:05.006")}));
    // The key joins folded title, artist and album; unlike the duplicate check's identity key it
    // has no track number.
    EXPECT_EQ(plain->identity.fuzzyKey(), QStringLiteral("title plain|ada|north road"));

    // A stamp without metadata, and stamps of other fields, change nothing but their own flag.
    database->fieldVersions().recordFieldVersions(QStringLiteral("emptyAlbumArtist"),
                                                  {QStringLiteral("skipWhenShuffling"), QStringLiteral("title")},
                                                  date("2025-03-03 00:00:00.000"), QStringLiteral("tablet"));
    const auto later = database->fieldVersions().flagSyncRows();
    const auto stamped = std::find_if(later.begin(), later.end(), [](const auto& row) { return row.songID == u"emptyAlbumArtist"; });
    ASSERT_NE(stamped, later.end());
    // The song has no metadata, so the flag reads as false, yet it carries the tablet's stamp: a
    // flag that is off can have a stamp too.
    EXPECT_EQ(stamped->skipWhenShuffling, (FlagSyncRow::FlagState{false, QStringLiteral("tablet"), date("2025-03-03 00:00:00.000")}));
    EXPECT_EQ(stamped->favorite, (FlagSyncRow::FlagState{false, std::nullopt, date("2024-01-02 03:04:05.006")}));
    // The empty album artist gives way to the track artist "Ada". DuplicateRemoval::identityKey
    // treats the same input differently and keeps the empty part.
    EXPECT_EQ(stamped->identity.normalizedArtist, QStringLiteral("ada"));
}

// More artists and albums than the folds kept at once, met again out of order: every row keeps the fold
// of its own texts.
TEST_F(FieldVersionRowsTest, EverySongKeepsTheFoldOfItsOwnArtistAndAlbum)
{
    std::vector<SongRecord> records;
    for (int index = 0; index < 3000; ++index) {
        SongRecord record = songRecord(QStringLiteral("s%1").arg(index));
        // 7 and 1500 share no factor, so the 3000 songs go through all 1500 artists twice in a
        // scattered order. Albums repeat after 1100 songs, so the pairings shift: songs 0 and 1500
        // share artist 0 but have albums 0 and 400.
        record.artistName = QStringLiteral("\u00c4rtist %1").arg((index * 7) % 1500);
        record.albumTitle = QStringLiteral("ALBUM %1").arg(index % 1100);
        record.playbackDuration = 100;
        records.push_back(record);
    }
    database->writes().saveSongRecords(records);
    const auto rows = database->fieldVersions().flagSyncRows();
    EXPECT_EQ(rows.size(), records.size());
    for (const auto& row : rows) {
        // The index is read back from the id, "s1100" giving 1100, so each row is checked against
        // its own texts whatever the row order: artist 200 and album 0 in this case.
        const int index = row.songID.mid(1).toInt();
        EXPECT_EQ(row.identity.normalizedArtist, QStringLiteral("artist %1").arg((index * 7) % 1500));
        EXPECT_EQ(row.identity.normalizedAlbum, QStringLiteral("album %1").arg(index % 1100));
    }
}

TEST(SyncedSongFlagTest, NamesAreExact)
{
    EXPECT_EQ(syncedSongFlag(QStringLiteral("isHidden")), SyncedSongFlag::isHidden);
    EXPECT_EQ(rawValue(SyncedSongFlag::skipWhenShuffling), QStringLiteral("skipWhenShuffling"));
    // Matching is case-sensitive, so a name that differs only in its capitals gives no flag, and
    // neither does an empty one.
    EXPECT_FALSE(syncedSongFlag(QStringLiteral("isfavorite")));
    EXPECT_FALSE(syncedSongFlag(QString()));
}

} // namespace
