/*
 * Builds the player's menu as a plain tree of values rather than widgets.
 * PlayerStateHub::rebuildMenu() passes in the state of the moment, turns the returned entries into
 * a QMenu and hands a chosen entry to PlayerStateHub::perform(). An entry holds no song or
 * playlist itself, just an action and, for a playlist, an index into the facts the tree was built
 * from.
 */
#include "Tolva/Player/PlayerMenuTree.h"

#include "Tolva/Player/Equalizer/EqualizerPresets.h"
#include "Tolva/Player/PlayerText.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

namespace Tolva {

using VeskKitCore::localizedString;

namespace {


PlayerMenuEntry entry(const QString& title, PlayerMenuAction action)
{
    PlayerMenuEntry item;
    item.title = title;
    item.action = action;
    return item;
}

} // namespace

std::vector<PlayerMenuEntry> playerMenuTree(const PlayerMenuState& state)
{
    if (!state.hasSong)
        return {};
    const PlayerMenuFacts& facts = state.facts;
    PlayerMenuEntry after = entry(playerText("After This Song"), PlayerMenuAction::none);
    PlayerMenuEntry repeatSong = entry(playerText("Repeat Song"), PlayerMenuAction::repeatSong);
    repeatSong.checkable = true;
    // perform() reads this flag too: choosing the entry while it is checked turns repeat off.
    repeatSong.checked = state.repeatOne;
    PlayerMenuEntry pause = entry(playerText("Pause"), PlayerMenuAction::pauseAfterSong);
    pause.checkable = true;
    pause.checked = state.pauseAfterRequested;
    pause.separatorAfter = true;
    // The vector holds copies, so the flags above have to be set before this line.
    after.children = {repeatSong, pause};
    if (facts.album)
        after.children.push_back(entry(playerText("Continue Album"), PlayerMenuAction::continueAlbum));
    if (facts.albumArtist)
        after.children.push_back(entry(playerText("Shuffle Artist"), PlayerMenuAction::shuffleArtist));
    if (facts.shuffleableCount > 1)
        after.children.push_back(entry(playerText("Shuffle All"), PlayerMenuAction::shuffleAll));
    PlayerMenuEntry playlists = entry(localizedString(QStringLiteral("Playlists"), QStringLiteral("Library")), PlayerMenuAction::none);
    // The index stored is the place in facts.playlists, not in the menu. With song counts 3, 0 and
    // 1 the middle list is skipped and the last keeps index 2, though it stands second in the
    // menu; having one song, it gets Play without Shuffle.
    for (std::size_t i = 0; i < facts.playlists.size(); ++i) {
        const auto& list = facts.playlists[i];
        if (list.songCount < 1)
            continue;
        PlayerMenuEntry one = entry(list.name.isEmpty() ? localizedString(QStringLiteral("Playlist.Unnamed"), QStringLiteral("Playlist")) : list.name,
                                    PlayerMenuAction::none);
        PlayerMenuEntry play = entry(playerText("Play"), PlayerMenuAction::playPlaylist);
        play.playlist = static_cast<int>(i);
        one.children.push_back(play);
        if (list.songCount > 1) {
            PlayerMenuEntry shuffle = entry(playerText("Shuffle"), PlayerMenuAction::shufflePlaylist);
            shuffle.playlist = static_cast<int>(i);
            one.children.push_back(shuffle);
        }
        playlists.children.push_back(one);
    }
    // rebuildMenu() draws an entry without children as a plain item, so an empty submenu would
    // show up as a "Playlists" item that does nothing.
    if (!playlists.children.empty())
        after.children.push_back(playlists);
    after.separatorAfter = true;

    PlayerMenuEntry equalizer = entry(localizedString(QStringLiteral("Equalizer"), QStringLiteral("Settings")), PlayerMenuAction::equalizer);
    equalizer.subtitle = EqualizerPresets::menuSubtitle(state.storedEqualizerEnabled, state.storedEqualizerSelection);
    return {after, equalizer};
}

} // namespace Tolva
