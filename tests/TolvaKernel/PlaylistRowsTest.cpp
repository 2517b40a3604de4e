// Playlist rows come back in order with their songs; a failing replace keeps the previous playlists.
#include "LibraryRowsFixture.h"

using namespace Tolva;
using LibraryRowsTesting::LibraryRowsTest;

namespace {

// Saves whole sets of playlists with replacePlaylists and checks what fetchPlaylists and the
// tables hold afterwards. A replace takes a kind, the playlist records and a map from playlist id
// to song ids; the records decide which playlists exist, and the map only fills them. The songs
// have to be stored first, because entries for unknown songs are dropped. Some tests also look at
// positions, row ids or the statements run, to see how the work was done and not just its result.
class PlaylistRowsTest : public LibraryRowsTest {
protected:
    static PlaylistRecord playlist(const QString& id, qint64 orderIndex)
    {
        PlaylistRecord record;
        record.id = id;
        record.name = QStringLiteral("Name of ") + id;
        record.type = QStringLiteral("user");
        record.sortField = 2;
        record.sortDirection = 1;
        record.lastModified = date("2025-01-01 00:00:00.000");
        record.orderIndex = orderIndex;
        record.playsShuffled = true;
        record.viewMode = 3;
        return record;
    }

    using Playlists = std::vector<PlaylistRows::StoredPlaylist>;
};

TEST_F(PlaylistRowsTest, PlaylistsComeBackInOrderWithTheirStoredSongs)
{
    addSongs({QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")});
    // The ids sort A, M, Z while the order indexes ask for Z, A, M, so a list sorted by id, or
    // left in the order passed in, would fail the test.
    const PlaylistRecord second = playlist(QStringLiteral("A-second"), 1);
    const PlaylistRecord first = playlist(QStringLiteral("Z-first"), 0);
    const PlaylistRecord empty = playlist(QStringLiteral("M-empty"), 2);
    database->playlists().replacePlaylists(QStringLiteral("user"), {second, first, empty},
                               {{second.id, {QStringLiteral("s1"), QStringLiteral("missing"), QStringLiteral("s3"),
                                             QStringLiteral("s1")}},
                                {first.id, {QStringLiteral("s2")}},
                                {QStringLiteral("no-such-playlist"), {QStringLiteral("s1")}}});

    // Of s1, missing, s3, s1 only s1 and s3 come back: the unknown song is dropped, and so is the
    // repeated one.
    EXPECT_EQ(database->playlists().fetchPlaylists(), (Playlists{{first, {QStringLiteral("s2")}},
                                                     {second, {QStringLiteral("s1"), QStringLiteral("s3")}},
                                                     {empty, {}}}));
    // Positions are those of the list passed in, so dropping the unknown song at 1 leaves a gap: 0
    // and 2.
    EXPECT_EQ(text("SELECT group_concat(position) FROM "
                   "(SELECT position FROM playlist_songs WHERE playlist_id = 'A-second' ORDER BY position)"),
              "0,2");
    // A song list whose playlist is not among the records is ignored.
    EXPECT_EQ(number("SELECT COUNT(*) FROM playlist_songs WHERE playlist_id = 'no-such-playlist'"), 0);
}

TEST_F(PlaylistRowsTest, ReplacingTouchesOnlyPlaylistsOfTheGivenKind)
{
    addSongs({QStringLiteral("s1")});
    // This playlist is inserted with SQL because it is of another kind than the one being
    // replaced.
    execute("INSERT INTO playlists (id, name, type, last_modified, order_index) "
            "VALUES ('sys', 'System', 'system', '2020-01-01 00:00:00.000', 0);"
            "INSERT INTO playlist_songs (playlist_id, song_id, position) VALUES ('sys', 's1', 0)");
    database->playlists().replacePlaylists(QStringLiteral("user"), {playlist(QStringLiteral("u"), 0)}, {{QStringLiteral("u"), {QStringLiteral("s1")}}});
    // An empty set removes every user playlist, including "u" from the line before.
    database->playlists().replacePlaylists(QStringLiteral("user"), {}, {});
    // The system playlist is still stored, as the counts below show, but it is not among those
    // fetched.
    EXPECT_TRUE(database->playlists().fetchPlaylists().empty());
    EXPECT_EQ(number("SELECT COUNT(*) FROM playlists"), 1);
    EXPECT_EQ(number("SELECT COUNT(*) FROM playlist_songs"), 1);
}

TEST_F(PlaylistRowsTest, AFailingReplaceKeepsThePreviousPlaylists)
{
    addSongs({QStringLiteral("s1")});
    database->playlists().replacePlaylists(QStringLiteral("user"), {playlist(QStringLiteral("kept"), 0)},
                               {{QStringLiteral("kept"), {QStringLiteral("s1")}}});
    PlaylistRecord bad = playlist(QStringLiteral("bad"), 1);
    // The type "smart" makes the replace throw. The valid record "new" stands before it, so a
    // replace that stopped halfway would leave "new" behind or have lost "kept".
    bad.type = QStringLiteral("smart");
    EXPECT_THROW(database->playlists().replacePlaylists(QStringLiteral("user"), {playlist(QStringLiteral("new"), 0), bad}, {}),
                 LibraryDatabaseError);
    EXPECT_EQ(database->playlists().fetchPlaylists(), (Playlists{{playlist(QStringLiteral("kept"), 0), {QStringLiteral("s1")}}}));
}

TEST_F(PlaylistRowsTest, EntriesOfManyPlaylistsAreReadInBatches)
{
    addSongs({QStringLiteral("s1")});
    // Clears the statements recorded so far, so that the next call sees just those of the fetch.
    takeStatements();
    EXPECT_TRUE(database->playlists().fetchPlaylists().empty());
    // With no playlists the query for their songs is not run at all; the one SELECT is for the
    // playlists.
    EXPECT_EQ(takeStatements("SELECT").size(), 1u);

    std::vector<PlaylistRecord> records;
    QHash<QString, std::vector<QString>> songs;
    for (const QString& id : numberedIds(1001, QStringLiteral("list-"))) {
        // The size before the push serves as the order index, running from 0 to 1000.
        records.push_back(playlist(id, static_cast<qint64>(records.size())));
        songs.insert(id, {QStringLiteral("s1")});
    }
    database->playlists().replacePlaylists(QStringLiteral("user"), records, songs);
    takeStatements();
    const Playlists fetched = database->playlists().fetchPlaylists();
    // Three reads for 1001 playlists instead of one for each; batches of 500, for example, give
    // 500 + 500 + 1.
    EXPECT_EQ(takeStatements("SELECT * FROM playlist_songs").size(), 3u);
    ASSERT_EQ(fetched.size(), 1001u);
    // The last playlist falls in the last batch, so this shows that the order holds across
    // batches.
    EXPECT_EQ(fetched.back().record, records.back());
    EXPECT_TRUE(std::all_of(fetched.begin(), fetched.end(),
                            [](const auto& p) { return p.songIDs == std::vector<QString>{QStringLiteral("s1")}; }));
}

TEST_F(PlaylistRowsTest, RewritingLeavesUnchangedPlaylistsInPlaceAndGivesTheSameRows)
{
    addSongs({QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")});
    const PlaylistRecord same = playlist(QStringLiteral("same"), 0);
    const PlaylistRecord edited = playlist(QStringLiteral("edited"), 1);
    const PlaylistRecord gone = playlist(QStringLiteral("gone"), 2);
    const auto s = [](const char* id) { return QString::fromLatin1(id); };
    database->playlists().replacePlaylists(s("user"), {same, edited, gone},
                               {{same.id, {s("s1"), s("s2")}}, {edited.id, {s("s2")}}, {gone.id, {s("s3")}}});
    // Row ids stand in for "not rewritten": entries left in place keep theirs, which the fetched
    // songs alone could not show.
    const auto rowids = [&](const char* id) {
        return text(("SELECT group_concat(rowid) FROM playlist_songs WHERE playlist_id = '" + std::string(id) + "'")
                        .c_str());
    };
    const auto before = rowids("same");

    // "same" is passed unchanged, "edited" gets a new list with s3 twice, and "gone" is left out,
    // so one call covers keeping, rewriting and deleting.
    database->playlists().replacePlaylists(s("user"), {same, edited},
                               {{same.id, {s("s1"), s("s2")}}, {edited.id, {s("s3"), s("s2"), s("s3")}}});
    EXPECT_EQ(rowids("same"), before);
    EXPECT_EQ(database->playlists().fetchPlaylists(),
              (Playlists{{same, {s("s1"), s("s2")}}, {edited, {s("s3"), s("s2")}}}));
    // Leaving a playlist out of the set deletes its song entries along with it.
    EXPECT_EQ(number("SELECT COUNT(*) FROM playlist_songs WHERE playlist_id = 'gone'"), 0);

    // A song removed from the library leaves its playlist's stored entries short of the list saved;
    // the list is written again, the missing song dropped, the positions as they were given.
    execute("DELETE FROM songs WHERE id = 's1'");
    database->playlists().replacePlaylists(s("user"), {same}, {{same.id, {s("s1"), s("s2")}}});
    EXPECT_EQ(database->playlists().fetchPlaylists(), (Playlists{{same, {s("s2")}}}));
    // s2 keeps position 1 from the list as given, although s1 at 0 is no longer stored.
    EXPECT_EQ(text("SELECT group_concat(position) FROM playlist_songs WHERE playlist_id = 'same'"), "1");
}

} // namespace
