// The sidebar: its rows and headings, its width kept within range, the keyboard's steps through destinations.
#include "Tolva/Browse/Lists/SongsPane.h"
#include "Tolva/Compact/CompactScreens.h"
#include "Tolva/Window/PaneStacks.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Sidebar/SidebarDelegate.h"
#include "Tolva/Sidebar/SidebarContentReader.h"
#include "Tolva/Sidebar/SidebarModel.h"
#include "Tolva/Common/SidebarPeers.h"
#include "Tolva/Sidebar/SidebarResizer.h"
#include "Tolva/Sidebar/SidebarTopButtons.h"

#include "TolvaCore/Import/FolderSources.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaUI/Theme/Theme.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "TolvaCore/Shell/MenuCommandPrinting.h"
#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Pane/PaneNavigationController.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using VeskKitCore::Defaults;

// Tests the regular window's sidebar from its parts up to the whole: stored and dragged widths,
// the rows the model lists, the choice of a new row when the selected one goes, and the delegate's
// painting. The parameterized tests call static functions with tables of cases, while the
// RegularContentTest ones build a window and drive it with keys, clicks and changed settings.
// Settings and folder sources are shared state that the window reads, so values it should open
// with are stored before it is built. Later changes reach it once time.runPending() has run.
const Defaults::Key sidebarWidthKey{QStringLiteral("macSidebarWidth")};

// One stored setting and the width it should open at; std::nullopt means that nothing is written,
// which is different from a stored 0 even though both give the default.
struct StoredWidthCase {
    std::optional<qint64> stored;
    int expected;
};

class SidebarStoredWidthTest : public ::testing::TestWithParam<StoredWidthCase> {
protected:
    TestSupport::TemporaryHome home;
};

TEST_P(SidebarStoredWidthTest, OpensAtTheStoredWidthWithinTheDragRange)
{
    if (GetParam().stored)
        Defaults::setInteger(*GetParam().stored, sidebarWidthKey);
    // The default is chosen before the clamp: 49 and -400 give 160, while 50 counts as a real
    // width and is raised to 140. The largest qint64 must still give 320, so the value has to be
    // limited before it is narrowed to int.
    EXPECT_EQ(SidebarResizer::storedWidth(), GetParam().expected);
}

// Below 50 (or nothing stored) is the default; anything else lands in 140-320, as a drag would leave it.
INSTANTIATE_TEST_SUITE_P(Widths, SidebarStoredWidthTest,
                         ::testing::Values(StoredWidthCase{std::nullopt, 160}, StoredWidthCase{0, 160},
                                           StoredWidthCase{49, 160}, StoredWidthCase{50, 140},
                                           StoredWidthCase{-400, 160}, StoredWidthCase{200, 200},
                                           StoredWidthCase{320, 320}, StoredWidthCase{400, 320},
                                           StoredWidthCase{std::numeric_limits<qint64>::max(), 320}));

// A drag described by the width at its start, the pointer's start and end positions, and the width
// expected. The positions are fractional because the pointer can stand between whole points.
struct DragCase {
    int initial;
    double from;
    double to;
    int expected;
};

class SidebarDragWidthTest : public ::testing::TestWithParam<DragCase> {};

TEST_P(SidebarDragWidthTest, FollowsThePointerInWholePointsAndStopsAtTheEnds)
{
    const DragCase& drag = GetParam();
    // The width is the initial one plus the pointer's travel, cut to whole points: from 10.6 to
    // 20.4 is 9.8, and 160 + 9.8 = 169.8 becomes 169, not 170.
    EXPECT_EQ(SidebarResizer::widthForDrag(drag.initial, drag.from, drag.to), drag.expected);
}

// The ends are tested from both sides: 160 - 2100 stops at 140, 160 + 4900 stops at 320, and a
// single point to the left from 140 stays at 140. Equal positions leave 200 unchanged.
INSTANTIATE_TEST_SUITE_P(Drags, SidebarDragWidthTest,
                         ::testing::Values(DragCase{160, 100, 140, 200}, DragCase{160, 100, -2000, 140},
                                           DragCase{160, 100, 5000, 320}, DragCase{160, 10.6, 20.4, 169},
                                           DragCase{200, 50.5, 50.5, 200}, DragCase{140, 0, -1, 140}));

// Two playlists and two folder sources with short keys that the tests select by. Tests that need a
// row to vanish take a copy, erase from it and set it on the model again.
SidebarContent fixtureContent()
{
    SidebarContent content;
    content.playlists = {{SidebarItem::Kind::playlist, QStringLiteral("Road Trip"), QStringLiteral("p1")},
                         {SidebarItem::Kind::playlist, QStringLiteral("Liked"), QStringLiteral("p2")}};
    content.folderSources = {{SidebarItem::Kind::folderSource, QStringLiteral("Records"), QStringLiteral("F1")},
                             {SidebarItem::Kind::folderSource, QStringLiteral("Tapes"), QStringLiteral("F2")}};
    return content;
}

// Flattens the rows into one list that can be compared in a single check; rows that are not
// destinations get a "# " prefix, so a heading cannot pass for a destination with the same title.
QStringList titlesOf(const SidebarModel& model)
{
    QStringList titles;
    for (const SidebarItem& item : model.items())
        titles << (item.isDestination() ? item.title : QStringLiteral("# ") + item.title);
    return titles;
}

TEST(SidebarModelTest, ListsSectionsThenPlaylistsAndFolderSourcesUnderHeadingsOnlyWhenThereAreAny)
{
    using VeskKitCore::localizedString;
    const QString connections = "# " + localizedString("Settings.Connections", "Settings");
    const QString more = "# " + localizedString("More", "Localizable");
    const QString home = localizedString("Settings.HomeTabName", "Settings");
    const QString external = localizedString("Playlist.Externals", "Playlist");
    const QStringList top{"Artists", "Albums", "Songs"};
    const QStringList sections{"Genres", "Composers", "Years"};
    // Fills the optional parts that the plain fixture leaves empty, so the third case below covers
    // Home, a device, a utility list and the external playlists in one go.
    SidebarContent withHome = fixtureContent();
    withHome.homeSymbol = QStringLiteral("house.fill");
    withHome.peers = {{.kind = SidebarItem::Kind::peer, .title = "Desk", .key = SidebarPeers::key("f1")}};
    withHome.utilityLists = {{.kind = SidebarItem::Kind::utilityList, .title = "History", .key = "smart:History"}};
    withHome.systemPlaylists = true;
    struct Case {
        SidebarContent content;
        QStringList titles;
    };
    // Empty content still gives 7 rows: three sections, the More heading and three more sections.
    // With everything present, Home comes first, the device stands above the folder sources under
    // one shared heading, and the external playlists close the list.
    for (const Case& c : {Case{{}, top + QStringList{more} + sections},
                          Case{fixtureContent(), top + QStringList{connections, "Records", "Tapes", "# Playlists", "Road Trip", "Liked", more} + sections},
                          Case{withHome, QStringList{home} + top
                                             + QStringList{connections, "Desk", "Records", "Tapes", "# Playlists", "Road Trip", "Liked", more}
                                             + sections + QStringList{"History", external}}}) {
        SidebarModel model;
        model.setContent(c.content);
        EXPECT_EQ(titlesOf(model), c.titles);
        for (int row = 0; row < model.rowCount(); ++row) {
            const bool destination = model.items()[static_cast<std::size_t>(row)].isDestination();
            // Headings must not be selectable, because the view's selection is what names the
            // current destination.
            EXPECT_EQ(model.flags(model.index(row)).testFlag(Qt::ItemIsSelectable), destination) << row;
            // Home and every section lead with a mark.
            if (const SidebarItem::Kind kind = model.items()[static_cast<std::size_t>(row)].kind;
                kind == SidebarItem::Kind::home || kind == SidebarItem::Kind::section) {
                EXPECT_FALSE(model.index(row).data(SidebarModel::symbolRole).toString().isEmpty()) << row;
            }
        }
    }
    SidebarModel model;
    model.setContent(fixtureContent());
    // Rows 0 to 2 are Artists, Albums and Songs, 3 is the Connections heading, 4 is Records and 5
    // is Tapes, whose key is F2. Headings count as rows.
    EXPECT_EQ(model.rowForKey(QStringLiteral("F2")), 5);
    EXPECT_EQ(model.rowForKey(QString()), -1); // headings have no key and are never found
}

// Home is a row when it is turned on; the window opens there only when the settings start there.
struct HomeCase {
    bool enabled;
    bool startOnHello;
    // What the two settings should lead to: whether Home is the first row, and the key selected
    // once the window has opened.
    bool listed;
    QString opened;
};

class SidebarHomeTest : public ::testing::TestWithParam<HomeCase> {
protected:
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
};

TEST_P(SidebarHomeTest, IsListedAndOpenedAsTheSettingsSay)
{
    // Both settings are written before the window is built, since they decide the row and the page
    // it opens with.
    Defaults::setBool(GetParam().enabled, Defaults::Key("helloEnabled"));
    Defaults::setBool(GetParam().startOnHello, Defaults::Key("startOnHello"));
    WindowServices services;
    services.inBackground = [](std::function<void()> work) { work(); };
    // Records each Home page that gets built, so the test can tell a page that was really made
    // from a row that is merely listed.
    QStringList made;
    auto pages = std::make_shared<PageFactories>();
    pages->home = [&made](const WindowServices&) -> QWidget* {
        made << "home";
        return new QWidget;
    };
    services.pages = pages;
    RegularContentViewController content(services);
    content.resize(1000, 600);
    content.show();
    time.runPending();
    // Compared with row 0 rather than with "found", so Home listed anywhere else would fail too.
    EXPECT_EQ(content.sidebarModel()->rowForKey(SidebarModel::homeKey) == 0, GetParam().listed);
    EXPECT_EQ(content.selectedKey(), GetParam().opened);
    // Listing Home must not build its page: with the start setting off the row exists, yet the
    // factory has not been called.
    EXPECT_EQ(made.size(), GetParam().opened == SidebarModel::homeKey ? 1 : 0);
    // Turned off later, the row goes; a window on Home falls back to Songs, another stays where it is.
    Defaults::setBool(false, Defaults::Key("helloEnabled"));
    // The window is already open here, so this covers the setting's change notice and the second
    // read of the content, not the start.
    time.runPending();
    EXPECT_EQ(content.sidebarModel()->rowForKey(SidebarModel::homeKey), -1);
    EXPECT_EQ(content.selectedKey(),
              GetParam().opened == SidebarModel::homeKey ? RegularContentViewController::songsKey : GetParam().opened);
}

INSTANTIATE_TEST_SUITE_P(Settings, SidebarHomeTest,
                         ::testing::Values(HomeCase{false, false, false, QStringLiteral("Artists")},
                                           HomeCase{false, true, false, QStringLiteral("Artists")},
                                           HomeCase{true, false, true, QStringLiteral("Artists")},
                                           HomeCase{true, true, true, SidebarModel::homeKey}));

// Fixture for tests that need a whole window. A test that wants its own page factories or command
// handler puts them into services before it calls make(), since the window is given services when
// it is built.
class RegularContentTest : public ::testing::Test {
protected:
    RegularContentTest()
    {
        // No library: the sidebar reads only folder sources, at once.
        services.inBackground = [](std::function<void()> work) { work(); };
    }

    // Returns a shown window whose first content read has been carried out. The test owns it, so
    // it is destroyed at the end of the test body, before the fixture's members.
    std::unique_ptr<RegularContentViewController> make()
    {
        auto content = std::make_unique<RegularContentViewController>(services);
        content->resize(1000, 600);
        content->show();
        time.runPending();
        return content;
    }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    WindowServices services;
};

// The destination chosen last is where the next window opens, once the content it names is read.
TEST_F(RegularContentTest, TheNextWindowOpensWhereTheLastOneWasLeft)
{
    {
        // The inner scope destroys the first window before the next one opens, as closing and
        // reopening would.
        const auto content = make();
        // Set on this window's model directly and not through the folder store, so F2 can be
        // selected here but is unknown to the next window.
        content->sidebarModel()->setContent(fixtureContent());
        content->select(QStringLiteral("F2"));
        ASSERT_EQ(content->selectedKey(), QStringLiteral("F2"));
    }
    const auto again = make();
    // Without a library the content read holds no folder sources: the stored key is not there, and the
    // window stays on Artists.
    EXPECT_EQ(again->selectedKey(), QStringLiteral("Artists"));
    again->select(RegularContentViewController::songsKey);
    // The second window is still open at this point, so its choice must have been stored when it
    // was made and not when the window closes.
    const auto third = make();
    EXPECT_EQ(third->selectedKey(), RegularContentViewController::songsKey);
}

TEST_F(RegularContentTest, OpensOnArtistsAndShowsThePaneOfTheSelectedDestination)
{
    const auto content = make();
    EXPECT_EQ(content->selectedKey(), QStringLiteral("Artists"));
    content->select(RegularContentViewController::songsKey);
    EXPECT_EQ(content->selectedKey(), RegularContentViewController::songsKey);
    // Asserted first because the comparison below would also hold if both pointers were null.
    ASSERT_TRUE(content->songsPane());
    EXPECT_EQ(content->currentRootPage(), content->songsPane());

    content->sidebarModel()->setContent(fixtureContent());
    EXPECT_EQ(content->selectedKey(), RegularContentViewController::songsKey); // a reset keeps it

    content->select(QStringLiteral("p1"));
    EXPECT_EQ(content->selectedKey(), QStringLiteral("p1"));
    EXPECT_EQ(content->currentRootPage()->windowTitle(), QStringLiteral("Road Trip"));
    const QModelIndexList selected = content->sidebar()->selectionModel()->selectedIndexes();
    // Selecting by key has to move the view's own selection as well, and exactly one row may be
    // selected; the size is asserted before front() is used.
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), content->sidebarModel()->rowForKey(QStringLiteral("p1")));

    // Clicking a heading leaves the destination selected.
    const QRect heading = content->sidebar()->visualRect(content->sidebarModel()->index(content->sidebarModel()->rowForKey(QStringLiteral("p1")) - 1));
    QTest::mouseClick(content->sidebar()->viewport(), Qt::LeftButton, {}, heading.center());
    EXPECT_EQ(content->selectedKey(), QStringLiteral("p1"));
    EXPECT_EQ(content->sidebar()->selectionModel()->selectedIndexes().size(), 1);

    // The playlist went away: the playlist now in its place is chosen; with none left, Songs, whose pane
    // was kept.
    SidebarContent without = fixtureContent();
    // p1 stood first among the playlists, and after the erase p2 is first, so the selection passes
    // to p2. Clearing the list next leaves no playlist to pass it to.
    without.playlists.erase(without.playlists.begin());
    content->sidebarModel()->setContent(without);
    EXPECT_EQ(content->selectedKey(), QStringLiteral("p2"));
    without.playlists.clear();
    content->sidebarModel()->setContent(without);
    EXPECT_EQ(content->selectedKey(), RegularContentViewController::songsKey);
    // Compares the page itself, not only the key, so a Songs pane built a second time would fail.
    EXPECT_EQ(content->currentRootPage(), content->songsPane());
}

struct SuccessorCase {
    QString gone;              // the selected row's key, before it went
    std::vector<QString> left; // the keys of its kind that stay, in order
    QString expected;
};

class SidebarSuccessorTest : public ::testing::TestWithParam<SuccessorCase> {};

// A playlist or utility list that goes hands the selection to the row of its kind now at its place, or
// the last one; a utility list with none left hands it to the last row under More.
TEST_P(SidebarSuccessorTest, TheRowNowAtTheGoneRowsPlaceIsChosen)
{
    const SuccessorCase& c = GetParam();
    // The first letter of the key stands for the kind in this table: u for a utility list, d for a
    // device and anything else for a playlist.
    const auto kind = c.gone.startsWith("u") ? SidebarItem::Kind::utilityList : c.gone.startsWith("d") ? SidebarItem::Kind::peer
                                                                                                      : SidebarItem::Kind::playlist;
    // Puts the keys into the list of the chosen kind and returns the complete rows, with the fixed
    // sections and headings around them, as the model would hold them.
    const auto build = [kind](const std::vector<QString>& keys) {
        SidebarContent content;
        for (const QString& key : keys) {
            SidebarItem item{.kind = kind, .title = key, .key = key};
            (kind == SidebarItem::Kind::utilityList ? content.utilityLists : kind == SidebarItem::Kind::peer ? content.peers : content.playlists).push_back(item);
        }
        return SidebarModel::itemsFor(content);
    };
    // The rows before the change are three of the same kind, such as pa, pb and pc, named after
    // the first letter of the key that goes.
    std::vector<QString> before{QStringLiteral("%1a").arg(c.gone[0]), QStringLiteral("%1b").arg(c.gone[0]), QStringLiteral("%1c").arg(c.gone[0])};
    const std::vector<SidebarItem> old = build(before);
    int row = -1;
    for (std::size_t i = 0; i < old.size(); ++i)
        if (old[i].key == c.gone)
            row = static_cast<int>(i);
    // Guards the table: a key that is not among the three rows would leave row at -1, and placeOf
    // would be asked about a row that does not exist.
    ASSERT_GE(row, 0);
    // The place is taken from the old rows and applied to the new ones. With pb gone from second
    // place, pa and pc remain and pc is now second; with pc gone from third place only two are
    // left, so the last one, pb, is chosen.
    EXPECT_EQ(SidebarModel::successorKey(build(c.left), SidebarModel::placeOf(old, row), QStringLiteral("Songs")), c.expected);
}

// The fallback differs by kind. With no playlist left the passed key, Songs, is returned; with no
// utility list left it is Years, the last row still under More; a device falls back to Songs even
// though da and dc remain.
INSTANTIATE_TEST_SUITE_P(Rows, SidebarSuccessorTest,
                         ::testing::Values(SuccessorCase{"pa", {"pb", "pc"}, "pb"}, SuccessorCase{"pb", {"pa", "pc"}, "pc"},
                                           SuccessorCase{"pc", {"pa", "pb"}, "pb"}, SuccessorCase{"pb", {}, "Songs"},
                                           SuccessorCase{"uc", {"ua"}, "ua"}, SuccessorCase{"ua", {}, "Years"},
                                           SuccessorCase{"db", {"da", "dc"}, "Songs"}));

TEST_F(RegularContentTest, AConnectedFolderSourceAppearsInTheSidebarAndOpensItsPane)
{
    const auto content = make();
    const QString folder = home.path() + QStringLiteral("/Tapes from Home");
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::optional<FolderSource> source = FolderSourceStore::addFolder(folder);
    ASSERT_TRUE(source);
    time.runPending(); // the store's change reaches the sidebar, which reads it again
    // The key comes from the source that the store returned, so the row is found however the store
    // chose to name it.
    const int row = content->sidebarModel()->rowForKey(source->sourceKey());
    ASSERT_GE(row, 0);
    EXPECT_EQ(content->sidebarModel()->items()[static_cast<std::size_t>(row)].title, source->displayName);
    // The only source is the first row of its group, so the row above it must be the group's
    // heading.
    EXPECT_EQ(content->sidebarModel()->items()[static_cast<std::size_t>(row) - 1].title,
              VeskKitCore::localizedString("Settings.Connections", "Settings"));
    content->select(source->sourceKey());
    EXPECT_EQ(content->currentRootPage()->windowTitle(), source->displayName);

    // Removed while its pane is showing, so both the row and the selection have to give way; the
    // window ends on Songs.
    FolderSourceStore::remove(source->id, nullptr, {});
    time.runPending();
    EXPECT_EQ(content->sidebarModel()->rowForKey(source->sourceKey()), -1);
    EXPECT_EQ(content->selectedKey(), RegularContentViewController::songsKey);
}

// Unlike a drag, which stores the width on release, each key press stores it at once. A step is 10
// points: from the default 160 one press right gives 170, and five presses left would give 120 but
// stop at 140.
TEST_F(RegularContentTest, TheHandleMovesByKeyboardWithinRangeAndStoresEachStep)
{
    const auto content = make();
    QWidget* handle = content->resizer();
    EXPECT_EQ(handle->focusPolicy(), Qt::TabFocus);
    QTest::keyClick(handle, Qt::Key_Right);
    EXPECT_EQ(content->sidebar()->width(), 170);
    EXPECT_EQ(Defaults::integerFor(sidebarWidthKey), 170);
    for (int step = 0; step < 5; ++step)
        QTest::keyClick(handle, Qt::Key_Left);
    EXPECT_EQ(content->sidebar()->width(), 140);
    EXPECT_EQ(Defaults::integerFor(sidebarWidthKey), 140);
}

TEST_F(RegularContentTest, TheGoMenuAndItsSearchCommandReachTheSidebar)
{
    const auto content = make();
    content->selectSectionTitled(QStringLiteral("Genres"));
    time.runPending();
    EXPECT_EQ(content->selectedKey(), QStringLiteral("Genres"));
    // A title that matches no section is ignored and leaves the selection on Genres.
    content->selectSectionTitled(QStringLiteral("Nowhere"));
    time.runPending();
    EXPECT_EQ(content->selectedKey(), QStringLiteral("Genres"));
    content->openSearch();
    time.runPending();
    EXPECT_EQ(content->selectedKey(), RegularContentViewController::songsKey);
    // Asks the window which of its widgets holds the focus instead of calling hasFocus() on the
    // field, because hasFocus() also requires the window to be active.
    EXPECT_EQ(content->focusWidget(), content->songsPane()->searchField());
}

TEST_F(RegularContentTest, KeyboardStepsThroughDestinations)
{
    const auto content = make();
    content->select(RegularContentViewController::songsKey);
    content->sidebar()->setFocus();
    QTest::keyClick(content->sidebar(), Qt::Key_Down); // over the More heading
    EXPECT_EQ(content->selectedKey(), QStringLiteral("Genres"));
    // The first Up goes back over the headings to Songs, and the second reaches Albums.
    QTest::keyClick(content->sidebar(), Qt::Key_Up);
    QTest::keyClick(content->sidebar(), Qt::Key_Up);
    EXPECT_EQ(content->selectedKey(), QStringLiteral("Albums"));
    // Reads the name from the page on show, so the keyboard must have changed the pane and not
    // just the highlighted row.
    EXPECT_EQ(content->currentRootPage()->property(CompactScreens::screenNameProperty).toString(), QStringLiteral("Albums"));
}

TEST_F(RegularContentTest, DraggingTheHandleResizesTheSidebarWithinRangeAndStoresTheWidthOnRelease)
{
    // Stored before the window is built, and beyond the upper limit on purpose, so that the drag
    // below starts from 320 and the stored value can be told apart from it.
    Defaults::setInteger(400, sidebarWidthKey);
    const auto content = make();
    EXPECT_EQ(content->sidebar()->width(), 320); // clamped on load

    QWidget* handle = content->resizer();
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // 60 points to the left of the grip: 320 - 60 = 260, applied while the button is still down.
    QTest::mouseMove(handle, grip - QPoint(60, 0));
    EXPECT_EQ(content->sidebar()->width(), 260);
    EXPECT_EQ(Defaults::integerFor(sidebarWidthKey), 400); // nothing stored mid-drag
    // Far enough to pass the lower limit whatever distance the handle itself has already moved, so
    // the width must stop at 140.
    QTest::mouseMove(handle, grip - QPoint(600, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(600, 0));
    EXPECT_EQ(content->sidebar()->width(), 140);
    EXPECT_EQ(Defaults::integerFor(sidebarWidthKey), 140);
}

// A page with the sidebar key it was made for, as the other parts of the window would make it.
QWidget* namedPage(const QString& name)
{
    auto* page = new QWidget;
    // The object name is how the tests recognise a page later in a stack. The page has no parent
    // yet, so whoever receives it has to take ownership.
    page->setObjectName(name);
    page->setFocusPolicy(Qt::StrongFocus);
    return page;
}

TEST_F(RegularContentTest, PagesOpenedFromAPaneStayInTheStackOfItsDestinationAndEscapeGoesBack)
{
    // With a scale of 0 a push or pop has no animation to wait for, so the pane counts can be
    // checked straight after each step. The scale is global and is set back to 1.0 at the end for
    // the tests that follow.
    VeskKit::setAnimationDurationScale(0.0);
    PageRoutes routes;
    auto pages = std::make_shared<PageFactories>();
    // Overwritten for each section page that is built. After Albums is selected it holds the
    // routes given to Albums, so openAlbum acts from that pane.
    pages->section = [&routes](LibrarySection section, const WindowServices& given) {
        routes = given.routes;
        return namedPage(rawValue(section));
    };
    pages->album = [](const AlbumPtr&, const WindowServices&) { return namedPage(QStringLiteral("album")); };
    services.pages = pages;
    const auto content = make();
    content->select(RegularContentViewController::songsKey);
    content->select(QStringLiteral("Albums"));
    ASSERT_TRUE(routes.openAlbum);
    // A null album is enough here, because the factory above ignores its argument and returns a
    // page that is only named.
    routes.openAlbum(nullptr);
    VeskKit::PaneNavigationController* albums = content->panes()->current();
    ASSERT_EQ(albums->paneCount(), 2);
    EXPECT_EQ(albums->viewController(1)->objectName(), QStringLiteral("album"));
    // The album was pushed on the stack of Albums alone; Songs still has just its own first pane.
    EXPECT_EQ(content->panes()->stack(RegularContentViewController::songsKey)->paneCount(), 1);

    content->select(RegularContentViewController::songsKey);
    content->select(QStringLiteral("Albums"));
    // The same controller has to come back after a visit to Songs. A rebuilt stack would have lost
    // the opened album.
    EXPECT_EQ(content->panes()->current(), albums);
    EXPECT_EQ(albums->paneCount(), 2); // as the user left it

    QWidget* album = albums->viewController(1);
    // Ctrl and the period key must not count as Escape here, so the album stays open and the count
    // remains 2.
    QTest::keyClick(album, Qt::Key_Period, Qt::ControlModifier); // Stop's shortcut is no way back
    EXPECT_EQ(albums->paneCount(), 2);
    QTest::keyClick(album, Qt::Key_Escape);
    EXPECT_EQ(albums->paneCount(), 1);
    QTest::keyClick(albums->viewController(0), Qt::Key_Escape); // the first pane stays
    EXPECT_EQ(albums->paneCount(), 1);
    VeskKit::setAnimationDurationScale(1.0);
}

TEST_F(RegularContentTest, APlaylistThatGoesAwayTakesItsStackWithIt)
{
    const auto content = make();
    content->sidebarModel()->setContent(fixtureContent());
    content->select(QStringLiteral("p1"));
    // A QPointer turns null when its object is deleted, which lets the test see the deletion
    // without touching a dangling pointer.
    QPointer<VeskKit::PaneNavigationController> stack = content->panes()->current();
    ASSERT_FALSE(stack.isNull());
    SidebarContent without = fixtureContent();
    without.playlists.erase(without.playlists.begin());
    content->sidebarModel()->setContent(without);
    EXPECT_EQ(content->panes()->stack(QStringLiteral("p1")), nullptr);
    // The stack is out of the window's reach at once but is destroyed through a deferred delete.
    // Such events are not delivered by an ordinary call here, so they are sent explicitly before
    // the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(stack.isNull());
}

TEST_F(RegularContentTest, TheButtonsAboveTheSidebarSearchAndShuffleAll)
{
    std::vector<MenuCommand> performed;
    // Only records the commands, so the test checks what the buttons ask for and nothing is
    // searched or shuffled. It has to be set before make().
    services.perform = [&performed](MenuCommand command) { performed.push_back(command); };
    const auto content = make();
    SidebarTopButtons* buttons = content->topButtons();
    EXPECT_EQ(buttons->width(), content->sidebar()->width());
    for (QToolButton* button : {buttons->searchButton(), buttons->shuffleButton()}) {
        // The buttons must be reachable with the Tab key and have a name for screen readers, since
        // they are checked here apart from any visible text.
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
        EXPECT_FALSE(button->accessibleName().isEmpty());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(performed, (std::vector<MenuCommand>{MenuCommand::openSearch, MenuCommand::shuffleAll}));
}

// Nearby sharing is off on a first start: the Connections heading stands even without rows, says so,
// and its button turns sharing on, as the File menu's switch does.
TEST_F(RegularContentTest, TheConnectionsHeadingSaysWhenNearbySharingIsOffAndItsButtonTurnsItOn)
{
    std::vector<MenuCommand> performed;
    // Plays the part of the application: it records each command and, for the sharing switch
    // alone, flips the setting, which is what makes the sidebar read its content again.
    services.perform = [&performed](MenuCommand command) {
        performed.push_back(command);
        if (command == MenuCommand::toggleNearbySharing)
            VeskKitCore::Defaults::setBool(!VeskKitCore::Defaults::boolFor(DefaultsKey::enableMultipeer()), DefaultsKey::enableMultipeer());
    };
    const auto content = make();
    // Looks the row up afresh on each call, because the content is read again in the middle of the
    // test. A plain QModelIndex must not be kept across such a change.
    const auto headingRow = [&content]() -> int {
        const auto& items = content->sidebarModel()->items();
        for (std::size_t row = 0; row < items.size(); ++row)
            if (items[row].kind == SidebarItem::Kind::heading && items[row].key == SidebarModel::nearbySwitchKey)
                return static_cast<int>(row);
        return -1;
    };
    int row = headingRow();
    ASSERT_GE(row, 0);
    const QModelIndex heading = content->sidebarModel()->index(row);
    EXPECT_EQ(heading.data(Qt::DisplayRole).toString(), VeskKitCore::localizedString("Settings.Connections", "Settings"));
    EXPECT_EQ(heading.data(SidebarModel::subtitleRole).toString(), VeskKitCore::localizedString("Multipeer.Off", "Multipeer"));
    // A screen reader gets the title and the note as one text joined by a comma, since the note is
    // otherwise only painted.
    EXPECT_EQ(heading.data(Qt::AccessibleTextRole).toString(),
              VeskKitCore::localizedString("Settings.Connections", "Settings") + ", " + VeskKitCore::localizedString("Multipeer.Off", "Multipeer"));
    EXPECT_TRUE(SidebarDelegate::hasAddButton(heading));
    const QRect rect = content->sidebar()->visualRect(heading);
    // The button is painted by the delegate and is not a widget, so the click goes to the viewport
    // at the centre of the rectangle that the delegate reports for this row.
    QTest::mouseClick(content->sidebar()->viewport(), Qt::LeftButton, {}, SidebarDelegate::addButtonRect(rect).center());
    EXPECT_EQ(performed, std::vector<MenuCommand>{MenuCommand::toggleNearbySharing});
    time.runPending(); // the setting's change reaches the sidebar, which reads it again
    row = headingRow();
    ASSERT_GE(row, 0);
    // The heading stays once sharing is on, and only its note goes.
    EXPECT_TRUE(content->sidebarModel()->index(row).data(SidebarModel::subtitleRole).toString().isEmpty());
}

TEST_F(RegularContentTest, TheShuffleButtonStandsOnlyWhileTheSidebarIsAtLeast172Wide)
{
    const auto content = make();
    QToolButton* shuffle = content->topButtons()->shuffleButton();
    QWidget* handle = content->resizer();
    const QPoint grip = handle->rect().center();
    struct Step {
        int by;
        int width;
        bool shown;
    };
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // The handle moves with the sidebar: the pointer's places are taken from where the drag began.
    const QPoint origin = handle->mapTo(content.get(), grip);
    // From the default 160: wider, at the limit, one short of it, narrowest, widest.
    for (const Step& step : {Step{20, 180, true}, Step{12, 172, true}, Step{11, 171, false}, Step{-100, 140, false}, Step{300, 320, true}}) {
        // Mouse events carry positions local to the handle, which has moved since the last step,
        // so the fixed point in the window is converted back each time.
        QTest::mouseMove(handle, handle->mapFrom(content.get(), origin + QPoint(step.by, 0)));
        EXPECT_EQ(content->sidebar()->width(), step.width);
        // isVisibleTo tells whether the button itself is hidden within the window, whatever the
        // state of the window on screen.
        EXPECT_EQ(shuffle->isVisibleTo(content.get()), step.shown) << step.width;
        EXPECT_TRUE(content->topButtons()->searchButton()->isVisibleTo(content.get()));
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(content.get(), origin + QPoint(300, 0)));
}

// A row's style state and the look expected from it; primarySubtitle chooses between the theme's
// primary and secondary text colours.
struct RowLookCase {
    QStyle::State state;
    QColor platter;
    int ring;
    bool primarySubtitle;
};

class SidebarRowLookTest : public ::testing::TestWithParam<RowLookCase> {};

// Selected or focused rows are darkened and their counts brighter; the pointer lightens a row; only the
// keyboard's row has the 2-point ring.
TEST_P(SidebarRowLookTest, ThePlatterRingAndSubtitleFollowTheRowsState)
{
    const Theme::Color colors = Theme::current().colors;
    const SidebarDelegate::Look look = SidebarDelegate::lookFor(GetParam().state, colors);
    EXPECT_EQ(look.platter, GetParam().platter);
    EXPECT_EQ(look.ringWidth, GetParam().ring);
    EXPECT_EQ(look.subtitle, GetParam().primarySubtitle ? colors.text.primary : colors.text.secondary);
}

// An alpha of 51 out of 255 is 20 percent. Selection wins over the pointer, so a selected row
// under the pointer stays dark, and focus alone already darkens the row and brightens the subtitle
// without any selection.
INSTANTIATE_TEST_SUITE_P(States, SidebarRowLookTest,
                         ::testing::Values(RowLookCase{QStyle::State_None, Qt::transparent, 0, false},
                                           RowLookCase{QStyle::State_MouseOver, QColor(255, 255, 255, 51), 0, false},
                                           RowLookCase{QStyle::State_Selected, QColor(0, 0, 0, 51), 0, true},
                                           RowLookCase{QStyle::State_Selected | QStyle::State_MouseOver, QColor(0, 0, 0, 51), 0, true},
                                           RowLookCase{QStyle::State_HasFocus, QColor(0, 0, 0, 51), 2, true},
                                           RowLookCase{QStyle::State_HasFocus | QStyle::State_Selected, QColor(0, 0, 0, 51), 2, true}));

TEST_F(RegularContentTest, TheKeyboardsRowWearsTheRingOnlyWhileTheSidebarHasTheKeyboard)
{
    const auto content = make();
    content->select(RegularContentViewController::songsKey);
    content->activateWindow();
    // Qt grants hasFocus() only in the active window, so the ring cannot be tested until
    // activation has really happened.
    ASSERT_TRUE(QTest::qWaitForWindowActive(content.get()));
    content->sidebar()->setFocus();
    const QModelIndex songs = content->sidebarModel()->index(content->sidebarModel()->rowForKey(RegularContentViewController::songsKey));
    // Paints the viewport anew on each call, so the same spot can be compared before and after the
    // focus moves.
    const auto ringAt = [&content, &songs] {
        const QImage shot = content->sidebar()->viewport()->grab().toImage();
        const QRect row = content->sidebar()->visualRect(songs);
        // The ring's left edge, halfway down the row, inside the platter's margin.
        const QColor pixel = shot.pixelColor(row.left() + 7, row.center().y());
        return pixel;
    };
    ASSERT_TRUE(content->sidebar()->hasFocus());
    const QColor tint = Theme::current().colors.tint();
    const QColor focused = ringAt();
    // A hue within 12 degrees of the tint is enough, so the painted pixel need not match the
    // theme's colour exactly.
    EXPECT_LT(std::abs(focused.hue() - tint.hue()) % 360, 12) << focused.name().toStdString();
    // Moves the keyboard away while Songs stays selected, so a change at that pixel comes from the
    // focus and not from the selection.
    content->songsPane()->setFocus();
    const QColor unfocused = ringAt();
    EXPECT_NE(unfocused, focused);
}


// The heading as the delegate paints it at a width, its note given or not.
QImage paintedHeading(int width, const QString& note)
{
    // Uses a model with just this heading and calls the delegate directly, so no window or view
    // has a part in the picture.
    SidebarModel model;
    model.setItems({{.kind = SidebarItem::Kind::heading, .title = QStringLiteral("Connections"), .key = SidebarModel::nearbySwitchKey,
                     .subtitle = note}});
    SidebarDelegate delegate;
    QStyleOptionViewItem option;
    option.font = QApplication::font();
    // The height of 100 is provisional: sizeHint is asked with the real width in place, and its
    // answer replaces the height before anything is painted.
    option.rect = QRect(0, 0, width, 100);
    option.rect.setHeight(delegate.sizeHint(option, model.index(0)).height());
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    // White is the background that inkEnd takes for empty, so both have to change together.
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0));
    return image;
}

// The column after the last one holding anything but the background.
int inkEnd(const QImage& image)
{
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return x + 1;
    return 0;
}

// The Connections heading's "Nearby Sharing Off" is never drawn over the heading's title; it shows on
// a line of its own.
TEST(SidebarDelegateTest, AHeadingsNoteNeverCoversItsTitle)
{
    const QString note = VeskKitCore::localizedString("Multipeer.Off", "Multipeer");
    for (const int width : {120, 150, 180, 220, 400}) {
        const QImage titleOnly = paintedHeading(width, QString());
        const QImage both = paintedHeading(width, note);
        // Takes 3 columns beyond the title's last ink, so a note that starts right against the
        // title is caught too, and is capped at the image's width.
        const int titleEnd = std::min(inkEnd(titleOnly) + 3, width);
        EXPECT_EQ(both.copy(0, 0, titleEnd, titleOnly.height()), titleOnly.copy(0, 0, titleEnd, titleOnly.height())) << "at " << width;
    }
    // The title itself shows whole, not shortened, wherever it fits: as the plain text drawn in its place.
    QFont heading = QApplication::font();
    // Repeats the size factor and weight of the heading's font. The comparison below is by pixels,
    // so a change to the font, inset or colour in the delegate has to be made here as well.
    heading.setPointSizeF(heading.pointSizeF() * 0.85);
    heading.setWeight(QFont::DemiBold);
    for (const int width : {160, 400}) {
        QImage plain(width, SidebarDelegate::headingHeight, QImage::Format_ARGB32_Premultiplied);
        plain.fill(Qt::white);
        QPainter painter(&plain);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(heading);
        painter.setPen(Theme::current().colors.text.tertiary);
        // At a width of 160 the text area runs from 14 to 152, leaving 138 points for the title.
        painter.drawText(QRect(0, 0, width, SidebarDelegate::headingHeight).adjusted(14, 6, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Connections"));
        // The painter has to be finished before the image it draws on is read.
        painter.end();
        const QImage shown = paintedHeading(width, QString());
        // QImage equality includes the size, so this also requires a heading without a note to be
        // exactly headingHeight tall.
        EXPECT_EQ(shown.copy(0, 0, inkEnd(plain), shown.height()), plain.copy(0, 0, inkEnd(plain), plain.height())) << "at " << width;
    }
    for (const int width : {150, 400}) {
        const QImage both = paintedHeading(width, note);
        // Cuts away the title's line, so any ink that is left belongs to the note.
        const QImage noteLine = both.copy(0, SidebarDelegate::headingHeight, width, both.height() - SidebarDelegate::headingHeight);
        // Half of the note's full width past the left inset of 14 is enough, because the note may
        // be shortened at 150.
        EXPECT_GT(inkEnd(noteLine), 14 + QFontMetrics(QApplication::font()).horizontalAdvance(note) / 2) << "the note shows at " << width;
    }
}


// A heading's note shares the row with its title: in a narrow sidebar it is shortened, never drawn over
// the title nor past the add button; with room it is whole.
class SidebarHeadingNoteTest : public ::testing::TestWithParam<int> {};

TEST_P(SidebarHeadingNoteTest, TheNoteNeverOverlapsTheTitle)
{
    const QRect row(0, 0, GetParam(), SidebarDelegate::notedHeadingHeight);
    QFont font;
    font.setWeight(QFont::DemiBold);
    const QString title = QStringLiteral("Connections");
    const QString note = QStringLiteral("Nearby Sharing Off");
    const SidebarDelegate::HeadingLayout layout = SidebarDelegate::headingLayout(row, font, note);
    // The title gets its full text width even in the narrowest case; the note is the part that
    // gives way.
    EXPECT_GE(layout.title.width(), QFontMetrics(font).horizontalAdvance(title));
    // An empty rectangle intersects nothing, so without this check a note that was dropped
    // altogether would pass the overlap test.
    ASSERT_FALSE(layout.note.isEmpty());
    EXPECT_FALSE(layout.note.intersects(layout.title)) << layout.note.left() << " " << layout.title.right();
    EXPECT_LE(layout.note.right(), SidebarDelegate::addButtonRect(row).left());
    EXPECT_LE(layout.note.bottom(), row.bottom());
    // Measures the text after any shortening, which has to fit the rectangle it was given.
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(layout.noteText), layout.note.width());
}

// Reaches past the drag range of 140 to 320 on both sides, so the layout is also tested at widths
// the handle cannot produce.
INSTANTIATE_TEST_SUITE_P(Widths, SidebarHeadingNoteTest, ::testing::Values(120, 160, 200, 260, 600));

TEST(SidebarHeadingNote, WithRoomTheNoteIsWholeAndWithoutOneNothingIsPlaced)
{
    QFont font;
    const QString note = QStringLiteral("Nearby Sharing Off");
    // At 600 there is room for everything, so the text comes back unchanged, without an ellipsis.
    EXPECT_EQ(SidebarDelegate::headingLayout(QRect(0, 0, 600, 42), font, note).noteText, note);
    EXPECT_TRUE(SidebarDelegate::headingLayout(QRect(0, 0, 600, 26), font, QString()).note.isEmpty());
}

// A section's row asks the typed factory for its page, else the shell's fallback; a key this version does
// not know (a layout a later one saved) asks neither and shows the row's placeholder.
TEST(SidebarSectionPages, ARowAsksTheTypedFactoryThenTheFallbackAndAnUnknownKeyNeither)
{
    std::vector<LibrarySection> asked;
    std::vector<LibrarySection> fellBack;
    auto pages = std::make_shared<PageFactories>();
    pages->section = [&asked](LibrarySection section, const WindowServices&) -> QWidget* {
        asked.push_back(section);
        // Only Albums gets a page here; the null for any other section is what sends the request
        // on to the fallback.
        return section == LibrarySection::albums ? new QWidget : nullptr;
    };
    WindowServices services;
    services.pages = pages;
    const SidebarContentReader::SectionFallback fallback = [&fellBack](LibrarySection section, const WindowServices&) -> QWidget* {
        fellBack.push_back(section);
        return new QWidget;
    };
    const auto row = [](const QString& key) { return SidebarItem{SidebarItem::Kind::section, key, key}; };

    // The pages are made without a parent, so the test owns them and deletes them through the
    // smart pointers.
    std::unique_ptr<QWidget> albums(SidebarContentReader::makePage(row(rawValue(LibrarySection::albums)), services, fallback));
    std::unique_ptr<QWidget> songs(SidebarContentReader::makePage(row(rawValue(LibrarySection::songs)), services, fallback));
    // The key matches no library section, so it must not reach either list, yet the row still has
    // to give a widget.
    std::unique_ptr<QWidget> unknown(SidebarContentReader::makePage(row(QStringLiteral("Podcasts")), services, fallback));
    EXPECT_TRUE(albums && songs && unknown) << "an unknown row still shows its placeholder";
    EXPECT_EQ(asked, (std::vector<LibrarySection>{LibrarySection::albums, LibrarySection::songs}));
    // Songs appears in both lists because the typed factory was asked first and returned null.
    // Albums is missing here, since its page was already made.
    EXPECT_EQ(fellBack, std::vector<LibrarySection>{LibrarySection::songs});
}

} // namespace
