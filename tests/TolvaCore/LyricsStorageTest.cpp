// Lyrics storage keeps the other kind when one is saved, deletes the row only when none is left, and
// writes into the library it is asked of.
#include "LibraryWritesFixture.h"

#include "TolvaCore/Library/LibraryStateForTests.h"
#include "TolvaCore/Library/Stores/LyricsStorage.h"

namespace LibraryWritesTesting {
namespace {

using Parts = LyricsStorage::Parts;

// One line at 1.5 seconds; the text can be changed to tell a new save from an old one.
TimedLyrics oneLine(const QString& text = QStringLiteral("la la"))
{
    return TimedLyrics{{TimedLyric{1.5, text}}};
}

class LyricsStorageTest : public LibraryWritesTest {
protected:
    void SetUp() override
    {
        makeLibrary();
        ids = storeSongs(2);
    }

    // Settles the library before reading, so a check sees the saves made before it. The result is
    // empty when the song has no row.
    std::optional<LyricsRecord> stored(const QString& id)
    {
        settle();
        return database()->lyrics().lyricsRecord(id);
    }

    // Always saves to the first song. Unless told otherwise it covers both kinds, so an empty
    // argument then clears that kind.
    void save(const std::optional<QString>& plain, const std::optional<TimedLyrics>& timed, Parts parts = Parts::plainAndTimed)
    {
        library->storeLyrics(ids[0], plain, timed, parts);
    }

    std::vector<QString> ids;
};

TEST_F(LyricsStorageTest, ASaveWritesBothKindsOrDeletesWhenNoneAreLeft)
{
    // Empty plain text alone would not keep a row; the timed line does.
    save(QString(), oneLine());
    auto row = stored(ids[0]);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->plain, QString());
    EXPECT_EQ(row->timedLyrics(), oneLine());

    // Timed lyrics without a single line count as none, just like a missing value, so the row
    // goes.
    save(QString(), TimedLyrics{});
    EXPECT_FALSE(stored(ids[0]).has_value());

    save(std::nullopt, std::nullopt); // no row: still no error
    EXPECT_FALSE(stored(ids[0]).has_value());

    save(QStringLiteral("words"), std::nullopt);
    EXPECT_EQ(stored(ids[0])->plain, QStringLiteral("words"));
    // With both kinds covered, the missing plain value removes the stored words, and nothing is
    // left to hold the row.
    save(std::nullopt, std::nullopt);
    EXPECT_FALSE(stored(ids[0]).has_value());
}

TEST_F(LyricsStorageTest, ASaveOfOneKindKeepsTheStoredOtherKind)
{
    save(QStringLiteral("plain"), oneLine());
    // The missing timed value is not a request to clear: plainOnly leaves that kind out of the
    // save. With the default parts the same call would drop the timed line.
    save(QStringLiteral("new plain"), std::nullopt, Parts::plainOnly);
    auto row = stored(ids[0]);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->plain, QStringLiteral("new plain"));
    EXPECT_EQ(row->timedLyrics(), oneLine());

    // The mirror case: the missing plain value must leave "new plain" in place.
    save(std::nullopt, oneLine(QStringLiteral("new line")), Parts::timedOnly);
    row = stored(ids[0]);
    EXPECT_EQ(row->plain, QStringLiteral("new plain"));
    EXPECT_EQ(row->timedLyrics(), oneLine(QStringLiteral("new line")));

    // Clearing the plain text keeps the row while timed lines remain; clearing both removes it.
    save(QString(), std::nullopt, Parts::plainOnly);
    ASSERT_TRUE(stored(ids[0]).has_value());
    // The plain text was already emptied by the save before, so clearing the timed lines takes
    // away the last content and with it the row.
    save(std::nullopt, std::nullopt, Parts::timedOnly);
    EXPECT_FALSE(stored(ids[0]).has_value());
}

TEST_F(LyricsStorageTest, ALibrarySongsPlainLyricsWriteKeepsTimedLyricsItNeverLoaded)
{
    // The row is written straight through the database's lyrics store instead of storeLyrics, and
    // before the song is looked up, so the edit below meets timed lines that did not come through
    // the song.
    LibraryTesting::onDatabaseQueue(*library, [&] { database()->lyrics().saveLyricsRecord(LyricsRecord(ids[1], QStringLiteral("old"), oneLine())); });
    LibraryTesting::bumpEntityVersion(*library);
    const SongPtr song = library->lookups().songForId(ids[1]);
    song->setPlainLyrics(QStringLiteral("edited"));
    const auto row = stored(ids[1]);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->plain, QStringLiteral("edited"));
    EXPECT_EQ(row->timedLyrics(), oneLine());
}

TEST_F(LyricsStorageTest, AWriteGoesIntoTheLibraryItIsAskedOfNotTheInstalledOne)
{
    const SongRecord song = storedSong(QStringLiteral("other.mp3"));
    // The second library gets plain neighbours.
    auto other = Library::create(LibraryConfiguration{.location = LibraryDatabase::Location::onDisk(home.dataFolder() + QStringLiteral("/Other.sqlite")),
                                                      .testingMode = false,
                                                      .requestingUpdate = false,
                                                      .beforeOpening = {}});
    // Both libraries get the same song record, so its id is known in each and a write that went to
    // the wrong one could show up there.
    LibraryTesting::onDatabaseQueue(*library, [&] { database()->writes().saveSongRecords({song}); });
    LibraryTesting::onDatabaseQueue(*other, [&] { other->database()->writes().saveSongRecords({song}); });
    other->storeLyrics(song.id, QStringLiteral("asked"), std::nullopt);
    // stored() settles and reads only the fixture's library, so the second one has to be drained
    // by itself before its row is read.
    LibraryTesting::drainLibraryQueues(*other);
    const std::optional<LyricsRecord> written = other->database()->lyrics().lyricsRecord(song.id);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->plain, QStringLiteral("asked"));
    // The fixture's library knows the song too, yet must have no lyrics for it.
    EXPECT_FALSE(stored(song.id).has_value());
    other.reset();
}

} // namespace
} // namespace LibraryWritesTesting
