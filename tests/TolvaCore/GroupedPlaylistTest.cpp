// Grouped playlists keep their settings through a rebuild, read bad values as defaults, never save user lists.
#include "CoreTestSupport.h"

#include "TolvaCore/Playlists/GroupedPlaylist.h"

#include "VeskKitCore/Defaults/Defaults.h"

using namespace CoreTest;
using VeskKitCore::Defaults;

namespace {

// Checks playlists made for a group such as a genre, whose sort and view settings live in the
// defaults store under a prefix built from the kind and name of the group. Lists with the same
// prefix therefore share settings, even as separate objects. The library's counters for
// announcements and saves tell a stored setting from a change to the object itself, which does
// save.
class GroupedPlaylistTest : public CoreFixture {
protected:
    // Given out of title order, so that sorted, reversed and manual orders all differ.
    SongList songs{makeSong("b"), makeSong("a"), makeSong("c")};

    GroupedPlaylistTest() { library.setSongs(songs); }

    // Each call makes a new object, so a setting seen by a later one must have come through the
    // store.
    GroupedPlaylistPtr genre(const QString& name)
    {
        return std::make_shared<GroupedPlaylist>(name, songs, GroupedPlaylist::keyPrefixFor(QStringLiteral("genre"), name),
                                                 sharedLibrary);
    }
};

TEST_F(GroupedPlaylistTest, SettingsOutliveTheRebuiltList)
{
    const auto first = genre(QStringLiteral("Jazz"));
    EXPECT_EQ(first->keyPrefix(), "groupedPlaylist.genre.Jazz.");
    first->setSortField(PlaylistSortField::title);
    first->setSortDirection(PlaylistSortDirection::descending);
    first->setViewMode(4);

    const auto rebuilt = genre(QStringLiteral("Jazz"));
    EXPECT_EQ(rebuilt->sortField(), PlaylistSortField::title);
    EXPECT_EQ(rebuilt->viewMode(), 4);
    // Titles descending give c, b, a, which are indices 2, 0 and 1 of the given order.
    EXPECT_EQ(rebuilt->songs(), (SongList{songs[2], songs[0], songs[1]}));
    EXPECT_EQ(genre(QStringLiteral("Rock"))->sortField(), PlaylistSortField::manual);
    // The setting's name is appended to the prefix, and the sort field is stored as a number, 1
    // for title.
    EXPECT_EQ(Defaults::integerFor(Defaults::Key(QStringLiteral("groupedPlaylist.genre.Jazz.sortField"))), 1);
}

TEST_F(GroupedPlaylistTest, ChangesAnnounceButNeverSaveTheUserPlaylists)
{
    // A baseline, so that announcements made before this point do not count.
    const int before = library.announcements.load();
    const auto updates = [&] { return library.announcements.load() - before; };
    const auto list = genre(QStringLiteral("Jazz"));
    // Ascending is already in force, so setting it again announces nothing.
    list->setSortDirection(PlaylistSortDirection::ascending);
    EXPECT_EQ(updates(), 0);
    list->setSortDirection(PlaylistSortDirection::descending);
    EXPECT_EQ(updates(), 1);
    // Pending work runs first, so that a delayed save would be counted too.
    time.runPending();
    EXPECT_EQ(library.saves.load(), 0);

    list->setPlaysShuffled(true); // in the object, committed like any archived playlist
    EXPECT_EQ(library.saves.load(), 1);
}

TEST_F(GroupedPlaylistTest, StoredValuesOutOfRangeReadAsDefaults)
{
    // Neither 9 as a sort field nor 2 as a direction is a known value, so each falls back to its
    // own default.
    Defaults::setInteger(9, Defaults::Key(QStringLiteral("groupedPlaylist.year.1999.sortField")));
    Defaults::setInteger(2, Defaults::Key(QStringLiteral("groupedPlaylist.year.1999.sortDirection")));
    const auto list = std::make_shared<GroupedPlaylist>(QStringLiteral("1999"), songs,
                                                        GroupedPlaylist::keyPrefixFor(QStringLiteral("year"), "1999"), sharedLibrary);
    EXPECT_EQ(list->sortField(), PlaylistSortField::manual);
    EXPECT_EQ(list->sortDirection(), PlaylistSortDirection::ascending);
}

TEST_F(GroupedPlaylistTest, NeverReadBackFromAnArchive)
{
    const auto list = genre(QStringLiteral("Jazz"));
    list->setSortField(PlaylistSortField::duration);
    const QJsonObject stored = list->toJson();
    EXPECT_EQ(stored.value("sortField").toInt(), 5); // written with the settings' values
    EXPECT_EQ(GroupedPlaylist::fromJson(stored), nullptr);
    // Read as an ordinary archived playlist, the same object is accepted.
    EXPECT_NE(ArchivablePlaylist::fromJson(stored, sharedLibrary), nullptr);
}

} // namespace
