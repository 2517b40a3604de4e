// The compact More screen: its rows, the featured list's show-more and see-all rows, what its rows open
// and do, and songs and playlists dragged onto it.
#include "Tolva/Common/SongIdentifiersDrag.h"
#include "Tolva/Compact/CompactMoreScreen.h"
#include "Tolva/Compact/CompactMoreTopBar.h"
#include "Tolva/Compact/MoreScreenRows.h"
#include "Tolva/Sidebar/SidebarDropTarget.h"
#include "Tolva/Common/SidebarPeers.h"

#include "../Browse/BrowseTesting.h"
#include "WithListManager.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QDragMoveEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace CompactMoreTesting {

using namespace Tolva;
using Kind = SidebarItem::Kind;
using PlaylistKind = SidebarItem::PlaylistKind;

// Marks rows that are not destinations with "# ", so one list comparison checks the order of the
// rows and which of them are headings.
QStringList titlesOf(const std::vector<SidebarItem>& items)
{
    QStringList titles;
    for (const SidebarItem& item : items)
        titles << (item.isDestination() ? item.title : QStringLiteral("# ") + item.title);
    return titles;
}

// Looks the expected text up in the same tables as the app, so the comparisons do not depend on
// the language the tests run in.
QString text(const char* key, const char* table)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QString::fromLatin1(table));
}

// The liked songs and `users` user playlists, "user:0" on.
MoreContent playlists(int users)
{
    MoreContent content;
    content.lists.playlists.push_back({Kind::playlist, "Liked Songs", "smart:Liked", PlaylistKind::liked});
    // Numbering starts at 0, so playlists(10) ends at "user:9", and "user:10" exists just from
    // playlists(11) on; the expansion test relies on this.
    for (int i = 0; i < users; ++i)
        content.lists.playlists.push_back({Kind::playlist, QStringLiteral("List %1").arg(i), QStringLiteral("user:%1").arg(i), PlaylistKind::user});
    return content;
}

TEST(MoreScreenRowsTest, ConnectionsThenTheFeaturedSectionThenTheEntriesWithTheirCounts)
{
    // One entry of each sort, so that a row in the wrong place shows up in the title list. The
    // counts arrive in three ways: by key for utility lists, as ready text by section, and as a
    // plain number for the system playlists.
    MoreContent content = playlists(1);
    content.lists.peers = {{Kind::peer, "Desk", SidebarPeers::key("f1")}};
    content.lists.folderSources = {{Kind::folderSource, "Records", "F1"}};
    content.lists.utilityLists = {{Kind::utilityList, "History", "smart:History"}};
    content.utilityCounts["smart:History"] = DisplayUtilities::songsString(4);
    content.countTexts[LibrarySection::genres] = DisplayUtilities::genresString(3);
    content.systemPlaylistCount = 2;
    // The first section given is the featured one and gets its own heading and items; the one
    // after it becomes an entry under Library.
    const std::vector<SidebarItem> rows = MoreScreenRows::build({LibrarySection::playlists, LibrarySection::genres}, content, false);
    EXPECT_EQ(titlesOf(rows), (QStringList{"# " + text("Settings.Connections", "Settings"), "Desk", "Records", "# " + text("Playlists", "Library"),
                                           "Liked Songs", "List 0", text("Playlist.New", "Playlist"), "# " + text("Library", "Settings"),
                                           text("Genres", "Library"), "History", text("Playlist.Externals", "Playlist")}));
    // The heading counts the playlists, not the new-playlist row; entries carry their counts.
    EXPECT_EQ(rows[3].subtitle, "2");
    // Positions count the headings too: Connections is 0, Playlists 3 and Library 7, so the
    // entries with counts begin at 8.
    EXPECT_EQ(rows[8].subtitle, DisplayUtilities::genresString(3));
    EXPECT_EQ(rows[9].subtitle, DisplayUtilities::songsString(4));
    EXPECT_EQ(rows[10].subtitle, DisplayUtilities::playlistsString(2));

    // Without connections or More sections: no Connections heading and no featured list; the utility
    // lists stay, under Library.
    MoreContent bare;
    bare.lists.utilityLists = content.lists.utilityLists;
    EXPECT_EQ(titlesOf(MoreScreenRows::build({}, bare, false)), (QStringList{"# " + text("Library", "Settings"), "History"}));
    // With neither sections nor content even the Library heading is left out, so a heading never
    // stands over nothing here.
    EXPECT_TRUE(MoreScreenRows::build({}, {}, false).empty());
}

// One length of the featured list. The number of items is users + 2, since the liked songs and the
// new-playlist row count as well.
struct FeaturedCase {
    int users;     // featured items: the liked songs, the user playlists and the new-playlist row
    bool expanded;
    int shownItems;
    QString lastKey; // the row after the items, or the last item
};

class MoreFeaturedListTest : public ::testing::TestWithParam<FeaturedCase> {};

TEST_P(MoreFeaturedListTest, SevenItemsThenARowForTheRest)
{
    const FeaturedCase& c = GetParam();
    const std::vector<SidebarItem> rows = MoreScreenRows::build({LibrarySection::playlists}, playlists(c.users), c.expanded);
    // The heading, the items shown, and at most one more row.
    const int items = static_cast<int>(std::count_if(rows.begin() + 1, rows.end(), [](const SidebarItem& row) {
        // Leaves out just the two trailing rows. The new-playlist row still counts as an item,
        // which is why 5 users give 7 and no further row.
        return row.key != MoreScreenRows::showMoreKey && row.key != MoreScreenRows::seeAllKey;
    }));
    EXPECT_EQ(items, c.shownItems);
    EXPECT_EQ(rows.back().key, c.lastKey);
}

// With 6 users there are 8 items, and the seven shown are the liked songs and "user:0" to
// "user:5"; the new-playlist row is among those held back. At 30 items the collapsed list goes
// straight to see all, while at 20 that row comes after expanding. The table does not fix where
// between 20 and 30 this changes.
INSTANTIATE_TEST_SUITE_P(
    Lengths, MoreFeaturedListTest,
    ::testing::Values(FeaturedCase{5, false, 7, SidebarModel::newPlaylistKey},      // 7 items: all of them
                      FeaturedCase{6, false, 7, MoreScreenRows::showMoreKey},        // 8: seven and show more
                      FeaturedCase{18, false, 7, MoreScreenRows::showMoreKey},       // 20
                      FeaturedCase{18, true, 20, MoreScreenRows::seeAllKey},         // 20 expanded: all, then see all
                      FeaturedCase{28, false, 7, MoreScreenRows::seeAllKey}));       // 30: see all opens the section

TEST(MoreScreenRowsTest, AnotherFeaturedSectionListsItsItemsOrSaysItIsEmpty)
{
    MoreContent content;
    content.featured = {{Kind::section, "Jazz", MoreScreenRows::featuredPrefix + "0"}, {Kind::section, "Rock", MoreScreenRows::featuredPrefix + "1"}};
    const std::vector<SidebarItem> rows = MoreScreenRows::build({LibrarySection::genres}, content, false);
    EXPECT_EQ(titlesOf(rows), (QStringList{"# " + text("Genres", "Library"), "Jazz", "Rock"}));
    EXPECT_EQ(rows[0].subtitle, "2");
    // The index is the number after the prefix, and a key without the prefix gives -1, so a caller
    // can tell featured rows from others by the sign.
    EXPECT_EQ(MoreScreenRows::featuredIndex(rows[2].key), 1);
    EXPECT_EQ(MoreScreenRows::featuredIndex(SidebarModel::newPlaylistKey), -1);
    // The notice for an empty section is a row of its own and not a destination, hence its "# " in
    // the expected titles.
    EXPECT_EQ(titlesOf(MoreScreenRows::build({LibrarySection::genres}, {}, false)),
              (QStringList{"# " + text("Genres", "Library"), "# " + text("Empty.Genres", "Library")}));
}

// Stands in for the source of devices. Tests change peers to alter what the next read finds, and
// look in sent for what was handed over; its pairs hold the fingerprint first, the other way round
// from the arguments of sendFiles.
class FakeTrustedPeers : public SidebarPeerSource {
public:
    std::vector<Multipeer::Peer> listedPeers() const override { return peers; }
    void sendFiles(const QList<QUrl>& files, const QString& fingerprint) override { sent.emplace_back(fingerprint, files); }
    std::vector<Multipeer::Peer> peers;
    std::vector<std::pair<QString, QList<QUrl>>> sent;
};

// Takes ownership of the screens it is shown, which the page factories below create with a bare
// new. The longer overloads go through the first one, so a screen is recorded once whichever is
// called. Artists and albums are not recorded.
class RecordingNavigator : public NavigationDelegate {
public:
    void show(QWidget* screen) override { shown.emplace_back(screen); }
    void show(QWidget* screen, const QVariant&) override { show(screen); }
    void show(QWidget* screen, const QVariant&, QWidget*) override { show(screen); }
    void showArtist(const ArtistPtr&) override {}
    void showAlbum(const AlbumPtr&) override {}
    void showAlbum(const AlbumPtr&, const QImage&) override {}
    std::vector<std::unique_ptr<QWidget>> shown;
};

// Runs the real screen over the browse fixture's services, but with page factories that note what
// was asked for and return blank widgets. A test therefore checks opening through the opened list
// and the navigator, without building real pages.
class CompactMoreScreenTest : public BrowseTesting::BrowseFixture {
protected:
    void SetUp() override
    {
        BrowseFixture::SetUp();
        auto peers = std::make_shared<FakeTrustedPeers>();
        Multipeer::Peer desk;
        // The name holds markup on purpose: a test below expects the model to hand it on
        // unchanged, character for character.
        desk.displayName = QStringLiteral("<b>Desk</b>");
        desk.fingerprint = QStringLiteral("f1");
        peers->peers = {desk};
        services.peers = peers;
        auto pages = std::make_shared<PageFactories>();
        pages->peerLibrary = [this](const QString& fingerprint, const WindowServices&) {
            opened << QStringLiteral("peer ") + fingerprint;
            return new QWidget;
        };
        pages->playlist = [this](const QString& key, const WindowServices&) {
            opened << QStringLiteral("list ") + key;
            return new QWidget;
        };
        pages->compactSection = [this](LibrarySection section, const WindowServices&) {
            opened << QStringLiteral("section ") + rawValue(section);
            return new QWidget;
        };
        pages->collection = [this](const PlaylistPtr& collection, const WindowServices&) {
            opened << QStringLiteral("collection ") + collection->name().value_or(QString());
            return new QWidget;
        };
        services.pages = pages;
        // Comes last because the screen is built from the services, so the devices and page
        // factories must be in place by then.
        make({LibrarySection::genres});
    }
    void TearDown() override
    {
        // The screen was built from the fixture's services, so it is destroyed before the base
        // fixture takes its own parts down.
        screen.reset();
        BrowseFixture::TearDown();
    }

    // Replaces the screen with one for the given sections, the first being the featured one. The
    // old screen is destroyed before the new one is built. Sizing, showing and finishing the
    // pending work come before return, because tests go on to read rows and their rectangles.
    void make(std::vector<LibrarySection> sections)
    {
        screen.reset();
        screen = std::make_unique<CompactMoreScreen>(services, std::move(sections));
        screen->setNavigationDelegate(navigator);
        screen->resize(420, 900);
        screen->show();
        finishWork();
    }

    // Gives -1 for a key that is not listed. pointOf has no such answer, so it must be given a key
    // that has a row.
    int rowOf(const QString& key) const { return screen->model()->rowForKey(key); }
    QPoint pointOf(const QString& key) const { return screen->list()->visualRect(screen->model()->index(rowOf(key))).center(); }

    template <class Event>
    bool send(const QPoint& at, const QMimeData* data)
    {
        Event event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // Cleared first, so that an accepted event can be put down to the list's handler and not
        // to the event's initial state.
        event.setAccepted(false);
        // Drag events go to the viewport because that is the widget of an item view that receives
        // them; the point is in its coordinates.
        QCoreApplication::sendEvent(screen->list()->viewport(), &event);
        return event.isAccepted();
    }
    // A drag that enters at the point (the list becomes its target when it takes it) and is let go there.
    bool dropAt(const QPoint& at, const QMimeData* data) { return send<QDragEnterEvent>(at, data) && send<QDropEvent>(at, data); }

    std::unique_ptr<CompactMoreScreen> screen;
    std::shared_ptr<RecordingNavigator> navigator = std::make_shared<RecordingNavigator>();
    // One entry per page built, in order, as the sort of page followed by its key, section or
    // name.
    QStringList opened;
};

TEST_F(CompactMoreScreenTest, ATrustedDeviceIsListedUnderConnectionsAndOpensItsLibraryByClickOrReturn)
{
    const int row = rowOf(SidebarPeers::key("f1"));
    // Row 0 is the Connections heading, so the single device must be row 1. The test stops here
    // otherwise, as the steps below all use this row.
    ASSERT_EQ(row, 1);
    EXPECT_EQ(screen->model()->items()[0].title, text("Settings.Connections", "Settings"));
    EXPECT_EQ(screen->model()->data(screen->model()->index(row), Qt::DisplayRole).toString(), QStringLiteral("<b>Desk</b>"));
    ASSERT_NE(screen->topBar(), nullptr);

    const QRect rect = screen->list()->visualRect(screen->model()->index(row));
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, rect.center());
    // Making the row current must not open it by itself: the click and Return account for the two
    // entries expected below, and a third would fail the test.
    screen->list()->setCurrentIndex(screen->model()->index(row));
    QTest::keyClick(screen->list(), Qt::Key_Return);
    EXPECT_EQ(opened, (QStringList{"peer f1", "peer f1"}));
    EXPECT_EQ(navigator->shown.size(), 2u);

    // A heading opens nothing; a device no longer trusted leaves the list once it is read again.
    screen->open(0);
    EXPECT_EQ(navigator->shown.size(), 2u);
    // The cast holds because SetUp put this very type into the services. Clearing the source alone
    // does not change the rows; the reload below does.
    std::static_pointer_cast<FakeTrustedPeers>(services.peers)->peers.clear();
    screen->reload();
    finishWork();
    EXPECT_EQ(rowOf(SidebarPeers::key("f1")), -1);
}

TEST_F(CompactMoreScreenTest, TheFeaturedGenresAreTheLibrarysAndOpenTheirPage)
{
    const std::vector<SidebarItem>& rows = screen->model()->items();
    ASSERT_NE(std::find_if(rows.begin(), rows.end(), [](const SidebarItem& row) { return row.title == text("Genres", "Library"); }), rows.end());
    MoreContent content;
    content.featured = {{Kind::section, "Jazz", MoreScreenRows::featuredPrefix + "0"}};
    // The number in the row's key is the position in this list, so the entities must stand in the
    // same order as the featured rows: key "0" opens the first.
    content.featuredEntities = {std::make_shared<Playlist>(QStringLiteral("Jazz"), SongList{})};
    screen->present(content);
    screen->open(rowOf(MoreScreenRows::featuredPrefix + "0"));
    EXPECT_EQ(opened, QStringList{"collection Jazz"});
}

TEST_F(CompactMoreScreenTest, ShowMoreListsTheRestInPlaceForGoodAndSeeAllOpensTheSection)
{
    make({LibrarySection::playlists, LibrarySection::genres});
    // Ten users make 12 items, over the seven shown when collapsed. The last user playlist shown
    // is "user:5", so "user:7" must be absent until the list is expanded.
    screen->present(playlists(10));
    ASSERT_GE(rowOf(MoreScreenRows::showMoreKey), 0);
    EXPECT_EQ(rowOf("user:7"), -1);
    screen->list()->setCurrentIndex(screen->model()->index(rowOf(MoreScreenRows::showMoreKey)));
    QTest::keyClick(screen->list(), Qt::Key_Return);
    EXPECT_TRUE(screen->isExpanded());
    EXPECT_EQ(rowOf(MoreScreenRows::showMoreKey), -1);
    EXPECT_GE(rowOf("user:9"), 0);
    // A new read keeps the list expanded; its last row opens the whole section.
    screen->present(playlists(11));
    // This playlist is the last of eleven, so it would be hidden again if the new content had
    // collapsed the list.
    EXPECT_GE(rowOf("user:10"), 0);
    screen->open(rowOf(MoreScreenRows::seeAllKey));
    EXPECT_EQ(opened, QStringList{"section Playlists"});
    // The new-playlist row asks for a playlist.
    screen->open(rowOf(SidebarModel::newPlaylistKey));
    EXPECT_EQ(performed, std::vector<MenuCommand>{MenuCommand::newPlaylist});
}

TEST_F(CompactMoreScreenTest, AUserPlaylistMovesOnlyAmongTheShownUserPlaylistsBeforeTheRowsAfterThem)
{
    make({LibrarySection::playlists});
    screen->present(playlists(11)); // collapsed: liked, user 0-5, then show more
    QStringList moves;
    SidebarDrop::Actions actions;
    // Records the move as "from>to" and changes nothing, so the rows and the rectangles taken
    // below stay valid and the second move starts from the same order as the first.
    actions.moveUserPlaylist = [&moves](int from, int to) { moves << QStringLiteral("%1>%2").arg(from).arg(to); };
    screen->dropTarget()->setActions(actions);
    QMimeData dragged;
    dragged.setData(SidebarDrop::playlistMimeType, "user:0");
    const QRect showMore = screen->list()->visualRect(screen->model()->index(rowOf(MoreScreenRows::showMoreKey)));
    const QRect liked = screen->list()->visualRect(screen->model()->index(rowOf("smart:Liked")));
    // Onto the liked songs, or below the show-more row: refused.
    EXPECT_FALSE(send<QDragEnterEvent>(liked.topLeft() + QPoint(4, 2), &dragged));
    // Two points above the row's lower edge means after the show-more row, where the hidden
    // playlists would be; its upper edge still counts as the end of the shown ones.
    EXPECT_FALSE(send<QDragEnterEvent>(showMore.bottomLeft() + QPoint(4, -2), &dragged));
    // Just before the show-more row: after the sixth shown user playlist.
    EXPECT_TRUE(dropAt(showMore.topLeft() + QPoint(4, 2), &dragged));
    screen->list()->setCurrentIndex(screen->model()->index(rowOf("user:1")));
    QTest::keyClick(screen->list(), Qt::Key_Up, Qt::AltModifier);
    // Both numbers count user playlists alone, without the liked songs. The target is the place
    // after the moved one is taken out: "user:0" dropped after the sixth goes to 5, not 6. Alt+Up
    // takes "user:1" from 1 to 0.
    EXPECT_EQ(moves, (QStringList{"0>5", "1>0"}));
}

TEST_F(CompactMoreScreenTest, SongsDroppedOnTheLikedTheNewPlaylistOrADeviceRowAreTakenThere)
{
    // Device rows take songs just while this setting is on, so it is set before the screen is made
    // and the drops begin.
    VeskKitCore::Defaults::setBool(true, DefaultsKey::enableMultipeer());
    make({LibrarySection::playlists});
    MoreContent content = playlists(1);
    // A smart playlist other than the liked songs, there to show that such a row refuses songs.
    content.lists.playlists.push_back({Kind::playlist, "Recent", "smart:Recent", PlaylistKind::smart});
    content.lists.peers = {{Kind::peer, "Desk", SidebarPeers::key("f1")}};
    screen->present(content);
    QStringList done;
    // Starts from the library's real actions so that a drop on the device row runs the real way to
    // sendFiles. The two replaced below merely record, which keeps the drop from changing the
    // library or asking for a playlist.
    SidebarDrop::Actions actions = SidebarDropTarget::libraryActions(services.library, services.playlists, services.libraryActions, [peers = services.peers] { return peers; });
    actions.like = [&done](const SongList& songs) { done << "like " + LibraryTesting::identifiers(songs).join(','); };
    actions.newPlaylist = [&done](const SongList& songs) { done << "new " + LibraryTesting::identifiers(songs).join(','); };
    screen->dropTarget()->setActions(actions);
    QMimeData songs;
    // The dragged data is the songs' identifiers, one per line, and their order is kept up to the
    // recorded "4,5".
    songs.setData(SongIdentifiersDrag::mimeType, "4\n5");
    EXPECT_FALSE(send<QDragEnterEvent>(pointOf("smart:Recent"), &songs));
    for (const QString& key : {QStringLiteral("smart:Liked"), SidebarModel::newPlaylistKey, SidebarPeers::key("f1")})
        EXPECT_TRUE(dropAt(pointOf(key), &songs)) << key.toStdString();
    // The files for the device are looked for after pending work has ended, so the check does not
    // depend on whether they were sent during the drop.
    finishWork();
    // Three drops give two entries, since the one on the device is seen in the peer source's sent
    // list instead.
    EXPECT_EQ(done, (QStringList{"like 4,5", "new 4,5"}));
    const auto& sent = std::static_pointer_cast<FakeTrustedPeers>(services.peers)->sent;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().first, "f1");
    // With nearby sharing off a device row refuses them.
    VeskKitCore::Defaults::setBool(false, DefaultsKey::enableMultipeer());
    // The screen and its actions are the same as before, so the refusal shows that the setting is
    // read when a drag enters and not just when the screen is made.
    EXPECT_FALSE(send<QDragEnterEvent>(pointOf(SidebarPeers::key("f1")), &songs));
}

class CompactMoreUtilityListTest : public WithListManager<CompactMoreScreenTest> {};

TEST_F(CompactMoreUtilityListTest, TheLibrarysShownUtilityListsOpenTheirPageCountTheirSongsAndOfferHide)
{
    int row = -1;
    // Finds the first utility list by its kind, because its position depends on what the library
    // shows; row stays -1 if there is none, and the assertion below stops the test.
    for (std::size_t i = 0; i < screen->model()->items().size() && row < 0; ++i)
        if (screen->model()->items()[i].kind == Kind::utilityList)
            row = int(i);
    ASSERT_GE(row, 0);
    // A copy, not a reference, so the key compared after opening does not depend on the model
    // keeping its rows unchanged.
    const SidebarItem list = screen->model()->items()[std::size_t(row)];
    EXPECT_FALSE(list.subtitle.isEmpty());
    screen->open(row);
    EXPECT_EQ(opened, QStringList{"list " + list.key});
    // The menu is returned while still open, so its actions can be read here; it is closed at the
    // end of the test.
    QMenu* menu = screen->showRowMenu(screen->list()->visualRect(screen->model()->index(row)).center());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), text("Hide", "Library"));
    menu->close();
}

} // namespace CompactMoreTesting
