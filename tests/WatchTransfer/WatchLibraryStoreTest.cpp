// The watch's library orders songs, albums and playlists, and a burst of notices gives one reload.
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "WatchTransfer/Watch/WatchLibraryReceiver.h"
#include "WatchTransfer/Watch/WatchLibraryStore.h"

#include "Support/EventLoop.h"

#include "FakeWatchLink.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace Tolva;
using WatchTesting::idsOf;
using WatchTesting::texts;

namespace {

// One line of the ordering test's table. Optional texts are plain pointers, so a row can leave out
// a title, filename, album or artist with a null.
struct SongRow {
    const char* id;
    const char* title; // nullptr: none
    const char* filename;
    const char* album;
    const char* albumArtist;
    const char* artist;
    qint64 disc;
    qint64 track;
};

// Null becomes an absent value rather than an empty string, so a song without a title or album is
// saved as having none.
std::optional<QString> text(const char* value)
{
    return value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt;
}

// Gives each song the same dates, so an order seen in these tests can't come from when a song was
// added.
SongRecord record(const SongRow& row)
{
    SongRecord song;
    song.id = QString::fromUtf8(row.id);
    song.assetURL = song.id;
    song.title = text(row.title);
    song.filename = text(row.filename);
    song.albumTitle = text(row.album);
    song.albumArtistName = text(row.albumArtist);
    song.artistName = text(row.artist);
    song.discNumber = row.disc;
    song.albumTrackNumber = row.track;
    song.dateAdded = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    song.dateImported = song.dateAdded;
    return song;
}



class WatchLibraryStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Connected before the test body runs, so the counter also sees the change announced by
        // the first reload.
        QObject::connect(&store.changes(), &VeskKitCore::ChangeSignal::changed, [this] { ++changes; });
    }

    std::unique_ptr<LibraryDatabase> database = LibraryDatabase::openInMemory();
    VeskKitCore::ChangeSignal receiverChanges; // stands for the receiver's
    int changes = 0;
    // Has to come after the database and the signal: members are built in the order they are
    // declared, and this one is given both. They are destroyed in reverse, so the store goes
    // before what it refers to.
    WatchLibraryStore store{*database, receiverChanges};
};

} // namespace

TEST_F(WatchLibraryStoreTest, OrdersSongsAlbumsAndPlaylists)
{
    // s10 comes before s2 here, and d1t10 before d2t1, so the order the rows were saved in can't
    // pass for the sorted one.
    const SongRow rows[] = {
        {"s10", "Song 10", nullptr, "Blue", "Ann", "Bob", 1, 2},
        {"s2", "Song 2", nullptr, "Blue", nullptr, "Ann", 1, 1},
        {"untitled", nullptr, "Alpha.mp3", "Blue", "Cid", "Ann", 2, 1},
        {"bare", nullptr, nullptr, "Avenue", nullptr, nullptr, 1, 1},
        {"loose", "Loose", nullptr, nullptr, nullptr, "Ann", 1, 1},
        {"d1t10", "Zeta", nullptr, "Cold", "Dee", nullptr, 1, 10},
        {"d2t1", "Eta", nullptr, "Cold", "Dee", nullptr, 2, 1},
    };
    std::vector<SongRecord> songs;
    for (const SongRow& row : rows)
        songs.push_back(record(row));
    database->writes().saveSongRecords(songs);
    // Beta and Alpha both have order 1 and differ in name and id, which makes them a tie. Omega
    // gets order 0 and must come first although its name is last.
    PlaylistRecord later{QStringLiteral("p2"), QStringLiteral("Beta"), QStringLiteral("user"), 0, 0,
                         QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()), 1, false, 0};
    PlaylistRecord first = later;
    first.id = QStringLiteral("p1");
    first.name = QStringLiteral("Alpha");
    PlaylistRecord zero = later;
    zero.id = QStringLiteral("p0");
    zero.name = QStringLiteral("Omega");
    zero.orderIndex = 0;
    // The song list of p1 names an id that no saved song has. The store skips it and keeps the
    // rest in the listed order.
    database->playlists().replacePlaylists(QStringLiteral("user"), {later, first, zero},
                                           {{QStringLiteral("p1"), texts({"s2", "nowhere", "s10"})}});
    UserMetadataRecord liked;
    liked.songID = QStringLiteral("s10");
    liked.isFavorite = true;
    liked.lastModified = later.lastModified;
    database->userMetadata().saveUserMetadata({liked});

    store.reload();
    // Without a title the filename counts, so Alpha.mp3 leads. The song with neither still gets a
    // place, before Eta. Numbers inside titles compare by value, which puts Song 2 before Song 10.
    EXPECT_EQ(idsOf(store.songs()), texts({"untitled", "bare", "d2t1", "loose", "s2", "s10", "d1t10"}));
    EXPECT_EQ(idsOf(store.favorites()), texts({"s10"}));
    ASSERT_EQ(store.playlists().size(), 3u);
    EXPECT_EQ(store.playlists()[0].record.id, QStringLiteral("p0"));
    EXPECT_EQ(store.playlists()[1].record.id, QStringLiteral("p1"));
    EXPECT_EQ(idsOf(store.playlists()[1].songs), texts({"s2", "s10"}));

    // Ann's album holds the song she is album artist of and the one she only performs; Cid's stays apart.
    std::vector<QString> albumIDs;
    for (const auto& album : store.albums())
        albumIDs.push_back(album.id);
    const QChar unit(0x1F);
    // An album's id is its artist, the separator 0x1F and its title. s2 has no album artist and
    // falls back to its artist Ann, while s10 is performed by Bob but has Ann as album artist, so
    // both get the same id. The song without an album appears in none.
    EXPECT_EQ(albumIDs, (std::vector<QString>{unit + QStringLiteral("Avenue"), QStringLiteral("Ann") + unit + "Blue",
                                              QStringLiteral("Cid") + unit + "Blue", QStringLiteral("Dee") + unit + "Cold"}));
    EXPECT_FALSE(store.albums()[0].artistName.has_value());
    EXPECT_EQ(idsOf(store.albums()[1].songs), texts({"s2", "s10"}));
    // The disc counts before the track: disc 1 track 10 precedes disc 2 track 1. Title order would
    // give the reverse, Eta before Zeta.
    EXPECT_EQ(idsOf(store.albums()[3].songs), texts({"d1t10", "d2t1"}));
    EXPECT_EQ(changes, 1);

    store.reload();
    // The second reload reads the same content and so announces nothing; listeners hear of
    // changes, not of reloads.
    EXPECT_EQ(changes, 1);
}

TEST_F(WatchLibraryStoreTest, ABurstOfNoticesGivesOneReload)
{
    // With no wait, the pending reload can run as soon as the event loop does, and the test
    // needn't sleep.
    store.reloadCoalescingInterval = std::chrono::milliseconds(0);
    database->writes().saveSongRecords({record({"a", "A", nullptr, nullptr, nullptr, nullptr, 1, 1})});
    for (int i = 0; i < 10; ++i)
        receiverChanges.announce();
    // A notice only schedules the reload. Nothing has been read yet, since the event loop hasn't
    // run since the burst.
    EXPECT_EQ(store.reloadCount(), 0);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return store.reloadCount() > 0; }));
    // Leaves time for a second reload to show itself, had the ten notices queued more than one.
    TestSupport::processEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(store.reloadCount(), 1);
    EXPECT_EQ(idsOf(store.songs()), texts({"a"}));
    // A notice after the burst must schedule again, so the pending state has to be cleared once a
    // reload has run.
    receiverChanges.announce();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return store.reloadCount() == 2; }));
    // Two reloads but one change, because the library was the same at the second.
    EXPECT_EQ(changes, 1);
}
