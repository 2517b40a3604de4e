#include "LibraryTestFixture.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Album.h"

#include "VeskKitCore/Defaults/Defaults.h"

using namespace Tolva;
using namespace LibraryTesting;

namespace {

class LibraryLookupsTest : public LibraryFixture {
protected:
    // Four songs: a visible one without user data, a hidden liked one, a skipped played one, and a
    // compilation track; two genres differing only in case; one album under two title spellings.
    static SongRecord row(const char* id, const char* title, const char* album, const char* albumArtist,
                          const char* genre, double duration)
    {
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
        auto hidden = row("b", "Beta", "RECORD", "band", "rock", 200);
        hidden.fileSize = 2000;
        hidden.composer = QStringLiteral("Writer");
        auto skipped = row("c", "Gamma", nullptr, "Band", nullptr, 300);
        skipped.isSystemLibraryItem = true;
        auto compilation = row("d", "Delta", "Hits", nullptr, nullptr, 400);
        compilation.artistName = QStringLiteral("Band");
        compilation.isPartOfCompilation = true;
        compilation.yearReleased = 0;
        saveRows({plain, hidden, skipped, compilation});

        auto hiddenUser = userRow(QStringLiteral("b"));
        hiddenUser.isHidden = true;
        hiddenUser.isFavorite = true;
        saveUser(hiddenUser);
        auto skippedUser = userRow(QStringLiteral("c"));
        skippedUser.skipWhenShuffling = true;
        skippedUser.playCount = 3;
        saveUser(skippedUser);
        bumpVersion();
    }
};

TEST_F(LibraryLookupsTest, CountersSeparateHiddenSongsAsTheStatisticsScreensExpect)
{
    fillLibrary();
    struct Case {
        const char* name;
        double (*read)(const Library&);
        double expected;
    };
    const Case cases[] = {
        {"totalSongCount", [](const Library& l) { return double(l.totalSongCount()); }, 4},
        {"visibleSongCount", [](const Library& l) { return double(l.visibleSongCount()); }, 3},
        {"likedSongCount", [](const Library& l) { return double(l.likedSongCount()); }, 1},
        {"totalPlaybackDuration", [](const Library& l) { return l.totalPlaybackDuration(); }, 800},
        {"totalFileSize", [](const Library& l) { return double(l.totalFileSize()); }, 3000},
        {"hiddenSongCount", [](const Library& l) { return double(l.hiddenSongCount()); }, 1},
        {"skipWhenShufflingCount", [](const Library& l) { return double(l.skipWhenShufflingCount()); }, 1},
        {"shuffleableSongCount", [](const Library& l) { return double(l.shuffleableSongCount()); }, 2},
        {"totalPlayCount", [](const Library& l) { return double(l.totalPlayCount()); }, 3},
        {"songsWithPlayHistoryCount", [](const Library& l) { return double(l.songsWithPlayHistoryCount()); }, 1},
        {"fileBasedSongCount", [](const Library& l) { return double(l.fileBasedSongCount()); }, 3},
        {"totalAlbumCount", [](const Library& l) { return double(l.totalAlbumCount()); }, 2},
        {"totalArtistCount", [](const Library& l) { return double(l.totalArtistCount()); }, 2},
        {"totalGenreCount", [](const Library& l) { return double(l.totalGenreCount()); }, 2},
        {"totalComposerCount", [](const Library& l) { return double(l.totalComposerCount()); }, 1},
        {"totalYearCount", [](const Library& l) { return double(l.totalYearCount()); }, 1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.read(*library), c.expected) << c.name;
}

TEST_F(LibraryLookupsTest, CountersReadZeroWhileARestoreRestartIsAwaited)
{
    fillLibrary();
    library->closeDatabaseForRestore();
    EXPECT_EQ(library->totalSongCount(), 0);
    EXPECT_DOUBLE_EQ(library->totalPlaybackDuration(), 0.0);
    EXPECT_EQ(library->database(), nullptr);
}

TEST_F(LibraryLookupsTest, OneRowIsOneSongObjectHoweverItIsReached)
{
    fillLibrary();
    const SongPtr first = library->songForId(QStringLiteral("a"));
    ASSERT_TRUE(first);
    EXPECT_EQ(library->songForId(QStringLiteral("a")), first);
    const SongList all = library->cachedDatabaseSongs(true);
    EXPECT_NE(std::find(all.begin(), all.end(), first), all.end());
    EXPECT_EQ(library->songForId(QStringLiteral("missing")), nullptr);

    // Songs already held are still handed out after the database went for a restore.
    library->closeDatabaseForRestore();
    EXPECT_EQ(library->songForId(QStringLiteral("a")), first);
}

TEST_F(LibraryLookupsTest, BatchLookupKeepsTheRequestedOrderAndRepeats)
{
    fillLibrary();
    const SongList songs = library->songsForIds({QStringLiteral("c"), QStringLiteral("nowhere"), QStringLiteral("a"),
                                                 QStringLiteral("c")});
    ASSERT_EQ(songs.size(), 3u);
    EXPECT_EQ(songs[0]->identifier(), QStringLiteral("c"));
    EXPECT_EQ(songs[1]->identifier(), QStringLiteral("a"));
    EXPECT_EQ(songs[2], songs[0]);
}

TEST_F(LibraryLookupsTest, MaterialisedSongsCarryTheirUserData)
{
    fillLibrary();
    const SongPtr skipped = library->songForId(QStringLiteral("c"));
    ASSERT_TRUE(skipped);
    EXPECT_TRUE(skipped->skipWhenShuffling());
    EXPECT_EQ(skipped->playCount(), 3);
    const SongList visible = library->cachedDatabaseSongs(false);
    EXPECT_EQ(visible.size(), 3u);
    for (const SongPtr& song : visible)
        EXPECT_FALSE(song->isHidden()) << song->identifier().toStdString();
}

// Songs built without their user data would later write zero counts over the stored ones.
TEST_F(LibraryLookupsTest, AFailedUserDataReadFailsTheReadInsteadOfBuildingBlankSongs)
{
    fillLibrary();
    DebugLines lines;
    execute("DROP TABLE user_metadata");
    try {
        library->allSongs(true);
        FAIL() << "the read should have failed";
    } catch (const LibraryError& error) {
        EXPECT_EQ(error.code(), LibraryErrorCode::readFailed);
    }
    EXPECT_TRUE(library->cachedDatabaseSongs(true).empty());
    EXPECT_TRUE(lines.contains(QStringLiteral("cachedDatabaseSongs failed: ")));
    EXPECT_EQ(library->songForId(QStringLiteral("a")), nullptr);
}

TEST_F(LibraryLookupsTest, CheckedReadsRefuseWithoutADatabase)
{
    library->closeDatabaseForRestore();
    try {
        library->allSongs(false);
        FAIL() << "the read should have been refused";
    } catch (const LibraryError& error) {
        EXPECT_EQ(error.code(), LibraryErrorCode::databaseUnavailable);
    }
}

TEST_F(LibraryLookupsTest, IndexedSongMatchesThePresentFieldsOnly)
{
    fillLibrary();
    EXPECT_EQ(library->indexedSong(std::nullopt, std::nullopt, std::nullopt, std::nullopt), nullptr);
    const SongPtr byTitle = library->indexedSong(QStringLiteral("alpha"), std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(byTitle);
    EXPECT_EQ(byTitle->identifier(), QStringLiteral("a"));
    EXPECT_EQ(byTitle, library->songForId(QStringLiteral("a")));
    EXPECT_EQ(library->indexedSong(QStringLiteral("Alpha"), QStringLiteral("Other"), std::nullopt, std::nullopt), nullptr);
}

TEST_F(LibraryLookupsTest, AlbumKeysMustSplitIntoExactlyTwoHalves)
{
    fillLibrary();
    EXPECT_TRUE(library->fetchSongsInAlbumKey(QStringLiteral("record")).empty());
    EXPECT_TRUE(library->fetchSongsInAlbumKey(QStringLiteral("record|||band|||x")).empty());
    const SongList songs = library->fetchSongsInAlbumKey(QStringLiteral("record|||band"));
    ASSERT_EQ(songs.size(), 2u);
    EXPECT_EQ(library->albumForKey(QStringLiteral("record|||band|||x")), nullptr);
}

TEST_F(LibraryLookupsTest, AlbumAndArtistLookupsReturnTheCachedListsObjects)
{
    fillLibrary();
    const AlbumPtr album = library->albumForKey(QStringLiteral("record|||band"));
    ASSERT_TRUE(album);
    const AlbumList all = library->cachedDatabaseAlbums();
    EXPECT_NE(std::find(all.begin(), all.end(), album), all.end());
    const ArtistPtr artist = library->cachedArtistNamed(QStringLiteral("Band"));
    ASSERT_TRUE(artist);
    EXPECT_EQ(library->cachedArtistNamed(QStringLiteral("Band")), artist);
    EXPECT_EQ(library->cachedArtistNamed(QStringLiteral("BAND")), nullptr); // names compare exactly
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
    const auto titles = [&] {
        QStringList result;
        for (const AlbumPtr& album : library->fetchAlbumsByArtistName(QStringLiteral("Band")))
            result << album->title().value_or(QString());
        return result;
    };
    const std::pair<qint64, QStringList> cases[] = {
        {0, {QStringLiteral("Apple"), QStringLiteral("Zebra")}},
        {1, {QStringLiteral("Zebra"), QStringLiteral("Apple")}},
        {7, {QStringLiteral("Apple"), QStringLiteral("Zebra")}},
    };
    for (const auto& [mode, expected] : cases) {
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
    onlyOnCompilation.albumTitle = QStringLiteral("Hits");
    onlyOnCompilation.artistName = QStringLiteral("Guest");
    onlyOnCompilation.isPartOfCompilation = true;
    saveRows({onlyOnCompilation});
    bumpVersion();
    EXPECT_EQ(library->cachedArtistNamed(QStringLiteral("Guest")), nullptr);
    const ArtistPtr guest = library->databaseArtistNamed(QStringLiteral("Guest"));
    ASSERT_TRUE(guest);
    EXPECT_EQ(guest->songs().size(), 1u);
    EXPECT_EQ(library->databaseArtistNamed(QStringLiteral("Nobody")), nullptr);
}

TEST_F(LibraryLookupsTest, FingerprintsCollapseIdenticalTags)
{
    auto first = songRow(QStringLiteral("x"), QStringLiteral("Same"));
    auto second = songRow(QStringLiteral("y"), QStringLiteral("Same"));
    saveRows({first, second});
    const QSet<QString> prints = library->songFingerprints(
        [](const auto& title, const auto&, const auto&, const auto&) { return title.value_or(QString()); });
    EXPECT_EQ(prints, QSet<QString>{QStringLiteral("Same")});
}

} // namespace
