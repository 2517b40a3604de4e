// The title search's rows: folded titles in row order, a grouping that follows the album and artist columns only.
#include "LibraryQueryFixture.h"

#include "TolvaKernel/LibraryDatabase/SongTitleQueries.h"

#include <algorithm>

using namespace Tolva;
using TestSupport::TestSong;

namespace {

class SongTitleQueriesTest : public TestSupport::LibraryQueryTest {
protected:
    std::vector<SongTitleRow> allRows()
    {
        return database->read("test", [](SQLite::Database& db) {
            std::vector<SongTitleRow> rows;
            SongTitleQueries::forEachRow(db, [&](SongTitleRow&& row) { rows.push_back(std::move(row)); });
            return rows;
        });
    }
    std::vector<SongTitleRow> rowsOf(const QSet<QString>& ids)
    {
        return database->read("test", [&](SQLite::Database& db) { return SongTitleQueries::rowsOf(db, ids); });
    }
    SongTitleRow rowOf(const QString& id)
    {
        const std::vector<SongTitleRow> rows = rowsOf({id});
        EXPECT_EQ(rows.size(), 1u) << id.toStdString();
        return rows.empty() ? SongTitleRow() : rows.front();
    }
};

TEST_F(SongTitleQueriesTest, EverySongComesInRowOrderWithItsFoldedTitle)
{
    add(TestSong("z-first").title("Ça Va"));
    add(TestSong("a-second").title("ÜBER Alles"));
    add(TestSong("untitled").title(std::nullopt));
    execute("DELETE FROM songs WHERE id = 'a-second'");
    add(TestSong("m-last").title("plain"));

    const std::vector<SongTitleRow> rows = allRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].identifier, "z-first");
    EXPECT_EQ(rows[0].foldedTitle, "ca va");
    EXPECT_EQ(rows[1].identifier, "untitled");
    EXPECT_EQ(rows[1].foldedTitle, ""); // no title reads as the empty text, which every search contains
    EXPECT_EQ(rows[2].identifier, "m-last");
    EXPECT_EQ(rows[2].foldedTitle, "plain");
    EXPECT_LT(rows[0].rowid, rows[1].rowid);
    EXPECT_LT(rows[1].rowid, rows[2].rowid);
    // Both reads answer a song alike.
    EXPECT_EQ(rowOf("untitled"), rows[1]);
}

// The grouping changes with any of the album title, album artist, track artist and compilation flag,
// a NULL differing from the empty text, and with nothing else of the song.
TEST_F(SongTitleQueriesTest, TheGroupingFollowsTheAlbumAndArtistColumnsOnly)
{
    add(TestSong("song").title("Song").album("Album").albumArtist("Band").artist("Singer").genre("Rock").track(3));
    const SongTitleRow before = rowOf("song");
    const struct {
        const char* change;
        bool moves;
    } cases[] = {
        {"title = 'Other'", false},
        {"genre = 'Jazz', album_track_number = 9, composer = 'C'", false},
        {"album_title = 'Album 2'", true},
        {"album_title = ''", true},
        {"album_title = NULL", true},
        {"album_artist_name = 'Band 2'", true},
        {"album_artist_name = NULL", true},
        {"artist_name = 'Singer 2'", true},
        {"artist_name = ''", true},
        {"is_part_of_compilation = 1", true},
        // The same bytes moved to a neighbouring column make another grouping.
        {"album_artist_name = 'Singer', artist_name = 'Band'", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        execute(("UPDATE songs SET " + std::string(c.change) + " WHERE id = 'song'").c_str());
        EXPECT_EQ(rowOf("song").grouping != before.grouping, c.moves);
        execute("UPDATE songs SET title = 'Song', genre = 'Rock', album_track_number = 3, composer = NULL, "
                "album_title = 'Album', album_artist_name = 'Band', artist_name = 'Singer', "
                "is_part_of_compilation = 0 WHERE id = 'song'");
        EXPECT_EQ(rowOf("song"), before);
    }
    // An empty album title and none differ from each other too.
    execute("UPDATE songs SET album_title = '' WHERE id = 'song'");
    const std::size_t empty = rowOf("song").grouping;
    execute("UPDATE songs SET album_title = NULL WHERE id = 'song'");
    EXPECT_NE(rowOf("song").grouping, empty);
}

// Asked for more songs than one statement takes, the stored ones come once each, in row order.
TEST_F(SongTitleQueriesTest, SongsAskedForComeInRowOrderAcrossBatches)
{
    std::vector<SongRecord> songs;
    for (int index = 0; index < 1200; ++index)
        songs.push_back(
            TestSong(QStringLiteral("song %1").arg(index)).title(QStringLiteral("T %1").arg(index)).record());
    add(songs);
    QSet<QString> asked;
    std::vector<QString> expected;
    for (int index = 0; index < 1200; index += 3) {
        asked.insert(QStringLiteral("song %1").arg(index));
        expected.push_back(QStringLiteral("song %1").arg(index));
    }
    asked.insert(QStringLiteral("gone"));
    const std::vector<SongTitleRow> rows = rowsOf(asked);
    std::vector<QString> found;
    for (const SongTitleRow& row : rows)
        found.push_back(row.identifier);
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [](const SongTitleRow& a, const SongTitleRow& b) { return a.rowid < b.rowid; }));
    EXPECT_TRUE(rowsOf({}).empty());
}

TEST_F(SongTitleQueriesTest, ARowWithoutIdentifierFailsTheRead)
{
    add(TestSong("kept").title("Kept"));
    execute("INSERT INTO songs (id, asset_url, title, date_added, date_imported) "
            "VALUES (NULL, 'file:///music/none', 'None', '2020-01-01 12:00:00.000', '2020-01-01 12:00:00.000')");
    try {
        allRows();
        ADD_FAILURE() << "a song without identifier was read";
    } catch (const LibraryDatabaseError& error) {
        EXPECT_EQ(error.code(), LibraryDatabaseErrorCode::decodingFailed);
    }
}

} // namespace
