// Dynamic lists fill off the main thread, follow stored changes and announce each change back once.
#include "TolvaCore/LibraryTestFixture.h"

#include "TolvaCore/Foundation/LibraryChangePayload.h"
#include "TolvaCore/Library/Tally/KeptTally.h"
#include "TolvaCore/Lists/LibraryListManager.h"
#include "TolvaCore/Lists/UtilityListOrder.h"
#include "TolvaCore/Playlists/SmartPlaylist.h"
#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Album.h"

#include <future>

using namespace Tolva;

namespace {

class LibraryListManagerTest : public LibraryTesting::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        for (const auto* key : {&DefaultsKey::utilityListRecentAdded(), &DefaultsKey::utilityListDuplicates()})
            VeskKitCore::Defaults::setBool(true, *key);
        std::vector<SongRecord> rows;
        for (int i = 0; i < 4; ++i) {
            SongRecord row = LibraryTesting::songRow(QStringLiteral("s%1").arg(i), QStringLiteral("Song %1").arg(i));
            row.albumTitle = QStringLiteral("Album %1").arg(i % 2);
            row.albumArtistName = QStringLiteral("Band");
            row.dateAdded = row.dateAdded.addSecs(i);
            rows.push_back(row);
        }
        saveRows(rows);
        UserMetadataRecord liked = LibraryTesting::userRow(QStringLiteral("s1"));
        liked.isFavorite = true;
        liked.playCount = 3;
        saveUser(liked);
        bumpVersion();
        manager = makeQueueOwner<LibraryListManager>(library);
    }

    void TearDown() override
    {
        manager.reset();
        LibraryFixture::TearDown();
    }

    // Until what the manager queued for itself has run, and what that queued on the library's queues.
    void settleManager()
    {
        settle();
        std::promise<void> done;
        manager->addUpdateOperation([&done] { done.set_value(); });
        done.get_future().wait();
        settle();
    }

    std::shared_ptr<LibraryListManager> manager;
};

TEST_F(LibraryListManagerTest, BuildsListsThatFillOffTheMainThread)
{
    manager->buildLists();
    const LibraryPlaylistGroups built = manager->playlists();
    ASSERT_EQ(built.smart.size(), 1u);
    ASSERT_EQ(built.utility.size(), 4u + (VeskKitCore::Defaults::boolFor(DefaultsKey::utilityListRecentPlayed()) ? 1u : 0u));
    EXPECT_TRUE(built.smart.front()->songs().empty()); // building runs no query

    manager->refreshSmartPlaylistSongsNow();
    EXPECT_EQ(LibraryTesting::identifiers(built.smart.front()->songs()), QStringList{QStringLiteral("s1")});
    const auto recentlyAdded = std::find_if(built.utility.begin(), built.utility.end(), [](const PlaylistPtr& list) {
        return UtilityListOrder::keyOf(*list) == QStringLiteral("utilityListRecentAdded");
    });
    ASSERT_NE(recentlyAdded, built.utility.end());
    EXPECT_EQ(LibraryTesting::identifiers((*recentlyAdded)->songs()),
              (QStringList{QStringLiteral("s3"), QStringLiteral("s2"), QStringLiteral("s1"), QStringLiteral("s0")}));

    // A rebuild publishes new lists; what a reader already holds stays as it was.
    manager->buildLists();
    EXPECT_NE(manager->playlists().smart.front(), built.smart.front());
    EXPECT_EQ(built.smart.front()->songs().size(), 1u);
}

TEST_F(LibraryListManagerTest, UpdatesTheAlbumListsAndAnnouncesOnce)
{
    int announced = 0;
    bool fromSmart = false;
    QObject receiver;
    QObject::connect(&library->events(), &LibraryEvents::playlistsChanged, &receiver, [&](bool fromSmartPlaylists) {
        ++announced;
        fromSmart = fromSmartPlaylists;
    });
    manager->buildLists();
    manager->updateDynamicListsNow();
    manager->updateDynamicListsNow();
    settle();
    EXPECT_EQ(announced, 1); // coalesced
    EXPECT_TRUE(fromSmart);
    const LibraryDynamicLists lists = manager->lists();
    ASSERT_EQ(lists.favoriteAlbums.size(), 1u);
    EXPECT_EQ(lists.favoriteAlbums.front()->name(), QStringLiteral("Album 1"));
    EXPECT_EQ(lists.recentlyAddedAlbums.size(), 2u);
    EXPECT_TRUE(lists.mostPlayedSongs.empty());
}

// A change announced on the main thread comes back to it once: the lists run on their own queue and
// queue their announcement from there.
TEST_F(LibraryListManagerTest, AnAnnouncedChangeComesBackToTheMainThreadOnce)
{
    manager->buildLists();
    manager->updateDynamicListsNow();
    settleManager();
    int announced = 0;
    QObject receiver;
    QObject::connect(&library->events(), &LibraryEvents::playlistsChanged, &receiver, [&] { ++announced; });
    for (const char* change : {"plays or likes", "smart lists"}) {
        announced = 0;
        const std::uint64_t before = time.postedCount();
        if (change == std::string_view("plays or likes"))
            library->changes().noteUserDataChange();
        else
            manager->refreshSmartPlaylistSongs();
        settleManager();
        EXPECT_EQ(announced, 1) << change;
        EXPECT_EQ(time.postedCount() - before, 1u) << change;
    }
}

// A change stored by the library runs the lists where it was stored: the lists' announcement is queued
// for the main thread before the main thread ran anything, beside the library's own announcement.
TEST_F(LibraryListManagerTest, AStoredChangeReachesTheListsWithoutWaitingForTheMainThread)
{
    manager->buildLists();
    manager->updateDynamicListsNow();
    settleManager();
    std::vector<QString> heard;
    QObject receiver;
    QObject::connect(&library->events(), &LibraryEvents::playlistsChanged, &receiver, [&] { heard.push_back(QStringLiteral("lists")); });
    QObject::connect(&library->events(), &LibraryEvents::changed, &receiver, [&] { heard.push_back(QStringLiteral("library")); });
    const auto likedSongAdded = [&] {
        saveRows({LibraryTesting::songRow(QStringLiteral("n1"), QStringLiteral("New"))});
        UserMetadataRecord row = LibraryTesting::userRow(QStringLiteral("n1"));
        row.isFavorite = true;
        saveUser(row);
    };
    const auto liked = std::dynamic_pointer_cast<SmartPlaylist>(manager->playlists().smart.front());
    ASSERT_TRUE(liked);
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> change;
    } changes[] = {
        {"songs", [] {}, [&] { library->changes().noteChange(LibraryChangePayload::ChangeKind::songsAdded, {QStringLiteral("s0")}); }},
        {"a liked song", likedSongAdded, [&] { library->changes().noteChange(LibraryChangePayload::ChangeKind::songsAdded, {QStringLiteral("n1")}); }},
        {"plays or likes", [] {}, [&] { library->mutations().didModifySong(library->lookups().songForId(QStringLiteral("s1")), LibraryEntityModificationReason::favorite); }},
    };
    for (const auto& each : changes) {
        SCOPED_TRACE(each.name);
        each.prepare();
        heard.clear();
        const std::uint64_t before = time.postedCount();
        LibraryTesting::onDatabaseQueue(*library, each.change);
        std::promise<void> ran;
        manager->addUpdateOperation([&ran] { ran.set_value(); });
        ran.get_future().wait();
        // Nothing has run on the main thread yet, and both announcements wait there.
        EXPECT_TRUE(heard.empty());
        EXPECT_EQ(time.postedCount() - before, 2u);
        time.runPending();
        settleManager();
        time.runPending();
        // Liked Songs followed the change in the lists' run: nothing announces again.
        EXPECT_EQ(std::count(heard.begin(), heard.end(), QStringLiteral("lists")), 1) << heard.size();
        EXPECT_EQ(time.postedCount() - before, 2u);
    }
}

// The album lists follow the changes the library announces: songs by their payload, plays and likes
// by the library's note of them.
TEST_F(LibraryListManagerTest, AlbumListsFollowAnnouncedChanges)
{
    manager->updateDynamicListsNow();
    ASSERT_EQ(manager->lists().favoriteAlbums.size(), 1u);

    SongRecord row = LibraryTesting::songRow(QStringLiteral("n1"), QStringLiteral("New"));
    row.albumTitle = QStringLiteral("Album 2");
    row.albumArtistName = QStringLiteral("Band");
    saveRows({row});
    UserMetadataRecord liked = LibraryTesting::userRow(QStringLiteral("n1"));
    liked.isFavorite = true;
    liked.playCount = 9;
    saveUser(liked);
    bumpVersion();
    library->changes().notifyDataUpdate(LibraryChangePayload(LibraryChangePayload::ChangeKind::songsAdded, {QStringLiteral("n1")}));
    // The run the notice queued first: one started before it and published after would put back its
    // older lists.
    settleManager();
    manager->updateDynamicListsNow();
    AlbumList favorites = manager->lists().favoriteAlbums;
    ASSERT_EQ(favorites.size(), 2u);
    EXPECT_EQ(favorites.front()->name(), QStringLiteral("Album 2")); // 9 plays before 3

    UserMetadataRecord more = LibraryTesting::userRow(QStringLiteral("s1"));
    more.isFavorite = true;
    more.playCount = 30;
    saveUser(more);
    library->changes().noteUserDataChange();
    settleManager();
    manager->updateDynamicListsNow();
    favorites = manager->lists().favoriteAlbums;
    ASSERT_EQ(favorites.size(), 2u);
    EXPECT_EQ(favorites.front()->name(), QStringLiteral("Album 1"));
    settle();
}

// Each change runs Liked Songs once, in the manager's run: a like or an unlike (no song changes, nothing
// bumps the library's version), or a change of songs; after each it holds the liked songs.
TEST_F(LibraryListManagerTest, LikedSongsRunsOnceForEachChange)
{
    manager->buildLists();
    manager->updateDynamicListsNow();
    settleManager();
    const auto liked = std::dynamic_pointer_cast<SmartPlaylist>(manager->playlists().smart.front());
    ASSERT_TRUE(liked);
    ASSERT_EQ(LibraryTesting::identifiers(liked->songs()), QStringList{QStringLiteral("s1")});

    const auto setLiked = [&](const QString& id, bool isLiked) {
        UserMetadataRecord row = LibraryTesting::userRow(id);
        row.isFavorite = isLiked;
        saveUser(row);
        library->changes().noteUserDataChange();
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        QStringList expected; // no play dates: by title
    };
    const std::vector<Step> steps = {
        {"a like", [&] { setLiked(QStringLiteral("s3"), true); }, {"s1", "s3"}},
        {"an unlike", [&] { setLiked(QStringLiteral("s1"), false); }, {"s3"}},
        {"a liked song added",
         [&] {
             saveRows({LibraryTesting::songRow(QStringLiteral("n1"), QStringLiteral("New"))});
             UserMetadataRecord row = LibraryTesting::userRow(QStringLiteral("n1"));
             row.isFavorite = true;
             saveUser(row);
             bumpVersion();
             library->changes().notifyDataUpdate(LibraryChangePayload(LibraryChangePayload::ChangeKind::songsAdded, {QStringLiteral("n1")}));
         },
         {"n1", "s3"}},
        {"a liked song retitled",
         [&] {
             saveRows({LibraryTesting::songRow(QStringLiteral("s3"), QStringLiteral("Early"))});
             bumpVersion();
             library->changes().notifyDataUpdate(
                 LibraryChangePayload(LibraryChangePayload::ChangeKind::metadataUpdated, {QStringLiteral("s3")}));
         },
         {"s3", "n1"}},
    };
    for (const Step& step : steps) {
        const std::uint64_t runs = liked->runsStarted();
        step.change();
        manager->updateDynamicListsNow(); // as the library asks after any change
        settleManager();
        EXPECT_EQ(liked->runsStarted() - runs, 1u) << step.name;
        EXPECT_EQ(LibraryTesting::identifiers(liked->songs()), step.expected) << step.name;
    }
}

// History is the queue's: the queue moving to another song runs it again, though no song changed.
TEST_F(LibraryListManagerTest, HistoryRunsAgainWhenTheQueueMovesOn)
{
    VeskKitCore::Defaults::setBool(true, DefaultsKey::utilityListRecentPlayed());
    manager->buildLists();
    manager->updateDynamicListsNow();
    settleManager();
    std::shared_ptr<SmartPlaylist> history;
    for (const PlaylistPtr& list : manager->playlists().utility)
        if (const auto smart = std::dynamic_pointer_cast<SmartPlaylist>(list);
            smart && smart->description().defaultsKey
            && smart->description().defaultsKey->rawValue == DefaultsKey::utilityListRecentPlayed().rawValue)
            history = smart;
    ASSERT_TRUE(history);
    const std::uint64_t runs = history->runsStarted();
    manager->updateDynamicLists();
    settleManager();
    EXPECT_EQ(history->runsStarted(), runs) << "nothing changed";
    manager->queueMovedOn();
    settleManager();
    EXPECT_EQ(history->runsStarted(), runs + 1);
}

// The list manager and the statistics follow one tally of a library; a listener hears what each
// notification told of until it lets go.
TEST_F(LibraryListManagerTest, OneTallyIsLentForALibrary)
{
    auto first = KeptTally::of(library);
    EXPECT_EQ(KeptTally::of(library), first);
    const auto other = Library::makeForTesting();
    EXPECT_NE(KeptTally::of(other), first);
    LibraryTesting::drainLibraryQueues(*other);

    std::vector<KeptTally::Noted> heard;
    auto listening = first->listen([&](KeptTally::Noted noted, const std::optional<LibraryChangePayload>&) { heard.push_back(noted); });
    library->changes().notifyDataUpdate(LibraryChangePayload::fullRefresh());
    library->changes().noteUserDataChange();
    EXPECT_EQ(heard, (std::vector<KeptTally::Noted>{KeptTally::Noted::songs, KeptTally::Noted::userData}));
    listening.reset();
    library->changes().noteUserDataChange();
    EXPECT_EQ(heard.size(), 2u);

    // The library made its tally when it opened and keeps it for its life, whoever lets go of it.
    const std::weak_ptr<KeptTally> lent = first;
    first.reset();
    EXPECT_EQ(KeptTally::of(library), lent.lock());
    EXPECT_EQ(library->keptTally(), lent.lock());
    settle();
    manager.reset();
    library.reset();
    EXPECT_TRUE(lent.expired());
}

TEST_F(LibraryListManagerTest, KeepsTheUserGroupItIsGiven)
{
    const auto a = std::make_shared<UserPlaylist>(QStringLiteral("A"), SongList{});
    const auto b = std::make_shared<UserPlaylist>(QStringLiteral("B"), SongList{});
    manager->setUserPlaylists({a});
    const LibraryPlaylistGroups before = manager->playlists();
    manager->appendUserPlaylists({b});
    EXPECT_EQ(before.user.size(), 1u);
    EXPECT_EQ(manager->playlists().user, (PlaylistList{a, b}));
    manager->refreshSystemLibraryPlaylists(); // no system library here
    EXPECT_TRUE(manager->playlists().systemLibrary.empty());
}

} // namespace
