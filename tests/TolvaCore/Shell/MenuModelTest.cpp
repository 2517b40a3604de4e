// The menu model: the bar in its fixed order, commands and titles following the target songs and the moment.
#include "TolvaCore/Shell/MenuModel.h"

#include "TolvaCore/Shell/MenuCommandPrinting.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <set>

namespace {

using namespace Tolva::MenuModel;
using Tolva::MenuCommand;
using Tolva::MenuModel::RepeatMode; // the play queue has one of its own

// Depth first, the first item sending the command (for a given playlist, when one is named).
const Item* find(const std::vector<Group>& groups, MenuCommand command, std::optional<std::size_t> playlist = {})
{
    // An item is tested before its submenu, and its submenu before the next item. The result
    // points into the vector passed in, so it is valid only while that vector lives unchanged.
    for (const Group& group : groups)
        for (const Item& item : group.items) {
            // Without a playlist the command alone decides. With one, the item's playlist index
            // must match too, which tells apart the many items that send the same command. An
            // item's alternate command is not looked at.
            if (item.command == command && (!playlist || item.playlist == playlist))
                return &item;
            // A submenu is again a list of groups, so the same search serves at any depth; a null
            // result just moves on to the next item.
            if (const Item* inner = find(item.submenu, command, playlist))
                return inner;
        }
    return nullptr;
}

// Searches the menus in bar order. The pointer leads into the given menus, so a caller passing a
// temporary may only test it for null within the same expression.
const Item* find(const std::vector<Menu>& menus, MenuCommand command)
{
    for (const Menu& menu : menus)
        if (const Item* item = find(menu.groups, command))
            return item;
    return nullptr;
}

// Builds the whole bar for the state and hands back a reference into it. Each call replaces the
// bar, so a reference from an earlier call must not be used after the next one.
const Item& item(const MenuState& state, MenuCommand command)
{
    // Static so that the returned reference outlives the call; a local vector would leave it
    // dangling.
    static std::vector<Menu> menus;
    menus = buildMenuBar(state);
    const Item* found = find(menus, command);
    EXPECT_TRUE(found) << ::testing::PrintToString(command);
    // A missing command is recorded as a failure, and this blank item is returned in its place, so
    // the caller can go on reading fields without following a null pointer.
    static const Item none;
    return found ? *found : none;
}

TEST(MenuModelTest, TheBarReadsInItsFixedOrder)
{
    QStringList titles;
    for (const Menu& menu : buildMenuBar({}))
        titles << menu.title.key;
    EXPECT_EQ(titles, (QStringList{"Tolva", "File", "Edit", "View", "Song", "Go", "Playback", "Window", "Help"}));
    // Index 4 is the Song menu in the order checked above, counting from zero.
    EXPECT_EQ(buildMenuBar({})[4].identifier, QStringLiteral("org.tolva.menus.song"));
}

TEST(MenuModelTest, SongCommandsFollowTheTargetSongs)
{
    // The two states differ only in the number of target songs, 0 against 1, so that number alone
    // must switch these commands.
    MenuState none;
    MenuState current;
    current.targetSongCount = 1;
    for (MenuCommand command :
         {MenuCommand::playSong, MenuCommand::playNext, MenuCommand::playLater, MenuCommand::likeSong,
          MenuCommand::addToPlaylist, MenuCommand::getInfo, MenuCommand::goToAlbum, MenuCommand::goToArtist,
          MenuCommand::showInFinder, MenuCommand::skipWhenShuffling, MenuCommand::hideFromLibrary,
          MenuCommand::deleteFromLibrary}) {
        SCOPED_TRACE(::testing::PrintToString(command));
        EXPECT_FALSE(item(none, command).enabled);
        EXPECT_TRUE(item(current, command).enabled);
        // The validate function answers for a single command from the state and must agree with
        // the item in the built bar.
        EXPECT_EQ(validate(command, none).enabled, false);
    }
}

TEST(MenuModelTest, TitlesFollowWhatEveryTargetSongIs)
{
    const struct {
        bool all;
        MenuCommand command;
        const char* whenAll;
        const char* otherwise;
    } cases[] = {
        {true, MenuCommand::likeSong, "Liked.Dislike", "Liked.Like"},
        {true, MenuCommand::skipWhenShuffling, "Settings.IncludeinShuffle", "Settings.SkipWhenShuffling"},
        {true, MenuCommand::hideFromLibrary, "Show in Library", "Hidden.fromLibrary"},
    };
    for (const auto& testCase : cases) {
        MenuState state;
        // Two target songs, with the flags still off at first, so each title begins as the one
        // that applies the change.
        state.targetSongCount = 2;
        EXPECT_EQ(item(state, testCase.command).title.key, QLatin1String(testCase.otherwise));
        // All three flags are set together; each row then checks that its own title turns to the
        // one that undoes the change.
        state.allLiked = state.allSkipWhenShuffling = state.allHidden = true;
        EXPECT_EQ(item(state, testCase.command).title.key, QLatin1String(testCase.whenAll));
    }
}

TEST(MenuModelTest, PlaylistCommandsFollowThePageShowing)
{
    // Duplicating, renaming and deleting need a user playlist, while exporting works for the other
    // kind as well. With no playlist showing, all four are disabled.
    const struct {
        ActivePlaylist page;
        bool edit;
        bool exportable;
    } cases[] = {{ActivePlaylist::none, false, false}, {ActivePlaylist::other, false, true}, {ActivePlaylist::user, true, true}};
    for (const auto& testCase : cases) {
        MenuState state;
        state.activePlaylist = testCase.page;
        EXPECT_EQ(item(state, MenuCommand::duplicatePlaylist).enabled, testCase.edit);
        EXPECT_EQ(item(state, MenuCommand::renamePlaylist).enabled, testCase.edit);
        EXPECT_EQ(item(state, MenuCommand::deletePlaylist).enabled, testCase.edit);
        EXPECT_EQ(item(state, MenuCommand::exportPlaylist).enabled, testCase.exportable);
    }
}

TEST(MenuModelTest, NewPlaylistFromSelectionNeedsASelection)
{
    MenuState state;
    state.targetSongCount = 1; // the current song alone is no selection
    EXPECT_EQ(validate(MenuCommand::newPlaylistFromSelection, state).enabled, false);
    EXPECT_FALSE(item(state, MenuCommand::newPlaylistFromSelection).enabled);
    // The selection flag is separate from the song count: with the count still 1, clearing it is
    // enough to enable the command.
    state.selectionIsEmpty = false;
    EXPECT_EQ(validate(MenuCommand::newPlaylistFromSelection, state).enabled, true);
}

TEST(MenuModelTest, PlayPauseAndInspectorTitlesFollowTheMoment)
{
    // A state left at its defaults is neither playing nor showing the inspector, so the first
    // titles are the ones that start or show.
    MenuState state;
    EXPECT_EQ(validate(MenuCommand::playPause, state).title->key, QStringLiteral("Play"));
    EXPECT_EQ(validate(MenuCommand::toggleInspector, state).title->key, QStringLiteral("Show Inspector"));
    state.playing = true;
    state.inspectorVisible = true;
    EXPECT_EQ(validate(MenuCommand::playPause, state).title->key, QStringLiteral("Pause"));
    EXPECT_EQ(validate(MenuCommand::toggleInspector, state).title->key, QStringLiteral("Hide Inspector"));
}

TEST(MenuModelTest, ShortcutsOfStopAndTheGoMenu)
{
    const MenuState state;
    EXPECT_EQ(item(state, MenuCommand::stop).shortcut->key, QStringLiteral("."));
    // The bare names command and none are modifier values here. They are cast to unsigned to
    // compare with the shortcut's modifiers.
    EXPECT_EQ(item(state, MenuCommand::stop).shortcut->modifiers, unsigned(command));
    EXPECT_EQ(item(state, MenuCommand::playPause).shortcut->modifiers, unsigned(none));
    // Uses find and not the item helper, because an absent item is a valid answer in this test and
    // the helper would record it as a failure.
    EXPECT_TRUE(find(buildMenuBar(state), MenuCommand::addRemoteFolder));
    MenuState older;
    // With major version 2 the command is left out of the bar altogether, not merely disabled.
    older.majorVersion = 2;
    EXPECT_FALSE(find(buildMenuBar(older), MenuCommand::addRemoteFolder));
}

TEST(MenuModelTest, ShuffleAndRepeatCarryTheirCheckMarks)
{
    MenuState state;
    // Shuffle and repeat are shown as separate items, so the mark must be on the matching one and
    // off its neighbour: shuffleOn but not shuffleOff, repeatAll but not repeatOne.
    state.shuffleEnabled = true;
    state.repeatMode = RepeatMode::all;
    EXPECT_EQ(item(state, MenuCommand::shuffleOn).checked, true);
    EXPECT_EQ(item(state, MenuCommand::shuffleOff).checked, false);
    EXPECT_EQ(item(state, MenuCommand::repeatAll).checked, true);
    EXPECT_EQ(item(state, MenuCommand::repeatOne).checked, false);
}

TEST(MenuModelTest, AfterThisSongOffersWhatTheCurrentSongAllows)
{
    AfterSongState state;
    // Items refer to playlists by position in this list: 0 is empty, 1 has one song and no name, 2
    // has three songs. Leaving out the empty one must not shift the others, so Road is still found
    // as 2.
    state.playlists = {{QStringLiteral("Empty"), 0}, {QString(), 1}, {QStringLiteral("Road"), 3}};
    auto groups = buildAfterThisSong(state);
    EXPECT_FALSE(find(groups, MenuCommand::afterContinueAlbum));
    EXPECT_FALSE(find(groups, MenuCommand::afterShuffleArtist));
    EXPECT_TRUE(find(groups, MenuCommand::afterShuffleAll));
    // The empty playlist is left out; one song offers Play only.
    EXPECT_TRUE(find(groups, MenuCommand::afterPlayPlaylist, 1));
    EXPECT_FALSE(find(groups, MenuCommand::afterShufflePlaylist, 1));
    EXPECT_TRUE(find(groups, MenuCommand::afterShufflePlaylist, 2));
    EXPECT_FALSE(find(groups, MenuCommand::afterPlayPlaylist, 0));

    state.currentSongHasAlbum = true;
    state.currentSongArtistHasManySongs = true;
    state.repeatMode = RepeatMode::one;
    state.playlists.clear();
    // Assigning a new result frees the earlier groups, so no item found in them may be kept past
    // this point.
    groups = buildAfterThisSong(state);
    EXPECT_TRUE(find(groups, MenuCommand::afterContinueAlbum));
    EXPECT_TRUE(find(groups, MenuCommand::afterShuffleArtist));
    EXPECT_EQ(find(groups, MenuCommand::afterRepeatSong)->checked, true);
    // The Playlists submenu would sit in the last group, so that is the group searched for
    // leftovers.
    for (const Item& entry : groups.back().items)
        EXPECT_TRUE(entry.submenu.empty()) << "no playlist qualifies, so no Playlists submenu";
}

// Every command is reachable: as an item of the bar (or its alternate) or of After This Song when all it
// offers is offered, so none is named that nothing sends.
TEST(MenuModelTest, EveryCommandIsSentBySomeItem)
{
    std::set<MenuCommand> sent;
    // The lambda receives itself as an argument, since it cannot name itself in its own body; this
    // lets it descend into submenus of any depth.
    const auto collect = [&sent](const std::vector<Group>& groups, const auto& self) -> void {
        for (const Group& group : groups)
            for (const Item& entry : group.items) {
                if (entry.command)
                    sent.insert(*entry.command);
                // An alternate command has no item of its own, so without this step it would count
                // as unreachable.
                if (entry.alternateCommand)
                    sent.insert(*entry.alternateCommand);
                self(entry.submenu, self);
            }
    };
    MenuState state;
    state.fileServerOn = true;
    state.fileServerAddress = QStringLiteral("http://host:1/token/");
    for (const Menu& menu : buildMenuBar(state))
        collect(menu.groups, collect);
    AfterSongState after;
    after.currentSongHasAlbum = after.currentSongArtistHasManySongs = true;
    // Two songs are needed: a playlist with one song offers Play only, and afterShufflePlaylist
    // would then be missing from the set.
    after.playlists = {{QStringLiteral("Road"), 2}};
    collect(buildAfterThisSong(after), collect);
    // The check starts from the full list of commands, so a command added without an item to send
    // it fails here by name.
    for (MenuCommand command : Tolva::allMenuCommands())
        EXPECT_TRUE(sent.contains(command)) << ::testing::PrintToString(command);
}

} // namespace
