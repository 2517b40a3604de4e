// Smart lists rerun their query only when a change may touch them, hide while empty and keep their settings.
#include "CoreTestSupport.h"

#include "TolvaCore/Foundation/LibraryChangePayload.h"
#include "TolvaCore/Playlists/SmartPlaylist.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QHash>

#include <atomic>
#include <future>
#include <thread>

using namespace CoreTest;
using VeskKitCore::Defaults;

namespace {

// Drives SmartPlaylist with queries that count their runs, to show when a change makes a list ask
// again and what it then holds. make builds a list whose query returns songs, while
// IdentifierListTest builds one whose query returns identifiers and whose second callback turns
// them into songs. The tests change answer or identifiers between calls, and follow hands over a
// change the way the list manager would. Announcements and saves are counted by the library of the
// base fixture.
class SmartPlaylistTest : public CoreFixture {
protected:
    SongList answer{makeSong("A"), makeSong("B")};
    int runs = 0;

    SmartPlaylistPtr make(SmartPlaylist::Description description)
    {
        // The query reads answer when it runs, so a test can change it after making the list. It
        // captures the fixture, which must outlive the list.
        return std::make_shared<SmartPlaylist>(std::move(description), [this](SmartPlaylist&) {
            ++runs;
            return answer;
        }, sharedLibrary);
    }

    // What the list manager hands each list after a change.
    static bool follow(SmartPlaylist& list, const std::optional<LibraryChangePayload>& payload)
    {
        // An empty optional is passed on as it is; the tests expect it to act like a full refresh.
        LibrarySongChanges changes;
        changes.add(payload);
        return list.followChanges(changes);
    }
};

TEST_F(SmartPlaylistTest, RefreshesOnlyForAFullRefresh)
{
    const auto list = make({.name = QStringLiteral("Liked")});
    EXPECT_EQ(runs, 0); // making it does not run the query
    using Kind = LibraryChangePayload::ChangeKind;
    // A list whose query returns songs ignores changes to single songs, whatever their kind, and
    // so does not run for them.
    EXPECT_FALSE(follow(*list, LibraryChangePayload(Kind::songsAdded, {"x"})));
    EXPECT_FALSE(follow(*list, LibraryChangePayload(Kind::songsRemoved, {"x"})));
    EXPECT_FALSE(follow(*list, LibraryChangePayload(Kind::metadataUpdated, {"x"})));
    // An empty set of changes is no reason to run either.
    EXPECT_FALSE(list->followChanges({}));
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(list->cachedSongs().empty());

    EXPECT_TRUE(follow(*list, std::nullopt));
    EXPECT_EQ(runs, 1);
    follow(*list, LibraryChangePayload::fullRefresh());
    EXPECT_EQ(runs, 2);
    // The query ran twice but the songs are there once: a new answer replaces the old one.
    EXPECT_EQ(list->songs(), answer);
}

// A list of identifiers follows changes of some songs too, but runs its query only when the change may
// touch it, and makes songs only when its answer changed.
class IdentifierListTest : public SmartPlaylistTest {
protected:
    std::vector<QString> identifiers{"a", "b"};
    int queries = 0;
    int materializations = 0;
    // Holds the only identifiers a query here may answer; looking up another would put a null song
    // into the list.
    QHash<QString, SongPtr> songsByID{{"a", makeSong("A")}, {"b", makeSong("B")}, {"c", makeSong("C")}};

    SmartPlaylistPtr makeIdentifierList()
    {
        // The two callbacks are counted apart, because the list may run the first and skip the
        // second when the identifiers come out the same.
        return std::make_shared<SmartPlaylist>(
            SmartPlaylist::Description{.name = QStringLiteral("Lossless")},
            [this](SmartPlaylist&) {
                ++queries;
                return identifiers;
            },
            [this](const std::vector<QString>& ids) {
                ++materializations;
                SongList songs;
                for (const QString& id : ids)
                    songs.push_back(songsByID.value(id));
                return songs;
            },
            sharedLibrary);
    }

    // Looks up the same stored songs as the list's own callback but leaves the counter alone, so
    // expected values do not disturb the counts.
    SongList songsOf(const std::vector<QString>& ids) const
    {
        SongList songs;
        for (const QString& id : ids)
            songs.push_back(songsByID.value(id));
        return songs;
    }
};

TEST_F(IdentifierListTest, RunsAndMakesSongsOnlyForChangesThatTouchIt)
{
    using Kind = LibraryChangePayload::ChangeKind;
    // One change applied to a list that holds a and b. The two counts cover only what the change
    // causes, not the first refresh.
    struct Case {
        const char* name;
        std::optional<LibraryChangePayload> change;
        std::vector<QString> answer;
        int queries;
        int materializations;
    };
    // Removing x cannot alter a list without it, so nothing runs. Updating c might bring it in, so
    // the query runs, but with the answer still a and b no songs are made. Order counts as part of
    // the answer: b, a makes songs again.
    const std::vector<Case> cases = {
        {"a removed song it does not hold", LibraryChangePayload(Kind::songsRemoved, {"x"}), {"a", "b"}, 0, 0},
        {"a removed song it holds", LibraryChangePayload(Kind::songsRemoved, {"x", "b"}), {"a"}, 1, 1},
        {"an added song it now answers", LibraryChangePayload(Kind::songsAdded, {"c"}), {"a", "b", "c"}, 1, 1},
        {"a change that leaves its answer", LibraryChangePayload(Kind::metadataUpdated, {"c"}), {"a", "b"}, 1, 0},
        {"a change that reorders it", LibraryChangePayload(Kind::metadataUpdated, {"a"}), {"b", "a"}, 1, 1},
        {"a full refresh with the same answer", LibraryChangePayload::fullRefresh(), {"a", "b"}, 1, 0},
        {"a notification without a payload", std::nullopt, {"c"}, 1, 1},
    };
    for (const Case& c : cases) {
        identifiers = {"a", "b"};
        queries = materializations = 0;
        const auto list = makeIdentifierList();
        // This first run brings both counters to 1, which is why 1 is taken off below: for the
        // removal of b, queries goes to 2 and 2 - 1 gives the expected 1.
        EXPECT_TRUE(list->refreshNow()) << c.name;
        const SongList before = list->songs();
        identifiers = c.answer;
        follow(*list, c.change);
        EXPECT_EQ(queries - 1, c.queries) << c.name;
        EXPECT_EQ(materializations - 1, c.materializations) << c.name;
        // If no query was due, the songs must be the ones held before, even if the callback would
        // now answer otherwise.
        EXPECT_EQ(list->songs(), c.queries > 0 ? songsOf(c.answer) : before) << c.name;
    }
}

TEST_F(IdentifierListTest, ARebuiltListStartsFromTheAnswerItReplaces)
{
    const auto first = makeIdentifierList();
    first->refreshNow();
    const auto second = makeIdentifierList();
    EXPECT_TRUE(second->songs().empty());
    // Takes over the identifiers along with the songs, so the next refresh has something to
    // compare its answer with.
    second->adoptAnswer(*first);
    EXPECT_EQ(second->songs(), songsOf({"a", "b"}));
    EXPECT_FALSE(second->refreshNow()); // the same answer: no song made again
    // The single call came from the first list's refresh; adopting made no songs.
    EXPECT_EQ(materializations, 1);
    identifiers = {"c"};
    EXPECT_TRUE(second->refreshNow());
    EXPECT_EQ(second->songs(), songsOf({"c"}));
    // The lists share no state after adopting: refreshing the second leaves the first as it was.
    EXPECT_EQ(first->songs(), songsOf({"a", "b"}));
}

TEST_F(SmartPlaylistTest, OptionalListsHideWhileEmpty)
{
    const auto list = make({.name = QStringLiteral("Skipped"), .isOptional = true});
    // A list that has not run yet holds no songs and so counts as empty.
    EXPECT_TRUE(list->shouldBeHidden());
    list->refresh();
    EXPECT_FALSE(list->shouldBeHidden());
    answer.clear();
    list->refresh();
    EXPECT_TRUE(list->shouldBeHidden());
}

TEST_F(SmartPlaylistTest, SortChangesAreAnnouncedAndApplied)
{
    // Counted from here, so announcements made during set-up do not matter.
    const int before = library.announcements.load();
    const auto updates = [&] { return library.announcements.load() - before; };
    const auto list = make({.name = QStringLiteral("Recent")});
    list->refresh();
    // Ascending is already the direction, so setting it again announces nothing.
    list->setSortDirection(PlaylistSortDirection::ascending);
    EXPECT_EQ(updates(), 0);
    list->setSortDirection(PlaylistSortDirection::descending);
    EXPECT_EQ(updates(), 1);
    // The direction is applied when songs is read; cachedSongs keeps the order the query gave.
    EXPECT_EQ(list->songs(), (SongList{answer[1], answer[0]}));
    EXPECT_EQ(list->cachedSongs(), answer);
    // Changing the direction is announced but does not save the library.
    EXPECT_EQ(library.saves.load(), 0);
}

TEST_F(SmartPlaylistTest, ViewModeLivesInSettingsUnderTheKeyOrTheName)
{
    const int before = library.announcements.load();
    const auto updates = [&] { return library.announcements.load() - before; };
    const auto keyed = make({.name = QStringLiteral("Liked"), .defaultsKey = Defaults::Key(QStringLiteral("liked"))});
    const auto named = make({.name = QStringLiteral("Hidden")});
    EXPECT_EQ(keyed->viewModeKey().rawValue, "playlistViewMode.liked");
    EXPECT_EQ(named->viewModeKey().rawValue, "playlistViewMode.Hidden");

    // 0 is what an unset mode reads as, so this is no change. Of the two calls with 2 below, only
    // the first is announced.
    keyed->setViewMode(0);
    EXPECT_EQ(updates(), 0);
    keyed->setViewMode(2);
    keyed->setViewMode(2);
    EXPECT_EQ(updates(), 1);
    EXPECT_EQ(Defaults::integerFor(Defaults::Key(QStringLiteral("playlistViewMode.liked"))), 2);

    named->setViewMode(1);
    // The key is derived from the name when there is no defaults key: the 1 was stored under
    // "playlistViewMode.Hidden", while reading now looks under "playlistViewMode.Renamed" and
    // finds nothing.
    named->setName(QStringLiteral("Renamed"));
    EXPECT_EQ(named->viewMode(), 0); // renaming loses the stored mode
}

TEST_F(SmartPlaylistTest, ShuffleNeedsAShuffleKey)
{
    const auto list = make({.name = QStringLiteral("Liked")});
    // Without a key there is nowhere to keep the choice, so the call has no effect.
    list->setPlaysShuffled(true);
    EXPECT_FALSE(list->playsShuffled());

    list->setShuffleDefaultsKey(Defaults::Key(QStringLiteral("likedShuffleDefault")));
    list->setPlaysShuffled(true);
    EXPECT_TRUE(list->playsShuffled());
    // The flag is stored under the shuffle key itself, without a prefix such as the view mode has.
    EXPECT_TRUE(Defaults::boolFor(Defaults::Key(QStringLiteral("likedShuffleDefault"))));
}

// Changes noted apart and handed over together: a removal of a held song among them runs the list.
TEST_F(IdentifierListTest, FollowsChangesGatheredBetweenRuns)
{
    using Kind = LibraryChangePayload::ChangeKind;
    const auto list = makeIdentifierList();
    list->refreshNow();
    LibrarySongChanges changes;
    changes.add(LibraryChangePayload(Kind::songsRemoved, {"x"}));
    // x is not in the list, so the query does not run and the songs stay a and b.
    EXPECT_FALSE(list->followChanges(changes));
    identifiers = {"a"};
    // Added to the same object, which still holds the removal of x; b is in the list, and one such
    // song among the gathered changes is enough.
    changes.add(LibraryChangePayload(Kind::songsRemoved, {"b"}));
    EXPECT_TRUE(list->followChanges(changes));
    EXPECT_EQ(list->songs(), songsOf({"a"}));
}

} // namespace
