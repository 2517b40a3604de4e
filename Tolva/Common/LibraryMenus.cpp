/*
 * Builds the menu trees for a song, album, playlist or other collection, and binds each item to a
 * call on the shared LibraryMenuActions. songMenu is the entry point: it resolves the entity to
 * songs, then adds the like, edit, playlist, play, go-to and manage parts that the request and the
 * songs allow. Item closures copy what they need, including the actions pointer and often the
 * whole request, so they still work after the LibraryMenus object is gone. After acting, many of
 * them report back through the request's presenter and completion.
 */
#include "Tolva/Common/LibraryMenus.h"

#include "Tolva/Common/DetailIcons.h"
#include "Tolva/Common/DetailLook.h"
#include "Tolva/Common/LibraryMenuActions.h"

#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/EntityStrings.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Graphics/MenuItem.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCoreUI/MenuConversion.h"

#include <algorithm>
#include <functional>

namespace Tolva {

using VeskKitCore::Menu;
using VeskKitCore::MenuElement;
using VeskKitCore::MenuItem;
using Attribute = VeskKitCore::MenuElement::Attribute;

namespace {

// An empty list answers false, unlike plain std::all_of. Without that, an entity with no songs
// would count as liked, skipped and hidden all at once.
bool all(const SongList& songs, bool (Song::*flag)() const)
{
    return !songs.empty() && std::all_of(songs.begin(), songs.end(), [flag](const SongPtr& song) { return ((*song).*flag)(); });
}

// An empty list answers false here too, so "none of them is a system item" also holds for no
// songs; callers that need songs test for empty separately.
bool any(const SongList& songs, bool (Song::*flag)() const)
{
    return std::any_of(songs.begin(), songs.end(), [flag](const SongPtr& song) { return ((*song).*flag)(); });
}

std::shared_ptr<MenuItem> item(QString title, const QString& symbol, MenuItem::Action action,
                               std::vector<Attribute> attributes = {})
{
    return MenuItem::make(std::move(title), menuIcon(symbol), std::move(action), std::move(attributes));
}

void finish(const MenuRequest& request, bool changed)
{
    if (request.completion)
        request.completion(changed);
}

// Call this after the change has been made, because the presenter reads the marks again from the
// songs.
void refresh(const MenuRequest& request)
{
    if (request.presenter.refreshState)
        request.presenter.refreshState();
}

void markBusy(const MenuPresenter& presenter)
{
    if (presenter.setBusy)
        presenter.setBusy(true);
}

const VeskKitCore::Defaults::Key& firstSkipAlertKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("didShowFirstSkipAlert"));
    return key;
}

} // namespace

bool MenuRequest::excludes(MenuSection section) const
{
    return std::find(excluded.begin(), excluded.end(), section) != excluded.end();
}

LibraryMenus::LibraryMenus(std::shared_ptr<LibraryMenuActions> actions) : actions_(std::move(actions)) {}

// A null entity, or one that is neither a song nor a collection, fails both casts and gives an
// empty list.
SongList LibraryMenus::songsOf(const MediaEntityPtr& entity)
{
    if (auto song = std::dynamic_pointer_cast<Song>(entity))
        return {song};
    if (auto collection = std::dynamic_pointer_cast<SongCollection>(entity))
        return collection->songs();
    return {};
}

std::shared_ptr<Menu> LibraryMenus::songMenu(const MenuRequest& request) const
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Resolved once while the menu is built; the items act on this list even if the collection
    // changes while the menu is open.
    const SongList songs = songsOf(request.entity);
    const auto actions = actions_;
    // Songs on a nearby device can only be imported, so this returns before any item that would
    // change, play or reveal them.
    if (request.isRemote) {
        auto import = item(detailText(songs.size() == 1 ? "Import" : "Import.All", "Import"), QStringLiteral("arrow.down.circle"),
                           [actions, songs](MenuItem&) { actions->downloadFromPeer(songs); });
        return Menu::make(QString(), {import});
    }
    const auto playlist = std::dynamic_pointer_cast<Playlist>(request.entity);
    Menu::Children children;
    if (!songs.empty()) {
        children.push_back(likeItem(request, songs));
        children.push_back(item(detailText("Metadata.Edit", "Metadata"), QStringLiteral("info.circle"),
                                [actions, songs](MenuItem&) { actions->openGetInfo(songs); }));
        // For a playlist the entity is the target that songs are added to; for anything else its
        // songs are what gets added, and the title ends in an ellipsis.
        const QString addTitle = playlist ? detailText("Playlist.AddSongs", "Playlist")
                                          : detailText("Playlist.AddTo", "Playlist") + QChar(0x2026);
        children.push_back(item(addTitle, QStringLiteral("plus.circle"),
                                [actions, songs](MenuItem&) { actions->addToPlaylist(songs); }));
        // The rows' own references go, so a song listed twice loses the copy the user pointed at.
        const auto user = std::dynamic_pointer_cast<UserPlaylist>(request.collection);
        // Needs both a user playlist as the surrounding list and known row positions. The test is
        // on request.collection, not on the entity, since the song is removed from the list it is
        // shown in.
        if (user && !request.referenceIndexes.empty()) {
            children.push_back(item(detailText("Playlist.RemoveFrom", "Playlist"), QStringLiteral("minus.circle"),
                                    [actions, user, indexes = request.referenceIndexes, request](MenuItem&) {
                                        actions->removeFromPlaylist(user, indexes);
                                        // True makes the caller read its list again, as the
                                        // removed rows are still on show.
                                        finish(request, true);
                                    },
                                    {Attribute::destructive}));
        }
    }
    if (!request.excludes(MenuSection::play))
        children.push_back(playMenu(request.entity, songs));
    // goToGroup returns null when it has nothing to offer, and a null child must not enter the
    // tree.
    if (auto group = goToGroup(request))
        children.push_back(group);
    // One system library item among the songs is enough to leave this out, and playlists never get
    // it.
    if (!songs.empty() && !playlist && !any(songs, &Song::isSystemLibraryItem))
        children.push_back(item(detailText("Show in Finder", "Localizable"), QStringLiteral("folder"),
                                [actions, songs](MenuItem&) { actions->showInFileManager(songs); }));
    if (!request.excludes(MenuSection::manage)) {
        if (playlist)
            children.push_back(playlistMenu(playlist, request.presenter, !songs.empty()));
        else
            children.push_back(manageMenu(request, songs, request.excludes(MenuSection::manageDestructive)));
    }
    return Menu::make(QString(), std::move(children));
}

// The item likes unless every song is liked already. With two of three songs liked, allLiked is
// false, so the title offers to like and the click sets all three to favourite; the next menu then
// offers to undo it for all three.
std::shared_ptr<MenuElement> LibraryMenus::likeItem(const MenuRequest& request, const SongList& songs) const
{
    const bool allLiked = all(songs, &Song::isFavorite);
    const auto actions = actions_;
    return item(detailText(allLiked ? "Liked.Dislike" : "Liked.Like", "Library"),
                QString::fromLatin1(allLiked ? "heart.slash.fill" : "heart"), [actions, songs, allLiked, request](MenuItem&) {
                    // The favourite is stored first so that refresh sees the new mark. Completion
                    // gets false because the rows themselves stay where they are.
                    actions->setFavorite(!allLiked, songs);
                    refresh(request);
                    finish(request, false);
                });
}

// A song can lead to its album artist and its album; an album leads to its artist only, as it is
// already the album. Other entities yield null, and so does a request that excludes the links that
// were found.
std::shared_ptr<Menu> LibraryMenus::goToGroup(const MenuRequest& request) const
{
    ArtistPtr artist;
    AlbumPtr album;
    if (const auto song = std::dynamic_pointer_cast<Song>(request.entity)) {
        artist = song->albumArtist();
        album = song->album();
    } else if (const auto entityAlbum = std::dynamic_pointer_cast<Album>(request.entity)) {
        artist = entityAlbum->artist();
    }
    const auto actions = actions_;
    Menu::Children children;
    if (artist && !request.excludes(MenuSection::goToArtist)) {
        auto goTo = item(detailText("Go to Artist", "Library"), QStringLiteral("music.microphone"),
                         [actions, artist](MenuItem&) { actions->showArtist(artist); });
        goTo->subtitle = artist->name().value_or(EntityStrings::unknownArtist());
        children.push_back(goTo);
    }
    if (album && !request.excludes(MenuSection::goToAlbum)) {
        auto open = item(detailText("Open Album", "Library"), QStringLiteral("opticaldisc.fill"),
                         [actions, album](MenuItem&) { actions->showAlbum(album); });
        open->subtitle = album->title().value_or(EntityStrings::unknownAlbum());
        children.push_back(open);
    }
    if (children.empty())
        return nullptr;
    // Inline display puts the links directly into the surrounding menu as a group rather than
    // behind a submenu.
    return Menu::make(QString(), std::move(children), {}, {Attribute::displayInline});
}

// Copying paths is left out as soon as one song is a system library item. With
// leavesOutDestructive the hide, show and delete items go, while the skip item stays.
std::shared_ptr<Menu> LibraryMenus::manageMenu(const MenuRequest& request, const SongList& songs,
                                               bool leavesOutDestructive) const
{
    const auto actions = actions_;
    Menu::Children children;
    // Sharing on the desktop: the files' paths to the clipboard.
    if (!any(songs, &Song::isSystemLibraryItem))
        children.push_back(item(detailText("Copy File Path", "Localizable"), QStringLiteral("doc.on.doc"),
                                [actions, songs](MenuItem&) { actions->copyFilePaths(songs); }));
    addSkipItem(children, request, songs);
    if (!leavesOutDestructive)
        addDestructiveItems(children, request, songs);
    const bool isSong = std::dynamic_pointer_cast<Song>(request.entity) != nullptr;
    return Menu::make(isSong ? detailText("Metadata.ManageSong", "Metadata") : detailText("Manage", "Localizable"), std::move(children),
                      menuIcon(QStringLiteral("gearshape")));
}

// Toggles like likeItem: unless every song is skipped already, choosing it makes all of them
// skipped. Only switching skipping on can raise the explanation; including songs again acts at
// once.
void LibraryMenus::addSkipItem(Menu::Children& children, const MenuRequest& request, const SongList& songs) const
{
    const bool allSkipped = all(songs, &Song::skipWhenShuffling);
    const auto actions = actions_;
    // Holds copies of the songs and request because the confirmation may run it after the menu
    // item's own closure has finished.
    auto skip = [actions, songs, request](bool value) {
        actions->setSkipWhenShuffling(value, songs);
        refresh(request);
        finish(request, false);
    };
    children.push_back(item(detailText(allSkipped ? "Settings.IncludeInShuffle" : "Settings.SkipWhenShuffling", "Settings"),
                            QString::fromLatin1(allSkipped ? "checkmark.circle" : "forward.end.alt"),
                            [actions, allSkipped, skip](MenuItem&) {
                                if (allSkipped || VeskKitCore::Defaults::boolFor(firstSkipAlertKey())) {
                                    skip(!allSkipped);
                                    return;
                                }
                                // The first request to skip explains what skipping means, once.
                                actions->confirm(detailText("Alert.Skip.Title", "Library"), detailText("Alert.Skip.Message", "Library"),
                                                 detailText("Settings.SkipWhenShuffling", "Settings"), false,
                                                 [skip] { skip(true); });
                                // Stored whatever the user answers. Cancelling the first alert
                                // leaves the songs as they were, and the next request to skip
                                // takes effect without asking.
                                VeskKitCore::Defaults::setBool(true, firstSkipAlertKey());
                            }));
}

// Offers at most one of show and hide, then always a delete item. All hidden gives show; otherwise
// all system items gives hide; a mix gives neither. For two system songs and one file, none of
// them hidden, the menu has only a disabled delete.
void LibraryMenus::addDestructiveItems(Menu::Children& children, const MenuRequest& request, const SongList& songs) const
{
    const auto actions = actions_;
    const bool allHidden = all(songs, &Song::isHidden);
    if (allHidden) {
        children.push_back(item(detailText("Show On Library", "Library"), QStringLiteral("eye"), [actions, songs, request](MenuItem&) {
            actions->setHidden(false, songs);
            // Showing songs again can change what the list contains, so the caller is told to read
            // it again.
            finish(request, true);
        }));
    } else if (all(songs, &Song::isSystemLibraryItem)) {
        const QString title = detailText("Alert.Hide.TitleFormatted", "Library").arg(DisplayUtilities::quotedName(request.entity.get()));
        children.push_back(item(detailText("Hidden.FromLibrary", "Library"), QStringLiteral("eye.slash"),
                                [actions, songs, request, title](MenuItem&) {
                                    actions->confirm(title, detailText("Alert.Hide.Message", "Library"),
                                                     detailText("Hidden.FromLibrary", "Library"), true, [actions, songs, request] {
                                                         // Runs only after the user confirms. Completion gets
                                                         // false, and the presenter is marked busy instead,
                                                         // as the item is about to leave the list.
                                                         actions->setHidden(true, songs);
                                                         finish(request, false);
                                                         markBusy(request.presenter);
                                                     });
                                },
                                {Attribute::destructive}));
    }
    // A single system library item blocks deletion for the whole selection, and so does an empty
    // one. The item then stays visible but disabled.
    const bool deletable = !songs.empty() && !any(songs, &Song::isSystemLibraryItem);
    std::vector<Attribute> attributes{Attribute::destructive};
    if (!deletable)
        attributes.push_back(Attribute::disabled);
    children.push_back(item(detailText("Delete", "Localizable"), QStringLiteral("trash"), [actions, songs, request](MenuItem&) {
        // The row turns busy only once the user has chosen to delete.
        actions->deleteSongs(songs, [request](bool confirmed) {
            if (confirmed)
                markBusy(request.presenter);
            // Reported after a refusal as well, so the caller always learns that the question was
            // answered.
            finish(request, false);
        });
    }, std::move(attributes)));
}

// A null menu is accepted and gives null like an empty one, so callers must check the result
// before popping it up.
QMenu* LibraryMenus::shown(const std::shared_ptr<VeskKitCore::Menu>& menu, QWidget* parent)
{
    if (!menu || menu->children.empty())
        return nullptr;
    return VeskKitCore::uiMenu(*menu, parent);
}

} // namespace Tolva
