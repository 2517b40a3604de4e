// Read caches hand out valid entries without the database, rebuild on a new version and build each list once.
#include "LibraryTestFixture.h"

#include "TolvaModel/Entities/Playlist.h"

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

using namespace Tolva;
using namespace LibraryTesting;

namespace {

// Checks when a cached list is reused, when it is built again and what the groupings contain. The
// tests write rows straight to the database, and an entry already filled goes stale when the
// version is bumped. Hiding the songs table makes reads of it fail, which tells a cached answer
// from a fresh one. Where the moment of a build matters, tests pass their own build functions and
// count the calls.
class LibraryReadCachesTest : public LibraryFixture {
protected:
    // Gives each id its own album under one shared album artist, so two songs make two albums
    // unless a test changes the titles.
    SongRecord song(const QString& id, const char* genre, std::optional<qint64> year = std::nullopt)
    {
        auto row = songRow(id, id);
        if (genre)
            row.genre = QString::fromUtf8(genre);
        row.yearReleased = year;
        row.albumTitle = QStringLiteral("Album ") + id;
        row.albumArtistName = QStringLiteral("Artist");
        return row;
    }

    static QStringList names(const PlaylistList& playlists)
    {
        QStringList result;
        for (const PlaylistPtr& playlist : playlists)
            result << playlist->name().value_or(QString());
        return result;
    }


};

TEST_F(LibraryReadCachesTest, AValidEntryIsHandedOutWithoutTouchingTheDatabase)
{
    saveRows({song(QStringLiteral("1"), "Rock"), song(QStringLiteral("2"), "Jazz")});
    const AlbumList first = library->caches().cachedDatabaseAlbums();
    ASSERT_EQ(first.size(), 2u);

    hideSongsTable();
    const AlbumList second = library->caches().cachedDatabaseAlbums();
    EXPECT_EQ(second, first);
    restoreSongsTable();
}

TEST_F(LibraryReadCachesTest, AVersionBumpRebuildsAndAFailedRebuildKeepsThePreviousEntry)
{
    saveRows({song(QStringLiteral("1"), "Rock")});
    const AlbumList first = library->caches().cachedDatabaseAlbums();
    ASSERT_EQ(first.size(), 1u);

    hideSongsTable();
    bumpVersion();
    const auto failuresBefore = library->readFailureCount();
    // The failed rebuild answers with an empty list, not with the earlier one, and counts as one
    // read failure.
    EXPECT_TRUE(library->caches().cachedDatabaseAlbums().empty());
    EXPECT_EQ(library->readFailureCount(), failuresBefore + 1);

    restoreSongsTable();
    // No further bump is needed: the last good entry is older than the bump above, so the next
    // read builds again and finds both albums.
    saveRows({song(QStringLiteral("2"), "Jazz")});
    const AlbumList rebuilt = library->caches().cachedDatabaseAlbums();
    ASSERT_EQ(rebuilt.size(), 2u);
    // The album that was already known is the same object.
    EXPECT_NE(std::find(rebuilt.begin(), rebuilt.end(), first.front()), rebuilt.end());
}

TEST_F(LibraryReadCachesTest, AnEntryIsStampedWithTheVersionReadBeforeItsBuild)
{
    int builds = 0;
    const auto build = [&] {
        ++builds;
        bumpVersion(); // a change that lands while the sections are built
        return LibraryReadCaches::Sections<Song>{};
    };
    // If the version is v at the start, the first build is stamped v and leaves v+1 behind, so the
    // second call builds again. A stamp taken after the build would keep a list that missed the
    // change.
    library->caches().cachedSortedSongSections(build);
    library->caches().cachedSortedSongSections(build);
    EXPECT_EQ(builds, 2);

    const auto quiet = [&] {
        ++builds;
        return LibraryReadCaches::Sections<Song>{};
    };
    // The entry left above is stale, so this call makes the third build; nothing moves the version
    // during it, and the next call reuses the result.
    library->caches().cachedSortedSongSections(quiet);
    library->caches().cachedSortedSongSections(quiet);
    EXPECT_EQ(builds, 3);
}

// A list being built is not built a second time beside it: a second reader waits for that build and
// takes its value; after a failed build the waiter builds on its own.
TEST_F(LibraryReadCachesTest, AListIsBuiltOnceWhileAnotherThreadBuildsIt)
{
    for (const bool firstFails : {false, true}) {
        SCOPED_TRACE(firstFails ? "the first build fails" : "the first build succeeds");
        // Makes the previous round's entry stale; otherwise the second round would start no build
        // and the loop below would not end.
        bumpVersion();
        std::atomic<int> builds{0};
        std::promise<void> secondAsks;
        std::shared_future<void> asking = secondAsks.get_future().share();
        const auto slowBuild = [&, asking] {
            ++builds;
            asking.wait();
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the second reader arrives meanwhile
            if (firstFails)
                throw std::runtime_error("unreadable");
            return LibraryReadCaches::Sections<Song>(1);
        };
        // The async policy starts a thread at once. A deferred task would run only at get(), and
        // the loop below, which waits until the first build is under way, would never end.
        auto first = std::async(std::launch::async, [&] { return library->caches().cachedSortedSongSections(slowBuild); });
        while (builds.load() == 0)
            std::this_thread::yield();
        secondAsks.set_value();
        // The sizes tell the builds apart: 1 comes from the first, 2 from this one, and 0 is the
        // empty answer after the exception.
        const auto second = library->caches().cachedSortedSongSections([&] {
            ++builds;
            return LibraryReadCaches::Sections<Song>(2);
        });
        EXPECT_EQ(first.get().size(), firstFails ? 0u : 1u);
        EXPECT_EQ(builds.load(), firstFails ? 2 : 1);
        EXPECT_EQ(second.size(), firstFails ? 2u : 1u);
    }
}

TEST_F(LibraryReadCachesTest, WhileARestoreIsAwaitedTheListsAreEmptyButTheirEntriesStay)
{
    saveRows({song(QStringLiteral("1"), "Rock")});
    // Filled before closing, so the empty answer below cannot come from a cache that had nothing
    // to give.
    ASSERT_EQ(library->caches().cachedDatabaseAlbums().size(), 1u);
    library->closeDatabaseForRestore();
    EXPECT_TRUE(library->caches().cachedDatabaseAlbums().empty());
    EXPECT_TRUE(library->caches().cachedDatabaseArtists().empty());
    EXPECT_TRUE(library->caches().cachedGenres().empty());
}

TEST_F(LibraryReadCachesTest, GroupingsTrimValuesAndOrderBySizeOrYear)
{
    // Trimming joins songs 1 and 2 under Rock, rock stays apart because case counts, and the blank
    // genre of song 4 forms no group.
    saveRows({
        song(QStringLiteral("1"), " Rock\t", 1999),
        song(QStringLiteral("2"), "Rock", 2005),
        song(QStringLiteral("3"), "rock", 0),
        song(QStringLiteral("4"), "   "),
        song(QStringLiteral("5"), "Jazz", 1999),
        song(QStringLiteral("6"), "Jazz"),
        song(QStringLiteral("7"), "Jazz", 2010),
    });
    auto hidden = userRow(QStringLiteral("7"));
    hidden.isHidden = true;
    saveUser(hidden);
    bumpVersion();

    const PlaylistList genres = library->caches().cachedGenres();
    EXPECT_EQ(names(genres), (QStringList{QStringLiteral("Jazz"), QStringLiteral("Rock"), QStringLiteral("rock")}));
    EXPECT_EQ(identifiers(genres[1]->songs()), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    // 2010 belongs to song 7 alone, which is hidden, so hidden songs do count in the groupings;
    // the year 0 of song 3 forms no group.
    EXPECT_EQ(names(library->caches().cachedYears()),
              (QStringList{QStringLiteral("2010"), QStringLiteral("2005"), QStringLiteral("1999")}));
    EXPECT_TRUE(library->caches().cachedComposers().empty());
}

TEST_F(LibraryReadCachesTest, PartitionsAndTheAssetIndexIncludeHiddenSongs)
{
    auto system = song(QStringLiteral("s"), nullptr);
    system.isSystemLibraryItem = true;
    saveRows({song(QStringLiteral("1"), nullptr), song(QStringLiteral("2"), nullptr), system});
    auto hidden = userRow(QStringLiteral("2"));
    hidden.isHidden = true;
    saveUser(hidden);
    bumpVersion();

    EXPECT_EQ(identifiers(library->caches().cachedHiddenSongs()), QStringList{QStringLiteral("2")});
    EXPECT_EQ(identifiers(library->caches().cachedSystemLibrarySongs()), QStringList{QStringLiteral("s")});
    // Song 2 is listed here as well as among the hidden ones: hiding does not take a song out of
    // its partition. The lists are sorted because their order is not under test.
    QStringList fileBased = identifiers(library->caches().cachedFileBasedSongs());
    fileBased.sort();
    EXPECT_EQ(fileBased, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

    const SongPtr byURL = library->caches().assetURLIndex(QUrl(QStringLiteral("file:///music/2")));
    ASSERT_TRUE(byURL);
    EXPECT_EQ(byURL, library->lookups().songForId(QStringLiteral("2")));
    EXPECT_EQ(library->caches().assetURLIndex(QUrl(QStringLiteral("file:///music/none"))), nullptr);
}

TEST_F(LibraryReadCachesTest, ArtistCountsCountCompilationTracksAsSongsButNotAlbums)
{
    auto first = song(QStringLiteral("1"), nullptr);
    auto second = song(QStringLiteral("2"), nullptr);
    second.albumTitle = first.albumTitle;
    auto guest = song(QStringLiteral("3"), nullptr);
    guest.albumTitle = QStringLiteral("Hits");
    guest.artistName = QStringLiteral("Artist");
    // The helper set an album artist, so it is cleared and the guest track reaches the artist
    // through its track artist. It adds to the songs, 2 + 1 = 3, while Hits stays out of the album
    // count of 1.
    guest.albumArtistName.reset();
    guest.isPartOfCompilation = true;
    saveRows({first, second, guest});
    const auto counts = library->caches().artistCounts();
    ASSERT_TRUE(counts.contains(QStringLiteral("Artist")));
    EXPECT_EQ(counts.value(QStringLiteral("Artist")).songCount, 3);
    EXPECT_EQ(counts.value(QStringLiteral("Artist")).albumCount, 1);
}

} // namespace
