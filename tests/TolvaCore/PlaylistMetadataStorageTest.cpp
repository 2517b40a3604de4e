// User playlists are stored in their order with their settings; saves wait for a successful load.
#include "LibraryWritesFixture.h"

#include "TolvaCore/Library/Stores/PlaylistMetadataStorage.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include <SQLiteCpp/Database.h>

namespace LibraryWritesTesting {
namespace {

// Checks how user playlists reach the database and when saving is held back. A test opens a
// library, hands it a whole list of playlists through save, and reads the rows back with
// storedOrder, with positions or from the playlist store. Each save replaces the stored user
// playlists, so an empty list deletes them. The last tests cover the two times when that would
// lose data: before the playlists have loaded, and while a restore is awaited.
class PlaylistMetadataStorageTest : public LibraryWritesTest {
protected:
    // An empty name stands for a playlist without one, not for one whose name is an empty string.
    UserPlaylistPtr playlist(const QString& name, const SongList& songs)
    {
        return std::make_shared<UserPlaylist>(name.isEmpty() ? std::nullopt : std::optional<QString>(name), songs);
    }

    // Settles before returning, so that a test can read the stored rows straight away.
    void save(const PlaylistList& playlists)
    {
        library->storeUserPlaylists(playlists);
        settle();
    }

    // Each stored user playlist's name with its order index, in order.
    std::vector<std::pair<QString, qint64>> storedOrder()
    {
        std::vector<std::pair<QString, qint64>> order;
        for (const auto& stored : database()->playlists().fetchPlaylists())
            order.emplace_back(stored.record.name, stored.record.orderIndex);
        return order;
    }

    // Reads the rows with plain SQL, so that a test sees the stored position numbers themselves,
    // gaps included.
    std::vector<std::pair<QString, qint64>> positions(const QString& playlistID)
    {
        return database()->read("positions", [&](SQLite::Database& db) {
            SQLite::Statement query(db, "SELECT song_id, position FROM playlist_songs WHERE playlist_id = ? ORDER BY position");
            query.bind(1, playlistID.toStdString());
            std::vector<std::pair<QString, qint64>> rows;
            while (query.executeStep())
                rows.emplace_back(QString::fromStdString(query.getColumn(0).getString()), query.getColumn(1).getInt64());
            return rows;
        });
    }

    // Hides a table from the library and brings it back with its rows intact. The names are joined
    // into the statement because SQL parameters cannot stand for table names.
    void renameTable(const char* from, const char* to)
    {
        SQLite::Database db(databasePath().toStdString(), SQLite::OPEN_READWRITE);
        db.exec(std::string("ALTER TABLE ") + from + " RENAME TO " + to);
    }
};

TEST_F(PlaylistMetadataStorageTest, SavesStoreTheListInItsOrder)
{
    makeLibrary();
    const auto ids = storeSongs(2);
    const SongList songs{library->lookups().songForId(ids[0]), library->lookups().songForId(ids[1])};
    const auto a = playlist(QStringLiteral("A"), songs);
    const auto b = playlist(QStringLiteral("B"), {songs[1]});
    const auto c = playlist(QStringLiteral("C"), {});
    save({a, b, c});
    using Order = std::vector<std::pair<QString, qint64>>;
    EXPECT_EQ(storedOrder(), (Order{{QStringLiteral("A"), 0}, {QStringLiteral("B"), 1}, {QStringLiteral("C"), 2}}));
    // The same three playlists in a new order are numbered again from 0, while the songs inside A
    // keep their positions.
    save({c, a, b});
    EXPECT_EQ(storedOrder(), (Order{{QStringLiteral("C"), 0}, {QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}}));
    EXPECT_EQ(positions(a->uuid()), (Order{{ids[0], 0}, {ids[1], 1}}));
}

TEST_F(PlaylistMetadataStorageTest, ASaveGoesIntoTheLibraryItIsAskedOf)
{
    makeLibrary();
    // A playlist without songs still gets its own row.
    save({playlist(QStringLiteral("A"), {})});
    using Order = std::vector<std::pair<QString, qint64>>;
    EXPECT_EQ(storedOrder(), (Order{{QStringLiteral("A"), 0}}));
}

TEST_F(PlaylistMetadataStorageTest, RowsCarryTheSettingsAndAnEmptyNameForNone)
{
    makeLibrary();
    const auto unnamed = playlist(QString(), {});
    unnamed->setSortField(PlaylistSortField::dateAdded);
    unnamed->setSortDirection(PlaylistSortDirection::descending);
    unnamed->setViewMode(3);
    unnamed->setPlaysShuffled(true);
    // The same playlist is passed twice on purpose, to show that its identifier decides the row.
    save({unnamed, unnamed});
    const auto stored = database()->playlists().fetchPlaylists();
    ASSERT_EQ(stored.size(), 1u); // one identifier, one row
    EXPECT_EQ(stored[0].record.id, unnamed->uuid());
    // QString treats null and empty as equal, so this holds for either.
    EXPECT_EQ(stored[0].record.name, QString());
    // These are the raw numbers kept on disk: 4 for dateAdded and 1 for descending. Renumbering
    // the enums would change what existing rows mean.
    EXPECT_EQ(stored[0].record.sortField, 4);
    EXPECT_EQ(stored[0].record.sortDirection, 1);
    EXPECT_EQ(stored[0].record.viewMode, 3);
    EXPECT_TRUE(stored[0].record.playsShuffled);
}

TEST_F(PlaylistMetadataStorageTest, ASongWithoutARowLeavesAGap)
{
    makeLibrary();
    const auto ids = storeSongs(2);
    // This song is never saved, so it has no row for a playlist entry to refer to.
    const auto unstored = importedSong(QStringLiteral("loose.mp3"));
    const auto mixed = playlist(QStringLiteral("Mixed"), {library->lookups().songForId(ids[0]), unstored, library->lookups().songForId(ids[1])});
    save({mixed});
    using Rows = std::vector<std::pair<QString, qint64>>;
    // Positions come from the place in the playlist: the unstored song held place 1, so the next
    // keeps 2 and is not moved up.
    EXPECT_EQ(positions(mixed->uuid()), (Rows{{ids[0], 0}, {ids[1], 2}}));
}

TEST_F(PlaylistMetadataStorageTest, AnEmptySaveRemovesUserPlaylistsOnly)
{
    makeLibrary();
    PlaylistRecord system = playlistRow(QStringLiteral("S"), QStringLiteral("System"), QStringLiteral("system"), time.now());
    // Written straight to the store, on the database's own queue, because save handles user
    // playlists only.
    LibraryTesting::onDatabaseQueue(*library, [&] { database()->playlists().replacePlaylists(QStringLiteral("system"), {system}, {}); });
    save({playlist(QStringLiteral("A"), {})});
    save({});
    EXPECT_TRUE(database()->playlists().fetchPlaylists().empty());
    // Counted with SQL because fetchPlaylists, empty just above, does not return the system row.
    const qint64 systemRows = database()->read("count", [](SQLite::Database& db) {
        return db.execAndGet("SELECT COUNT(*) FROM playlists WHERE type = 'system'").getInt64();
    });
    EXPECT_EQ(systemRows, 1);
}

TEST_F(PlaylistMetadataStorageTest, SavesWaitForASuccessfulLoadWhichIsRetried)
{
    {
        // Lives in its own block so that this database is closed before the table is renamed and
        // the library opens the file.
        LibraryDatabase prepared(LibraryDatabase::Location::onDisk(databasePath()));
        prepared.writes().saveSongRecords({storedSong(QStringLiteral("Artists/A/one.mp3"))});
        PlaylistRecord record = playlistRow(QStringLiteral("P1"), QStringLiteral("Kept"), QStringLiteral("user"), time.now());
        prepared.playlists().replacePlaylists(QStringLiteral("user"), {record}, {{QStringLiteral("P1"), {QStringLiteral("Artists/A/one.mp3")}}});
    }
    // With the song table gone, the library opens but cannot load its playlists.
    renameTable("playlist_songs", "playlist_songs_away");
    makeLibrary();
    EXPECT_FALSE(library->userPlaylistsLoaded());
    renameTable("playlist_songs_away", "playlist_songs");

    // The library's list is empty only because loading failed. Storing it now would delete "Kept",
    // so the row must still be there.
    save({});
    ASSERT_EQ(database()->playlists().fetchPlaylists().size(), 1u);

    // Moves the test clock on so that the load is tried again, now that the table is back.
    time.advanceSeconds(6);
    settle();
    ASSERT_TRUE(library->userPlaylistsLoaded());
    ASSERT_EQ(library->playlistLists().userPlaylists().size(), 1u);
    EXPECT_EQ(library->playlistLists().userPlaylists()[0]->songs().size(), 1u);
    // The same empty save now counts, because the playlists have been loaded.
    save({});
    EXPECT_TRUE(database()->playlists().fetchPlaylists().empty());
}

TEST_F(PlaylistMetadataStorageTest, NothingIsWrittenWhileARestoreIsAwaited)
{
    makeLibrary();
    save({playlist(QStringLiteral("A"), {})});
    library->closeDatabaseForRestore();
    save({});
    // Opens the file separately, since the library has closed its own database; A is still stored
    // and the empty save left no trace.
    LibraryDatabase reopened(LibraryDatabase::Location::onDisk(databasePath()));
    EXPECT_EQ(reopened.playlists().fetchPlaylists().size(), 1u);
}

} // namespace
} // namespace LibraryWritesTesting
