/*
 * Builds the play and playlist parts of the library's menus, and groups songs into albums. Ticks
 * and subtitles are read from the playlist while a menu is being built, so a later change shows
 * only in a newly built menu. Handlers capture the actions, songs and playlists they need and do
 * not refer to the LibraryMenus object itself. playlistMenu puts its result together from the
 * sort, play-default and user playlist helpers, while playMenu stands on its own.
 */
#include "Tolva/Common/LibraryMenus.h"

#include "Tolva/Common/DetailIcons.h"
#include "Tolva/Common/DetailLook.h"
#include "Tolva/Common/LibraryMenuActions.h"

#include "TolvaCore/Playlists/PlaylistSort.h"
#include "TolvaCore/Playlists/SmartPlaylist.h"
#include "TolvaCore/Playlists/SystemLibraryPlaylist.h"
#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaCore/Shell/ApplicationConstants.h"
#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Graphics/MenuItem.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QHash>

#include <algorithm>

namespace Tolva {

using VeskKitCore::Menu;
using VeskKitCore::MenuItem;
using Attribute = VeskKitCore::MenuElement::Attribute;
using PlayWhen = PlayActions::PlayWhen;

namespace {

std::shared_ptr<MenuItem> choiceItem(QString title, const QString& symbol, MenuItem::Action action, bool selected = false)
{
    auto made = MenuItem::make(std::move(title), menuIcon(symbol), std::move(action));
    made->isSelected = selected;
    return made;
}

struct Option {
    QString title;
    QString symbol;
};

// A submenu of choices whose image and subtitle repeat the chosen one (the first when none is).
std::shared_ptr<Menu> choiceMenu(QString title, const std::vector<Option>& options, qint64 chosen,
                                 const std::function<void(qint64)>& choose)
{
    // An option's position is the value passed to choose, so callers must keep the order of
    // options in step with the values they store.
    Menu::Children children;
    for (std::size_t index = 0; index < options.size(); ++index) {
        const auto position = static_cast<qint64>(index);
        children.push_back(choiceItem(options[index].title, options[index].symbol, [choose, position](MenuItem&) { choose(position); },
                                position == chosen));
    }
    // options must not be empty, since front() is read when the choice is out of range. With two
    // options and chosen at 2, the first one's icon and title are shown while no item is ticked.
    const Option& shown = chosen >= 0 && chosen < static_cast<qint64>(options.size()) ? options[static_cast<std::size_t>(chosen)]
                                                                                        : options.front();
    auto menu = Menu::make(std::move(title), std::move(children), menuIcon(shown.symbol));
    menu->subtitle = shown.title;
    return menu;
}

} // namespace

// An empty song list gives an empty inline section rather than null.
std::shared_ptr<Menu> LibraryMenus::playMenu(const MediaEntityPtr& entity, const SongList& songs) const
{
    auto section = Menu::make(QString(), {}, {}, {Attribute::displayInline});
    if (songs.empty())
        return section;
    const auto actions = actions_;
    // Makes the handler for one way of playing. The songs are copied into it, so it plays the list
    // the menu was built for.
    const auto play = [actions, songs](PlayWhen when, bool shuffled) {
        return [actions, songs, when, shuffled](MenuItem&) { actions->play(songs, when, shuffled); };
    };
    // A single song gets neither Play nor Continue Album; its section begins with the options
    // collected below.
    if (!std::dynamic_pointer_cast<Song>(entity)) {
        section->children.push_back(choiceItem(detailText("Play", "PlayerView"), QStringLiteral("play.fill"), play(PlayWhen::now, false)));
        const auto album = std::dynamic_pointer_cast<Album>(entity);
        const SongPtr current = actions_->currentSong();
        // The current song must be among the given songs for the album to be continued; isEqual
        // decides the match, not pointer identity.
        if (album && current && std::any_of(songs.begin(), songs.end(), [&](const SongPtr& song) { return song->isEqual(current.get()); }))
            section->children.push_back(choiceItem(detailText("Continue Album", "PlayerView"), QStringLiteral("opticaldisc.fill"),
                                             [actions, album](MenuItem&) { actions->continueAlbum(album); }));
    }
    std::vector<std::shared_ptr<MenuItem>> options;
    if (actions_->instantPlaylistCount() > 0) {
        options.push_back(choiceItem(detailText("Play Next", "PlayerView"), QStringLiteral("button-upnext"), play(PlayWhen::next, false)));
        options.push_back(choiceItem(detailText("Play Later", "PlayerView"), QStringLiteral("forward"), play(PlayWhen::later, false)));
    } else {
        // Without songs added after the current one, next and later are the same place.
        options.push_back(choiceItem(detailText("Play Next", "PlayerView"), QStringLiteral("forward"), play(PlayWhen::later, false)));
    }
    if (songs.size() > 1) {
        options.push_back(choiceItem(detailText("Shuffle", "PlayerView"), QStringLiteral("button-shuffle-20"), play(PlayWhen::now, true)));
        options.push_back(choiceItem(detailText("Shuffle Next", "PlayerView"), QStringLiteral("button-upnext"), play(PlayWhen::next, true)));
        if (actions_->instantPlaylistCount() > 0)
            options.push_back(choiceItem(detailText("Shuffle Later", "PlayerView"), QStringLiteral("forward"), play(PlayWhen::later, true)));
    }
    // One song yields one or two options, which stay directly in the section. Several songs yield
    // three, or five when instantPlaylistCount() is above 0; then the first stays in view and the
    // other two or four move into a submenu.
    if (options.size() <= 2) {
        section->children.insert(section->children.end(), options.begin(), options.end());
    } else {
        section->children.push_back(options.front());
        section->children.push_back(Menu::make(detailText("Play Options", "PlayerView"), Menu::Children(options.begin() + 1, options.end()),
                                               menuIcon(QStringLiteral("ellipsis"))));
    }
    return section;
}

std::shared_ptr<Menu> LibraryMenus::playlistMenu(const PlaylistPtr& playlist, const MenuPresenter& presenter,
                                                 std::optional<bool> hasSongs) const
{
    Menu::Children children;
    if (const auto sortable = std::dynamic_pointer_cast<SortablePlaylist>(playlist)) {
        // A caller that already knows whether there are songs passes hasSongs and spares the call
        // to songs(). An empty playlist gets no view choice but keeps its sort menu.
        if (hasSongs ? *hasSongs : !playlist->songs().empty()) {
            // The position is stored as the view mode: 0 for list, 1 for albums, 2 for folders.
            // Folders has to come last because it is optional; where it is missing, a stored 2
            // makes the menu show the list's icon and title.
            std::vector<Option> modes{{detailText("Playlist.ViewAs.List", "Playlist"), QStringLiteral("list.bullet")},
                                      {detailText("Albums", "Library"), QStringLiteral("square.grid.2x2")}};
            if (supportsFolderView(playlist))
                modes.push_back({detailText("Folders", "Library"), QStringLiteral("folder")});
            children.push_back(choiceMenu(detailText("Playlist.ViewAs", "Playlist"), modes, sortable->viewMode(),
                                          [sortable](qint64 mode) { sortable->setViewMode(mode); }));
        }
        children.push_back(sortMenu(sortable));
    }
    if (auto defaults = defaultPlayMenu(playlist))
        children.push_back(defaults);
    if (std::dynamic_pointer_cast<UserPlaylist>(playlist)) {
        addUserPlaylistItems(children, playlist, presenter);
    } else if (std::dynamic_pointer_cast<SystemLibraryPlaylist>(playlist)) {
        const auto actions = actions_;
        children.push_back(MenuItem::make(detailText("Playlist.DuplicateExt", "Playlist"), {},
                                          [actions, playlist](MenuItem&) { actions->duplicatePlaylist(playlist); }));
    }
    return Menu::make(detailText("Playlist.Manage", "Playlist"), std::move(children), menuIcon(QStringLiteral("gearshape")),
                      {Attribute::displayInline});
}

// Gives null unless the playlist is a user playlist or a smart one with a shuffle defaults key, so
// the result must be tested before use. The two closures hide which type it is, letting one menu
// serve both; position 1 stands for shuffle.
std::shared_ptr<Menu> LibraryMenus::defaultPlayMenu(const PlaylistPtr& playlist) const
{
    std::function<bool()> shuffled;
    std::function<void(bool)> setShuffled;
    if (const auto user = std::dynamic_pointer_cast<UserPlaylist>(playlist)) {
        shuffled = [user] { return user->playsShuffled(); };
        setShuffled = [user](bool value) { user->setPlaysShuffled(value); };
    } else if (const auto smart = std::dynamic_pointer_cast<SmartPlaylist>(playlist); smart && smart->shuffleDefaultsKey()) {
        shuffled = [smart] { return smart->playsShuffled(); };
        setShuffled = [smart](bool value) { smart->setPlaysShuffled(value); };
    } else {
        return nullptr;
    }
    const std::vector<Option> options{{detailText("Play", "PlayerView"), QStringLiteral("play.fill")},
                                      {detailText("Shuffle", "PlayerView"), QStringLiteral("button-shuffle-20")}};
    auto menu = choiceMenu(detailText("Playlist.ByDefault", "Playlist"), options, shuffled() ? 1 : 0,
                           [setShuffled](qint64 choice) { setShuffled(choice == 1); });
    // The row's subtitle names the default; the play glyph, drawn for the player's buttons, stood out
    // oversized among the menu's icons.
    menu->image = QIcon();
    return menu;
}

// Expects a UserPlaylist, which playlistMenu checks before calling; for another type the cast
// would give null, and that null would reach deletePlaylist.
void LibraryMenus::addUserPlaylistItems(Menu::Children& children, const PlaylistPtr& playlist, const MenuPresenter& presenter) const
{
    const auto actions = actions_;
    const auto user = std::dynamic_pointer_cast<UserPlaylist>(playlist);
    children.push_back(choiceItem(detailText("Rename", "Localizable"), QStringLiteral("pencil.line"),
                            [actions, playlist](MenuItem&) { actions->renamePlaylist(playlist); }));
    children.push_back(choiceItem(detailText("Duplicate", "Localizable"), QStringLiteral("plus.square.on.square"),
                            [actions, playlist](MenuItem&) { actions->duplicatePlaylist(playlist); }));
    children.push_back(choiceItem(detailText("Export", "Localizable"), QStringLiteral("square.and.arrow.up"),
                            [actions, playlist](MenuItem&) { actions->exportPlaylist(playlist); }));
    // The presenter is captured by value because the handler runs after this method has returned.
    // Its setBusy may be unset, hence the test, and it is deletePlaylist that decides when the
    // callback runs.
    auto remove = choiceItem(detailText("Delete", "Localizable"), QStringLiteral("trash"), [actions, user, presenter](MenuItem&) {
        actions->deletePlaylist(user, [presenter] {
            if (presenter.setBusy)
                presenter.setBusy(true);
        });
    });
    remove->attributes.push_back(Attribute::destructive);
    children.push_back(remove);
}

// Each handler sets either the field or the direction, not both, so the two groups are chosen
// independently. The directions sit in an inline menu of their own beneath the fields, and the
// subtitle names the current field.
std::shared_ptr<Menu> LibraryMenus::sortMenu(const std::shared_ptr<SortablePlaylist>& playlist)
{
    Menu::Children children;
    const PlaylistSortField field = playlist->sortField();
    for (const PlaylistSortField each : PlaylistSort::allFields())
        children.push_back(choiceItem(PlaylistSort::localizedTitle(each), PlaylistSort::symbolName(each),
                                [playlist, each](MenuItem&) { playlist->setSortField(each); }, each == field));
    Menu::Children directions;
    for (const PlaylistSortDirection each : PlaylistSort::allDirections()) {
        auto direction = MenuItem::make(PlaylistSort::localizedTitle(each), {}, [playlist, each](MenuItem&) { playlist->setSortDirection(each); });
        direction->isSelected = each == playlist->sortDirection();
        directions.push_back(direction);
    }
    children.push_back(Menu::make(QString(), std::move(directions), {}, {Attribute::displayInline}));
    auto menu = Menu::make(detailText("Sort.By", "Metadata"), std::move(children), menuIcon(QStringLiteral("arrow.up.arrow.down")));
    menu->subtitle = PlaylistSort::localizedTitle(field);
    return menu;
}

// The order of the tests matters: smart must be non-null before its description is read, and the
// defaults key must be present before its raw value is compared. Playlists that are not smart
// therefore give false.
bool LibraryMenus::supportsFolderView(const PlaylistPtr& playlist)
{
    const auto smart = std::dynamic_pointer_cast<SmartPlaylist>(playlist);
    return ApplicationConstants::appMajorVersion() >= 3 && smart && smart->description().defaultsKey &&
           smart->description().defaultsKey->rawValue == DefaultsKey::utilityListInTolvaFolder().rawValue;
}

// Makes one Album per album key, in the order the keys first occur, with the songs of each in
// their given order. Songs A1, B1, A2 give album A with two songs, then album B with one. Songs
// for which makeKey has no answer share a single group.
AlbumList LibraryMenus::albumsOf(const SongList& songs)
{
    // QHash keeps no insertion order, so the keys are also listed here as they turn up; iterating
    // the hash would shuffle the albums.
    std::vector<QString> order;
    QHash<QString, SongList> groups;
    for (const SongPtr& song : songs) {
        const QString key = AlbumRow::makeKey(song->albumTitle(), song->albumArtistName(), song->isPartOfCompilation()).value_or(QString());
        auto found = groups.find(key);
        if (found == groups.end()) {
            order.push_back(key);
            // insert returns the new entry's iterator, so the append below serves new and known
            // keys alike.
            found = groups.insert(key, {});
        }
        found->push_back(song);
    }
    AlbumList albums;
    albums.reserve(order.size());
    for (const QString& key : order) {
        // Each listed key was inserted together with a song, so this lookup adds nothing and
        // front() has an element to return.
        const SongList& group = groups[key];
        const SongPtr& first = group.front();
        std::optional<QString> artist;
        // The first song speaks for the whole group, giving title, artist, compilation flag and
        // year. A compilation gets no artist; otherwise the album artist is used or, failing that,
        // the song's own artist.
        if (!first->isPartOfCompilation())
            artist = first->albumArtistName() ? first->albumArtistName() : first->artistName();
        albums.push_back(std::make_shared<Album>(first->albumTitle(), artist, group, first->isPartOfCompilation(),
                                                 static_cast<int>(group.size()), first->yearReleased()));
    }
    return albums;
}

} // namespace Tolva
