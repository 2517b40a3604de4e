// Library lookups: counts apart from hidden songs, one object per row, batches in the order asked.
#include "LibraryTestFixture.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Library/EntityStrings.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <future>
#include <latch>

using namespace Tolva;
using namespace LibraryTesting;

namespace {

// Checks the library's lookups against a handful of rows chosen so that each rule changes a number
// or an answer. Most tests call fillLibrary first, which saves songs, then user data, then bumps
// the version, and only then read through lookups(), caches() or entities(). Pointer comparisons
// run through the tests, because a row must be the same object whichever way it is reached. Others
// close the database or drop a table to tell lookups that answer empty from reads that throw, and
// the last one races several threads for the same row.
class LibraryLookupsTest : public LibraryFixture {
protected:
    // Four songs: a visible one without user data, a hidden liked one, a skipped played one, and a
    // compilation track; two genres differing only in case; one album under two title spellings.
    static SongRecord row(const char* id, const char* title, const char* album, const char* albumArtist,
                          const char* genre, double duration)
    {
        // A null argument leaves the field as songRow made it. Passing it on to fromUtf8 would
        // store an empty text instead, which is not the same as having no value.
        auto row = songRow(QString::fromUtf8(id), QString::fromUtf8(title));
        if (album)
            row.albumTitle = QString::fromUtf8(album);
        if (albumArtist)
            row.albumArtistName = QString::fromUtf8(albumArtist);
        if (genre)
            row.genre = QString::fromUtf8(genre);
        row.playbackDuration = duration;
        return row;
    }

    void fillLibrary()
    {
        auto plain = row("a", "Alpha", "Record", "Band", "Rock", 100);
        plain.fileSize = 1000;
        plain.yearReleased = 1999;
        // Differs from the first song only by case in album, album artist and genre. Both fall
        // under the album key "record|||band", yet "Band" and "band" stay two artists, and "Rock"
        // and "rock" two genres.
        auto hidden = row("b", "Beta", "RECORD", "band", "rock", 200);
        hidden.fileSize = 2000;
        hidden.composer = QStringLiteral("Writer");
        // Has an album artist but no album, so it adds nothing to the album count. As a system
        // library item it is also left out of the file-based count.
        auto skipped = row("c", "Gamma", nullptr, "Band", nullptr, 300);
        skipped.isSystemLibraryItem = true;
        // Has no album artist, so its album is found under the various-artists name. The year 0
        // must not count as a year.
        auto compilation = row("d", "Delta", "Hits", nullptr, nullptr, 400);
        compilation.artistName = QStringLiteral("Band");
        compilation.isPartOfCompilation = true;
        compilation.yearReleased = 0;
        saveRows({plain, hidden, skipped, compilation});

        // Only b and c get a user row; a and d show how songs without one are treated, namely as
        // visible and shuffleable.
        auto hiddenUser = userRow(QStringLiteral("b"));
        hiddenUser.isHidden = true;
        hiddenUser.isFavorite = true;
        saveUser(hiddenUser);
        auto skippedUser = userRow(QStringLiteral("c"));
        skippedUser.skipWhenShuffling = true;
        skippedUser.playCount = 3;
        saveUser(skippedUser);
        // Comes after both kinds of rows are saved, so that what is read next belongs to the
        // finished library.
        bumpVersion();
    }
};

TEST_F(LibraryLookupsTest, CountersSeparateHiddenSongsAsTheStatisticsScreensExpect)
{
    fillLibrary();
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers. Whole counts
        // are cast to double to share one column with the duration.
        double (*read)(Library&);
        double expected;
    };
    // Hidden songs are not treated alike. Duration leaves b out (100 + 300 + 400 = 800) while file
    // size keeps it (1000 + 2000 = 3000), and the one liked song and the one composer are both
    // b's. Shuffleable leaves a and d, without the hidden b and the skipped c. The only year is
    // 1999, as 0 does not count.
    const Case cases[] = {
        {"totalSongCount", [](Library& l) { return double(l.lookups().totalSongCount()); }, 4},
        {"visibleSongCount", [](Library& l) { return double(l.lookups().visibleSongCount()); }, 3},
        {"likedSongCount", [](Library& l) { return double(l.lookups().likedSongCount()); }, 1},
        {"totalPlaybackDuration", [](Library& l) { return l.lookups().totalPlaybackDuration(); }, 800},
        {"totalFileSize", [](Library& l) { return double(l.lookups().totalFileSize()); }, 3000},
        {"hiddenSongCount", [](Library& l) { return double(l.lookups().hiddenSongCount()); }, 1},
        {"skipWhenShufflingCount", [](Library& l) { return double(l.lookups().skipWhenShufflingCount()); }, 1},
        {"shuffleableSongCount", [](Library& l) { return double(l.lookups().shuffleableSongCount()); }, 2},
        {"totalPlayCount", [](Library& l) { return double(l.lookups().totalPlayCount()); }, 3},
        {"songsWithPlayHistoryCount", [](Library& l) { return double(l.lookups().songsWithPlayHistoryCount()); }, 1},
        {"fileBasedSongCount", [](Library& l) { return double(l.lookups().fileBasedSongCount()); }, 3},
        {"totalAlbumCount", [](Library& l) { return double(l.lookups().totalAlbumCount()); }, 2},
        {"totalArtistCount", [](Library& l) { return double(l.lookups().totalArtistCount()); }, 2},
        {"totalGenreCount", [](Library& l) { return double(l.lookups().totalGenreCount()); }, 2},
        {"totalComposerCount", [](Library& l) { return double(l.lookups().totalComposerCount()); }, 1},
        {"totalYearCount", [](Library& l) { return double(l.lookups().totalYearCount()); }, 1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.read(*library), c.expected) << c.name;
}

TEST_F(LibraryLookupsTest, CountersReadZeroWhileARestoreRestartIsAwaited)
{
    fillLibrary();
    library->closeDatabaseForRestore();
    // The four songs were saved just before, so zero here means that the closed database was not
    // asked, not that the library is empty.
    EXPECT_EQ(library->lookups().totalSongCount(), 0);
    EXPECT_DOUBLE_EQ(library->lookups().totalPlaybackDuration(), 0.0);
    EXPECT_EQ(library->database(), nullptr);
}

TEST_F(LibraryLookupsTest, OneRowIsOneSongObjectHoweverItIsReached)
{
    fillLibrary();
    const SongPtr first = library->lookups().songForId(QStringLiteral("a"));
    ASSERT_TRUE(first);
    EXPECT_EQ(library->lookups().songForId(QStringLiteral("a")), first);
    // Passing true includes hidden songs. The whole list must contain the object made earlier by
    // the single lookup, not a copy of it.
    const SongList all = library->lookups().cachedDatabaseSongs(true);
    EXPECT_NE(std::find(all.begin(), all.end(), first), all.end());
    EXPECT_EQ(library->lookups().songForId(QStringLiteral("missing")), nullptr);

    // Songs already held are still handed out after the database went for a restore.
    library->closeDatabaseForRestore();
    EXPECT_EQ(library->lookups().songForId(QStringLiteral("a")), first);
}

TEST_F(LibraryLookupsTest, BatchLookupKeepsTheRequestedOrderAndRepeats)
{
    fillLibrary();
    // The unknown identifier leaves no gap, so positions shift: a is asked for third but comes
    // back at index 1. Callers cannot pair results with identifiers by index. The repeated c is
    // the same object twice.
    const SongList songs = library->lookups().songsForIds({QStringLiteral("c"), QStringLiteral("nowhere"), QStringLiteral("a"),
                                                 QStringLiteral("c")});
    ASSERT_EQ(songs.size(), 3u);
    EXPECT_EQ(songs[0]->identifier(), QStringLiteral("c"));
    EXPECT_EQ(songs[1]->identifier(), QStringLiteral("a"));
    EXPECT_EQ(songs[2], songs[0]);
}

TEST_F(LibraryLookupsTest, MaterialisedSongsCarryTheirUserData)
{
    fillLibrary();
    const SongPtr skipped = library->lookups().songForId(QStringLiteral("c"));
    ASSERT_TRUE(skipped);
    EXPECT_TRUE(skipped->skipWhenShuffling());
    EXPECT_EQ(skipped->playCount(), 3);
    const SongList visible = library->lookups().cachedDatabaseSongs(false);
    // Three of the four songs, without the hidden b. The size is checked too because the loop
    // below would pass on an empty list.
    EXPECT_EQ(visible.size(), 3u);
    for (const SongPtr& song : visible)
        EXPECT_FALSE(song->isHidden()) << song->identifier().toStdString();
}

// Songs built without their user data would later write zero counts over the stored ones.
TEST_F(LibraryLookupsTest, AFailedUserDataReadFailsTheReadInsteadOfBuildingBlankSongs)
{
    fillLibrary();
    // The songs table stays readable, so only the user data half of the read fails. That must be
    // enough to fail the whole read.
    execute("DROP TABLE user_metadata");
    try {
        library->entities().allSongs(true);
        FAIL() << "the read should have failed";
    } catch (const LibraryError& error) {
        EXPECT_EQ(error.code(), LibraryErrorCode::readFailed);
    }
    const auto failuresBefore = library->readFailureCount();
    // The same failure reaches callers in two ways: entities() throws, while lookups() answers
    // empty and raises the failure count.
    EXPECT_TRUE(library->lookups().cachedDatabaseSongs(true).empty());
    EXPECT_GT(library->readFailureCount(), failuresBefore);
    // No song was built before the table went, so there is no object already held that could be
    // handed out, as there is in the restore case above.
    EXPECT_EQ(library->lookups().songForId(QStringLiteral("a")), nullptr);
}

TEST_F(LibraryLookupsTest, CheckedReadsRefuseWithoutADatabase)
{
    library->closeDatabaseForRestore();
    try {
        library->entities().allSongs(false);
        FAIL() << "the read should have been refused";
    } catch (const LibraryError& error) {
        // A closed database has its own code, distinct from the readFailed of a statement that
        // went wrong.
        EXPECT_EQ(error.code(), LibraryErrorCode::databaseUnavailable);
    }
}

TEST_F(LibraryLookupsTest, IndexedSongMatchesThePresentFieldsOnly)
{
    fillLibrary();
    // With no field given there is nothing to match on, and the answer is null instead of an
    // arbitrary song.
    EXPECT_EQ(library->lookups().indexedSong(std::nullopt, std::nullopt, std::nullopt, std::nullopt), nullptr);
    // The stored title is "Alpha", so the match ignores case. The song found is again the shared
    // object, as the comparison with songForId shows.
    const SongPtr byTitle = library->lookups().indexedSong(QStringLiteral("alpha"), std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(byTitle);
    EXPECT_EQ(byTitle->identifier(), QStringLiteral("a"));
    EXPECT_EQ(byTitle, library->lookups().songForId(QStringLiteral("a")));
    // The title alone would match, but every field that is given must match too.
    EXPECT_EQ(library->lookups().indexedSong(QStringLiteral("Alpha"), QStringLiteral("Other"), std::nullopt, std::nullopt), nullptr);
}

TEST_F(LibraryLookupsTest, AlbumKeysMustSplitIntoExactlyTwoHalves)
{
    fillLibrary();
    // The key has one separator, "|||", between title and artist. None gives one half and two give
    // three, and both are refused though "record" and "band" exist.
    EXPECT_TRUE(library->lookups().fetchSongsInAlbumKey(QStringLiteral("record")).empty());
    EXPECT_TRUE(library->lookups().fetchSongsInAlbumKey(QStringLiteral("record|||band|||x")).empty());
    const SongList songs = library->lookups().fetchSongsInAlbumKey(QStringLiteral("record|||band"));
    // Songs a and b, whose spellings differ only by case. The hidden b is included.
    ASSERT_EQ(songs.size(), 2u);
    EXPECT_EQ(library->lookups().albumForKey(QStringLiteral("record|||band|||x")), nullptr);
}

TEST_F(LibraryLookupsTest, AlbumAndArtistLookupsReturnTheCachedListsObjects)
{
    fillLibrary();
    const AlbumPtr album = library->lookups().albumForKey(QStringLiteral("record|||band"));
    ASSERT_TRUE(album);
    const AlbumList all = library->caches().cachedDatabaseAlbums();
    EXPECT_NE(std::find(all.begin(), all.end(), album), all.end());
    const ArtistPtr artist = library->lookups().cachedArtistNamed(QStringLiteral("Band"));
    ASSERT_TRUE(artist);
    EXPECT_EQ(library->lookups().cachedArtistNamed(QStringLiteral("Band")), artist);
    // Unlike album keys, which are lower-cased, artist names keep their case.
    EXPECT_EQ(library->lookups().cachedArtistNamed(QStringLiteral("BAND")), nullptr); // names compare exactly
}

// Looked up before any whole list is built, an album or artist is made alone, with the values the whole
// list gives it, and the list made afterwards holds that same object.
TEST_F(LibraryLookupsTest, OneAlbumOrArtistIsMadeAloneAsTheWholeListsHoldIt)
{
    fillLibrary();
    // The flag picks the lookup: true sends the text to albumForKey, false to cachedArtistNamed.
    struct Case {
        QString text;
        bool isAlbumKey;
        bool found;
    };
    // The Hits key is built by AlbumRow::key because the song has no album artist of its own and
    // is grouped under the various-artists name.
    const Case cases[] = {
        {QStringLiteral("record|||band"), true, true}, // two spellings of the title and its artist
        {QStringLiteral("Record|||Band"), true, false}, // keys are lower-cased
        {AlbumRow::key(QStringLiteral("Hits"), EntityStrings::variousArtists()), true, true},
        {QStringLiteral("record|||nobody"), true, false},
        {QStringLiteral("Band"), false, true},
        {QStringLiteral("band"), false, true}, // the hidden song's album artist, another artist
        {QStringLiteral("BAND"), false, false},
        {QStringLiteral("Nobody"), false, false},
    };
    // These are plain rows read from the grouping query, used as the reference values. The
    // library's own album and artist lists are not asked for until all single lookups are done;
    // asking earlier would defeat the test.
    const std::vector<AlbumRow> rows = database().grouping().allAlbumRows();
    // Collects the objects made one at a time, to be searched for in the whole lists at the end.
    AlbumList albums;
    ArtistList artists;
    for (const Case& c : cases) {
        const std::string context = c.text.toStdString();
        if (!c.isAlbumKey) {
            const ArtistPtr artist = library->lookups().cachedArtistNamed(c.text);
            // Covers both outcomes: an artist that should not exist must come back null.
            EXPECT_EQ(artist != nullptr, c.found) << context;
            if (artist) {
                EXPECT_EQ(artist->name(), c.text) << context;
                artists.push_back(artist);
            }
            continue;
        }
        const AlbumPtr album = library->lookups().albumForKey(c.text);
        EXPECT_EQ(album != nullptr, c.found) << context;
        if (!album)
            continue;
        const auto row = std::ranges::find_if(rows, [&](const AlbumRow& each) { return each.key() == c.text; });
        // Stops the test here, as the checks below dereference the iterator.
        ASSERT_NE(row, rows.end()) << context;
        // Compared with the row and not with a literal, since the album has two spellings and the
        // grouping decides which one is shown.
        EXPECT_EQ(album->title(), row->title) << context;
        EXPECT_EQ(album->artistName(), row->albumArtistName) << context;
        EXPECT_EQ(album->isCompilation(), row->isCompilation) << context;
        EXPECT_EQ(album->totalTrackCount(), row->trackCount) << context;
        EXPECT_EQ(album->releaseYear(), row->releaseYear) << context;
        albums.push_back(album);
    }
    // The first request for the whole lists. Each must take in the objects already made; building
    // new ones would leave two objects for one album or artist.
    const AlbumList allAlbums = library->caches().cachedDatabaseAlbums();
    for (const AlbumPtr& album : albums) {
        EXPECT_NE(std::ranges::find(allAlbums, album), allAlbums.end())
            << album->title().value_or(QString()).toStdString();
    }
    const ArtistList allArtists = library->caches().cachedDatabaseArtists();
    for (const ArtistPtr& artist : artists) {
        EXPECT_NE(std::ranges::find(allArtists, artist), allArtists.end())
            << artist->name().value_or(QString()).toStdString();
    }
}

TEST_F(LibraryLookupsTest, AnArtistsAlbumsFollowTheInArtistSetting)
{
    auto older = songRow(QStringLiteral("o"), QStringLiteral("One"));
    older.albumTitle = QStringLiteral("Zebra");
    older.albumArtistName = QStringLiteral("Band");
    older.yearReleased = 1990;
    auto newer = songRow(QStringLiteral("n"), QStringLiteral("Two"));
    newer.albumTitle = QStringLiteral("Apple");
    newer.albumArtistName = QStringLiteral("Band");
    newer.yearReleased = 2020;
    saveRows({older, newer});
    // Fetches again on each call, so every check sees the setting in force at that moment.
    const auto titles = [&] {
        QStringList result;
        for (const AlbumPtr& album : library->lookups().fetchAlbumsByArtistName(QStringLiteral("Band")))
            result << album->title().value_or(QString());
        return result;
    };
    // Mode 1 puts Zebra of 1990 before Apple of 2020. 7 gives the same order as 0.
    const std::pair<qint64, QStringList> cases[] = {
        {0, {QStringLiteral("Apple"), QStringLiteral("Zebra")}},
        {1, {QStringLiteral("Zebra"), QStringLiteral("Apple")}},
        {7, {QStringLiteral("Apple"), QStringLiteral("Zebra")}},
    };
    for (const auto& [mode, expected] : cases) {
        // Only the setting changes between rounds and no song is saved again, so an order kept
        // from the round before would fail.
        VeskKitCore::Defaults::setInteger(mode, DefaultsKey::albumSortingInArtist());
        settle();
        EXPECT_EQ(titles(), expected) << mode;
    }
}

TEST_F(LibraryLookupsTest, DatabaseArtistAnswersOnlyForNamesWithSongs)
{
    fillLibrary();
    // A track artist found only on compilations is not a valid artist, yet has songs.
    auto onlyOnCompilation = songRow(QStringLiteral("e"), QStringLiteral("Epsilon"));
    // Joins the Hits album of fillLibrary, so the guest artist is new but the album is not.
    onlyOnCompilation.albumTitle = QStringLiteral("Hits");
    onlyOnCompilation.artistName = QStringLiteral("Guest");
    onlyOnCompilation.isPartOfCompilation = true;
    saveRows({onlyOnCompilation});
    bumpVersion();
    // The two lookups must differ: the cached one knows only valid artists, while the database one
    // goes by whether any song carries the name. A name without songs is null in both.
    EXPECT_EQ(library->lookups().cachedArtistNamed(QStringLiteral("Guest")), nullptr);
    const ArtistPtr guest = library->lookups().databaseArtistNamed(QStringLiteral("Guest"));
    ASSERT_TRUE(guest);
    EXPECT_EQ(guest->songs().size(), 1u);
    EXPECT_EQ(library->lookups().databaseArtistNamed(QStringLiteral("Nobody")), nullptr);
}

TEST_F(LibraryLookupsTest, FingerprintsCollapseIdenticalTags)
{
    auto first = songRow(QStringLiteral("x"), QStringLiteral("Same"));
    auto second = songRow(QStringLiteral("y"), QStringLiteral("Same"));
    saveRows({first, second});
    // The callback receives four tags and decides what makes a fingerprint. Here it uses the title
    // alone, so songs x and y both give "Same" and the set holds one entry.
    const QSet<QString> prints = library->lookups().songFingerprints(
        [](const auto& title, const auto&, const auto&, const auto&) { return title.value_or(QString()); });
    EXPECT_EQ(prints, QSet<QString>{QStringLiteral("Same")});
}

} // namespace

namespace {

TEST_F(LibraryLookupsTest, ThreadsMakingOneRowAtOnceShareOneSong)
{
    std::vector<SongRecord> rows;
    // Each row gives one chance at the race, because once its song exists later lookups can simply
    // return it. Hence many rows, each looked up by all threads for the first time.
    for (int index = 0; index < 200; ++index)
        rows.push_back(songRow(QStringLiteral("race-%1").arg(index)));
    saveRows(rows);
    constexpr int threads = 4;
    for (const SongRecord& row : rows) {
        std::latch start(threads);
        // Declared after the latch so that it is destroyed first. A future from std::async waits
        // for its thread in its destructor, so even when an ASSERT returns early no thread
        // outlives the latch.
        std::vector<std::future<SongPtr>> made;
        // The async policy is required. A deferred task would start only inside get() and then
        // wait at the latch for threads that have not begun.
        for (int thread = 0; thread < threads; ++thread)
            made.push_back(std::async(std::launch::async, [&] {
                start.arrive_and_wait();
                return library->lookups().songForId(row.id);
            }));
        const SongPtr first = made.front().get();
        ASSERT_TRUE(first);
        // Starts at 1 because get() may be called only once per future and the first was used
        // above.
        for (std::size_t index = 1; index < made.size(); ++index)
            ASSERT_EQ(made[index].get(), first) << row.id.toStdString();
    }
}

} // namespace
