// Every control of every browse screen is reachable by keyboard alone, by Tab, arrows and the menu key.
#include "BrowseTesting.h"

#include "Tolva/App/SearchResultsPage.h"
#include "Tolva/Browse/AddToPlaylistSheet.h"
#include "Tolva/Browse/Artist/ArtistPage.h"
#include "Tolva/Browse/BrowsePages.h"
#include "Tolva/Browse/CopyExternalPlaylistSheet.h"
#include "Tolva/Browse/Grids/AlbumGridModel.h"
#include "Tolva/Browse/Grids/AlbumGridPane.h"
#include "Tolva/Browse/Grids/CoverFlowView.h"
#include "Tolva/Browse/Grids/PlaylistGridPane.h"
#include "Tolva/Browse/Lists/BrowseRowDelegate.h"
#include "Tolva/Browse/Lists/LibraryListPane.h"
#include "Tolva/Browse/Search/SearchResultsPane.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Window/SearchPresentation.h"
#include "Tolva/Window/SolidGlassView.h"

#include "TolvaCore/Library/Library.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKit/Motion/Animator.h"
#include "VeskKitCore/Defaults/Defaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace Tolva;

// The controls a screen shows: buttons, fields, lists, grids and the cover flow.
std::vector<QWidget*> controlsOf(QWidget* root)
{
    // isVisibleTo(root) asks about the widget's state below root, so hidden parts of a screen are
    // left out along with disabled ones. The order is that of the widget tree, not of Tab.
    std::vector<QWidget*> controls;
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (widget->isVisibleTo(root) && widget->isEnabled()
            && (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractItemView*>(widget)
                || qobject_cast<CoverFlowView*>(widget)))
            controls.push_back(widget);
    return controls;
}

// The controls Tab never reaches going round from the first, by class and name.
QStringList unreachedByTab(QWidget* root)
{
    // Focus follows key presses only in the active window, so the screen is made active before the
    // first control takes focus.
    root->activateWindow();
    QApplication::setActiveWindow(root);
    const std::vector<QWidget*> controls = controlsOf(root);
    // A screen without controls would otherwise return an empty list and pass.
    if (controls.empty())
        return {QStringLiteral("no controls")};
    controls.front()->setFocus(Qt::TabFocusReason);
    std::set<QWidget*> reached;
    // Tab may also stop on widgets that aren't in the list, so the walk gets more turns than there
    // are controls: 5 controls give 19 presses. The limit also ends a walk in which Tab is stuck.
    for (std::size_t turn = 0; turn < 3 * controls.size() + 4; ++turn) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused)
            break;
        // Noted before the press, so the control that was given focus at the start counts as
        // reached.
        reached.insert(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // Returned as names so that a failed comparison with an empty list prints the controls that
    // were missed.
    QStringList missing;
    for (QWidget* control : controls)
        if (!reached.count(control))
            missing << QString::fromLatin1(control->metaObject()->className()) + QLatin1Char(' ') + control->objectName();
    return missing;
}

class KeyboardReachTest : public BrowseTesting::BrowseFixture {
protected:
    void SetUp() override
    {
        BrowseFixture::SetUp();
        // Stored settings outlast a test, so both are set to known values before a screen reads
        // them.
        VeskKitCore::Defaults::setInteger(0, DefaultsKey::artworkSizeInLibrary());
        VeskKitCore::Defaults::setInteger(1, DefaultsKey::albumGroupingInLibrary());
        // A fourth and fifth album for New Order: its strip shows two lines and "See All".
        saveRows({BrowseTesting::browseRow("11", "Crime", "New Order", "Low-Life"),
                  BrowseTesting::browseRow("12", "Regret", "New Order", "Republic")});
        // Saving rows isn't enough: this rebuilds the library's caches and tells the panes. It
        // comes before the playlist is made, so library->songs() already holds the new rows.
        changeLibrary();
        library->mutations().createUserPlaylist(QStringLiteral("Road Trip"), library->songs());
        settle();
    }

    void searched(SearchResultsPane& pane, const QString& query)
    {
        // The query waits out its delay on the test's clock before its work is queued; finishWork
        // then runs it. Reading the model earlier would show the state before the search.
        pane.search(query);
        time.advanceSeconds(SearchResultsPane::searchDelay);
        finishWork();
    }

    ArtistPage* newOrder()
    {
        // The artist is given a name and no albums or songs. The page has to find them in the
        // library, where New Order has four albums and five songs.
        return shown(new ArtistPage(std::make_shared<Artist>(QStringLiteral("New Order"), AlbumList{}, SongList{}), services), QSize(900, 800));
    }
};

TEST_F(KeyboardReachTest, TabReachesEveryControlOfEveryScreen)
{
    // The makers run one at a time inside the loop, and shown() deletes the previous screen when
    // it takes the next.
    const struct {
        const char* screen;
        std::function<QWidget*()> make;
    } screens[] = {
        {"album grid", [this] { return new AlbumGridPane(services); }},
        {"cover flow", [this] {
             auto* grid = new AlbumGridPane(services);
             // Chosen before the pane is shown, so the cover flow is what gets laid out and
             // walked.
             grid->chooseTileSize(AlbumGridPane::TileSize::artStream);
             return grid;
         }},
        {"artist page", [this] { return new ArtistPage(std::make_shared<Artist>(QStringLiteral("New Order"), AlbumList{}, SongList{}), services); }},
        {"playlist grid", [this] { return new PlaylistGridPane(services); }},
        {"search results", [this] { return new SearchResultsPane(services); }},
        {"songs", [this] { return new LibraryListPane(BrowsePages::dataProvider(LibrarySection::songs, services.library), services); }},
        {"artists", [this] { return new LibraryListPane(BrowsePages::dataProvider(LibrarySection::artists, services.library), services); }},
        {"playlists", [this] { return new LibraryListPane(BrowsePages::dataProvider(LibrarySection::playlists, services.library), services); }},
        {"add to playlist", [this] { return new AddToPlaylistSheet(library->songs(), library, {}); }},
        {"copy a playlist", [this] { return new CopyExternalPlaylistSheet(library, {}, true); }},
        {"compact albums", [this] { return BrowsePages::compactRootPane(LibrarySection::albums, services); }},
        {"compact artists", [this] { return BrowsePages::compactRootPane(LibrarySection::artists, services); }},
    };
    for (const auto& screen : screens) {
        QWidget* widget = shown(screen.make(), QSize(900, 800));
        EXPECT_EQ(unreachedByTab(widget), QStringList()) << screen.screen;
    }
    // Back to the value SetUp gave, so that a size chosen for the cover flow isn't left for later
    // tests.
    VeskKitCore::Defaults::setInteger(0, DefaultsKey::artworkSizeInLibrary());
}

TEST_F(KeyboardReachTest, TheViewMenuButtonTakesTheKeyboardAndHoldsTheSizesSortsAndGroupings)
{
    AlbumGridPane* grid = shown(new AlbumGridPane(services));
    QToolButton* button = grid->viewMenuButton();
    ASSERT_TRUE(button->isVisibleTo(grid));
    EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
    ASSERT_TRUE(button->menu());
    // Filled as it opens, as the keyboard opens it.
    Q_EMIT button->menu()->aboutToShow();
    // Counts the entries that can be ticked and are enabled; separators and greyed entries add
    // nothing.
    int checkable = 0;
    for (const QAction* action : button->menu()->actions())
        checkable += action->isCheckable() && action->isEnabled();
    EXPECT_GE(checkable, 3) << "sizes, with cover flow, sorts and groupings are chosen from it";
}

TEST_F(KeyboardReachTest, TheArtistsAlbumStripIsPartOfItsKeyboardColumnAboveTheSongs)
{
    ArtistPage* page = newOrder();
    ASSERT_EQ(page->albumModel()->rowCount(), 4);
    // Called through the interface, as a window's focus manager sees the page. Section 0 is the
    // strip and section 1 the songs. The strip fills its two lines downwards first: albums 0 and 2
    // are on the upper line, 1 and 3 on the lower.
    FocusNavigable& column = *page;
    EXPECT_EQ(column.firstFocusableIndexPath(), (FocusPath{0, 0}));
    column.requestFocusAt(FocusPath{0, 2}, false);
    EXPECT_EQ(page->selectedAlbum(), 2);
    EXPECT_TRUE(page->albumStrip()->hasFocus());
    EXPECT_EQ(column.focusedIndexPath(), (FocusPath{0, 2}));
    ASSERT_EQ(column.focusedEntities().size(), 1u);
    EXPECT_EQ(column.focusedEntities().front(), page->albumModel()->albumAt(2));

    // Taken from the page by stepping down from the strip's lower line, so that the steps below
    // needn't fix which row the first song has.
    const auto firstSong = column.indexPathSteppingFrom(FocusPath{0, 1}, 1);
    ASSERT_TRUE(firstSong);
    EXPECT_EQ(firstSong->section, 1);
    const struct {
        const char* what;
        FocusPath from;
        int by;
        std::optional<FocusPath> reached;
    } steps[] = {
        {"down the strip's first line to its second", {0, 0}, 1, FocusPath{0, 1}},
        {"up the second line to the first", {0, 3}, -1, FocusPath{0, 2}},
        {"up from the first line", {0, 2}, -1, std::nullopt},
        {"down from the second line into the songs", {0, 3}, 1, firstSong},
        {"up from the first song to the album chosen", *firstSong, -1, FocusPath{0, 2}},
        {"a long step moves one", {0, 0}, 5, FocusPath{0, 1}},
    };
    for (const auto& step : steps)
        EXPECT_EQ(column.indexPathSteppingFrom(step.from, step.by), step.reached) << step.what;

    // Keys alone, outside a window: Down goes down the strip and on into the songs, Up comes back.
    QTest::keyClick(page->albumStrip(), Qt::Key_Down);
    // Album 2 was chosen above and is on the upper line, so Down leads to 3, right under it.
    EXPECT_EQ(column.focusedIndexPath(), (FocusPath{0, 3}));
    QTest::keyClick(page->albumStrip(), Qt::Key_Down);
    EXPECT_EQ(column.focusedIndexPath(), firstSong);
    EXPECT_EQ(page->selectedAlbum(), std::nullopt) << "a chosen song leaves no album chosen";
    EXPECT_TRUE(page->songs()->list()->hasFocus());
    QTest::keyClick(page->songs()->list(), Qt::Key_Up);
    // The strip gives back album 3, the last one chosen, although choosing the song had cleared
    // selectedAlbum.
    EXPECT_EQ(column.focusedIndexPath(), (FocusPath{0, 3}));
    EXPECT_FALSE(page->songs()->list()->selectionModel()->hasSelection()) << "a chosen album leaves no song chosen";

    // Return opens the album chosen; with a song chosen it plays from it.
    EXPECT_TRUE(column.activateFocusedItem());
    ASSERT_EQ(openedAlbums.size(), 1);
    EXPECT_EQ(openedAlbums.front(), page->albumModel()->albumAt(3)->title().value_or(QString()));
    column.requestFocusAt(*firstSong, false);
    EXPECT_TRUE(column.activateFocusedItem());
    finishWork();
    // The whole of the artist's songs is played, not the one row: three from the fixture and two
    // saved in SetUp.
    EXPECT_EQ(played.size(), 5);
}

TEST_F(KeyboardReachTest, InTheWindowLeftAndRightWalkTheArtistsStripByItsLinesAndLeaveItForTheSidebar)
{
    // The helper has already moved the keyboard from the sidebar into the page by Right. The cast
    // gives null if the window never built the page.
    auto* page = qobject_cast<ArtistPage*>(screenInWindow([this] {
        return new ArtistPage(std::make_shared<Artist>(QStringLiteral("New Order"), AlbumList{}, SongList{}), services);
    }));
    ASSERT_TRUE(page);
    RegularContentViewController& content = *window;
    ASSERT_EQ(page->albumModel()->rowCount(), 4);
    ASSERT_EQ(content.focusManager().focusedColumn(), FocusColumn::paneAt(0));
    // The songs hold the keyboard first; Up from the first song climbs into the strip.
    ASSERT_TRUE(page->songs()->list()->hasFocus());
    // Puts the keyboard on the first song whatever row the page chose by itself, so that one Up is
    // enough to reach the strip.
    content.focusManager().requestFocus(FocusPath{1, 0}, false);
    QTest::keyClick(page->songs()->list(), Qt::Key_Up);
    EXPECT_EQ(page->selectedAlbum(), 0);
    EXPECT_TRUE(page->albumStrip()->hasFocus());
    QListView* strip = page->albumStrip();
    const struct {
        Qt::Key key;
        std::optional<int> album;
    } walk[] = {
        {Qt::Key_Right, 2}, // two lines: the album beside is two places on
        {Qt::Key_Right, 2}, // the line ends; no column lies beyond
        {Qt::Key_Down, 3},
        {Qt::Key_Left, 1},
    };
    for (const auto& step : walk) {
        QTest::keyClick(strip, step.key);
        EXPECT_EQ(page->selectedAlbum(), step.album) << step.key;
        // Checked after each key, since a Right at the end of the line or a Left inside it must
        // not leave the pane.
        EXPECT_EQ(content.focusManager().focusedColumn(), FocusColumn::paneAt(0));
    }
    // The window's menu and inspector follow the album chosen.
    EXPECT_EQ(content.selectedSongs().size(), page->albumModel()->albumAt(1)->songs().size());
    // Album 1 is first on its line, so this Left has no album to go to and leaves for the sidebar.
    QTest::keyClick(strip, Qt::Key_Left);
    EXPECT_EQ(content.focusManager().focusedColumn(), FocusColumn::sidebar());
}

TEST_F(KeyboardReachTest, SearchResultsAreWalkedRowByRowAcrossSectionsAndUpFromTheTopReturnsToTheField)
{
    // Field and pane share a parent, with the field above, so that Up from the first result has
    // somewhere to go.
    auto* box = new QWidget;
    auto* field = new QLineEdit(box);
    auto* pane = new SearchResultsPane(services, box);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(field);
    layout->addWidget(pane);
    shown(box, QSize(500, 1400));
    searched(*pane, QStringLiteral("e"));
    std::vector<int> expected;
    for (int row = 0; row < pane->model()->rowCount(); ++row) {
        const QModelIndex index = pane->model()->index(row);
        // Stops are the items and those headers that have an action; a header without one must be
        // passed over.
        if (!index.data(BrowseRoles::isHeader).toBool() || !index.data(BrowseRoles::headerAction).toString().isEmpty())
            expected.push_back(row);
    }
    // With a single section the walk would never cross from one to the next, which is what it is
    // here to show.
    ASSERT_GT(pane->model()->sections().size(), 1u);
    ASSERT_GT(expected.size(), 4u);
    FocusNavigable& column = *pane;
    const auto first = column.firstFocusableIndexPath();
    ASSERT_TRUE(first);
    column.requestFocusAt(*first, false);
    QListView* list = pane->list();
    // The first stop is noted before a key is pressed, so reaching the rest takes one press fewer
    // than there are stops.
    std::vector<int> visited{list->currentIndex().row()};
    for (std::size_t at = 1; at < expected.size(); ++at) {
        QTest::keyClick(list, Qt::Key_Down);
        visited.push_back(list->currentIndex().row());
    }
    EXPECT_EQ(visited, expected);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), expected.back()) << "the end holds";
    for (std::size_t at = 1; at < expected.size(); ++at)
        QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentIndex().row(), expected.front());
    EXPECT_TRUE(list->hasFocus());
    // One press more than the way back needed: from the first stop, Up leaves the list.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(KeyboardReachTest, ReturnOnASearchResultActsAsAClickAndOnAHeaderShowsTheRest)
{
    auto* pane = shown(new SearchResultsPane(services), QSize(500, 1400));
    searched(*pane, QStringLiteral("e"));
    FocusNavigable& column = *pane;
    const auto rowOfKind = [&](LibrarySection kind) -> std::optional<FocusPath> {
        const auto& sections = pane->model()->sections();
        // A section can be there without items, so the count is checked before its row 0 is
        // offered.
        for (std::size_t s = 0; s < sections.size(); ++s)
            if (sections[s].kind == kind && SearchResults::itemCount(sections[s]) > 0)
                return FocusPath{int(s), 0};
        return std::nullopt;
    };
    const auto song = rowOfKind(LibrarySection::songs);
    const auto album = rowOfKind(LibrarySection::albums);
    const auto artist = rowOfKind(LibrarySection::artists);
    ASSERT_TRUE(song && album && artist);
    for (const auto& path : {*song, *album, *artist}) {
        column.requestFocusAt(path, false);
        // The key goes to the list, so this covers the way from the view to the action. The song
        // ends in playedResults, which is filled by playSearchResult and not by play.
        QTest::keyClick(pane->list(), Qt::Key_Return);
    }
    EXPECT_EQ(playedResults.size(), 1);
    EXPECT_EQ(openedAlbums.size(), 1);
    EXPECT_EQ(openedArtists.size(), 1);
    EXPECT_EQ(column.focusedEntities().size(), 1u);

    // A header with a button is a stop of its own: Return shows the rest of its section.
    std::optional<FocusPath> header;
    for (int row = 0; row < pane->model()->rowCount() && !header; ++row)
        if (const auto path = pane->pathOf(row); path && path->row < 0)
            header = path;
    ASSERT_TRUE(header);
    // Counted before Return so that the growth of the section shows.
    const int collapsed = pane->model()->rowCount();
    column.requestFocusAt(*header, false);
    EXPECT_TRUE(column.activateFocusedItem());
    EXPECT_GT(pane->model()->rowCount(), collapsed);
    // The rows have changed, but the keyboard must still be on the same header.
    EXPECT_EQ(column.focusedIndexPath(), header);
}

TEST_F(KeyboardReachTest, RightFromTheSidebarPutsTheKeyboardInTheListOrGridOfEachScreen)
{
    const struct {
        const char* screen;
        std::function<QWidget*()> make;
    } screens[] = {
        {"songs", [this] { return new LibraryListPane(BrowsePages::dataProvider(LibrarySection::songs, services.library), services); }},
        {"album grid", [this] { return new AlbumGridPane(services); }},
        {"cover flow", [this] {
             auto* grid = new AlbumGridPane(services);
             grid->chooseTileSize(AlbumGridPane::TileSize::artStream);
             return grid;
         }},
        {"playlist grid", [this] { return new PlaylistGridPane(services); }},
        {"artist page", [this] { return new ArtistPage(std::make_shared<Artist>(QStringLiteral("New Order"), AlbumList{}, SongList{}), services); }},
    };
    for (const auto& screen : screens) {
        // Builds a new window around the screen, after deleting the last one with its page, so
        // nothing of the previous turn is left in the focus.
        QWidget* page = screenInWindow(screen.make);
        ASSERT_TRUE(page) << screen.screen;
        RegularContentViewController& content = *window;
        EXPECT_EQ(content.focusManager().focusedColumn(), FocusColumn::paneAt(0)) << screen.screen;
        QWidget* focused = QApplication::focusWidget();
        // The column alone could be right while a button has the focus, so the widget itself must
        // be inside the page and be a view.
        EXPECT_TRUE(focused && page->isAncestorOf(focused) && (qobject_cast<QAbstractItemView*>(focused) || qobject_cast<CoverFlowView*>(focused)))
            << screen.screen << " " << (focused ? focused->metaObject()->className() : "nothing");
        // Left from the first item goes back to the sidebar; the cover flow keeps its arrows for its covers.
        if (!focused || qobject_cast<CoverFlowView*>(focused))
            continue;
        // The current item needn't be the first. Left is pressed until the sidebar has the
        // keyboard, at most as many times as there are rows before the item.
        if (auto* view = qobject_cast<QAbstractItemView*>(focused); view && view->currentIndex().isValid())
            for (int row = view->currentIndex().row(); row > 0 && content.focusManager().focusedColumn() != FocusColumn::sidebar(); --row)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        // Sent to whatever has the focus now. If the loop already ended in the sidebar, this extra
        // Left must leave the keyboard there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        EXPECT_EQ(content.focusManager().focusedColumn(), FocusColumn::sidebar()) << screen.screen;
        EXPECT_TRUE(content.sidebar()->hasFocus()) << screen.screen;
    }
    VeskKitCore::Defaults::setInteger(0, DefaultsKey::artworkSizeInLibrary());
}

TEST_F(KeyboardReachTest, TheSearchCardsFieldDoneButtonAndResultsAreReachedByTabAndArrows)
{
    // With a scale of 0 animations take no time, so the card can be used as soon as it is
    // presented. The scale is global and is set back at the end.
    VeskKit::setAnimationDurationScale(0);
    auto* host = new QWidget;
    // The overlay is a child of host, which shown() owns, so it is deleted along with it.
    auto* overlay = new SearchPresentation([](const WindowServices& given) { return makeSearchResultsPage(given); }, services, host);
    shown(host, QSize(900, 700));
    overlay->present();
    QTest::keyClicks(overlay->searchField(), QStringLiteral("e"));
    time.advanceSeconds(SearchResultsPane::searchDelay);
    finishWork();
    auto* results = qobject_cast<SearchResultsPane*>(overlay->results());
    ASSERT_TRUE(results);
    ASSERT_TRUE(results->isVisible());
    // Checked on the card, not the host: what lies behind the card is no part of the walk.
    EXPECT_EQ(unreachedByTab(overlay->card()), QStringList());

    // Down walks from the field into the results; Up from their first row comes back to it.
    overlay->searchField()->setFocus();
    QTest::keyClick(overlay->searchField(), Qt::Key_Down);
    ASSERT_TRUE(results->list()->hasFocus());
    // Down may not land on the first row, so Up is pressed until the list loses the keyboard, with
    // the row count as the limit.
    for (int press = 0; press < results->model()->rowCount() && results->list()->hasFocus(); ++press)
        QTest::keyClick(results->list(), Qt::Key_Up);
    EXPECT_TRUE(overlay->searchField()->hasFocus());
    VeskKit::setAnimationDurationScale(1);
}

TEST_F(KeyboardReachTest, TheMenuKeyOpensTheFocusedItemsMenuInEveryListAndGrid)
{
    const struct {
        const char* screen;
        std::function<QWidget*()> make;
        // Gets the item view out of the screen its own entry made, which is why the static casts
        // hold.
        std::function<QAbstractItemView*(QWidget*)> view;
    } screens[] = {
        {"album grid", [this] { return new AlbumGridPane(services); }, [](QWidget* w) { return static_cast<AlbumGridPane*>(w)->grid(); }},
        {"playlist grid", [this] { return new PlaylistGridPane(services); },
         [](QWidget* w) -> QAbstractItemView* { return static_cast<PlaylistGridPane*>(w)->grid(); }},
        {"songs", [this] { return new LibraryListPane(BrowsePages::dataProvider(LibrarySection::songs, services.library), services); },
         [](QWidget* w) { return static_cast<LibraryListPane*>(w)->list(); }},
        {"artist's songs", [this] { return new ArtistPage(std::make_shared<Artist>(QStringLiteral("New Order"), AlbumList{}, SongList{}), services); },
         [](QWidget* w) { return static_cast<ArtistPage*>(w)->songs()->list(); }},
    };
    for (const auto& screen : screens) {
        QWidget* widget = shown(screen.make(), QSize(900, 800));
        widget->activateWindow();
        QApplication::setActiveWindow(widget);
        QAbstractItemView* view = screen.view(widget);
        ASSERT_GT(view->model()->rowCount(), 0) << screen.screen;
        int row = 0;
        // Rows that can't be selected, such as headers, are skipped, as the menu needs an item.
        while (row < view->model()->rowCount() && !(view->model()->flags(view->model()->index(row, 0)) & Qt::ItemIsSelectable))
            ++row;
        view->setFocus();
        // Has to come before the rectangle is asked for, because the view answers with the place
        // of its current item.
        view->selectionModel()->setCurrentIndex(view->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
        // The menu key as the window hands it on: a keyboard request at the focused item.
        const QPoint at = view->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent request(QContextMenuEvent::Keyboard, at, view->mapToGlobal(at));
        QApplication::sendEvent(view, &request);
        // The event is sent directly, so the menu must be open by the time sendEvent returns, and
        // it may not block until it is closed.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_TRUE(menu && !menu->actions().isEmpty()) << screen.screen;
        // Closed before the next turn, or the old menu could still be the active popup and pass
        // for the next screen's.
        if (menu)
            menu->close();
        QCoreApplication::processEvents();
    }
}

} // namespace
