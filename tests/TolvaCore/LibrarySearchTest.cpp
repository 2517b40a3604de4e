// Library search: exact lookups by whole name, searches ignoring case and accents, database and lists agreeing.
#include "SmallLibraryFixture.h"

#include "TolvaCore/Library/Entities/DatabaseAlbum.h"
#include "TolvaCore/Library/LibraryStateForTests.h"

#include "TolvaKernel/LibraryDatabase/StoredGroupRows.h"

#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Library/SearchFolding.h"

using namespace Tolva;
using namespace LibraryTesting;

namespace {

class LibrarySearchTest : public SmallLibraryFixture {
protected:
    void SetUp() override
    {
        SmallLibraryFixture::SetUp();
        library->listManager()->setUserPlaylists(
            {std::make_shared<Playlist>(QStringLiteral("Road Trip"),
                                        SongList{library->lookups().songForId(QStringLiteral("wall"))}),
             std::make_shared<Playlist>(QStringLiteral("Café Mix"), SongList{})});
    }

    static const QString decomposedBjork;
};

const QString LibrarySearchTest::decomposedBjork = QStringLiteral("Bjo\u0308rk");

TEST_F(LibrarySearchTest, ExactLookupsCompareWholeNamesCaseSensitively)
{
    const AlbumPtr solo = library->search().album(QStringLiteral("Solo Album"), std::nullopt);
    ASSERT_TRUE(solo);
    EXPECT_EQ(solo->artistName(), QStringLiteral("Solo"));
    EXPECT_EQ(library->search().album(QStringLiteral("Solo Album"), QStringLiteral("   ")), solo);
    EXPECT_EQ(library->search().album(QStringLiteral("Solo Album"), QStringLiteral("Solo")), solo);
    EXPECT_EQ(library->search().album(QStringLiteral("Solo Album"), QStringLiteral("solo")), nullptr);
    EXPECT_EQ(library->search().album(QStringLiteral("solo album"), std::nullopt), nullptr);
    // Canonically equivalent spellings are the same name.
    ASSERT_TRUE(library->search().album(QStringLiteral("Homogenic"), decomposedBjork));
    EXPECT_EQ(library->search().artistNamed(decomposedBjork), library->lookups().cachedArtistNamed(QStringLiteral("Björk")));
    EXPECT_EQ(library->search().artistNamed(QStringLiteral("björk")), nullptr);
    EXPECT_EQ(library->search().artistNamed(QStringLiteral("Guest")), nullptr); // only on a compilation
}

TEST_F(LibrarySearchTest, AlbumAndArtistSearchesIgnoreCaseAndDiacriticsAndTakeWildcardsLiterally)
{
    struct Case {
        const char* query;
        QStringList albums;
        QStringList artists;
    };
    const Case cases[] = {
        {"bjork", {}, {"Björk"}},
        {"BJÖRK", {}, {"Björk"}},
        {"cafe", {}, {"Café Tacvba"}},
        {"o", {"Homogenic", "Solo Album"}, {"Björk", "Solo", "The Pillows"}},
        {"the ", {"The Wall"}, {"The Pillows"}},
        {"%", {}, {}},
        {"_", {}, {}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        const QString query = QString::fromUtf8(c.query);
        EXPECT_EQ(names(library->search().searchAlbums(query)), c.albums) << c.query;
        EXPECT_EQ(names(library->search().searchArtists(query)), c.artists) << c.query;
    }
    EXPECT_EQ(names(library->search().searchArtists(decomposedBjork)), QStringList{"Björk"});
}

TEST_F(LibrarySearchTest, FoldedNamesFollowTheLibraryVersion)
{
    EXPECT_TRUE(library->search().searchAlbums(QStringLiteral("Agætis")).empty());
    saveRows({row("sigur", "Svefn-g-englar", "Sigur Rós", "Ágætis byrjun", 60)});
    EXPECT_TRUE(library->search().searchAlbums(QStringLiteral("Agætis")).empty());
    bumpVersion();
    EXPECT_EQ(names(library->search().searchAlbums(QStringLiteral("Agætis"))), QStringList{"Ágætis byrjun"});
    EXPECT_EQ(names(library->search().searchArtists(QStringLiteral("ros"))), QStringList{"Sigur Rós"});
}

// Until the lists are made, the database answers album and artist searches: it finds the same
// entities, in the same order, as the made lists.
TEST_F(LibrarySearchTest, TheDatabaseFindsTheAlbumsAndArtistsTheMadeListsFind)
{
    auto shout = row("shout", "Shout", "SOLO", "SOLO ALBUM", 60); // the album of "Solo", another artist
    auto sigur = row("sigur", "Svefn-g-englar", "Sigur Rós", "Ágætis byrjun", 61);
    auto greek = row("greek", "Ода", "Σίσυφος", "Ωδή στη θάλασσα", 62);
    auto kana = row("kana", "ハイ", "ハイロウズ", "ロブスター", 63);
    auto zoe = compilationTrack("zoe", "Zed", "Zoë Keating", 3, 64);
    auto decomposed = row("decomposed", "Hyperballad", "Bjo\u0308rk", "Post", 65);
    saveRows({shout, sigur, greek, kana, zoe, decomposed});
    bumpVersion();
    // The rows the database keeps answer once a preparation has brought them up to the writes.
    EXPECT_EQ(library->lookups().storedAlbumsContaining(QStringLiteral("o")), std::nullopt);
    EXPECT_EQ(library->lookups().storedArtistsContaining(QStringLiteral("o")), std::nullopt);
    library->search().prepareSearch();

    const char* const queries[] = {"o", "solo", "SOLO ALBUM", "bjork", "ö", "ros", "ágætis", "σισυ", "ΣΊΣΥ", "θάλ",
                                   "ハイ", "ロ", "zoe", "mix", "the ", "al", "x", "%", "_", " "};
    std::size_t albumsFound = 0;
    std::size_t artistsFound = 0;
    for (const char* query : queries) {
        const QString text = QString::fromUtf8(query);
        const QString folded = foldedForSearch(text);
        const AlbumList albums = library->lookups().albumsWithTitleContaining(folded);
        const ArtistList artists = library->lookups().artistsWithNameContaining(folded);
        EXPECT_EQ(albums, library->search().searchAlbums(text)) << query << ": " << names(albums).join(", ").toStdString();
        EXPECT_EQ(artists, library->search().searchArtists(text)) << query << ": " << names(artists).join(", ").toStdString();
        if (!folded.isEmpty()) {
            EXPECT_EQ(library->lookups().storedAlbumsContaining(folded), albums) << query;
            EXPECT_EQ(library->lookups().storedArtistsContaining(folded), artists) << query;
        }
        albumsFound += albums.size();
        artistsFound += artists.size();
    }
    EXPECT_GE(albumsFound, 10u);
    EXPECT_GE(artistsFound, 10u);
}

// An album first made from the stored rows, its album key taken from the row and its representative's
// URL worked out only when asked for, is the album a whole grouping makes.
TEST_F(LibrarySearchTest, AlbumsMadeFromStoredRowsEqualThoseOfAWholeGrouping)
{
    auto breeze = row("breeze", "Breeze", "Zephyr", "Zonal Winds", 70);
    breeze.yearReleased = 2004;
    breeze.albumTrackNumber = 2;
    auto gust = row("gust", "Gust", "zephyr", "ZONAL WINDS", 71);
    gust.albumTrackNumber = 1;
    auto sirocco = compilationTrack("sirocco", "Sirocco", "Zoë Keating", 1, 72);
    sirocco.albumTitle = QStringLiteral("Zodiac Mix");
    auto mistral = row("mistral", "Mistral", "Ωμέγα", "Zonal Winds", 73); // another artist's album of the title
    saveRows({breeze, gust, sirocco, mistral});
    onDatabaseQueue([&] {
        database().write("test refresh", [](SQLite::Database& db) { StoredGroupRows::Refresh::read(db).store(db); });
    });
    bumpVersion();

    std::size_t compared = 0;
    for (const char* query : {"zo", "wind", "ZODIAC", "mix", "o"}) {
        const QString folded = foldedForSearch(QString::fromUtf8(query));
        // Made here first: no list of the whole library holds these albums yet.
        const auto stored = library->lookups().storedAlbumsContaining(folded);
        ASSERT_TRUE(stored) << query;
        const std::vector<AlbumRow> rows = database().grouping().albumRowsWithTitleContaining(folded);
        ASSERT_EQ(stored->size(), rows.size()) << query;
        for (std::size_t index = 0; index < rows.size(); ++index) {
            const auto* album = dynamic_cast<const DatabaseAlbum*>((*stored)[index].get());
            ASSERT_TRUE(album) << query;
            const AlbumRow& expected = rows[index];
            const std::string context = std::string(query) + ": " + expected.title.toStdString();
            EXPECT_EQ(album->title(), expected.title) << context;
            EXPECT_EQ(album->artistName(), expected.albumArtistName) << context;
            EXPECT_EQ(album->isCompilation(), expected.isCompilation) << context;
            EXPECT_EQ(album->totalTrackCount(), expected.trackCount) << context;
            EXPECT_EQ(album->releaseYear(), expected.releaseYear) << context;
            EXPECT_EQ(album->albumKey(), expected.key()) << context;
            ASSERT_TRUE(expected.representativeAssetURL) << context;
            EXPECT_EQ(album->representativeAssetURL(), expected.representativeAssetURL) << context;
            EXPECT_EQ(library->lookups().albumForKey(expected.key()), (*stored)[index]) << context;
            ++compared;
        }
        EXPECT_EQ(library->search().searchAlbums(QString::fromUtf8(query)), *stored) << query;
    }
    EXPECT_GE(compared, 8u);
}

TEST_F(LibrarySearchTest, PlaylistAndGenreSearchesIgnoreCaseButNotDiacritics)
{
    EXPECT_EQ(names(library->search().searchPlaylists(QStringLiteral("CAFÉ"))), QStringList{"Café Mix"});
    EXPECT_TRUE(library->search().searchPlaylists(QStringLiteral("cafe")).empty());
    EXPECT_TRUE(library->search().searchPlaylists(QString()).empty());
    EXPECT_EQ(names(library->search().searchGenres(QStringLiteral("jAz"))), QStringList{"Jazz"});
    EXPECT_TRUE(library->search().searchGenres(QString()).empty());
}

TEST_F(LibrarySearchTest, SongSearchMatchesTitlesWithoutDiacriticsAndWithoutWildcards)
{
    struct Case {
        const char* query;
        std::optional<QString> album;
        std::optional<QString> artist;
        QStringList songs;
    };
    const Case cases[] = {
        {"alpha", {}, {}, {"alpha", "echo"}},
        {"ALPHA", {}, {}, {"alpha", "echo"}},
        {"joga", {}, {}, {"joga"}},
        {"50%", {}, {}, {"pieces"}},
        {"%", {}, {}, {"pieces"}},
        {"_", {}, {}, {"pieces"}},
        {"l_h", {}, {}, {}},
        {"%a", {}, {}, {}},
        {"a", QStringLiteral("MIX"), {}, {"delta", "gamma"}},
        // A compilation track has no album artist: its track artist is matched.
        {"delta", {}, QStringLiteral("guest"), {"delta"}},
        // An empty query lists nothing, unless a filter says whose songs are meant.
        {"", {}, {}, {}},
        {"", QStringLiteral(""), QStringLiteral(""), {}},
        {"", {}, QStringLiteral("solo"), {"alpha", "beta", "echo", "gamma"}},
    };
    // The database's search, then the title index that the launch prepares: the same answers.
    for (const bool prepared : {false, true}) {
        if (prepared)
            library->search().prepareSearch();
        for (const Case& c : cases)
            EXPECT_EQ(sortedIds(library->search().searchSongRecords(QString::fromUtf8(c.query), c.album, c.artist).all()), c.songs)
                << c.query << (prepared ? " (index)" : " (database)");
        EXPECT_TRUE(library->search().searchSongs(QString()).empty());
        const SongList found = library->search().searchSongs(QStringLiteral("jóga")).all();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found.front(), library->lookups().songForId(QStringLiteral("joga")));
    }
}

TEST_F(LibrarySearchTest, ThePreparedSongSearchFollowsTheLibraryVersion)
{
    library->search().prepareSearch();
    EXPECT_TRUE(sortedIds(library->search().searchSongs(QStringLiteral("zebra")).all()).isEmpty());
    saveRows({songRow(QStringLiteral("zebra"), QStringLiteral("Zebra Crossing"))});
    bumpVersion();
    EXPECT_EQ(sortedIds(library->search().searchSongs(QStringLiteral("zebra")).all()), QStringList{QStringLiteral("zebra")});
    library->search().prepareSearch();
    EXPECT_EQ(sortedIds(library->search().searchSongs(QStringLiteral("zebra")).all()), QStringList{QStringLiteral("zebra")});
}

// With preparation after every change (as at launch), a search right after a change, while the new
// preparation may still run, and one after it, both see the change: an added song, then its removal.
TEST_F(LibrarySearchTest, ASearchAfterAChangeSeesItWhetherOrNotThePreparationHasRun)
{
    library->search().prepareAfterEveryChange();
    library->search().prepareSearch();
    struct Step {
        const char* sql;
        QStringList found;
    };
    saveRows({songRow(QStringLiteral("zebra"), QStringLiteral("Zebra Crossing"))});
    bumpVersion();
    const Step steps[] = {{nullptr, {QStringLiteral("zebra")}},
                          {"UPDATE songs SET title = 'Horse Crossing' WHERE id = 'zebra'", {}},
                          {"UPDATE songs SET title = 'Zebra Again' WHERE id = 'zebra'", {QStringLiteral("zebra")}},
                          {"DELETE FROM songs WHERE id = 'zebra'", {}}};
    for (const Step& step : steps) {
        if (step.sql) {
            execute(step.sql);
            bumpVersion();
        }
        EXPECT_EQ(sortedIds(library->search().searchSongs(QStringLiteral("zebra")).all()), step.found) << step.sql;
        library->search().waitForPreparation();
        EXPECT_EQ(sortedIds(library->search().searchSongs(QStringLiteral("zebra")).all()), step.found) << step.sql;
    }
}

// A change that names its songs is patched into the prepared search (the search does it itself when it
// comes before the background preparation): each search right after one sees it, and the album and
// artist names follow when the change moved them.
TEST_F(LibrarySearchTest, ASearchRightAfterANamedChangeSeesIt)
{
    using Kind = LibraryChangePayload::ChangeKind;
    library->search().prepareSearch();
    struct Step {
        const char* sql;
        Kind kind;
        QString id;
        QStringList zebraSongs;
        QStringList stripeAlbums;
    };
    saveRows({row("zebra", "Zebra Crossing", "Solo", "Solo Album", 9)});
    library->changes().noteChange(Kind::songsAdded, {QStringLiteral("zebra")});
    const Step steps[] = {
        {nullptr, Kind::songsAdded, {}, {"zebra"}, {}},
        {"UPDATE songs SET title = 'Horse' WHERE id = 'zebra'", Kind::metadataUpdated, "zebra", {}, {}},
        {"UPDATE songs SET album_title = 'Stripes' WHERE id = 'zebra'", Kind::metadataUpdated, "zebra", {}, {"Stripes"}},
        {"UPDATE songs SET title = 'Zebra Again' WHERE id = 'zebra'", Kind::metadataUpdated, "zebra", {"zebra"}, {"Stripes"}},
        {"DELETE FROM songs WHERE id = 'zebra'", Kind::songsRemoved, "zebra", {}, {}},
    };
    for (const Step& step : steps) {
        if (step.sql) {
            execute(step.sql);
            library->changes().noteChange(step.kind, {step.id});
        }
        // Twice: the second search reads the patched index.
        for (int search = 0; search < 2; ++search) {
            EXPECT_EQ(sortedIds(library->search().searchSongs(QStringLiteral("zebra")).all()), step.zebraSongs) << step.sql;
            EXPECT_EQ(names(library->search().searchAlbums(QStringLiteral("stripe"))), step.stripeAlbums) << step.sql;
            EXPECT_EQ(sortedIds(library->search().searchSongs(QStringLiteral("alpha")).all()), QStringList({"alpha", "echo"}));
        }
    }
}

// The album and artist lists follow a named change in place; the names it brought are found and the
// names it took away are not, while the albums and artists it left alone are found as before.
TEST_F(LibrarySearchTest, AlbumAndArtistSearchesFollowANamedChangeOfTheirNames)
{
    using Kind = LibraryChangePayload::ChangeKind;
    const auto expectFound = [&](const QStringList& zebraAlbums, const QStringList& stripeArtists, const char* after) {
        EXPECT_EQ(names(library->search().searchAlbums(QStringLiteral("zebra"))), zebraAlbums) << after;
        EXPECT_EQ(names(library->search().searchArtists(QStringLiteral("stripe"))), stripeArtists) << after;
        EXPECT_EQ(names(library->search().searchAlbums(QStringLiteral("solo"))), QStringList{"Solo Album"}) << after;
        EXPECT_EQ(names(library->search().searchArtists(QStringLiteral("bjork"))), QStringList{"Björk"}) << after;
    };
    saveRows({row("zebra", "Song", "Stripey", "Zebra One", 9)});
    library->changes().noteChange(Kind::songsAdded, {QStringLiteral("zebra")});
    expectFound({"Zebra One"}, {"Stripey"}, "added");
    // Each statement changes the one song, named as the library names it.
    const std::vector<std::tuple<const char*, QStringList, QStringList>> edits = {
        {"UPDATE songs SET album_title = 'Zebra Two' WHERE id = 'zebra'", {"Zebra Two"}, {"Stripey"}},
        {"UPDATE songs SET album_artist_name = 'Stripes' WHERE id = 'zebra'", {"Zebra Two"}, {"Stripes"}},
        {"UPDATE songs SET album_title = 'Horse' WHERE id = 'zebra'", {}, {"Stripes"}},
        {"DELETE FROM songs WHERE id = 'zebra'", {}, {}},
    };
    for (const auto& [sql, zebraAlbums, stripeArtists] : edits) {
        execute(sql);
        const bool removed = QByteArrayView(sql).startsWith("DELETE");
        library->changes().noteChange(removed ? Kind::songsRemoved : Kind::metadataUpdated, {QStringLiteral("zebra")});
        expectFound(zebraAlbums, stripeArtists, sql);
    }
}

// A change the title index cannot be patched with (it names no songs, or more songs than a patch reads)
// has the index read again where it is stored, on the database queue, before it is announced: the
// keystroke after it finds what was stored in the index alone, without reading the songs' rows (here out
// of reach). A change it can patch is left to the keystroke, which reads the rows it names.
TEST_F(LibrarySearchTest, AChangeBeyondPatchingIsReadIntoTheIndexWhereItIsStored)
{
    using Kind = LibraryChangePayload::ChangeKind;
    library->search().prepareSearch();
    const struct {
        const char* id;
        int othersNamed; // -1: the change names no songs
        bool foundWithoutTheRows;
    } cases[] = {{"zebra", -1, true}, {"okapi", 3000, true}, {"quagga", 0, false}};
    QStringList stored;
    for (const auto& c : cases) {
        const QString id = QString::fromUtf8(c.id);
        QSet<QString> named;
        for (int i = 0; i < c.othersNamed; ++i)
            named.insert(QStringLiteral("elsewhere-%1").arg(i));
        if (c.othersNamed >= 0)
            named.insert(id);
        onDatabaseQueue([&] {
            database().writes().saveSongRecords({songRow(id, id + QStringLiteral(" Zebra Stripes"))});
            library->changes().noteChange(c.othersNamed < 0 ? Kind::fullRefresh : Kind::songsAdded, named);
        });
        stored << id;
        stored.sort();
        hideSongsTable();
        std::vector<QString> found = library->search().searchSongs(QStringLiteral("zebra")).identifiers();
        restoreSongsTable();
        std::sort(found.begin(), found.end());
        EXPECT_EQ(QStringList(found.begin(), found.end()), c.foundWithoutTheRows ? stored : QStringList()) << c.id;
        EXPECT_EQ(sortedIds(library->search().searchSongs(QStringLiteral("zebra")).all()), stored) << c.id;
    }
}

// A user-data change leaves titles and names alone; a change that names nothing is read afresh.
TEST_F(LibrarySearchTest, UserDataChangesKeepThePreparedSearchAndUnnamedOnesReadAfresh)
{
    library->search().prepareSearch();
    saveUserData("wall", [](UserMetadataRecord& user) { user.playCount = 9; });
    LibraryTesting::bumpEntityVersion(*library, LibraryEntityCache::Change::userData());
    EXPECT_EQ(names(library->search().searchAlbums(QStringLiteral("wall"))), QStringList{"The Wall"});
    EXPECT_EQ(sortedIds(library->search().searchSongs(QStringLiteral("wall")).all()), QStringList{"wall"});

    execute("UPDATE songs SET title = 'Brick', album_title = 'Bricks' WHERE id = 'wall'");
    bumpVersion();
    EXPECT_TRUE(library->search().searchAlbums(QStringLiteral("wall")).empty());
    EXPECT_TRUE(library->search().searchSongs(QStringLiteral("wall")).empty());
    EXPECT_EQ(sortedIds(library->search().searchSongs(QStringLiteral("brick")).all()), QStringList{"wall"});
}

// The songs found are made a page at a time; the pages together are the whole list, in the order
// found, each song the library's one object.
TEST_F(LibrarySearchTest, FoundSongsArePagedInTheOrderFound)
{
    library->search().prepareSearch();
    const FoundSongs found = library->search().searchSongs(QStringLiteral("a"));
    ASSERT_GT(found.size(), 3u);
    const SongList all = found.all();
    const std::vector<QString> foundIdentifiers = found.identifiers();
    EXPECT_EQ(identifiers(all), QStringList(foundIdentifiers.begin(), foundIdentifiers.end()));
    for (const std::size_t pageSize : {std::size_t(1), std::size_t(2), std::size_t(3), found.size() + 5}) {
        SongList paged;
        for (std::size_t offset = 0; offset < found.size(); offset += pageSize) {
            const SongList page = found.page(offset, pageSize);
            paged.insert(paged.end(), page.begin(), page.end());
        }
        EXPECT_EQ(paged, all) << pageSize;
    }
    EXPECT_TRUE(found.page(found.size(), 4).empty());
    for (const SongPtr& song : all)
        EXPECT_EQ(song, library->lookups().songForId(song->identifier()));
    EXPECT_EQ(found.first(), all.front());


    // An identifier no longer known (a song deleted since) is left out of its page, and first() looks on.
    const FoundSongs withGaps({QStringLiteral("nobody"), QStringLiteral("gone"), QStringLiteral("joga")},
                              [&](const std::vector<QString>& ids) { return library->lookups().songsForIds(ids); });
    EXPECT_EQ(identifiers(withGaps.all()), QStringList{"joga"});
    EXPECT_TRUE(withGaps.page(0, 2).empty());
    EXPECT_EQ(withGaps.first(), library->lookups().songForId(QStringLiteral("joga")));
}

TEST_F(LibrarySearchTest, TheBestMatchTriesArtistsThenAlbumsThenPlaylistsThenSongs)
{
    const auto [artist, artistSongs] = library->search().search(QStringLiteral("solo"));
    EXPECT_EQ(artist, library->lookups().cachedArtistNamed(QStringLiteral("Solo")));
    ASSERT_TRUE(artistSongs);
    EXPECT_FALSE(artistSongs->empty());

    const auto [album, albumSongs] = library->search().search(QStringLiteral("homog"));
    ASSERT_TRUE(std::dynamic_pointer_cast<Album>(album));
    EXPECT_EQ(sortedIds(*albumSongs), QStringList({"joga", "pieces"}));

    const auto [playlist, playlistSongs] = library->search().search(QStringLiteral("road"));
    ASSERT_TRUE(std::dynamic_pointer_cast<Playlist>(playlist));
    EXPECT_EQ(identifiers(*playlistSongs), QStringList{"wall"});

    const auto [none, songs] = library->search().search(QStringLiteral("gamm"));
    EXPECT_EQ(none, nullptr);
    ASSERT_TRUE(songs);
    EXPECT_EQ(identifiers(*songs), QStringList{"gamma"});

    for (const QString& nothing : {QStringLiteral("zzz"), QString()}) {
        const auto [entity, found] = library->search().search(nothing);
        EXPECT_EQ(entity, nullptr);
        EXPECT_EQ(found, std::nullopt);
    }
}

TEST_F(LibrarySearchTest, SongsByFileSkipHiddenSongsInTheWalk)
{
    const SongPtr alpha = library->search().songWithAssetURL(QUrl(QStringLiteral("file:///music/alpha")));
    EXPECT_EQ(alpha, library->lookups().songForId(QStringLiteral("alpha")));
    EXPECT_EQ(library->search().songWithAssetURL(QUrl(QStringLiteral("file:///music/nowhere"))), nullptr);

    const SongPtr echo = library->search().songWithPathContaining(QStringLiteral("ech"));
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->identifier(), QStringLiteral("echo"));
    EXPECT_EQ(library->search().songWithPathContaining(QStringLiteral("beta")), nullptr);
    EXPECT_EQ(library->search().songWithPathContaining(QStringLiteral("ECHO")), nullptr);
    EXPECT_EQ(library->search().songWithPathContaining(QString()), nullptr);
}

TEST_F(LibrarySearchTest, AFailedSongSearchIsCountedAndFindsNothing)
{
    execute("ALTER TABLE songs RENAME TO songs_away");
    const auto failuresBefore = library->readFailureCount();
    EXPECT_TRUE(library->search().searchSongs(QStringLiteral("alpha")).empty());
    EXPECT_GT(library->readFailureCount(), failuresBefore);
    execute("ALTER TABLE songs_away RENAME TO songs");
}

TEST_F(LibrarySearchTest, WhileARestoreRestartIsAwaitedOnlyPlaylistsAreFound)
{
    ASSERT_FALSE(library->search().searchArtists(QStringLiteral("solo")).empty());
    library->closeDatabaseForRestore();
    EXPECT_TRUE(library->search().searchArtists(QStringLiteral("solo")).empty());
    EXPECT_TRUE(library->search().searchAlbums(QStringLiteral("solo")).empty());
    EXPECT_TRUE(library->search().searchSongs(QStringLiteral("alpha")).empty());
    EXPECT_EQ(library->search().album(QStringLiteral("Solo Album"), std::nullopt), nullptr);
    EXPECT_EQ(names(library->search().searchPlaylists(QStringLiteral("road"))), QStringList{"Road Trip"});
    EXPECT_EQ(library->openedDatabase(), nullptr);
}

} // namespace
