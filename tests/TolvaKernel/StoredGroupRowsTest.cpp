// Stored album and artist rows always answer as a grouping of every song would, or not at all.
#include "LibraryQueryFixture.h"

#include "TolvaKernel/LibraryDatabase/LibrarySchema.h"
#include "TolvaKernel/LibraryDatabase/StoredGroupRows.h"

#include "TolvaModel/Library/EntityStrings.h"
#include "TolvaModel/Library/SearchFolding.h"

#include "Support/SyntheticLibrary.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace Tolva;
using TestSupport::TestSong;

namespace {

// The album and artist rows the database keeps must always answer as a grouping of every song would,
// or not answer at all.
class StoredGroupRowsTest : public TestSupport::LibraryQueryTest {
protected:
    void addLibrary()
    {
        add(TestSong(QStringLiteral("h1")).album(QStringLiteral("Homogenic")).albumArtist(QStringLiteral("Björk")).track(1).year(1997));
        add(TestSong(QStringLiteral("h2")).album(QStringLiteral("Homogenic")).albumArtist(QStringLiteral("Björk")).track(2));
        add(TestSong(QStringLiteral("h3")).album(QStringLiteral("HOMOGENIC")).albumArtist(QStringLiteral("Björk")).track(3));
        add(TestSong(QStringLiteral("p1")).album(QStringLiteral("Post")).albumArtist(QStringLiteral("Björk")).track(1));
        add(TestSong(QStringLiteral("c1")).album(QStringLiteral("Hits")).albumArtist(QStringLiteral("DJ")).artist(QStringLiteral("Björk")).compilation());
        add(TestSong(QStringLiteral("c2")).album(QStringLiteral("Hits")).artist(QStringLiteral("Hope Sandoval")).compilation());
        add(TestSong(QStringLiteral("s1")).album(QStringLiteral("Souvlaki")).albumArtist(QStringLiteral("Slowdive")).track(1));
        add(TestSong(QStringLiteral("s2")).album(QStringLiteral("Ωδή")).albumArtist(QStringLiteral("Hope Sandoval")).track(1));
        add(TestSong(QStringLiteral("n1")).album(QString()).albumArtist(QStringLiteral("Solo")));
        add(TestSong(QStringLiteral("u1")).album(QStringLiteral("Untitled")));
    }

    bool refresh()
    {
        const auto pending = database->read("test refresh", [](SQLite::Database& db) {
            return StoredGroupRows::hasChanges(db) ? std::optional(StoredGroupRows::Refresh::read(db)) : std::nullopt;
        });
        if (pending)
            database->write("test refresh", [&](SQLite::Database& db) { pending->store(db); });
        return pending.has_value();
    }

    // Stores the pending refresh `count` rows per write, and checks that no slice but the last lets a
    // row be answered.
    bool refreshInSlices(std::size_t count)
    {
        const auto pending = database->read("test refresh", [](SQLite::Database& db) {
            return StoredGroupRows::hasChanges(db) ? std::optional(StoredGroupRows::Refresh::read(db)) : std::nullopt;
        });
        if (!pending)
            return false;
        std::optional<std::size_t> next = 0;
        std::size_t slices = 0;
        while (next) {
            database->write("test slice", [&](SQLite::Database& db) { next = pending->storeSlice(db, *next, count); });
            ++slices;
            if (next) {
                EXPECT_EQ(storedAlbums("o"), std::nullopt) << "after slice " << slices;
                EXPECT_EQ(storedArtists("o"), std::nullopt) << "after slice " << slices;
            }
        }
        EXPECT_EQ(slices, std::max<std::size_t>(1, (pending->rowCount() + count - 1) / count));
        return true;
    }

    // The stored albums a search reads, with their representatives resolved as a listing resolves them;
    // each carries its row's own album key.
    std::optional<std::vector<AlbumRow>> storedAlbums(const char* folded)
    {
        const auto stored = database->read("test albums", [&](SQLite::Database& db) {
            return StoredGroupRows::albumsContaining(db, QString::fromUtf8(folded));
        });
        if (!stored)
            return std::nullopt;
        std::vector<AlbumRow> rows;
        for (const StoredGroupRows::StoredAlbum& album : *stored) {
            EXPECT_EQ(album.key, album.row.key()) << album.row.title.toStdString();
            EXPECT_EQ(album.row.representativeAssetURL, std::nullopt) << "left to be resolved when asked for";
            rows.push_back(album.resolved());
        }
        return rows;
    }
    std::optional<std::vector<QString>> storedArtists(const char* folded)
    {
        return database->read("test artists", [&](SQLite::Database& db) {
            return StoredGroupRows::artistNamesContaining(db, QString::fromUtf8(folded));
        });
    }

    static std::vector<QString> namesOf(const std::vector<ArtistRow>& rows)
    {
        std::vector<QString> names;
        for (const ArtistRow& row : rows)
            names.push_back(row.name);
        return names;
    }

    template <class Row, class Name>
    static std::vector<Row> containing(std::vector<Row> rows, const char* folded, Name name)
    {
        std::erase_if(rows, [&](const Row& row) { return !foldedForSearch(name(row)).contains(QString::fromUtf8(folded)); });
        return rows;
    }

    // Each album key (artist name) looked up alone answers as the whole listing: the listing's row of
    // that key, or none (whether the listing has an artist of exactly that name). Answers how many of
    // the keys and names were found.
    std::size_t expectLookupsEqualListings(const std::string& context, const std::vector<QString>& keys,
                                           const std::vector<QString>& names)
    {
        const std::vector<AlbumRow> albums = database->grouping().allAlbumRows();
        const std::vector<ArtistRow> artists = database->grouping().allArtistRows();
        std::size_t found = 0;
        for (const QString& key : keys) {
            const auto listed = std::ranges::find_if(albums, [&](const AlbumRow& row) { return row.key() == key; });
            const std::optional<AlbumRow> expected =
                listed == albums.end() ? std::nullopt : std::optional<AlbumRow>(*listed);
            const QString loweredTitle = key.section(QStringLiteral("|||"), 0, 0);
            EXPECT_EQ(database->grouping().albumRowOfKey(loweredTitle, key), expected)
                << context << ": " << key.toStdString();
            found += expected.has_value();
        }
        std::vector<bool> listed;
        for (const QString& name : names) {
            const bool expected = std::ranges::any_of(artists, [&](const ArtistRow& row) { return row.name == name; });
            EXPECT_EQ(database->grouping().hasArtistNamed(name), expected) << context << ": " << name.toStdString();
            listed.push_back(expected);
            found += expected;
        }
        // Asked together, each name answers as it does alone.
        EXPECT_EQ(database->grouping().hasArtistsNamed(names), listed) << context;
        return found;
    }

    // The stored rows equal the whole listings, and every search of them equals one of the listings.
    void expectStoredEqualsGrouping(const std::string& context)
    {
        const std::vector<AlbumRow> albums = database->grouping().allAlbumRows();
        const std::vector<ArtistRow> artists = database->grouping().allArtistRows();
        EXPECT_EQ(database->read("test", [](SQLite::Database& db) { return StoredGroupRows::allAlbums(db); }), albums) << context;
        EXPECT_EQ(database->read("test", [](SQLite::Database& db) { return StoredGroupRows::allArtists(db); }), artists) << context;
        for (const char* folded : {"h", "o", "bjork", "ωδη", "various", "renamed", "zzz"}) {
            EXPECT_EQ(storedAlbums(folded), containing(albums, folded, [](const AlbumRow& row) { return row.title; }))
                << context << " " << folded;
            EXPECT_EQ(storedArtists(folded), namesOf(containing(artists, folded, [](const ArtistRow& row) { return row.name; })))
                << context << " " << folded;
        }
    }
};

TEST_F(StoredGroupRowsTest, RowsAfterEveryKindOfChangeEqualAWholeGrouping)
{
    struct Case {
        const char* change;
        const char* edit;
    };
    const Case cases[] = {
        {"added to an album and a new one",
         "INSERT INTO songs (id, asset_url, filename, album_title, album_artist_name, date_added, date_imported) VALUES "
         "('h4', 'file:///music/h4', 'h4', 'homogenic', 'Björk', '2020', '2020'), "
         "('r1', 'file:///music/r1', 'r1', 'Renamed Record', 'Hope Sandoval', '2020', '2020')"},
        {"removed, emptying an album", "DELETE FROM songs WHERE id IN ('p1', 's1')"},
        {"moved to another album", "UPDATE songs SET album_title = 'Post' WHERE id = 'h3'"},
        {"artist renamed", "UPDATE songs SET album_artist_name = 'Renamed' WHERE album_artist_name = 'Björk'"},
        {"made a compilation", "UPDATE songs SET is_part_of_compilation = 1, artist_name = 'Slowdive' WHERE id = 's2'"},
        {"no longer a compilation", "UPDATE songs SET is_part_of_compilation = 0 WHERE id = 'c2'"},
        {"artist unknown", "UPDATE songs SET album_artist_name = NULL, artist_name = NULL WHERE id IN ('s1', 'h1')"},
        {"representative's place", "UPDATE songs SET album_track_number = 9 WHERE id = 'h1'"},
        {"representative's disc", "UPDATE songs SET disc_number = 2 WHERE id = 'h1'"},
        {"representative's file", "UPDATE songs SET asset_url = 'file:///elsewhere/h1', filename = NULL WHERE id = 'h1'"},
        {"representative's identifier", "UPDATE songs SET id = 'a0' WHERE id = 'h1'"},
        {"system library item", "UPDATE songs SET is_system_library_item = 1 WHERE id = 'h1'"},
        {"year", "UPDATE songs SET year_released = 1990 WHERE id IN ('h1', 'h2', 'h3')"},
        {"bytes that are not UTF-8",
         "UPDATE songs SET album_title = x'FF41', album_artist_name = x'C328', genre = x'FE' WHERE id IN ('h1', 'p1');"
         "UPDATE songs SET artist_name = x'C0AF', album_title = x'FF42' WHERE id = 'c2';"
         "INSERT INTO songs (id, asset_url, filename, artist_name, album_artist_name, album_title, genre, composer, "
         "date_added, date_imported) VALUES ('b1', 'file:///music/b1', 'b1', x'FF', x'C328', x'FF41', x'FF', x'FE', "
         "'2020', '2020')"},
        {"bytes that are UTF-8", "UPDATE songs SET album_title = CAST('Post' AS BLOB), album_artist_name = CAST('Björk' AS BLOB) "
                                 "WHERE id = 'h3'"},
    };
    for (const Case& c : cases) {
        database->write("test reset", [](SQLite::Database& db) { db.exec("DELETE FROM songs"); });
        addLibrary();
        EXPECT_EQ(storedAlbums("h"), std::nullopt) << c.change << ": noted songs are not answered before a refresh";
        EXPECT_TRUE(refresh()) << c.change;
        expectStoredEqualsGrouping(std::string(c.change) + " (before)");

        execute(c.edit);
        EXPECT_EQ(storedAlbums("o"), std::nullopt) << c.change;
        EXPECT_EQ(storedArtists("o"), std::nullopt) << c.change;
        EXPECT_TRUE(refresh()) << c.change;
        EXPECT_FALSE(refresh()) << c.change << ": nothing left to refresh";
        expectStoredEqualsGrouping(c.change);
    }
}

TEST_F(StoredGroupRowsTest, ChangesWithoutAGroupedColumnNoteNothing)
{
    addLibrary();
    refresh();
    execute("UPDATE songs SET title = 'Jóga', genre = 'Pop', bitrate = 320 WHERE id = 'h1'");
    EXPECT_FALSE(refresh());
    expectStoredEqualsGrouping("title, genre and bitrate");
}

// A write between a refresh's read and its store leaves its groups unanswered until the next refresh.
TEST_F(StoredGroupRowsTest, AChangeDuringARefreshWaitsForTheNextOne)
{
    addLibrary();
    refresh();
    execute("UPDATE songs SET album_title = 'Hope' WHERE id = 'p1'");
    const auto pending = database->read("test", [](SQLite::Database& db) { return StoredGroupRows::Refresh::read(db); });
    execute("UPDATE songs SET album_artist_name = 'Later' WHERE id = 's1'");
    database->write("test", [&](SQLite::Database& db) { pending.store(db); });
    EXPECT_EQ(storedAlbums("o"), std::nullopt);
    EXPECT_EQ(storedArtists("o"), std::nullopt);
    EXPECT_TRUE(refresh());
    expectStoredEqualsGrouping("after the later change");
}

// A refresh written a few rows per write is answered only once its last slice is stored, whether it
// replaces the noted groups or every row.
TEST_F(StoredGroupRowsTest, ARefreshStoredInSlicesIsAnsweredOnlyWhole)
{
    struct Case {
        const char* refresh;
        const char* edit;
    };
    const Case cases[] = {
        {"the noted groups", "UPDATE songs SET album_title = 'Hope', album_artist_name = 'Later' WHERE id = 'p1'"},
        {"every row", "UPDATE stored_group_language SET various_artists = 'Verschiedene'"},
    };
    for (const Case& c : cases) {
        database->write("test reset", [](SQLite::Database& db) { db.exec("DELETE FROM songs"); });
        addLibrary();
        ASSERT_TRUE(refresh()) << c.refresh;
        execute(c.edit);
        EXPECT_TRUE(refreshInSlices(2)) << c.refresh;
        EXPECT_FALSE(refresh()) << c.refresh << ": nothing left to refresh";
        expectStoredEqualsGrouping(c.refresh);
    }
}

// Compilations are stored without the various-artists text: rows made under another are regrouped whole.
TEST_F(StoredGroupRowsTest, RowsOfAnotherVariousArtistsTextAreNotAnswered)
{
    addLibrary();
    refresh();
    execute("UPDATE stored_group_language SET various_artists = 'Verschiedene'");
    EXPECT_EQ(storedAlbums("h"), std::nullopt);
    EXPECT_EQ(storedArtists("h"), std::nullopt);
    execute("DELETE FROM stored_albums; DELETE FROM stored_artists");
    EXPECT_TRUE(refresh());
    expectStoredEqualsGrouping("regrouped whole");
    EXPECT_TRUE(std::ranges::any_of(*storedAlbums("hits"), [](const AlbumRow& row) {
        return row.isCompilation && row.albumArtistName == EntityStrings::variousArtists();
    }));
}

TEST_F(StoredGroupRowsTest, RepresentativeURLsFollowTheMusicFolder)
{
    add(TestSong(QStringLiteral("m1")).album(QStringLiteral("Moon")).albumArtist(QStringLiteral("Ray")).filename(QStringLiteral("Ray/Moon/01.mp3")).assetURL(QStringLiteral("file:///old/Ray/Moon/01.mp3")));
    refresh();
    useMusicFolder(QStringLiteral("/new"));
    expectStoredEqualsGrouping("moved music folder");
    ASSERT_TRUE(storedAlbums("moon"));
    ASSERT_EQ(storedAlbums("moon")->size(), 1u);
    EXPECT_EQ(storedAlbums("moon")->front().representativeAssetURL, QUrl::fromLocalFile(QStringLiteral("/new/Ray/Moon/01.mp3")));
}

// The rows handed over for a copy arrive a bounded slice at a time, each of one kind, the albums' first,
// and put together are the whole listings with their folds; while a change is noted none arrive.
TEST_F(StoredGroupRowsTest, AnsweringRowsArriveInSlicesThatMakeTheWholeListings)
{
    addLibrary();
    refresh();
    const std::vector<AlbumRow> albums = database->grouping().allAlbumRows();
    const std::vector<ArtistRow> artists = database->grouping().allArtistRows();
    ASSERT_GT(albums.size(), 3u);
    ASSERT_GT(artists.size(), 3u);
    for (const std::size_t sliceRows : {std::size_t(1), std::size_t(3), std::size_t(1000)}) {
        std::vector<AlbumRow> readAlbums;
        std::vector<QString> readArtists;
        bool artistsBegun = false;
        const bool answered = database->read("test", [&](SQLite::Database& db) {
            return StoredGroupRows::readAnsweringRows(db, sliceRows, [&](const StoredGroupRows::Answering& slice) {
                const std::size_t rows = slice.albums.size() + slice.artistNames.size();
                EXPECT_TRUE(rows > 0 && rows <= sliceRows) << sliceRows;
                EXPECT_TRUE(slice.albums.empty() || slice.artistNames.empty()) << "a slice holds one kind";
                EXPECT_FALSE(artistsBegun && !slice.albums.empty()) << "albums after artists";
                artistsBegun = artistsBegun || !slice.artistNames.empty();
                ASSERT_EQ(slice.albumFolds.size(), slice.albums.size());
                ASSERT_EQ(slice.artistFolds.size(), slice.artistNames.size());
                for (std::size_t at = 0; at < slice.albums.size(); ++at) {
                    EXPECT_EQ(slice.albumFolds[at], foldedForSearch(slice.albums[at].row.title));
                    readAlbums.push_back(slice.albums[at].resolved());
                }
                for (std::size_t at = 0; at < slice.artistNames.size(); ++at) {
                    EXPECT_EQ(slice.artistFolds[at], foldedForSearch(slice.artistNames[at]));
                    readArtists.push_back(slice.artistNames[at]);
                }
            });
        });
        EXPECT_TRUE(answered) << sliceRows;
        EXPECT_EQ(readAlbums, albums) << sliceRows;
        EXPECT_EQ(readArtists, namesOf(artists)) << sliceRows;
    }

    execute("UPDATE songs SET album_title = 'Hope' WHERE id = 'p1'");
    bool handedOver = false;
    EXPECT_FALSE(database->read("test", [&](SQLite::Database& db) {
        return StoredGroupRows::readAnsweringRows(db, 4, [&](const StoredGroupRows::Answering&) { handedOver = true; });
    }));
    EXPECT_FALSE(handedOver);
}

// A search walks its listing's index in order and reads the table only for the rows that match: it
// never reads and sorts every stored row.
TEST_F(StoredGroupRowsTest, SearchesWalkTheirListingIndexWithoutSorting)
{
    addLibrary();
    refresh();
    const std::pair<const std::string*, const char*> searches[] = {
        {&StoredGroupRows::albumSearchStatement(), "idx_stored_albums_search"},
        {&StoredGroupRows::artistSearchStatement(), "idx_stored_artists_search"},
    };
    for (const auto& [statement, index] : searches) {
        const std::string plan = database->read("plan", [&](SQLite::Database& db) {
            std::string details;
            SQLite::Statement explain(db, "EXPLAIN QUERY PLAN " + *statement);
            while (explain.executeStep())
                details += explain.getColumn(3).getString() + "\n";
            return details;
        });
        EXPECT_NE(plan.find(index), std::string::npos) << *statement << "\n" << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << *statement << "\n" << plan;
    }
}

// An album or artist looked up alone answers as the whole listings, whether the stored rows answer for
// it, wait for a refresh after its songs changed, or were made under another various-artists text.
TEST_F(StoredGroupRowsTest, OneAlbumOrArtistLookedUpAloneAnswersAsTheWholeListings)
{
    addLibrary();
    add(TestSong(QStringLiteral("c3")).album(QStringLiteral("Hits")).albumArtist(QStringLiteral("DJ")).artist(QStringLiteral("Guest")).compilation());
    const QString variousArtists = AlbumRow::key(QStringLiteral("Hits"), EntityStrings::variousArtists());
    const std::vector<QString> keys = {
        QStringLiteral("homogenic|||björk"), // three songs, two spellings of the title
        QStringLiteral("Homogenic|||Björk"), // keys are lower-cased: none has this one
        QStringLiteral("post|||björk"),      variousArtists, // a compilation under the various-artists text
        QStringLiteral("hits|||dj"),         // a compilation is not its album artist's
        QStringLiteral("souvlaki|||slowdive"), QStringLiteral("souvlaki|||mazzy star"),
        QStringLiteral("ωδή|||hope sandoval"), QStringLiteral("untitled|||"), // an album without an artist
        QStringLiteral("missing|||björk"),   QStringLiteral("|||solo"),
    };
    const std::vector<QString> names = {
        QStringLiteral("Björk"),    QStringLiteral("björk"), // names compare exactly
        QStringLiteral("Hope Sandoval"), QStringLiteral("DJ"), // album artist of a compilation only
        QStringLiteral("Guest"), // a track artist of a compilation only
        QStringLiteral("Slowdive"), QStringLiteral("Mazzy Star"), QStringLiteral("Solo"), QStringLiteral(""),
    };
    struct State {
        const char* name;
        bool refreshFirst;
        const char* change; // SQL run first, if any
    };
    const State states[] = {
        {"every group noted since the songs were added", false, nullptr},
        {"the stored rows answering", true, nullptr},
        {"an album moved to another artist since", false,
         "UPDATE songs SET album_artist_name = 'Mazzy Star' WHERE id = 's1'"},
        {"that change refreshed", true, nullptr},
        {"the rows made under another various-artists text", false,
         "UPDATE stored_group_language SET various_artists = 'Verschiedene'"},
    };
    for (const State& state : states) {
        if (state.refreshFirst) {
            ASSERT_TRUE(refresh()) << state.name;
        }
        if (state.change)
            execute(state.change);
        // Six albums and four artists, whichever of Slowdive and Mazzy Star has Souvlaki.
        EXPECT_EQ(expectLookupsEqualListings(state.name, keys, names), 10u) << state.name;
    }
}

// The stored rows answer for one album key only while no change of its title waits for a refresh.
TEST_F(StoredGroupRowsTest, AnAlbumKeyIsAnsweredFromTheStoredRowsUntilItsTitleChanges)
{
    addLibrary();
    const auto stored = [&](const char* title, const char* key) {
        return database->read("test", [&](SQLite::Database& db) {
            return StoredGroupRows::albumsOfKey(db, QString::fromUtf8(title), QString::fromUtf8(key));
        });
    };
    EXPECT_EQ(stored("post", "post|||björk"), std::nullopt) << "noted as added";
    refresh();
    ASSERT_TRUE(stored("post", "post|||björk"));
    EXPECT_EQ(stored("post", "post|||björk")->size(), 1u);
    EXPECT_EQ(stored("post", "post|||slowdive")->size(), 0u);
    execute("UPDATE songs SET year_released = 2001 WHERE id = 'p1'");
    EXPECT_EQ(stored("post", "post|||björk"), std::nullopt);
    EXPECT_TRUE(stored("souvlaki", "souvlaki|||slowdive")) << "another title stays answered";
}

// A library made before the rows existed opens without grouping its songs: no row is answered until
// a refresh (after the library is ready, in slices) stores every album and artist.
TEST_F(StoredGroupRowsTest, UpgradeLeavesTheRowsOfALibraryWithSongsToARefresh)
{
    const QString path = home.path() + QStringLiteral("/Tolva Library.sqlite");
    const std::vector<SongRecord> songs = TestSupport::syntheticSongRecords(600, 7);
    const auto before = std::ranges::find(LibrarySchema::migrationIdentifiers, std::string_view("v16_stored_group_rows"));
    ASSERT_NE(before, LibrarySchema::migrationIdentifiers.end());
    TestSupport::createLibraryDatabase(path, std::size_t(before - LibrarySchema::migrationIdentifiers.begin()),
                                       [&](SQLite::Database& db) { TestSupport::insertSongRecords(db, songs); });
    database = LibraryDatabase::open(path);
    EXPECT_TRUE(database->read("test", [](SQLite::Database& db) { return StoredGroupRows::hasChanges(db); }));
    EXPECT_EQ(storedAlbums("o"), std::nullopt);
    EXPECT_EQ(storedArtists("o"), std::nullopt);
    // Looked up alone meanwhile, each album and artist answers from the songs; the same names in upper
    // case, which no key holds and few artists are, answer none.
    std::vector<QString> keys;
    std::vector<QString> names;
    for (const AlbumRow& row : database->grouping().allAlbumRows()) {
        keys.push_back(row.key());
        keys.push_back(row.key().toUpper());
    }
    for (const ArtistRow& row : database->grouping().allArtistRows()) {
        names.push_back(row.name);
        names.push_back(row.name.toUpper());
    }
    const std::size_t listed = database->grouping().allAlbumRows().size() + database->grouping().allArtistRows().size();
    EXPECT_GE(expectLookupsEqualListings("upgraded", keys, names), listed);
    EXPECT_TRUE(refreshInSlices(16));
    EXPECT_FALSE(database->read("test", [](SQLite::Database& db) { return StoredGroupRows::hasChanges(db); }));
    EXPECT_GT(database->grouping().allAlbumRows().size(), 20u);
    expectStoredEqualsGrouping("upgraded");
    EXPECT_GE(expectLookupsEqualListings("refreshed", keys, names), listed);
}

} // namespace
