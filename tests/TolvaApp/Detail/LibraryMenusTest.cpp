// Item menus follow the entity and where it shows; deletion is confirmed before a row is marked busy.
#include "FakeDetailActions.h"

#include "Tolva/Common/LibraryMenus.h"

#include "TolvaCore/Playlists/SmartPlaylist.h"
#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"

#include "Support/TemporaryHome.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Graphics/MenuItem.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Tolva;
using DetailTesting::FakeDetailActions;
using DetailTesting::makeSong;
using VeskKitCore::Menu;
using VeskKitCore::MenuElement;
using VeskKitCore::MenuItem;

// Gives the expected titles through the same tables of localized strings, so the menus are
// compared by key and not by English wording.
QString menuText(const char* key, const char* table)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QString::fromLatin1(table));
}

// A menu as text: items by title ("!" marks destructive, "-" disabled, "*" selected), submenus as
// "title{…}", inline groups as "[…]".
QString describe(const MenuElement& element)
{
    // The marks are added in a fixed order, so a destructive item that is also disabled always
    // reads "!-". Expected texts have to follow that order.
    QString marks;
    if (element.hasAttribute(MenuElement::Attribute::destructive))
        marks += QLatin1Char('!');
    if (element.hasAttribute(MenuElement::Attribute::disabled))
        marks += QLatin1Char('-');
    if (element.isSelected)
        marks += QLatin1Char('*');
    // Marks are written for plain items only. A submenu or an inline group is described by its
    // title and children, so a disabled submenu would look like an enabled one.
    const auto* menu = dynamic_cast<const Menu*>(&element);
    if (!menu)
        return element.title + marks;
    QStringList children;
    for (const auto& child : menu->children)
        children << describe(*child);
    if (menu->hasAttribute(MenuElement::Attribute::displayInline))
        return QLatin1Char('[') + children.join(QLatin1Char('|')) + QLatin1Char(']');
    return menu->title + QLatin1Char('{') + children.join(QLatin1Char('|')) + QLatin1Char('}');
}

// Describes the children without the outer menu's title, so a comparison shows which sections
// stand at the top level and in what order.
QStringList topLevel(const Menu& menu)
{
    QStringList children;
    for (const auto& child : menu.children)
        children << describe(*child);
    return children;
}

// The item of a menu tree with this title, depth first.
std::shared_ptr<MenuItem> findItem(const Menu& menu, const QString& title)
{
    for (const auto& child : menu.children) {
        // Only items can match. A submenu with the wanted title is searched but not returned, and
        // when a title occurs twice the first one in menu order wins.
        if (auto item = std::dynamic_pointer_cast<MenuItem>(child); item && item->title == title)
            return item;
        if (const auto sub = std::dynamic_pointer_cast<Menu>(child))
            if (auto found = findItem(*sub, title))
                return found;
    }
    return nullptr;
}

// Runs an item's action as a click would. A missing title fails the test but returns only from
// this helper, so the calling test goes on with its next line.
void choose(const Menu& menu, const QString& title)
{
    const auto item = findItem(menu, title);
    ASSERT_TRUE(item) << title.toStdString() << " in " << topLevel(menu).join(QLatin1Char(' ')).toStdString();
    item->action(*item);
}

class LibraryMenusTest : public ::testing::Test {
protected:
    TestSupport::TemporaryHome home;
    std::shared_ptr<FakeDetailActions> actions = std::make_shared<FakeDetailActions>();
    // Shares the fake actions with the fixture, so whatever a menu item does can be read from
    // actions->calls.
    LibraryMenus menus{actions};

    QString manageOf(const char* key, const char* table, const QStringList& children) const
    {
        return menuText(key, table) + QLatin1Char('{') + children.join(QLatin1Char('|')) + QLatin1Char('}');
    }
    // The expected children of the manage submenu for a visible file. Leaving out the destructive
    // part removes only the delete item.
    QStringList songManage(bool destructive = true) const
    {
        QStringList children{menuText("Copy File Path", "Localizable"), menuText("Settings.SkipWhenShuffling", "Settings")};
        if (destructive)
            children << menuText("Delete", "Localizable") + QLatin1Char('!');
        return children;
    }
};

TEST_F(LibraryMenusTest, RemoteEntitiesOfferOnlyTheirImport)
{
    const auto one = makeSong(QStringLiteral("One"));
    const auto album = std::make_shared<Album>(QStringLiteral("A"), QStringLiteral("B"), SongList{one, makeSong(QStringLiteral("Two"))},
                                               false, 2, std::nullopt);
    const auto empty = std::make_shared<Album>(QStringLiteral("E"), QStringLiteral("B"), SongList{}, false, 0, std::nullopt);
    struct Case {
        MediaEntityPtr entity;
        const char* key;
    };
    // The wording follows the kind of entity and not the number of songs: an album without songs
    // still offers to import all.
    for (const Case& each : {Case{one, "Import"}, Case{album, "Import.All"}, Case{empty, "Import.All"}}) {
        MenuRequest request;
        request.entity = each.entity;
        request.isRemote = true;
        const auto menu = menus.songMenu(request);
        EXPECT_EQ(topLevel(*menu), QStringList{menuText(each.key, "Import")}) << each.key;
    }
    MenuRequest request;
    request.entity = album;
    request.isRemote = true;
    choose(*menus.songMenu(request), menuText("Import.All", "Import"));
    EXPECT_EQ(actions->calls, QStringList{QStringLiteral("import:One,Two")});
}

TEST_F(LibraryMenusTest, ItemMenusFollowTheEntityAndWhereItIsShown)
{
    const auto song = makeSong(QStringLiteral("Song"), QStringLiteral("Artist"), QStringLiteral("Album"));
    const auto artist = std::make_shared<Artist>(QStringLiteral("Artist"), AlbumList{}, SongList{song});
    const auto album = std::make_shared<Album>(QStringLiteral("Album"), QStringLiteral("Artist"), SongList{song}, false, 1, 2001);
    // Only the album is linked for now. With no artist set, the cases below expect Open Album
    // alone, and the artist is added after the loop.
    song->setAlbum(album);
    const auto user = std::make_shared<UserPlaylist>(QStringLiteral("Mine"), SongList{song});
    SmartPlaylist::Description description;
    description.name = QStringLiteral("Smart");
    const auto smart = std::make_shared<SmartPlaylist>(description, [song](SmartPlaylist&) { return SongList{song}; });
    const auto empty = std::make_shared<UserPlaylist>(QStringLiteral("Empty"), SongList{});

    const QString like = menuText("Liked.Like", "Library");
    const QString info = menuText("Metadata.Edit", "Metadata");
    // The ellipsis is not part of the localized string, so it is appended here as a character.
    const QString addTo = menuText("Playlist.AddTo", "Playlist") + QChar(0x2026);
    const QString playNext = QStringLiteral("[") + menuText("Play Next", "PlayerView") + QStringLiteral("]");
    const QString openAlbum = QStringLiteral("[") + menuText("Open Album", "Library") + QStringLiteral("]");
    const QString reveal = menuText("Show in Finder", "Localizable");
    const QString songManage = manageOf("Metadata.ManageSong", "Metadata", this->songManage());

    struct Case {
        const char* name;
        MenuRequest request;
        QStringList expected;
    };
    MenuRequest inUser;
    inUser.entity = song;
    inUser.collection = user;
    inUser.referenceIndexes = {0};
    // Differs from the row above only in its collection, so the missing remove item is due to the
    // playlist being a smart one.
    MenuRequest inSmart = inUser;
    inSmart.collection = smart;
    MenuRequest noGoTo;
    noGoTo.entity = song;
    noGoTo.excluded = {MenuSection::goToAlbum, MenuSection::goToArtist, MenuSection::manageDestructive};
    MenuRequest noManage;
    noManage.entity = song;
    noManage.excluded = {MenuSection::manage, MenuSection::play};
    MenuRequest emptyPlaylist;
    emptyPlaylist.entity = empty;
    const std::vector<Case> cases{
        {"user playlist row", inUser,
         {like, info, addTo, menuText("Playlist.RemoveFrom", "Playlist") + QLatin1Char('!'), playNext, openAlbum, reveal, songManage}},
        {"smart playlist row", inSmart, {like, info, addTo, playNext, openAlbum, reveal, songManage}},
        {"no go-to, no destructive", noGoTo,
         {like, info, addTo, playNext, reveal, manageOf("Metadata.ManageSong", "Metadata", this->songManage(false))}},
        {"no manage, no play", noManage, {like, info, addTo, openAlbum, reveal}},
        {"empty user playlist", emptyPlaylist, {}},
    };
    for (const Case& each : cases) {
        const QStringList shown = topLevel(*menus.songMenu(each.request));
        // This menu also contains the playlist's own menu, so parts of it are checked instead of
        // the whole text. The empty expected list in the table is not compared.
        if (QLatin1String(each.name) == QLatin1String("empty user playlist")) {
            // No like, info, playlist or file items; the empty play section, then the playlist's own menu.
            ASSERT_EQ(shown.size(), 2) << shown.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(shown[0], QStringLiteral("[]"));
            EXPECT_TRUE(shown[1].startsWith(QStringLiteral("[") + menuText("Sort.By", "Metadata"))) << shown[1].toStdString();
            EXPECT_TRUE(shown[1].contains(menuText("Rename", "Localizable")));
            // View-as is not offered for a playlist without songs, while sorting and renaming
            // still are.
            EXPECT_FALSE(shown[1].contains(menuText("Playlist.ViewAs", "Playlist")));
            continue;
        }
        EXPECT_EQ(shown, each.expected) << each.name << ": " << shown.join(QLatin1Char(' ')).toStdString();
    }
    // An album with an artist goes to the artist; a song with one goes to both.
    album->setArtist(artist);
    // Set only after the table has run, since the go-to items appear as soon as the links exist
    // and would change the expected lists above.
    song->setAlbumArtist(artist);
    MenuRequest albumRequest;
    albumRequest.entity = album;
    EXPECT_TRUE(topLevel(*menus.songMenu(albumRequest)).contains(QStringLiteral("[") + menuText("Go to Artist", "Library") + QStringLiteral("]")));
    MenuRequest songRequest;
    songRequest.entity = song;
    EXPECT_TRUE(topLevel(*menus.songMenu(songRequest))
                    .contains(QStringLiteral("[") + menuText("Go to Artist", "Library") + QLatin1Char('|') + menuText("Open Album", "Library") +
                              QStringLiteral("]")));
}

TEST_F(LibraryMenusTest, RemoveFromPlaylistTakesTheRowsOwnCopy)
{
    const auto a = makeSong(QStringLiteral("A"));
    const auto b = makeSong(QStringLiteral("B"));
    const auto playlist = std::make_shared<UserPlaylist>(QStringLiteral("Twice"), SongList{a, b, a});
    bool reload = false;
    MenuRequest request;
    request.entity = a;
    request.collection = playlist;
    // Song A stands at 0 and 2, and the menu was opened on the last copy. Removing by index leaves
    // A,B; removing the first match of the song would leave B,A.
    request.referenceIndexes = {2};
    request.completion = [&](bool changed) { reload = changed; };
    choose(*menus.songMenu(request), menuText("Playlist.RemoveFrom", "Playlist"));
    EXPECT_EQ(actions->calls, QStringList{QStringLiteral("remove:2")});
    EXPECT_EQ(FakeDetailActions::titles(playlist->resolvedSongs()), QStringLiteral("A,B"));
    EXPECT_TRUE(reload);
    // Several rows go from the last, so each index still names its row.
    const auto again = std::make_shared<UserPlaylist>(QStringLiteral("Again"), SongList{a, b, a, b});
    actions->calls.clear();
    request.collection = again;
    request.entity = std::make_shared<CollectionEntity>(QStringLiteral("Again"), SongList{a, b});
    // From A,B,A,B the row at 3 goes first and then the one at 0, which leaves B,A. The other way
    // round the list would have only three rows left when index 3 came up.
    request.referenceIndexes = {0, 3};
    choose(*menus.songMenu(request), menuText("Playlist.RemoveFrom", "Playlist"));
    EXPECT_EQ(actions->calls, QStringList{QStringLiteral("remove:0,3")}) << "one edit for all the rows";
    EXPECT_EQ(FakeDetailActions::titles(again->resolvedSongs()), QStringLiteral("B,A"));
}

TEST_F(LibraryMenusTest, DeleteMarksTheRowBusyOnlyOnceConfirmed)
{
    const auto song = makeSong(QStringLiteral("Gone"));
    for (const bool confirmed : {false, true}) {
        actions->calls.clear();
        actions->confirms = confirmed;
        // The fake keeps the answer in pendingConfirmation until the test runs it, which makes the
        // moment between the question and the answer visible.
        actions->answersLater = true;
        int busy = 0;
        int completions = 0;
        MenuRequest request;
        request.entity = song;
        // Only calls that turn the busy state on are counted, so clearing it later does not
        // disturb the number.
        request.presenter.setBusy = [&](bool value) { busy += value ? 1 : 0; };
        request.completion = [&](bool) { ++completions; };
        choose(*menus.songMenu(request), menuText("Delete", "Localizable"));
        EXPECT_EQ(busy, 0) << "busy before the answer";
        ASSERT_TRUE(actions->pendingConfirmation);
        actions->pendingConfirmation();
        EXPECT_EQ(busy, confirmed ? 1 : 0);
        // The completion runs once whether the user agreed or declined, so a caller can rely on it
        // to finish up.
        EXPECT_EQ(completions, 1);
        // The request is recorded when it is made, so it appears in the declined round as well and
        // does not show that anything was deleted.
        EXPECT_EQ(actions->calls, QStringList{QStringLiteral("delete:Gone")});
    }
}

TEST_F(LibraryMenusTest, ManageSectionFollowsTheSongsStates)
{
    using DetailTesting::SystemSong;
    Song::Parameters parameters;
    parameters.title = QStringLiteral("Sys");
    const auto system = std::make_shared<SystemSong>(parameters);
    const auto file = makeSong(QStringLiteral("File"));
    const auto hidden = makeSong(QStringLiteral("Hidden"));
    hidden->setHidden(true);
    const QString copy = menuText("Copy File Path", "Localizable");
    const QString skip = menuText("Settings.SkipWhenShuffling", "Settings");
    const QString remove = menuText("Delete", "Localizable");
    struct Case {
        const char* name;
        SongList songs;
        QStringList expected;
    };
    // One system song in the selection is enough to disable Delete and to remove Copy File Path.
    // Hiding is offered only when the selection is system songs alone, and a hidden song gets the
    // item that shows it again.
    const std::vector<Case> cases{
        {"files and system songs", {file, system}, {skip, remove + QStringLiteral("!-")}},
        {"hidden file", {hidden}, {copy, skip, menuText("Show On Library", "Library"), remove + QLatin1Char('!')}},
        {"system songs only", {system}, {skip, menuText("Hidden.FromLibrary", "Library") + QLatin1Char('!'), remove + QStringLiteral("!-")}},
    };
    for (const Case& each : cases) {
        MenuRequest request;
        request.entity = std::make_shared<CollectionEntity>(QStringLiteral("Some"), each.songs);
        // Called directly with the songs instead of through songMenu(), so the manage section is
        // tested without the sections around it.
        const auto manage = menus.manageMenu(request, each.songs, false);
        QStringList shown;
        for (const auto& child : manage->children)
            shown << describe(*child);
        EXPECT_EQ(shown, each.expected) << each.name;
        EXPECT_EQ(manage->title, menuText("Manage", "Localizable"));
    }
    // Showing hidden songs again asks nothing and reloads the caller's list.
    bool reload = false;
    MenuRequest request;
    request.entity = hidden;
    request.completion = [&](bool changed) { reload = changed; };
    choose(*menus.songMenu(request), menuText("Show On Library", "Library"));
    // The 0 is the new hidden state, followed by the song's title. No question is recorded before
    // it, and reload is already set when the action returns.
    EXPECT_EQ(actions->calls, QStringList{QStringLiteral("hidden:0:Hidden")});
    EXPECT_TRUE(reload);
}

TEST_F(LibraryMenusTest, TheFirstSkipExplainsOnceEvenWhenCancelled)
{
    const auto song = makeSong(QStringLiteral("Skip"));
    // The explanation is answered with no, so the first choice must record the question and
    // nothing else.
    actions->confirms = false;
    MenuRequest request;
    request.entity = song;
    const QString skip = menuText("Settings.SkipWhenShuffling", "Settings");
    choose(*menus.songMenu(request), skip);
    ASSERT_EQ(actions->calls.size(), 1);
    EXPECT_TRUE(actions->calls[0].startsWith(QStringLiteral("ask:")));
    actions->calls.clear();
    // The question counts as shown although it was cancelled, so the second choice sets the skip
    // at once without asking again.
    choose(*menus.songMenu(request), skip);
    EXPECT_EQ(actions->calls, QStringList{QStringLiteral("skip:1:Skip")});
}

TEST_F(LibraryMenusTest, PlaySectionsFromATable)
{
    const auto one = makeSong(QStringLiteral("One"));
    const auto two = makeSong(QStringLiteral("Two"));
    const auto album = std::make_shared<Album>(QStringLiteral("A"), QStringLiteral("B"), SongList{one, two}, false, 2, std::nullopt);
    const QString play = menuText("Play", "PlayerView");
    const QString next = menuText("Play Next", "PlayerView");
    const QString later = menuText("Play Later", "PlayerView");
    const QString shuffle = menuText("Shuffle", "PlayerView");
    const QString shuffleNext = menuText("Shuffle Next", "PlayerView");
    const QString shuffleLater = menuText("Shuffle Later", "PlayerView");
    const QString continueAlbum = menuText("Continue Album", "PlayerView");
    const QString options = menuText("Play Options", "PlayerView");
    struct Case {
        const char* name;
        MediaEntityPtr entity;
        qint64 instant;
        SongPtr playing;
        QString expected;
    };
    // The trailing underscore is needed because inline is a keyword. Together with the next helper
    // it writes text in the form that describe() gives.
    const auto inline_ = [](const QStringList& items) { return QLatin1Char('[') + items.join(QLatin1Char('|')) + QLatin1Char(']'); };
    const auto sub = [&](const QStringList& items) { return options + QLatin1Char('{') + items.join(QLatin1Char('|')) + QLatin1Char('}'); };
    // The later items appear only when songs were already added. A single song gets neither Play
    // nor the options submenu. Continue Album needs an album whose song is playing; a plain
    // collection with the same two songs does not get it.
    const std::vector<Case> cases{
        {"song, nothing added", one, 0, nullptr, inline_({next})},
        {"song, songs added", one, 3, nullptr, inline_({next, later})},
        {"album, songs added", album, 3, nullptr, inline_({play, next, sub({later, shuffle, shuffleNext, shuffleLater})})},
        {"album playing", album, 0, two, inline_({play, continueAlbum, next, sub({shuffle, shuffleNext})})},
        {"artist-like collection playing", std::make_shared<CollectionEntity>(QStringLiteral("C"), SongList{one, two}), 0, two,
         inline_({play, next, sub({shuffle, shuffleNext})})},
    };
    for (const Case& each : cases) {
        // Both values are read from the fake while the menu is built, so they have to be set
        // before playMenu() is called.
        actions->instantCount = each.instant;
        actions->playing = each.playing;
        EXPECT_EQ(describe(*menus.playMenu(each.entity, LibraryMenus::songsOf(each.entity))), each.expected) << each.name;
    }
    // Without songs added after the current one, "next" plays later, right after it.
    actions->instantCount = 0;
    actions->calls.clear();
    MenuRequest request;
    request.entity = one;
    choose(*menus.songMenu(request), next);
    // The recorded number is that of PlayWhen::later, although the item chosen was Play Next.
    EXPECT_EQ(actions->calls, QStringList{QStringLiteral("play:%1:0:One").arg(static_cast<int>(PlayActions::PlayWhen::later))});
}

TEST_F(LibraryMenusTest, PlaylistMenusChooseViewSortAndDefaultPlay)
{
    const auto song = makeSong(QStringLiteral("S"));
    const auto playlist = std::make_shared<UserPlaylist>(QStringLiteral("P"), SongList{song});
    playlist->setViewMode(2); // folders: not offered for a user playlist, so no option is chosen
    const auto menu = menus.playlistMenu(playlist, {});
    // An item that is the current choice would end in "*", so the plain text expected here also
    // shows that neither option is marked.
    const QString shown = describe(*menu);
    EXPECT_TRUE(shown.contains(menuText("Playlist.ViewAs", "Playlist") + QLatin1Char('{') + menuText("Playlist.ViewAs.List", "Playlist") +
                               QLatin1Char('|') + menuText("Albums", "Library") + QLatin1Char('}')))
        << shown.toStdString();
    const auto viewAs = std::dynamic_pointer_cast<Menu>(menu->children.front());
    ASSERT_TRUE(viewAs);
    // The stored folder mode is not on offer, so the row names the list view instead.
    EXPECT_EQ(viewAs->subtitle, menuText("Playlist.ViewAs.List", "Playlist"));
    choose(*menu, menuText("Albums", "Library"));
    EXPECT_EQ(playlist->viewMode(), 1);
    // The menu was built once, before the view mode changed. Its actions still work on the
    // playlist itself, so it can be used for several choices in a row.
    choose(*menu, PlaylistSort::localizedTitle(PlaylistSortField::title));
    choose(*menu, PlaylistSort::localizedTitle(PlaylistSortDirection::descending));
    EXPECT_EQ(playlist->sortField(), PlaylistSortField::title);
    EXPECT_EQ(playlist->sortDirection(), PlaylistSortDirection::descending);
    // The default-play row names its choice in words and carries no glyph of its own.
    const auto byDefault = std::find_if(menu->children.begin(), menu->children.end(), [](const auto& child) {
        return child->title == menuText("Playlist.ByDefault", "Playlist");
    });
    ASSERT_NE(byDefault, menu->children.end());
    const auto defaults = std::dynamic_pointer_cast<Menu>(*byDefault);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->subtitle, menuText("Play", "PlayerView"));
    EXPECT_TRUE(defaults->image.isNull());
    choose(*menu, menuText("Shuffle", "PlayerView"));
    EXPECT_TRUE(playlist->playsShuffled());
    // The playlist's delete marks its presenter busy only when confirmed.
    int busy = 0;
    actions->confirms = false;
    // The callback counts any call, whatever its value, so a declined delete must not touch the
    // busy state at all.
    choose(*menus.playlistMenu(playlist, {{}, [&](bool) { ++busy; }}), menuText("Delete", "Localizable"));
    EXPECT_EQ(busy, 0);
    // A smart playlist without a shuffle key has no default-play choice.
    SmartPlaylist::Description description;
    description.name = QStringLiteral("Smart");
    // The description has only a name and so no shuffle key, which leaves no place to keep a
    // default-play choice.
    const auto smart = std::make_shared<SmartPlaylist>(description, [song](SmartPlaylist&) { return SongList{song}; });
    EXPECT_FALSE(describe(*menus.playlistMenu(smart, {})).contains(menuText("Playlist.ByDefault", "Playlist")));
    EXPECT_FALSE(LibraryMenus::supportsFolderView(smart));
}

TEST_F(LibraryMenusTest, AlbumsOfSongsGroupByKeyInFirstOrder)
{
    const auto a1 = makeSong(QStringLiteral("a1"), QStringLiteral("X"), QStringLiteral("Alpha"));
    const auto b1 = makeSong(QStringLiteral("b1"), QStringLiteral("Y"), QStringLiteral("Beta"));
    // Differs from the first song's album only by letter case and has to join it.
    const auto a2 = makeSong(QStringLiteral("a2"), QStringLiteral("X"), QStringLiteral("alpha"));
    const auto none1 = makeSong(QStringLiteral("n1"), QStringLiteral("Z"));
    // Another artist than the other song without an album, yet both end up in one untitled album,
    // so the artist does not split songs that have no album title.
    const auto none2 = makeSong(QStringLiteral("n2"), QStringLiteral("W"));
    const auto c1 = makeSong(QStringLiteral("c1"), QStringLiteral("P"), QStringLiteral("Hits"));
    const auto c2 = makeSong(QStringLiteral("c2"), QStringLiteral("Q"), QStringLiteral("Hits"));
    c1->setAlbumArtistName(QStringLiteral("P"));
    // The two album artists differ, which would point to two albums named Hits. The compilation
    // flags set below are what brings the songs together.
    c2->setAlbumArtistName(QStringLiteral("Q"));
    c1->setPartOfCompilation(true);
    c2->setPartOfCompilation(true);
    // Albums come in the order of their first song: a1 opens Alpha, n1 the untitled one, b1 Beta
    // and c1 Hits. The later a2, n2 and c2 join existing groups, so seven songs make four albums.
    const AlbumList albums = LibraryMenus::albumsOf({a1, none1, b1, a2, c1, none2, c2});
    ASSERT_EQ(albums.size(), 4u);
    // The title keeps the spelling of the first song in the group, not that of the later
    // lower-case one.
    EXPECT_EQ(albums[0]->title(), QStringLiteral("Alpha"));
    EXPECT_EQ(FakeDetailActions::titles(albums[0]->songs()), QStringLiteral("a1,a2"));
    EXPECT_EQ(albums[0]->totalTrackCount(), 2);
    EXPECT_EQ(albums[1]->title(), std::nullopt);
    EXPECT_EQ(FakeDetailActions::titles(albums[1]->songs()), QStringLiteral("n1,n2"));
    EXPECT_EQ(FakeDetailActions::titles(albums[3]->songs()), QStringLiteral("c1,c2"));
    // A compilation of songs by P and Q names neither as its artist.
    EXPECT_EQ(albums[3]->artistName(), std::nullopt);
    EXPECT_TRUE(albums[3]->isCompilation());
    EXPECT_TRUE(LibraryMenus::albumsOf({}).empty());
}

} // namespace
