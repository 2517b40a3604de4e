// The player's menu offers what the library has, and shows the checks and subtitles of the moment it opens.
#include "Tolva/Player/PlayerMenuTree.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Fills a PlayerMenuState by hand, passes it to playerMenuTree and checks the titles, actions,
// checks and subtitles that come back. With a song the tree has two roots, After This Song at
// index 0 and the equalizer at index 1, and the tests reach entries by these positions. The tree
// is a snapshot: a changed state shows only in the tree of another playerMenuTree call.
QStringList titlesOf(const std::vector<PlayerMenuEntry>& entries)
{
    QStringList titles;
    for (const auto& entry : entries)
        titles << entry.title;
    return titles;
}

PlayerMenuFacts::PlaylistEntry listOf(const QString& name, qint64 count)
{
    // The Playlist itself holds no songs, so the menu has to go by the count given here: a count
    // of 3 offers the list although its song list is empty.
    return {std::make_shared<Playlist>(name, SongList{}), name, count};
}

} // namespace

TEST(PlayerMenuTreeTest, TheAfterSongEntriesFollowWhatTheLibraryOffers)
{
    const auto album = std::make_shared<Album>(QStringLiteral("A"), QStringLiteral("B"), SongList{}, false, 0, std::nullopt);
    const auto artist = std::make_shared<Artist>(QStringLiteral("B"), AlbumList{}, SongList{});
    struct Case {
        const char* what;
        PlayerMenuFacts facts;
        QStringList after;
    };
    const QStringList always{QStringLiteral("Repeat Song"), QStringLiteral("Pause")};
    // Shuffle All needs more than one shuffleable song. Playlists with a count of 0 are left out,
    // and when none remains the whole Playlists submenu goes too.
    const std::vector<Case> cases{
        {"nothing else", {}, always},
        {"album, artist, everything", {QString(), album, artist, 50, {}},
         always + QStringList{QStringLiteral("Continue Album"), QStringLiteral("Shuffle Artist"), QStringLiteral("Shuffle All")}},
        {"one shuffleable song", {QString(), nullptr, nullptr, 1, {}}, always},
        {"playlists", {QString(), nullptr, nullptr, 0, {listOf(QStringLiteral("Mix"), 3)}}, always + QStringList{QStringLiteral("Playlists")}},
        {"only empty playlists", {QString(), nullptr, nullptr, 0, {listOf(QStringLiteral("Empty"), 0)}}, always},
    };
    for (const Case& c : cases) {
        PlayerMenuState state;
        state.hasSong = true;
        state.facts = c.facts;
        const auto tree = playerMenuTree(state);
        // An assertion that stops the test, because the lines below index both roots.
        ASSERT_EQ(tree.size(), 2u) << c.what;
        EXPECT_EQ(tree[0].title, QStringLiteral("After This Song"));
        EXPECT_EQ(titlesOf(tree[0].children), c.after) << c.what;
        EXPECT_EQ(tree[1].action, PlayerMenuAction::equalizer);
    }
}

TEST(PlayerMenuTreeTest, PlaylistsOfOneSongOfferPlayButNoShuffleAndUnnamedOnesGetTheirText)
{
    PlayerMenuState state;
    state.hasSong = true;
    state.facts.playlists = {listOf(QStringLiteral("Single"), 1), listOf(QString(), 4)};
    const auto tree = playerMenuTree(state);
    // Playlists comes last among the choices. This is a reference into the tree, so the tree has
    // to stay alive while it is used.
    const PlayerMenuEntry& playlists = tree[0].children.back();
    ASSERT_EQ(playlists.children.size(), 2u);
    EXPECT_EQ(titlesOf(playlists.children[0].children), QStringList{QStringLiteral("Play")});
    EXPECT_EQ(playlists.children[1].title, QStringLiteral("Untitled Playlist"));
    EXPECT_EQ(titlesOf(playlists.children[1].children), (QStringList{QStringLiteral("Play"), QStringLiteral("Shuffle")}));
    EXPECT_EQ(playlists.children[1].children[1].action, PlayerMenuAction::shufflePlaylist);
    // The entry carries the playlist's index in facts.playlists, not the playlist: the unnamed
    // list is second there, hence 1.
    EXPECT_EQ(playlists.children[1].children[1].playlist, 1);
}

TEST(PlayerMenuTreeTest, ChecksAndTheEqualizerSubtitleShowTheStateAtOpening)
{
    PlayerMenuState state;
    state.hasSong = true;
    state.repeatOne = true;
    state.pauseAfterRequested = false;
    state.storedEqualizerEnabled = false;
    // The stored selection survives while the equalizer is off, but the subtitle then says Off.
    // Once enabled, it shows the name without its EQ. prefix.
    state.storedEqualizerSelection = QStringLiteral("EQ.Rock");
    auto tree = playerMenuTree(state);
    EXPECT_TRUE(tree[0].children[0].checked);
    EXPECT_FALSE(tree[0].children[1].checked);
    EXPECT_EQ(tree[1].subtitle, QStringLiteral("Off"));
    state.storedEqualizerEnabled = true;
    state.pauseAfterRequested = true;
    tree = playerMenuTree(state);
    EXPECT_TRUE(tree[0].children[1].checked);
    EXPECT_EQ(tree[1].subtitle, QStringLiteral("Rock"));

    // Without a song the tree is empty, even though the repeat, pause and equalizer values are
    // still set.
    state.hasSong = false;
    EXPECT_TRUE(playerMenuTree(state).empty());
}
