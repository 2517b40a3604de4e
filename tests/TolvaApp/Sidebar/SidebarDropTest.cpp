// Drops on the sidebar: each row takes songs by its kind, read off the GUI thread; rows move within their group.
#include "Tolva/Common/LibraryMenus.h"
#include "Tolva/Common/SongIdentifiersDrag.h"
#include "Tolva/Common/SystemMenuActions.h"
#include "Tolva/Common/WindowRequests.h"
#include "Tolva/Detail/DetailPages.h"
#include "Tolva/Detail/Playlist/PlaylistPage.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Sidebar/SidebarDelegate.h"
#include "Tolva/Sidebar/SidebarDrop.h"
#include "Tolva/Sidebar/SidebarDropTarget.h"
#include "Tolva/Sidebar/SidebarModel.h"
#include "Tolva/Common/SidebarPeers.h"
#include "TolvaUI/Text/DisplayUtilities.h"
#include "VeskKitCoreUI/MenuConversion.h"

#include "TolvaCore/Foundation/LibraryActions.h"
#include "TolvaCore/Library/Reading/LibraryPlaylists.h"
#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaCore/Playlists/SmartPlaylist.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "../Browse/BrowseTesting.h"
#include "TolvaApp/Window/WithListManager.h"
#include "Support/EventLoop.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QListView>
#include <QMenu>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using Action = SidebarDrop::Action;
using PlaylistKind = SidebarItem::PlaylistKind;

// Checks drag and drop on the sidebar at two levels: the plain rules of SidebarDrop are run from
// tables of values, and a shown RegularContentViewController is driven with drag, mouse and key
// events. The fixture puts known rows into the sidebar's model and swaps the drop actions for
// lambdas that write a line into a list, so a test compares what was carried out as text. Dropped
// songs are read asynchronously, so a test has to call finishWork between a drop and its check.
// Row moves need no such wait. Tests about the library's own lists first reload the sidebar, which
// replaces the fixture's rows.
struct DropRuleCase {
    const char* name;
    SidebarItem item;
    bool nearbyEnabled;
    Action action;
    bool springs;
};

class SidebarDropRuleTest : public ::testing::TestWithParam<DropRuleCase> {};

TEST_P(SidebarDropRuleTest, EachRowTakesSongsByItsKind)
{
    const DropRuleCase& c = GetParam();
    // The two rules are checked apart because taking songs does not imply springing open: a device
    // with sharing on takes songs but does not spring.
    EXPECT_EQ(SidebarDrop::songDropAction(c.item, c.nearbyEnabled), c.action);
    EXPECT_EQ(SidebarDrop::springLoads(c.item), c.springs);
}

// Sharing is off for the user and liked rows, so taking songs there cannot depend on it, and on
// for the refusing rows other than peer_sharing_off, so their refusal has another cause. The key
// matters as well as the kind: the Library heading takes nothing, while the heading and the
// section that carry newPlaylistKey both make a new playlist. The last argument names each case;
// googletest wants such names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, SidebarDropRuleTest,
    ::testing::Values(
        DropRuleCase{"user_playlist", {SidebarItem::Kind::playlist, "Road Trip", "user:1", PlaylistKind::user}, false, Action::addToPlaylist, true},
        DropRuleCase{"liked_songs", {SidebarItem::Kind::playlist, "Liked Songs", "smart:Liked", PlaylistKind::liked}, false, Action::like, true},
        DropRuleCase{"other_smart", {SidebarItem::Kind::playlist, "Recently Added", "smart:Recent", PlaylistKind::smart}, true, Action::none, false},
        DropRuleCase{"peer_sharing_on", {SidebarItem::Kind::peer, "Desk", "peer:ab", PlaylistKind::none}, true, Action::sendToPeer, false},
        DropRuleCase{"peer_sharing_off", {SidebarItem::Kind::peer, "Desk", "peer:ab", PlaylistKind::none}, false, Action::none, false},
        DropRuleCase{"folder_source", {SidebarItem::Kind::folderSource, "Records", "F1", PlaylistKind::none}, true, Action::none, false},
        DropRuleCase{"library_section", {SidebarItem::Kind::section, "Songs", "Songs", PlaylistKind::none}, true, Action::none, false},
        DropRuleCase{"heading", {SidebarItem::Kind::heading, "Library", {}, PlaylistKind::none}, true, Action::none, false},
        DropRuleCase{"playlists_heading", {SidebarItem::Kind::heading, "Playlists", SidebarModel::newPlaylistKey, PlaylistKind::none}, false, Action::newPlaylist, false},
        DropRuleCase{"new_playlist_row", {SidebarItem::Kind::section, "New Playlist", SidebarModel::newPlaylistKey, PlaylistKind::none}, false, Action::newPlaylist, false}),
    [](const ::testing::TestParamInfo<DropRuleCase>& info) { return std::string(info.param.name); });

// Fills in just the name and the fingerprint; the other fields of the peer keep their defaults.
Multipeer::Peer peer(const char* name, const char* fingerprint)
{
    Multipeer::Peer made;
    made.displayName = QString::fromUtf8(name);
    made.fingerprint = QString::fromUtf8(fingerprint);
    return made;
}

// A first contact is made from a device's row: every device found is listed, whatever it is to this one.
TEST(SidebarPeersTest, EveryFoundDeviceWithACertificateIsListedOnce)
{
    // Six devices go in and four come out: the one without a fingerprint is dropped, and "Desk
    // again" repeats f1, so the first "Desk" stands for both.
    const std::vector<Multipeer::Peer> discovered{peer("Desk", "f1"), peer("Stranger", "f2"), peer("Blocked", "f3"),
                                                  peer("No certificate", ""), peer("Desk again", "f1"), peer("Laptop", "f4")};
    QStringList names;
    for (const Multipeer::Peer& p : SidebarPeers::listed(discovered))
        names << p.displayName;
    // Comparing whole lists also pins the order, which is the order of discovery.
    EXPECT_EQ(names, (QStringList{"Desk", "Stranger", "Blocked", "Laptop"}));
    // The row key must lead back to the same fingerprint, since a drop on a device's row has to
    // find out where to send. A key of another kind of row gives an empty string, even where its
    // tail looks like a fingerprint.
    EXPECT_EQ(SidebarPeers::fingerprintOf(SidebarPeers::key("f4")), QStringLiteral("f4"));
    EXPECT_TRUE(SidebarPeers::fingerprintOf(QStringLiteral("user:f4")).isEmpty());
}

// Stands in for the real source of devices, so a test decides who is listed and can see what would
// have been sent. Nothing leaves the process.
class FakePeers : public SidebarPeerSource {
public:
    // Returns a copy, so a test may clear peers at any moment without disturbing a list already
    // handed out.
    std::vector<Multipeer::Peer> listedPeers() const override { return peers; }
    void sendFiles(const QList<QUrl>& files, const QString& fingerprint) override { sent.push_back({fingerprint, files}); }

    std::vector<Multipeer::Peer> peers;
    // One entry for each call of sendFiles, in call order: the fingerprint, then the files.
    std::vector<std::pair<QString, QList<QUrl>>> sent;
};

// The sidebar over a library of songs with a trusted device: rows take the songs dropped on them.
class SidebarDropTest : public BrowseTesting::BrowseFixture {
protected:
    void SetUp() override
    {
        BrowseFixture::SetUp();
        // Has to be in services before the controller is built from them, because a test later
        // emits a signal of nearby and expects the sidebar to follow.
        services.nearbyEvents = &nearby;
        content = shown(new RegularContentViewController(services), QSize(1000, 600));
        fakePeers = std::make_shared<FakePeers>();
        // The name holds markup so that a test can tell whether it is shown as typed.
        fakePeers->peers = {peer("<b>Desk</b>", "f1")};
        content->setPeerSource(fakePeers);
        finishWork(); // the sidebar's own read lands before the rows below replace it
        // The library's playlists stand in for a fixture of each kind.
        SidebarContent rows;
        // The liked row must stay first, since two tests find the Playlists heading as the row
        // just above it. Two user playlists are needed so that one can be moved past the other.
        rows.playlists = {{SidebarItem::Kind::playlist, "Liked Songs", "smart:Liked", PlaylistKind::liked},
                          {SidebarItem::Kind::playlist, "Recent", "smart:Recent", PlaylistKind::smart},
                          {SidebarItem::Kind::playlist, "Road Trip", "user:1", PlaylistKind::user},
                          {SidebarItem::Kind::playlist, "Quiet", "user:2", PlaylistKind::user}};
        rows.peers = {{SidebarItem::Kind::peer, "<b>Desk</b>", SidebarPeers::key("f1"), PlaylistKind::none}};
        content->sidebarModel()->setContent(rows);
        finishWork();
        // These replace the window's own actions, so a drop changes no playlist and leaves a line
        // in done instead: songs 4 and 5 on user:1 give "add user:1 4,5". There is no action for
        // utility lists here; the test that moves them sets its own.
        SidebarDrop::Actions actions;
        actions.addToPlaylist = [this](const SongList& songs, const QString& key) { done << "add " + key + " " + LibraryTesting::identifiers(songs).join(','); };
        actions.like = [this](const SongList& songs) { done << "like " + LibraryTesting::identifiers(songs).join(','); };
        actions.newPlaylist = [this](const SongList& songs) { done << "new " + LibraryTesting::identifiers(songs).join(','); };
        actions.moveUserPlaylist = [this](int from, int to) { done << QStringLiteral("move %1 %2").arg(from).arg(to); };
        content->setDropActions(actions);
    }

    // A drag entering the sidebar at the point, and whether it was taken.
    bool enter(const QPoint& at, const QMimeData* data)
    {
        QDragEnterEvent event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // Cleared before sending, so that a true result can come only from a handler that accepted
        // the event.
        event.setAccepted(false);
        // Goes to the viewport, because a scroll area's drag events arrive there and the point is
        // in the viewport's coordinates.
        QCoreApplication::sendEvent(content->sidebar()->viewport(), &event);
        return event.isAccepted();
    }
    // The drag let go there, and whether the drop was taken.
    bool drop(const QPoint& at, const QMimeData* data)
    {
        // Does not send an enter first; a test that wants the whole sequence calls enter itself.
        QDropEvent event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(content->sidebar()->viewport(), &event);
        return event.isAccepted();
    }

    // The middle of a row in viewport coordinates, as enter, drop and dropSongs expect. The key
    // must be in the model: rowForKey answers -1 for an unknown key, and the point would then
    // belong to no intended row.
    QPoint pointOf(const QString& key)
    {
        const int row = content->sidebarModel()->rowForKey(key);
        return content->sidebar()->visualRect(content->sidebarModel()->index(row)).center();
    }

    Multipeer::NearbyEvents nearby;
    RegularContentViewController* content = nullptr;
    std::shared_ptr<FakePeers> fakePeers;
    // What the recording actions were asked to do, in order, one line for each call.
    QStringList done;
};

TEST_F(SidebarDropTest, TrustedDevicesAreListedByFingerprintWithTheirNamesAsText)
{
    // Builds the rows anew from the library and the peer source, so the device found below comes
    // from fakePeers and not from the row set up by hand.
    content->reloadSidebar();
    finishWork();
    const int row = content->sidebarModel()->rowForKey(SidebarPeers::key("f1"));
    // Strictly above zero, because the next check reads the row before this one, which is the
    // heading of the devices.
    ASSERT_GT(row, 0);
    EXPECT_EQ(content->sidebarModel()->items()[std::size_t(row) - 1].title, VeskKitCore::localizedString("Settings.Connections", "Settings"));
    EXPECT_EQ(content->sidebarModel()->index(row).data(Qt::DisplayRole).toString(), QStringLiteral("<b>Desk</b>"));
    fakePeers->peers.clear(); // no longer trusted
    // There is no reloadSidebar this time: the signal alone has to make the sidebar ask its source
    // again.
    emit nearby.peerStatusChanged();
    finishWork();
    EXPECT_EQ(content->sidebarModel()->rowForKey(SidebarPeers::key("f1")), -1);
}

TEST_F(SidebarDropTest, SongsDroppedOnARowAreReadOffTheGuiThreadThenGivenToItsAction)
{
    // The result tells whether the row takes songs, which is known from its kind before any song
    // is read. That is why the unknown identifier below is also answered with true.
    EXPECT_TRUE(content->dropSongs(pointOf("user:1"), {"4", "5"}));
    EXPECT_TRUE(done.isEmpty()); // read first, on the library's side
    finishWork();
    EXPECT_TRUE(content->dropSongs(pointOf("smart:Liked"), {"1"}));
    finishWork();
    EXPECT_FALSE(content->dropSongs(pointOf("smart:Recent"), {"1"}));
    // With sharing off the device's row refuses at once, though the device is still listed.
    VeskKitCore::Defaults::setBool(false, DefaultsKey::enableMultipeer());
    EXPECT_FALSE(content->dropSongs(pointOf(SidebarPeers::key("f1")), {"1"}));
    EXPECT_TRUE(content->dropSongs(pointOf("user:1"), {"no such song"}));
    finishWork(); // nothing found: nothing added
    // Five drops leave two lines: two were refused by their rows, and the one whose song was not
    // found never reached its action.
    EXPECT_EQ(done, (QStringList{"add user:1 4,5", "like 1"}));
}

TEST_F(SidebarDropTest, ADeviceGetsTheSongsFilesOnlyWhileItIsTrusted)
{
    // A device's row takes songs only while sharing is on, so without this the drops below would
    // be refused.
    VeskKitCore::Defaults::setBool(true, DefaultsKey::enableMultipeer());
    // A sidebar with the window's own actions.
    auto window = std::make_unique<RegularContentViewController>(services);
    // Set before the window does its first work, so the first list of rows already holds the
    // device.
    window->setPeerSource(fakePeers);
    window->resize(1000, 600);
    window->show();
    finishWork();
    const int row = window->sidebarModel()->rowForKey(SidebarPeers::key("f1"));
    ASSERT_GE(row, 0);
    // Worked out by hand, because pointOf looks at the fixture's window and not at this one.
    const QPoint at = window->sidebar()->visualRect(window->sidebarModel()->index(row)).center();
    EXPECT_TRUE(window->dropSongs(at, {"1", "2"}));
    finishWork();
    ASSERT_EQ(fakePeers->sent.size(), 1u);
    EXPECT_EQ(fakePeers->sent[0].first, QStringLiteral("f1"));
    EXPECT_EQ(fakePeers->sent[0].second.size(), 2);
    // Still taken, as the device is listed at the moment of the drop. Trust is checked a second
    // time after the read, so clearing the peers in between must stop the sending.
    EXPECT_TRUE(window->dropSongs(at, {"3"}));
    fakePeers->peers.clear(); // trust ends before the songs are read
    finishWork();
    // One sending in total, the one from the first drop.
    EXPECT_EQ(fakePeers->sent.size(), 1u);
}

TEST_F(SidebarDropTest, APlaylistRowsPlayButtonPlaysWithoutOpeningAndTheHeadingsButtonAsksForANewPlaylist)
{
    auto* rows = qobject_cast<SidebarDelegate*>(content->sidebar()->itemDelegate());
    ASSERT_NE(rows, nullptr);
    QStringList played;
    // Replaces the delegate's hook, so a click records the row's key and starts no playback.
    rows->play = [&played](const QModelIndex& index) { played << index.data(SidebarModel::keyRole).toString(); };
    const QString before = content->selectedKey();
    const QRect row = content->sidebar()->visualRect(content->sidebarModel()->index(content->sidebarModel()->rowForKey("user:1")));
    // A click inside the button must reach the hook and leave the selection alone; the selected
    // key is compared with the one from before the click.
    QTest::mouseClick(content->sidebar()->viewport(), Qt::LeftButton, {}, SidebarDelegate::playButtonRect(row).center());
    EXPECT_EQ(played, QStringList{"user:1"});
    EXPECT_EQ(content->selectedKey(), before);
    // The same row, but outside the button: now the row opens and the count of plays stays at one.
    QTest::mouseClick(content->sidebar()->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 20, row.center().y()));
    EXPECT_EQ(played.size(), 1);
    EXPECT_EQ(content->selectedKey(), QStringLiteral("user:1"));
    const QRect section = content->sidebar()->visualRect(content->sidebarModel()->index(content->sidebarModel()->rowForKey("Songs")));
    // The button's rectangle is taken for a section row too, where no button is offered, so a
    // click on that spot simply opens the section.
    QTest::mouseClick(content->sidebar()->viewport(), Qt::LeftButton, {}, SidebarDelegate::playButtonRect(section).center());
    EXPECT_EQ(played.size(), 1); // sections have no play button
    EXPECT_EQ(content->selectedKey(), QStringLiteral("Songs"));

    // The Playlists heading's add button asks for a new playlist, as the menu's command does.
    const int heading = content->sidebarModel()->rowForKey("smart:Liked") - 1;
    const QRect headingRow = content->sidebar()->visualRect(content->sidebarModel()->index(heading));
    QTest::mouseClick(content->sidebar()->viewport(), Qt::LeftButton, {}, SidebarDelegate::addButtonRect(headingRow).center());
    // Compares the whole list, so the three earlier clicks must not have sent a command either.
    EXPECT_EQ(performed, std::vector<MenuCommand>{MenuCommand::newPlaylist});
}

TEST_F(SidebarDropTest, ADragOfSongsIsTakenOnlyOverARowThatTakesThemAndFilesGoToTheWindow)
{
    QMimeData songs;
    // Song identifiers travel as text with one on each line, so this drag holds songs 4 and 5.
    songs.setData(SongIdentifiersDrag::mimeType, "4\n5");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/music/a.flac"))});
    struct Case {
        const char* key;
        const QMimeData* data;
        bool taken;
    };
    // The first and the last case use the same row and differ only in the data, so the kind of
    // drag counts as well as the row. A drag of files is left unaccepted here.
    for (const Case& c : {Case{"user:1", &songs, true}, Case{"smart:Liked", &songs, true}, Case{"smart:Recent", &songs, false},
                          Case{"Songs", &songs, false}, Case{"user:1", &files, false}})
        EXPECT_EQ(enter(pointOf(QString::fromLatin1(c.key)), c.data), c.taken) << c.key;
    EXPECT_TRUE(drop(pointOf("user:1"), &songs));
    // The Playlists heading makes a playlist of the songs dropped on it.
    const int heading = content->sidebarModel()->rowForKey("smart:Liked") - 1;
    // Makes sure that the row above Liked is the heading that takes songs, before the drag is
    // aimed at it.
    ASSERT_EQ(content->sidebarModel()->items()[std::size_t(heading)].key, SidebarModel::newPlaylistKey);
    const QPoint onHeading = content->sidebar()->visualRect(content->sidebarModel()->index(heading)).center();
    EXPECT_TRUE(enter(onHeading, &songs));
    EXPECT_TRUE(drop(onHeading, &songs));
    finishWork();
    // The enters leave no trace; just the two drops do, in the order they were made.
    EXPECT_EQ(done, (QStringList{"add user:1 4,5", "new 4,5"}));
}

using RowMove = SidebarDrop::RowMove;
// A move names its group by the kind of its rows. User playlists go under the playlist kind,
// although liked and smart playlists share that kind and cannot be moved.
constexpr auto user = SidebarItem::Kind::playlist;
constexpr auto utility = SidebarItem::Kind::utilityList;

// Rows: 0 heading, 1 Songs, 2 Playlists heading, 3 liked, 4 smart, 5-7 user playlists, 8 heading, 9 folder,
// 10 More heading, 11-13 utility lists.
std::vector<SidebarItem> movableRows()
{
    // Fourteen rows, 0 to 13, so destination 14 means after the last one. The cases below count on
    // these positions; adding or reordering rows here shifts their destinations.
    return {{SidebarItem::Kind::heading, "Library", {}, PlaylistKind::none},
            {SidebarItem::Kind::section, "Songs", "Songs", PlaylistKind::none},
            {SidebarItem::Kind::heading, "Playlists", SidebarModel::newPlaylistKey, PlaylistKind::none},
            {SidebarItem::Kind::playlist, "Liked", "smart:Liked", PlaylistKind::liked},
            {SidebarItem::Kind::playlist, "Recent", "smart:Recent", PlaylistKind::smart},
            {SidebarItem::Kind::playlist, "A", "user:a", PlaylistKind::user},
            {SidebarItem::Kind::playlist, "B", "user:b", PlaylistKind::user},
            {SidebarItem::Kind::playlist, "C", "user:c", PlaylistKind::user},
            {SidebarItem::Kind::heading, "Folders", {}, PlaylistKind::none},
            {SidebarItem::Kind::folderSource, "Records", "F1", PlaylistKind::none},
            {SidebarItem::Kind::heading, "More", {}, PlaylistKind::none},
            {SidebarItem::Kind::utilityList, "History", "smart:History", PlaylistKind::none},
            {SidebarItem::Kind::utilityList, "Lossless", "smart:Lossless", PlaylistKind::none},
            {SidebarItem::Kind::utilityList, "Duplicates", "smart:Duplicates", PlaylistKind::none}};
}

struct MoveCase {
    const char* dragged;
    // A gap in the whole list, named by the row that follows it and counted while the dragged row
    // is still in its old place.
    int destination;
    // From and to are places within the group, counted from 0, with to as the place after the
    // move. No value means that the move is refused.
    std::optional<RowMove> move;
};

class SidebarRowMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(SidebarRowMoveTest, AUserPlaylistOrUtilityListMovesOnlyWithinItsGroup)
{
    EXPECT_EQ(SidebarDrop::rowMove(movableRows(), QString::fromLatin1(GetParam().dragged), GetParam().destination), GetParam().move);
}

// User playlists fill rows 5 to 7, so their gaps are 5 to 8. Moving user:a to gap 8 gives 8 - 5 =
// 3, less one because the row itself leaves from above, so 0 to 2. Moving user:c up to gap 5 needs
// no such step and gives 2 to 0. For user:b gap 7 gives 1 to 1, an accepted move that changes
// nothing. Gaps 4 and 9 lie outside the group. Utility lists work alike with gaps 11 to 14.
INSTANTIATE_TEST_SUITE_P(
    Moves, SidebarRowMoveTest,
    ::testing::Values(MoveCase{"user:a", 8, RowMove{user, 0, 2}}, MoveCase{"user:c", 5, RowMove{user, 2, 0}},
                      MoveCase{"user:b", 7, RowMove{user, 1, 1}}, MoveCase{"user:a", 7, RowMove{user, 0, 1}},
                      MoveCase{"user:a", 4, std::nullopt}, MoveCase{"user:a", 9, std::nullopt},
                      MoveCase{"smart:Recent", 6, std::nullopt}, MoveCase{"user:gone", 6, std::nullopt},
                      MoveCase{"smart:History", 14, RowMove{utility, 0, 2}}, MoveCase{"smart:Duplicates", 11, RowMove{utility, 2, 0}},
                      MoveCase{"smart:Lossless", 12, RowMove{utility, 1, 1}}, MoveCase{"smart:History", 10, std::nullopt},
                      MoveCase{"smart:History", 6, std::nullopt}, MoveCase{"user:a", 12, std::nullopt}));

struct StepCase {
    const char* key;
    // 1 is one place down and -1 one place up.
    int step;
    std::optional<RowMove> move;
};

class SidebarStepMoveTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(SidebarStepMoveTest, TheKeyboardMovesARowOnePlaceAndStopsAtTheEndsOfItsGroup)
{
    EXPECT_EQ(SidebarDrop::stepMove(movableRows(), QString::fromLatin1(GetParam().key), GetParam().step), GetParam().move);
}

// A step past either end gives no move; it neither wraps round nor stays as a move in place. The
// liked playlist and the folder give none either, even with a row below them, because they belong
// to no movable group.
INSTANTIATE_TEST_SUITE_P(Steps, SidebarStepMoveTest,
                         ::testing::Values(StepCase{"user:a", 1, RowMove{user, 0, 1}}, StepCase{"user:a", -1, std::nullopt},
                                           StepCase{"user:c", 1, std::nullopt}, StepCase{"user:c", -1, RowMove{user, 2, 1}},
                                           StepCase{"smart:History", -1, std::nullopt}, StepCase{"smart:Lossless", -1, RowMove{utility, 1, 0}},
                                           StepCase{"smart:Duplicates", 1, std::nullopt}, StepCase{"smart:Liked", 1, std::nullopt},
                                           StepCase{"F1", 1, std::nullopt}));

// Only the action of the move's own group may run, since places count within a group and 2 to 0
// would mean another row in the other one.
TEST(SidebarRowMoveActionTest, AMoveReachesTheActionOfItsGroupOnly)
{
    QStringList done;
    SidebarDrop::Actions actions;
    actions.moveUserPlaylist = [&](int from, int to) { done << QStringLiteral("user %1 %2").arg(from).arg(to); };
    actions.moveUtilityList = [&](int from, int to) { done << QStringLiteral("utility %1 %2").arg(from).arg(to); };
    SidebarDrop::perform(RowMove{utility, 2, 0}, actions);
    SidebarDrop::perform(RowMove{user, 0, 1}, actions);
    // A row dropped back where it was is a valid result of rowMove, so it is here that such a move
    // has to end without a call.
    SidebarDrop::perform(RowMove{user, 1, 1}, actions); // staying in place moves nothing
    EXPECT_EQ(done, (QStringList{"utility 2 0", "user 0 1"}));
}

TEST_F(SidebarDropTest, UtilityListsStandUnderMoreAndMoveByDragAndByKeyboardWithinTheirGroup)
{
    // Replaces the fixture's rows with two user playlists and two utility lists, so that each
    // group has one possible swap.
    SidebarContent rows;
    rows.playlists = {{SidebarItem::Kind::playlist, "Road Trip", "user:1", PlaylistKind::user},
                      {SidebarItem::Kind::playlist, "Quiet", "user:2", PlaylistKind::user}};
    rows.utilityLists = {{utility, "History", "smart:History", PlaylistKind::none},
                         {utility, "Lossless", "smart:Lossless", PlaylistKind::none}};
    content->sidebarModel()->setContent(rows);
    const auto& items = content->sidebarModel()->items();
    const int first = content->sidebarModel()->rowForKey("smart:History");
    ASSERT_GT(first, 0);
    // Under More, after the genres, composers and years.
    ASSERT_GT(first, 3);
    // Three fixed rows stand between the heading and the first list, so the heading is four rows
    // up and Years one. The check that first is above 3 must come before this, as the unsigned
    // subtraction would wrap.
    EXPECT_EQ(items[std::size_t(first) - 4].title, VeskKitCore::localizedString(QStringLiteral("More"), QStringLiteral("Localizable")));
    EXPECT_EQ(items[std::size_t(first) - 4].kind, SidebarItem::Kind::heading);
    EXPECT_EQ(items[std::size_t(first) - 1].key, QStringLiteral("Years"));
    // Replaces the fixture's actions and marks each line with its group, so a move sent to the
    // wrong one would show.
    SidebarDrop::Actions actions;
    actions.moveUserPlaylist = [this](int from, int to) { done << QStringLiteral("user %1 %2").arg(from).arg(to); };
    actions.moveUtilityList = [this](int from, int to) { done << QStringLiteral("utility %1 %2").arg(from).arg(to); };
    content->setDropActions(actions);

    QMimeData dragged;
    dragged.setData(SidebarDrop::playlistMimeType, "smart:History");
    const QRect last = content->sidebar()->visualRect(content->sidebarModel()->index(content->sidebarModel()->rowForKey("smart:Lossless")));
    // Near the lower edge of the last row, so the drop falls in the gap after it: History goes
    // from 0 to 1.
    const QPoint belowLast(last.center().x(), last.bottom() - 2);
    EXPECT_TRUE(enter(belowLast, &dragged));
    EXPECT_TRUE(drop(belowLast, &dragged));
    EXPECT_FALSE(enter(pointOf("user:2"), &dragged)); // never among the user playlists

    content->sidebar()->setFocus();
    content->select("smart:Lossless");
    // The actions only record, so the model keeps its order: Lossless is still second after Up,
    // which gives 1 to 0, and Down then finds it at the end and does nothing.
    QTest::keyClick(content->sidebar(), Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(content->sidebar(), Qt::Key_Down, Qt::AltModifier); // already the last: nothing
    content->select("user:1");
    QTest::keyClick(content->sidebar(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(done, (QStringList{"utility 0 1", "utility 1 0", "user 0 1"}));
    // The row selected stays where it was: moving is no step through the rows.
    EXPECT_EQ(content->selectedKey(), QStringLiteral("user:1"));
}

// The tests here that look at rows reload the sidebar first, so their keys come from the library's
// playlists and not from the fixture's rows.
class SidebarUtilityListTest : public WithListManager<SidebarDropTest> {};

TEST_F(SidebarUtilityListTest, HideInAUtilityListsMenuTurnsItsSettingOffAndTheSidebarListsItNoMore)
{
    content->reloadSidebar();
    finishWork();
    SmartPlaylistPtr shown;
    // Takes the first utility list that has a setting of its own, since Hide works by turning that
    // setting off. The later checks read the same key, so it must be present.
    for (const PlaylistPtr& list : library->playlistLists().utilityPlaylists())
        if (auto smart = std::dynamic_pointer_cast<SmartPlaylist>(list); smart && smart->description().defaultsKey && !shown)
            shown = smart;
    ASSERT_TRUE(shown);
    const QString key = WindowRequests::playlistKey(*shown);
    ASSERT_GE(content->sidebarModel()->rowForKey(key), 0);
    // For a utility list the menu is there at once; a playlist's row instead returns null until
    // its songs have been read.
    QMenu* menu = content->showRowMenu(pointOf(key));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), VeskKitCore::localizedString(QStringLiteral("Hide"), QStringLiteral("Library")));
    menu->actions().front()->trigger();
    menu->close();
    // The setting is off as soon as the entry is triggered, while the row goes later.
    EXPECT_FALSE(VeskKitCore::Defaults::boolFor(*shown->description().defaultsKey));
    // The library drops the list on its own queue; the sidebar follows once it has announced it.
    EXPECT_TRUE(TestSupport::processEventsUntil([&] {
        settle();
        finishWork();
        return content->sidebarModel()->rowForKey(key) == -1;
    }, std::chrono::seconds(20)));
}

TEST_F(SidebarUtilityListTest, PlaylistRowsCountTheirSongsAndTheUnavailableSystemLibraryHasNoRow)
{
    content->reloadSidebar();
    finishWork();
    const PlaylistList playlists = library->playlists();
    ASSERT_FALSE(playlists.empty());
    for (const PlaylistPtr& playlist : playlists) {
        const int row = content->sidebarModel()->rowForKey(WindowRequests::playlistKey(*playlist));
        ASSERT_GE(row, 0);
        const QModelIndex index = content->sidebarModel()->index(row);
        // The expected text comes from the same helper that words song counts, so the check holds
        // in any language.
        EXPECT_EQ(index.data(SidebarModel::subtitleRole).toString(), DisplayUtilities::songsString(static_cast<long long>(playlist->songs().size())));
        // A row with a count is taller: the count has its own line.
        EXPECT_EQ(content->sidebar()->visualRect(index).height(), SidebarDelegate::subtitledRowHeight);
    }
    // This platform has no system music library: its layer answers that it is unavailable, and no row
    // offers its playlists.
    EXPECT_TRUE(library->playlistLists().systemLibraryPlaylists().empty());
    EXPECT_EQ(content->sidebarModel()->rowForKey(SidebarModel::systemPlaylistsKey), -1);
}

TEST_F(SidebarUtilityListTest, APlaylistRowsMenuIsTheLibrarysItemMenuMadeOnceItsSongsAreRead)
{
    content->reloadSidebar();
    finishWork();
    const PlaylistPtr liked = library->playlists().front();
    const QString key = WindowRequests::playlistKey(*liked);
    // A null result here means that the menu is still being prepared, not that the row has none;
    // lastRowMenu gives it after the read.
    EXPECT_EQ(content->showRowMenu(pointOf(key)), nullptr); // not yet: the songs are read first
    EXPECT_EQ(content->lastRowMenu(), nullptr);
    finishWork();
    QMenu* menu = content->lastRowMenu();
    ASSERT_NE(menu, nullptr);
    MenuRequest request;
    request.entity = liked;
    // Builds the library's menu for the same playlist separately and compares the texts of its
    // entries, so the sidebar may not add, drop or reorder any.
    const std::shared_ptr<VeskKitCore::Menu> expected = LibraryMenus(std::make_shared<SystemMenuActions>(services)).songMenu(request);
    const std::unique_ptr<QMenu> wantedMenu(VeskKitCore::uiMenu(*expected));
    const auto texts = [](const QMenu& shown) {
        QStringList list;
        for (const QAction* action : shown.actions())
            list << action->text();
        return list;
    };
    const QStringList wanted = texts(*wantedMenu);
    const QStringList entries = texts(*menu);
    // Without this, two empty menus would count as equal.
    EXPECT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries, wanted);
    menu->close();
}

// The window's own drop actions edit the library's playlists through the helper the window was handed, and
// like through its library actions; neither changes anything once it is gone.
TEST_F(SidebarUtilityListTest, TheWindowsDropActionsEditThroughTheHelperTheyWereHanded)
{
    // Created in this order, so Mix stands at 0 and Quiet at 1 until the move below.
    const UserPlaylistPtr mix = playlists->createPlaylist(QStringLiteral("Mix"), {});
    const UserPlaylistPtr quiet = playlists->createPlaylist(QStringLiteral("Quiet"), {});
    ASSERT_TRUE(mix && quiet);
    const SongList songs = library->songs();
    ASSERT_GE(songs.size(), 2u);
    auto likes = std::make_shared<LibraryActions>(nullptr);
    // The actions must not keep the helper or the likes alive: both are released further down, and
    // the same actions are then called again.
    const SidebarDrop::Actions actions = SidebarDropTarget::libraryActions(library, playlists, likes, {});
    actions.like({songs[0]});
    EXPECT_TRUE(songs[0]->isFavorite());
    actions.addToPlaylist({songs[0]}, WindowRequests::playlistKey(*mix));
    EXPECT_EQ(mix->songRefs().size(), 1u);
    // Quiet goes from 1 to 0, in front of Mix.
    actions.moveUserPlaylist(1, 0);
    const auto userNames = [this] {
        QStringList names;
        for (const PlaylistPtr& playlist : library->playlistLists().userPlaylists())
            names << playlist->name().value_or(QString());
        return names;
    };
    EXPECT_EQ(userNames(), (QStringList{"Quiet", "Mix"}));
    // From here each action has to do nothing. If one still held its helper, the second song would
    // become a favorite or join Mix.
    playlists.reset();
    likes.reset();
    actions.like({songs[1]});
    EXPECT_FALSE(songs[1]->isFavorite());
    actions.addToPlaylist({songs[1]}, WindowRequests::playlistKey(*mix));
    // The same move once more would put Mix back in front, so the unchanged order below shows that
    // it did not happen.
    actions.moveUserPlaylist(1, 0);
    EXPECT_EQ(mix->songRefs().size(), 1u);
    EXPECT_EQ(userNames(), (QStringList{"Quiet", "Mix"}));
}

TEST_F(SidebarUtilityListTest, AUtilityListChosenInTheSidebarOpensAsItsPlaylistPage)
{
    PageFactories pages;
    installDetailPages(pages);
    const PlaylistList lists = library->playlistLists().utilityPlaylists();
    ASSERT_FALSE(lists.empty());
    for (const PlaylistPtr& list : lists) {
        // The factory gets the same key that the sidebar's row uses, and the page belongs to this
        // pointer, so it is deleted before the next one is made.
        const std::unique_ptr<QWidget> page(pages.playlist(WindowRequests::playlistKey(*list), services));
        // The cast gives null for any other kind of widget; the list's name is added to the
        // message to tell which one failed.
        EXPECT_NE(qobject_cast<PlaylistPage*>(page.get()), nullptr) << list->name().value_or(QString()).toStdString();
    }
}

TEST_F(SidebarDropTest, AUserPlaylistDraggedWithinTheSidebarIsPutInItsNewPlace)
{
    QMimeData dragged;
    dragged.setData(SidebarDrop::playlistMimeType, "user:1");
    const QRect target = content->sidebar()->visualRect(content->sidebarModel()->index(content->sidebarModel()->rowForKey("user:2")));
    // Just above the lower edge of user:2, so the gap after it is meant and user:1 goes from 0 to
    // 1.
    const QPoint below(target.center().x(), target.bottom() - 2);
    EXPECT_TRUE(enter(below, &dragged));
    EXPECT_TRUE(drop(below, &dragged));
    // Onto a smart playlist it is refused.
    EXPECT_FALSE(enter(pointOf("smart:Recent"), &dragged));
    // Read without finishWork: a row move needs no songs, so its action runs during the drop
    // itself.
    EXPECT_EQ(done, QStringList{"move 0 1"});
    // The other end of the drag: the model writes the row's key as the data that the drop reads.
    // The caller owns the object, hence the delete.
    auto* data = content->sidebarModel()->mimeData({content->sidebarModel()->index(content->sidebarModel()->rowForKey("user:2"))});
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data(SidebarDrop::playlistMimeType), QByteArray("user:2"));
    delete data;
    // A row that cannot be moved gives no data at all, so no drag can start from it.
    EXPECT_EQ(content->sidebarModel()->mimeData({content->sidebarModel()->index(content->sidebarModel()->rowForKey("smart:Liked"))}), nullptr);
}

TEST(SidebarDropDataTest, OnlyDragsFromTheLibraryCarrySongs)
{
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/music/a.mp3"))});
    EXPECT_TRUE(SongIdentifiersDrag::identifiers(&files).isEmpty());
    QMimeData songs;
    // Empty lines are skipped, the one in the middle as well as the one after the last newline, so
    // just 7 and 8 remain.
    songs.setData(SongIdentifiersDrag::mimeType, "7\n\n8\n");
    EXPECT_EQ(SongIdentifiersDrag::identifiers(&songs), (QStringList{"7", "8"}));
    // A missing data object is allowed and counts as a drag without songs.
    EXPECT_TRUE(SongIdentifiersDrag::identifiers(nullptr).isEmpty());
}

} // namespace
