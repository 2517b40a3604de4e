// Window requests: only our own activities count, an exact playlist title wins, full-screen art can be left.
#include "Tolva/Common/WindowRequests.h"
#include "Tolva/Window/FullScreenArtwork.h"

#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using WindowRequests::ActivityKind;

// Checks two pure lookups and one widget: the kind of an activity from its type string, the
// playlist meant by a name, and the full-screen artwork that opens and closes over its parent. The
// lookups run from tables, one test for each row, with nullopt or -1 standing for no match. The
// artwork is driven by direct calls, a key and a click, while its signal is recorded to show that
// repeated calls change nothing.
struct ActivityCase {
    const char* suffix;
    std::optional<ActivityKind> kind;
};

class ActivityKindTest : public ::testing::TestWithParam<ActivityCase> {};

TEST_P(ActivityKindTest, OnlyTheThreeViewingActivitiesOfThisApplicationAreKnown)
{
    // The table holds only what follows the prefix, so its empty suffix tests the bare prefix.
    EXPECT_EQ(WindowRequests::activityKind(CoreLabels::reverseDomainPrefix() + QString::fromLatin1(GetParam().suffix)), GetParam().kind);
}

// The whole remainder has to match, letter case included: ".viewplaylist" and ".viewAlbum.more"
// give nothing. A ".Tolva" part may stand before the kind, another name such as ".Other" may not.
INSTANTIATE_TEST_SUITE_P(Types, ActivityKindTest,
                         ::testing::Values(ActivityCase{".viewAlbum", ActivityKind::album},
                                           ActivityCase{".viewArtist", ActivityKind::artist},
                                           ActivityCase{".viewPlaylist", ActivityKind::playlist},
                                           ActivityCase{".Tolva.viewAlbum", ActivityKind::album},
                                           ActivityCase{".Tolva.viewArtist", ActivityKind::artist},
                                           ActivityCase{".Tolva.viewPlaylist", ActivityKind::playlist},
                                           ActivityCase{".Tolva.viewSong", std::nullopt}, ActivityCase{".Tolva", std::nullopt},
                                           ActivityCase{".Other.viewAlbum", std::nullopt},
                                           ActivityCase{".viewplaylist", std::nullopt}, ActivityCase{".viewSong", std::nullopt},
                                           ActivityCase{"", std::nullopt}, ActivityCase{".viewAlbum.more", std::nullopt}));

// Cases made from the table run under the prefix "Types/", so this plain test of the same name
// forms a suite of its own and has no parameter.
TEST(ActivityKindTest, AnotherApplicationsActivityIsNotOurs)
{
    EXPECT_EQ(WindowRequests::activityKind(QStringLiteral("org.example.viewAlbum")), std::nullopt);
    EXPECT_EQ(WindowRequests::activityKind(QStringLiteral(".viewAlbum")), std::nullopt);
}

PlaylistPtr titledPlaylist(const char* name)
{
    return std::make_shared<UserPlaylist>(QString::fromUtf8(name), SongList{});
}

struct PlaylistCase {
    std::vector<const char*> found; // titles containing the name, in the library's order
    const char* name;
    int expected; // index into found, -1 for none
};

class PlaylistNamedTest : public ::testing::TestWithParam<PlaylistCase> {};

TEST_P(PlaylistNamedTest, AnExactTitleWinsOverTitlesThatOnlyContainTheName)
{
    PlaylistList found;
    for (const char* title : GetParam().found)
        found.push_back(titledPlaylist(title));
    const PlaylistPtr chosen = WindowRequests::playlistNamed(found, QString::fromUtf8(GetParam().name));
    // Pointers are compared, not titles, so the choice between "rock" and "Rock" is checked by
    // identity.
    if (GetParam().expected < 0)
        EXPECT_EQ(chosen, nullptr);
    else
        EXPECT_EQ(chosen, found[std::size_t(GetParam().expected)]);
}

// The rows give the order of preference for "Rock": the same letters and case (index 2 in the
// second row), then the same letters in another case (index 1), then the first title found (index
// 0). An empty list gives null.
INSTANTIATE_TEST_SUITE_P(Titles, PlaylistNamedTest,
                         ::testing::Values(PlaylistCase{{"Rock Classics", "Rock"}, "Rock", 1},
                                           PlaylistCase{{"Rock Classics", "rock", "Rock"}, "Rock", 2},
                                           PlaylistCase{{"Rock Classics", "rock"}, "Rock", 1},
                                           PlaylistCase{{"Rock Classics", "Hard Rock"}, "Rock", 0},
                                           PlaylistCase{{}, "Rock", -1}));

TEST(FullScreenArtworkTest, ShowsTheNowPlayingPageAndCanAlwaysBeLeft)
{
    int made = 0;
    QWidget window;
    window.resize(800, 600);
    // Declared after its parent, so it is destroyed first and leaves the parent's children before
    // the window could try to delete an object on the stack.
    FullScreenArtwork artwork([&made] {
        ++made;
        return new QWidget;
    }, &window);
    artwork.resize(window.size());
    // A child counts as visible only while its window is shown, so the isVisible checks below
    // depend on this.
    window.show();
    std::vector<bool> changes;
    QObject::connect(&artwork, &FullScreenArtwork::showingChanged, [&changes](bool showing) { changes.push_back(showing); });

    artwork.enter();
    artwork.enter(); // already showing: nothing new
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(artwork.page());
    EXPECT_TRUE(artwork.isVisible());
    EXPECT_EQ(artwork.page()->size(), artwork.size());

    QTest::keyClick(&artwork, Qt::Key_Escape);
    EXPECT_FALSE(artwork.isShowing());
    EXPECT_FALSE(artwork.isVisible());

    artwork.enter();
    QTest::mouseClick(artwork.collapseButton(), Qt::LeftButton);
    EXPECT_FALSE(artwork.isShowing());
    artwork.leave(); // already inline
    // The second enter and the last leave add nothing: enter gives true, Escape false, enter true,
    // the collapse button false.
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false}));
}

TEST(FullScreenArtworkTest, WithoutAPageFactoryAPlaceholderShows)
{
    FullScreenArtwork artwork({});
    artwork.enter();
    EXPECT_NE(artwork.page(), nullptr);
}

} // namespace
