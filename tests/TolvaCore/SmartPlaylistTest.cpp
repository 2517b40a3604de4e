#include "CoreTestSupport.h"

#include "TolvaCore/Library/Changes/LibraryChangePayload.h"
#include "TolvaCore/Library/Changes/LibraryNotifications.h"
#include "TolvaCore/Playlists/SmartPlaylist.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <atomic>
#include <future>
#include <thread>

using namespace CoreTest;
using VeskKitCore::Defaults;

namespace {

class SmartPlaylistTest : public CoreFixture {
protected:
    SongList answer{makeSong("A"), makeSong("B")};
    int runs = 0;

    SmartPlaylistPtr make(SmartPlaylist::Description description)
    {
        return std::make_shared<SmartPlaylist>(std::move(description), [this](SmartPlaylist&) {
            ++runs;
            return answer;
        });
    }

    void postLibraryUpdate(const std::optional<LibraryChangePayload>& payload)
    {
        VeskKitCore::NotificationCenter::defaultCenter().post(LibraryNotifications::didUpdate(), nullptr,
                                                              payload ? payload->userInfo() : QVariantMap{});
    }
};

TEST_F(SmartPlaylistTest, RefreshesOnlyForAFullRefresh)
{
    const auto list = make({.name = QStringLiteral("Liked")});
    EXPECT_EQ(runs, 0); // making it does not run the query
    using Kind = LibraryChangePayload::ChangeKind;
    postLibraryUpdate(LibraryChangePayload(Kind::songsAdded, {"x"}));
    postLibraryUpdate(LibraryChangePayload(Kind::songsRemoved, {"x"}));
    postLibraryUpdate(LibraryChangePayload(Kind::metadataUpdated, {"x"}));
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(list->cachedSongs().empty());

    postLibraryUpdate(std::nullopt);
    EXPECT_EQ(runs, 1);
    postLibraryUpdate(LibraryChangePayload::fullRefresh());
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(list->songs(), answer);
}

TEST_F(SmartPlaylistTest, OptionalListsHideWhileEmpty)
{
    const auto list = make({.name = QStringLiteral("Skipped"), .isOptional = true});
    EXPECT_TRUE(list->shouldBeHidden());
    list->refresh();
    EXPECT_FALSE(list->shouldBeHidden());
    answer.clear();
    list->refresh();
    EXPECT_TRUE(list->shouldBeHidden());
}

TEST_F(SmartPlaylistTest, SortChangesAreAnnouncedAndApplied)
{
    int updates = 0;
    const auto observation = count(LibraryNotifications::playlistsDidUpdate(), updates);
    const auto list = make({.name = QStringLiteral("Recent")});
    list->refresh();
    list->setSortDirection(PlaylistSortDirection::ascending);
    EXPECT_EQ(updates, 0);
    list->setSortDirection(PlaylistSortDirection::descending);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(list->songs(), (SongList{answer[1], answer[0]}));
    EXPECT_EQ(list->cachedSongs(), answer);
    EXPECT_EQ(library.saves.load(), 0);
}

TEST_F(SmartPlaylistTest, ViewModeLivesInSettingsUnderTheKeyOrTheName)
{
    int updates = 0;
    const auto observation = count(LibraryNotifications::playlistsDidUpdate(), updates);
    const auto keyed = make({.name = QStringLiteral("Liked"), .defaultsKey = Defaults::Key(QStringLiteral("liked"))});
    const auto named = make({.name = QStringLiteral("Hidden")});
    EXPECT_EQ(keyed->viewModeKey().rawValue, "playlistViewMode.liked");
    EXPECT_EQ(named->viewModeKey().rawValue, "playlistViewMode.Hidden");

    keyed->setViewMode(0);
    EXPECT_EQ(updates, 0);
    keyed->setViewMode(2);
    keyed->setViewMode(2);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(Defaults::integerFor(Defaults::Key(QStringLiteral("playlistViewMode.liked"))), 2);

    named->setViewMode(1);
    named->setName(QStringLiteral("Renamed"));
    EXPECT_EQ(named->viewMode(), 0); // renaming loses the stored mode
}

TEST_F(SmartPlaylistTest, ShuffleNeedsAShuffleKey)
{
    const auto list = make({.name = QStringLiteral("Liked")});
    list->setPlaysShuffled(true);
    EXPECT_FALSE(list->playsShuffled());

    list->setShuffleDefaultsKey(Defaults::Key(QStringLiteral("likedShuffleDefault")));
    list->setPlaysShuffled(true);
    EXPECT_TRUE(list->playsShuffled());
    EXPECT_TRUE(Defaults::boolFor(Defaults::Key(QStringLiteral("likedShuffleDefault"))));
}

// A post that has already picked the playlist's observer when the playlist is destroyed on another
// thread: the observer ahead of it holds the post there until the destruction is over.
TEST_F(SmartPlaylistTest, APlaylistDestroyedWhileAPostIsUnderWayIsNotCalled)
{
    std::promise<void> posting;
    std::promise<void> destroyed;
    auto ahead = VeskKitCore::NotificationCenter::defaultCenter().addObserver(
        LibraryNotifications::didUpdate(), nullptr, [&, released = destroyed.get_future().share()](const VeskKitCore::Notification&) {
            posting.set_value();
            released.wait();
        });
    std::atomic<int> refreshes = 0;
    auto list = std::make_shared<SmartPlaylist>(SmartPlaylist::Description{}, [&refreshes](SmartPlaylist&) {
        ++refreshes;
        return SongList{};
    });
    std::thread poster([&] { postLibraryUpdate(LibraryChangePayload::fullRefresh()); });
    posting.get_future().wait();
    list.reset();
    destroyed.set_value();
    poster.join();
    EXPECT_EQ(refreshes.load(), 0);
}

} // namespace
