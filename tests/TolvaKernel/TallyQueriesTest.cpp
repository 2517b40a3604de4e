// The tally's reads: each song's album and artist columns as stored, and the user state of songs played or liked.
#include "LibraryQueryFixture.h"

#include "TolvaKernel/LibraryDatabase/TallyQueries.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <string>

using namespace Tolva;
using TestSupport::TestSong;

namespace {

// A song row held past its call.
struct HeldSong {
    // The texts are owned copies, since the row passed to the callback only carries views.
    std::optional<std::string> albumTitle;
    std::optional<std::string> albumArtistName;
    std::optional<std::string> artistName;
    bool compilation = false;
    std::string dateAdded;
    // Comparing whole maps of songs relies on this, and a field added to the struct is compared
    // without further work.
    bool operator==(const HeldSong&) const = default;
    // GoogleTest finds this function by the argument's type and uses it to print a song when a
    // comparison fails.
    friend void PrintTo(const HeldSong& song, std::ostream* out)
    {
        // Present text is quoted and absent text is not, so a failure message shows "" for an
        // empty column and a bare none for a NULL one.
        const auto text = [](const std::optional<std::string>& value) { return value ? '"' + *value + '"' : "none"; };
        *out << "{album " << text(song.albumTitle) << ", album artist " << text(song.albumArtistName) << ", artist "
             << text(song.artistName) << (song.compilation ? ", compilation" : "") << ", added " << song.dateAdded
             << "}";
    }
};

std::optional<std::string> held(std::optional<std::string_view> text)
{
    return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

class TallyQueriesTest : public TestSupport::LibraryQueryTest {
protected:
    using Songs = std::map<std::string, HeldSong>;

    // Both ways of reading songs collect their rows through this method, so their results can be
    // compared with the same expected map.
    static void hold(Songs& songs, const TallySongRow& row)
    {
        // On an id already held, emplace keeps the first row and reports that nothing was added.
        // The check turns that into a failure; plain assignment would hide a song that was read
        // twice.
        const auto [at, added] = songs.emplace(
            std::string(row.id), HeldSong{held(row.albumTitle), held(row.albumArtistName), held(row.artistName),
                                          row.compilation, std::string(row.dateAdded)});
        EXPECT_TRUE(added) << "read twice: " << at->first;
    }
    Songs allSongs()
    {
        // The rows are copied while the read runs, and the finished map is returned out of it by
        // value.
        return database->read("test", [](SQLite::Database& db) {
            Songs songs;
            TallyQueries::forEachSong(db, [&](const TallySongRow& row) { hold(songs, row); });
            return songs;
        });
    }
    Songs songsOf(const QSet<QString>& ids)
    {
        return database->read("test", [&](SQLite::Database& db) {
            Songs songs;
            TallyQueries::forEachSongOf(db, ids, [&](const TallySongRow& row) { hold(songs, row); });
            return songs;
        });
    }
};

// A NULL column reads as none, an empty one as the empty text: the tally tells an album artist that
// is absent from one that is empty.
TEST_F(TallyQueriesTest, SongsReadTheirColumnsAsStored)
{
    // The time is given in UTC, so the expected text says 09:30 whatever time zone the test runs
    // in.
    const QDateTime day(QDate(2024, 3, 5), QTime(9, 30), Qt::UTC);
    add(TestSong("full").album("Blue").albumArtist("Miles").artist("Trio").added(day));
    add(TestSong("bare").album(std::nullopt).albumArtist(std::nullopt).artist(std::nullopt));
    add(TestSong("empty").album("").albumArtist("").artist(""));
    // This song sets no album artist, and none is expected back: being a compilation must not make
    // the read fill one in.
    add(TestSong("mix").album("Mix").artist("Ann").compilation());
    const Songs expected = {
        {"full", {"Blue", "Miles", "Trio", false, "2024-03-05 09:30:00.000"}},
        {"bare", {std::nullopt, std::nullopt, std::nullopt, false, "2020-01-01 12:00:00.000"}},
        {"empty", {"", "", "", false, "2020-01-01 12:00:00.000"}},
        {"mix", {"Mix", std::nullopt, "Ann", true, "2020-01-01 12:00:00.000"}},
    };
    EXPECT_EQ(allSongs(), expected);
    EXPECT_EQ(songsOf({"full", "bare", "empty", "mix"}), expected);
}

// Asked for more songs than one statement takes, the stored ones come once each, and only they.
TEST_F(TallyQueriesTest, SongsAskedForComeOnceAcrossBatches)
{
    std::vector<SongRecord> songs;
    for (int index = 0; index < 1200; ++index)
        songs.push_back(
            TestSong(QStringLiteral("song %1").arg(index)).album(QStringLiteral("A %1").arg(index)).record());
    add(songs);
    // No stored song has this id, so it must yield no row.
    QSet<QString> asked{QStringLiteral("gone")};
    std::vector<std::string> expected;
    // Every second song is asked for, 600 of the 1,200, which with the missing id makes 601 ids.
    // The odd ones are stored but must stay out of the result.
    for (int index = 0; index < 1200; index += 2) {
        asked.insert(QStringLiteral("song %1").arg(index));
        expected.push_back(QStringLiteral("song %1").arg(index).toStdString());
    }
    // The map lists its ids in text order, where "song 10" comes before "song 2", so the expected
    // ids are sorted the same way.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> found;
    for (const auto& [id, song] : songsOf(asked)) {
        found.push_back(id);
        // Dropping the five characters of "song " leaves the number, so "song 42" must carry the
        // album "A 42". This catches columns paired with the wrong song.
        EXPECT_EQ(song.albumTitle, "A " + id.substr(5));
    }
    EXPECT_EQ(found, expected);
    // An empty set asks for no songs; it must not be taken as a request for all of them.
    EXPECT_TRUE(songsOf({}).empty());
}

TEST_F(TallyQueriesTest, UserStateOfSongsPlayedOrLikedOnly)
{
    for (const char* id : {"played", "liked", "both", "neither", "skipped"})
        add(TestSong(id));
    setMetadata("played", {.plays = 4});
    setMetadata("liked", {.favorite = true});
    setMetadata("both", {.favorite = true, .plays = 2});
    // This song and the skipped one do have stored user state, but neither a play nor a like, so
    // having a metadata row is not enough to be read.
    setMetadata("neither", {.hidden = true});
    setMetadata("skipped", {.skips = 3});
    // A row that names no song counts for none.
    execute("INSERT INTO user_metadata (song_id, is_favorite, play_count, last_modified) "
            "VALUES (NULL, 1, 9, '2024-01-01 00:00:00.000')");
    const auto rows = database->read("test", [](SQLite::Database& db) {
        std::map<std::string, std::pair<qint64, bool>> read;
        TallyQueries::forEachPlayedOrLiked(db, [&](const TallyUserRow& row) {
            // The id is copied because the map outlives the row.
            read.emplace(std::string(row.songId), std::pair(row.plays, row.liked));
        });
        return read;
    });
    // Either condition is enough: the liked song comes with zero plays and the played one without
    // a like.
    const std::map<std::string, std::pair<qint64, bool>> expected = {
        {"played", {4, false}}, {"liked", {0, true}}, {"both", {2, true}}};
    EXPECT_EQ(rows, expected);
}

TEST_F(TallyQueriesTest, TheHighestSongRowIsZeroForNoSongs)
{
    // Each call reads again, so the same lambda serves before and after the songs are added.
    const auto highest = [&] {
        return database->read("test", [](SQLite::Database& db) { return TallyQueries::highestSongRow(db); });
    };
    EXPECT_EQ(highest(), 0);
    add(TestSong("a"));
    add(TestSong("b"));
    add(TestSong("c"));
    // Removing the middle song leaves a gap that tells the highest row from the number of rows:
    // with rows 1, 2 and 3 the answer stays 3 while only two songs remain.
    execute("DELETE FROM songs WHERE id = 'b'");
    EXPECT_EQ(highest(), database->read("test", [](SQLite::Database& db) {
        return db.execAndGet("SELECT rowid FROM songs WHERE id = 'c'").getInt64();
    }));
}

} // namespace
