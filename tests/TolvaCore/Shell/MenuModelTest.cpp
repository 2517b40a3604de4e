// The menu model: the bar in its fixed order, commands and titles following the target songs and the moment.
#include "TolvaCore/Shell/MenuModel.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using namespace Tolva::MenuModel;
using Tolva::MenuModel::RepeatMode; // the play queue has one of its own

// Depth first, the first item sending the command.
const Item* find(const std::vector<Group>& groups, const QString& command)
{
    for (const Group& group : groups)
        for (const Item& item : group.items) {
            if (item.command == command)
                return &item;
            if (const Item* inner = find(item.submenu, command))
                return inner;
        }
    return nullptr;
}

const Item* find(const std::vector<Menu>& menus, const char* command)
{
    for (const Menu& menu : menus)
        if (const Item* item = find(menu.groups, QString::fromLatin1(command)))
            return item;
    return nullptr;
}

const Item& item(const MenuState& state, const char* command)
{
    static std::vector<Menu> menus;
    menus = buildMenuBar(state);
    const Item* found = find(menus, command);
    EXPECT_TRUE(found) << command;
    static const Item none;
    return found ? *found : none;
}

TEST(MenuModelTest, TheBarReadsInItsFixedOrder)
{
    QStringList titles;
    for (const Menu& menu : buildMenuBar({}))
        titles << menu.title.key;
    EXPECT_EQ(titles, (QStringList{"Tolva", "File", "Edit", "View", "Song", "Go", "Playback", "Window", "Help"}));
    EXPECT_EQ(buildMenuBar({})[4].identifier, QStringLiteral("org.tolva.menus.song"));
}

TEST(MenuModelTest, SongCommandsFollowTheTargetSongs)
{
    MenuState none;
    MenuState current;
    current.targetSongCount = 1;
    for (const char* command : {"playSong", "playNext", "playLater", "likeSong", "addToPlaylist", "getInfo", "goToAlbum",
                                "goToArtist", "showInFinder", "skipWhenShuffling", "hideFromLibrary", "deleteFromLibrary"}) {
        EXPECT_FALSE(item(none, command).enabled) << command;
        EXPECT_TRUE(item(current, command).enabled) << command;
        EXPECT_EQ(validate(QString::fromLatin1(command), none).enabled, false) << command;
    }
}

TEST(MenuModelTest, TitlesFollowWhatEveryTargetSongIs)
{
    const struct {
        bool all;
        const char* command;
        const char* whenAll;
        const char* otherwise;
    } cases[] = {
        {true, "likeSong", "Liked.Dislike", "Liked.Like"},
        {true, "skipWhenShuffling", "Settings.IncludeinShuffle", "Settings.SkipWhenShuffling"},
        {true, "hideFromLibrary", "Show in Library", "Hidden.fromLibrary"},
    };
    for (const auto& testCase : cases) {
        MenuState state;
        state.targetSongCount = 2;
        EXPECT_EQ(item(state, testCase.command).title.key, QLatin1String(testCase.otherwise));
        state.allLiked = state.allSkipWhenShuffling = state.allHidden = true;
        EXPECT_EQ(item(state, testCase.command).title.key, QLatin1String(testCase.whenAll));
    }
}

TEST(MenuModelTest, PlaylistCommandsFollowThePageShowing)
{
    const struct {
        ActivePlaylist page;
        bool edit;
        bool exportable;
    } cases[] = {{ActivePlaylist::none, false, false}, {ActivePlaylist::other, false, true}, {ActivePlaylist::user, true, true}};
    for (const auto& testCase : cases) {
        MenuState state;
        state.activePlaylist = testCase.page;
        EXPECT_EQ(item(state, "duplicatePlaylist").enabled, testCase.edit);
        EXPECT_EQ(item(state, "renamePlaylist").enabled, testCase.edit);
        EXPECT_EQ(item(state, "deletePlaylist").enabled, testCase.edit);
        EXPECT_EQ(item(state, "exportPlaylist").enabled, testCase.exportable);
    }
}

TEST(MenuModelTest, NewPlaylistFromSelectionNeedsASelection)
{
    MenuState state;
    state.targetSongCount = 1; // the current song alone is no selection
    EXPECT_EQ(validate(QStringLiteral("newPlaylistFromSelection"), state).enabled, false);
    EXPECT_FALSE(item(state, "newPlaylistFromSelection").enabled);
    state.selectionIsEmpty = false;
    EXPECT_EQ(validate(QStringLiteral("newPlaylistFromSelection"), state).enabled, true);
}

TEST(MenuModelTest, PlayPauseAndInspectorTitlesFollowTheMoment)
{
    MenuState state;
    EXPECT_EQ(validate(QStringLiteral("playPause"), state).title->key, QStringLiteral("Play"));
    EXPECT_EQ(validate(QStringLiteral("toggleInspector"), state).title->key, QStringLiteral("Show Inspector"));
    state.playing = true;
    state.inspectorVisible = true;
    EXPECT_EQ(validate(QStringLiteral("playPause"), state).title->key, QStringLiteral("Pause"));
    EXPECT_EQ(validate(QStringLiteral("toggleInspector"), state).title->key, QStringLiteral("Hide Inspector"));
}

TEST(MenuModelTest, ShortcutsOfStopAndTheGoMenu)
{
    const MenuState state;
    EXPECT_EQ(item(state, "stop").shortcut->key, QStringLiteral("."));
    EXPECT_EQ(item(state, "stop").shortcut->modifiers, unsigned(command));
    EXPECT_EQ(item(state, "playPause").shortcut->modifiers, unsigned(none));
    EXPECT_TRUE(find(buildMenuBar(state), "addRemoteFolder"));
    MenuState older;
    older.majorVersion = 2;
    EXPECT_FALSE(find(buildMenuBar(older), "addRemoteFolder"));
}

TEST(MenuModelTest, ShuffleAndRepeatCarryTheirCheckMarks)
{
    MenuState state;
    state.shuffleEnabled = true;
    state.repeatMode = RepeatMode::all;
    EXPECT_EQ(item(state, "shuffleOn").checked, true);
    EXPECT_EQ(item(state, "shuffleOff").checked, false);
    EXPECT_EQ(item(state, "repeatAll").checked, true);
    EXPECT_EQ(item(state, "repeatOne").checked, false);
}

TEST(MenuModelTest, AfterThisSongOffersWhatTheCurrentSongAllows)
{
    AfterSongState state;
    state.playlists = {{QStringLiteral("Empty"), 0}, {QString(), 1}, {QStringLiteral("Road"), 3}};
    auto groups = buildAfterThisSong(state);
    EXPECT_FALSE(find(groups, QStringLiteral("afterContinueAlbum")));
    EXPECT_FALSE(find(groups, QStringLiteral("afterShuffleArtist")));
    EXPECT_TRUE(find(groups, QStringLiteral("afterShuffleAll")));
    // The empty playlist is left out; one song offers Play only.
    EXPECT_TRUE(find(groups, QStringLiteral("afterPlayPlaylist:1")));
    EXPECT_FALSE(find(groups, QStringLiteral("afterShufflePlaylist:1")));
    EXPECT_TRUE(find(groups, QStringLiteral("afterShufflePlaylist:2")));
    EXPECT_FALSE(find(groups, QStringLiteral("afterPlayPlaylist:0")));

    state.currentSongHasAlbum = true;
    state.currentSongArtistHasManySongs = true;
    state.repeatMode = RepeatMode::one;
    state.playlists.clear();
    groups = buildAfterThisSong(state);
    EXPECT_TRUE(find(groups, QStringLiteral("afterContinueAlbum")));
    EXPECT_TRUE(find(groups, QStringLiteral("afterShuffleArtist")));
    EXPECT_EQ(find(groups, QStringLiteral("afterRepeatSong"))->checked, true);
    for (const Item& entry : groups.back().items)
        EXPECT_TRUE(entry.submenu.empty()) << "no playlist qualifies, so no Playlists submenu";
}

} // namespace
