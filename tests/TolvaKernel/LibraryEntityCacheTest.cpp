// The entity cache keeps held objects findable, purges released ones, and stays whole under concurrent use.
#include "TolvaKernel/LibraryEntityCache.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Tolva;

namespace {

// Only the asset URL is set. Each call makes a new object, so the pointer comparisons below tell
// songs apart by identity, even for equal paths.
SongPtr makeSong(const QString& path)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(path);
    return std::make_shared<Song>(parameters);
}

// A minimal payload whose number lets a test tell which store call an object came from.
struct Item {
    int value;
};

TEST(LibraryEntityCacheTest, HeldObjectsStayFindableBeyondTheLimit)
{
    LibraryEntityCache cache(10, 5, 5);
    // This local reference lasts for the whole test. The song is stored first, so 50 newer ones
    // push it out of whatever the cache retains by itself, and only this owner keeps it findable.
    const SongPtr held = makeSong(QStringLiteral("/held.mp3"));
    cache.setSong(held, QStringLiteral("held"));
    for (int index = 0; index < 50; ++index)
        cache.setSong(makeSong(QStringLiteral("/%1.mp3").arg(index)), QString::number(index));

    EXPECT_EQ(cache.songFor(QStringLiteral("held")), held);
    // The warm set keeps only the most recent ones alive on its own.
    EXPECT_EQ(cache.songFor(QStringLiteral("0")), nullptr);
    // Nobody outside the cache owns this song, so a hit shows that the cache itself keeps the
    // latest ones alive.
    EXPECT_NE(cache.songFor(QStringLiteral("49")), nullptr);
    EXPECT_EQ(cache.songFor(QStringLiteral("never stored")), nullptr);
}

TEST(LibraryEntityCacheTest, LaterObjectReplacesEarlierAndKindsAreSeparate)
{
    LibraryEntityCache cache(1000, 500, 500);
    const SongPtr first = makeSong(QStringLiteral("/a.mp3"));
    const SongPtr second = makeSong(QStringLiteral("/b.mp3"));
    cache.setSong(first, QStringLiteral("key"));
    cache.setSong(second, QStringLiteral("key"));
    // The test still owns the first song, so the second wins by replacing the key, not because the
    // first was released.
    EXPECT_EQ(cache.songFor(QStringLiteral("key")), second);

    // Song, album and artist share one key text; in a common map the later stores would displace
    // the song.
    const auto album = std::make_shared<Album>(QStringLiteral("key"), QStringLiteral("x"), SongList{}, false, 0, std::nullopt);
    const auto artist = std::make_shared<Artist>(QStringLiteral("key"), AlbumList{}, SongList{});
    cache.setAlbum(album, QStringLiteral("key"));
    cache.setArtist(artist, QStringLiteral("key"));
    EXPECT_EQ(cache.songFor(QStringLiteral("key")), second);
    EXPECT_EQ(cache.albumFor(QStringLiteral("key")), album);
    EXPECT_EQ(cache.artistFor(QStringLiteral("key")), artist);
}

TEST(LibraryEntityCacheTest, VersionCountsBumpsOnly)
{
    LibraryEntityCache cache(1000, 500, 500);
    EXPECT_EQ(cache.version(), 0u);
    cache.setSong(makeSong(QStringLiteral("/a.mp3")), QStringLiteral("a"));
    cache.songFor(QStringLiteral("a"));
    EXPECT_EQ(cache.version(), 0u);
    for (int bump = 0; bump < 3; ++bump)
        cache.bumpVersion();
    EXPECT_EQ(cache.version(), 3u);
}

// Released objects leave the live map in time, so storing many short-lived objects does not grow it
// without bound.
// What the steps since a version changed: the named rows joined; none once a step changed anything
// unnamed, or when the version is older than the steps kept.
TEST(LibraryEntityCacheTest, ChangesSinceJoinTheNamedRowsUntilAnUnnamedStep)
{
    using Change = LibraryEntityCache::Change;
    // The three bumps make version 1 (row a), version 2 (user data, no rows) and version 3 (rows b
    // and a).
    LibraryEntityCache cache(10, 5, 5);
    EXPECT_EQ(cache.bumpVersion(Change::rows({QStringLiteral("a")})), 1u);
    cache.bumpVersion(Change::userData());
    cache.bumpVersion(Change::rows({QStringLiteral("b"), QStringLiteral("a")}));

    const auto fromStart = cache.changesSince(0);
    ASSERT_TRUE(fromStart);
    EXPECT_EQ(fromStart->version, 3u);
    EXPECT_EQ(fromStart->songIDs, (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    // Covers steps 2 and 3 only; a is still reported because step 3 names it again.
    const auto afterFirst = cache.changesSince(1);
    ASSERT_TRUE(afterFirst);
    EXPECT_EQ(afterFirst->songIDs, (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    // Asking from the current version gives a result with no rows, which differs from no result at
    // all.
    const auto now = cache.changesSince(3);
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->songIDs.isEmpty());
    EXPECT_FALSE(cache.changesSince(4)); // a version not reached yet

    // This bump names nothing and becomes version 4; the next becomes 5. Asking from 3 crosses the
    // unnamed step, while asking from 4 covers only the user data step.
    cache.bumpVersion();
    cache.bumpVersion(Change::userData());
    EXPECT_FALSE(cache.changesSince(3));
    ASSERT_TRUE(cache.changesSince(4));
    EXPECT_TRUE(cache.changesSince(4)->songIDs.isEmpty());

    // Steps kept are bounded: a version far enough back reads afresh.
    for (int step = 0; step < 200; ++step)
        cache.bumpVersion(Change::userData());
    // The version is now 205, so 4 lies 201 steps back, while the next check reaches back only to
    // 195.
    EXPECT_FALSE(cache.changesSince(4));
    EXPECT_TRUE(cache.changesSince(cache.version() - 10));
}

TEST(IdentityStoreTest, ReleasedEntriesArePurged)
{
    IdentityStore<Item> store(8);
    for (int index = 0; index < 10'000; ++index)
        store.store(QString::number(index), std::make_shared<Item>(Item{index}));
    // The bound is loose on purpose: released entries may linger for a while, but nowhere near all
    // 10,000.
    EXPECT_LT(store.liveEntryCount(), 200u);
    EXPECT_EQ(store.find(QStringLiteral("9999"))->value, 9999);
}

TEST(IdentityStoreTest, ConcurrentStoresAndLookupsSeeWholeObjects)
{
    // Room for 50 against 100 keys, so entries are released while other threads look them up.
    IdentityStore<Item> store(50);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches = 0;
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([&, thread] {
            for (int index = 0; index < 2000; ++index) {
                const QString key = QString::number(index % 100);
                // Key 42 on thread 3 gives 42003, and dividing by 1000 gives 42 again. Thread
                // numbers stay below 8, so they never reach the key's digits.
                const int value = (index % 100) * 1000 + thread;
                auto mine = std::make_shared<Item>(Item{value});
                store.store(key, mine);
                // Another thread may have replaced the entry in between, so its item, or a miss,
                // is accepted; only an item belonging to another key counts as a mismatch.
                if (const auto found = store.find(key); found && found->value / 1000 != index % 100)
                    ++mismatches;
            }
        });
    }
    // Joining comes before the count is read and before the store, which the threads use by
    // reference, goes out of scope.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

} // namespace
