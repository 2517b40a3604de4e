// The playlists grid: groups with their counts, tiles that open and play, keys that walk lines and columns.
#include "BrowseTesting.h"

#include "Tolva/Browse/Grids/GridRowKeys.h"
#include "Tolva/Browse/Grids/PlaylistGridPane.h"
#include "Tolva/Browse/Lists/TypeAheadListView.h"
#include "Tolva/Common/EntityTilesModel.h"
#include "Tolva/Common/WindowRequests.h"
#include "Tolva/Window/RegularContentViewController.h"

#include "TolvaCore/Library/Changes/LibraryMutations.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Text/DisplayUtilities.h"
#include "VeskKitCore/Text/LocalizedPrefixes.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

// Puts a playlists pane on screen, alone or inside a window, and checks its tiles, focus paths and
// keys against the library underneath. The fixture adds three playlists to the library it
// inherits, one with two songs and two empty ones, so there is both a tile that can play and tiles
// that cannot. Expected groups are read from the library and tiles are looked up by name, because
// the library decides their order. Changes go into the library first and are checked once the
// pending work has run. The geometry cases work out the lines from the rectangles of the laid-out
// tiles.
class PlaylistGridPaneTest : public BrowseTesting::BrowseFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the loop below already reads the library that
        // the fixture inherits.
        BrowseFixture::SetUp();
        SongList some;
        for (const SongPtr& song : library->songs())
            if (song->identifier() == QStringLiteral("1") || song->identifier() == QStringLiteral("4"))
                some.push_back(song);
        // Later cases rely on exactly these two songs: a count of 2 under the tile and the play
        // order 1, 4. A fatal failure here makes GoogleTest skip the test body, so no case runs on
        // a half-filled library.
        ASSERT_EQ(some.size(), 2u);
        library->mutations().createUserPlaylist(QStringLiteral("Zebra"), some);
        // An empty playlist whose name starts with an article covers two things: a tile with
        // nothing to play, and type-ahead that has to find it under "z".
        library->mutations().createUserPlaylist(QStringLiteral("The Zoo"), {});
        library->mutations().createUserPlaylist(QStringLiteral("Xylophone"), {});
        settle();
    }

    static int rowNamed(const PlaylistGridPane& pane, const QString& name)
    {
        // Walks the flat rows, which run through all groups, and returns the first whose display
        // text is exactly this name; -1 means no tile has it. Callers assert on the result before
        // they turn it into a path.
        for (int row = 0; row < pane.model()->rowCount(); ++row)
            if (pane.model()->index(row).data().toString() == name)
                return row;
        return -1;
    }

    // The library's playlist groups that have playlists, as the Playlists list reads them.
    std::vector<BrowsableLibrary::MediaEntityList> shownGroups() const
    {
        // Empty groups are dropped because the pane is expected to leave them out too. A group's
        // position in this result is therefore its number in a focus path, which may differ from
        // its position in the library's own sections.
        std::vector<BrowsableLibrary::MediaEntityList> groups;
        for (auto& group : library->browsing().entitySectionsFor(LibrarySection::playlists))
            if (!group.empty())
                groups.push_back(group);
        return groups;
    }

    QString userKey(const QString& name) const
    {
        // Gives the key under which an opened playlist is recorded. An unknown name yields an
        // empty string, so a comparison with a recorded key would fail rather than crash.
        for (const PlaylistPtr& playlist : library->playlists())
            if (playlist->name() == name)
                return WindowRequests::playlistKey(*playlist);
        return {};
    }
};

TEST_F(PlaylistGridPaneTest, TilesShowEachGroupThatHasPlaylistsWithTheirSongCounts)
{
    PlaylistGridPane* pane = shown(new PlaylistGridPane(services), QSize(900, 600));
    // The expectation is built from the library after the pane is shown: sizes per group for
    // groupSizes(), and one flat list of names for the model. Groups of 2 and 3 playlists would
    // give sizes {2, 3} and five rows, with row 2 opening the second group.
    const auto groups = shownGroups();
    std::vector<int> sizes;
    QStringList names;
    for (const auto& group : groups) {
        sizes.push_back(int(group.size()));
        for (const MediaEntityPtr& playlist : group)
            names << playlist->name().value_or(QString());
    }
    EXPECT_EQ(pane->groupSizes(), sizes);
    // Fatal, because the loop below pairs each row with the name at the same position.
    ASSERT_EQ(pane->model()->rowCount(), names.size());
    for (int row = 0; row < names.size(); ++row)
        EXPECT_EQ(pane->model()->index(row).data().toString(), names[row]) << row;
    const int zebra = rowNamed(*pane, QStringLiteral("Zebra"));
    ASSERT_GE(zebra, 0);
    EXPECT_EQ(pane->model()->index(zebra).data(CellRoles::subtitle).toString(), DisplayUtilities::songsString(2));
    EXPECT_EQ(pane->model()->index(rowNamed(*pane, QStringLiteral("The Zoo"))).data(CellRoles::subtitle).toString(),
              DisplayUtilities::songsString(0));
    // Only a playlist with songs offers to play them.
    EXPECT_TRUE(pane->model()->index(zebra).data(CellRoles::hasActionButton).toBool());
    EXPECT_FALSE(pane->model()->index(rowNamed(*pane, QStringLiteral("The Zoo"))).data(CellRoles::hasActionButton).toBool());
    EXPECT_FALSE(pane->showsEmptyState());
    EXPECT_TRUE(pane->countLabel()->isVisible());
    EXPECT_EQ(pane->countLabel()->text(), DisplayUtilities::playlistsString(names.size()));
    EXPECT_EQ(pane->titleLabel()->text(), VeskKitCore::localizedString(QStringLiteral("Playlists"), QStringLiteral("Library")));

    // A playlist made meanwhile joins at the next change of the playlists; the focused one stays focused.
    pane->requestFocusAt(*pane->pathOf(zebra), false);
    // Creating the playlist and letting it settle is only half of the change; the notification
    // that follows is what the pane is expected to answer. The new tile may shift Zebra's row, so
    // the focus is checked by entity name and not by the row number taken earlier.
    library->mutations().createUserPlaylist(QStringLiteral("Wombat"), {});
    settle();
    library->listManager()->notifyPlaylistsUpdated(false);
    finishWork();
    EXPECT_GE(rowNamed(*pane, QStringLiteral("Wombat")), 0);
    ASSERT_EQ(pane->focusedEntities().size(), 1u);
    EXPECT_EQ(pane->focusedEntities().front()->name(), QStringLiteral("Zebra"));
}

TEST_F(PlaylistGridPaneTest, ReturnOrADoubleClickOpensATileItsButtonPlaysItAndItsMenuIsTheItemMenu)
{
    PlaylistGridPane* pane = shown(new PlaylistGridPane(services), QSize(900, 600));
    const int zebra = rowNamed(*pane, QStringLiteral("Zebra"));
    ASSERT_GE(zebra, 0);
    const auto path = pane->pathOf(zebra);
    ASSERT_TRUE(path);
    // The grid has to hold the keyboard focus before the key is sent, and requesting a focus path
    // is what gives it.
    pane->requestFocusAt(*path, false);
    EXPECT_TRUE(pane->grid()->hasFocus());
    QTest::keyClick(pane->grid(), Qt::Key_Return);
    EXPECT_EQ(openedPlaylists, QStringList{userKey(QStringLiteral("Zebra"))});
    const int zoo = rowNamed(*pane, QStringLiteral("The Zoo"));
    const QRect tile = pane->grid()->visualRect(pane->model()->index(zoo));
    // A plain click comes before the double click at the same spot. The two together may add only
    // one entry to the opened playlists, so the click on its own must not open the tile.
    QTest::mouseClick(pane->grid()->viewport(), Qt::LeftButton, {}, QPoint(tile.center().x(), tile.top() + 20));
    QTest::mouseDClick(pane->grid()->viewport(), Qt::LeftButton, {}, QPoint(tile.center().x(), tile.top() + 20));
    EXPECT_EQ(openedPlaylists, (QStringList{userKey(QStringLiteral("Zebra")), userKey(QStringLiteral("The Zoo"))}));

    // Playing hands over the playlist's songs in their order and starts at position 0. The record
    // is cleared before the empty playlist is tried, since otherwise the songs of Zebra would
    // still be in it and hide whether anything was played.
    pane->playPlaylist(zebra);
    finishWork();
    EXPECT_EQ(played, (QStringList{"1", "4"}));
    EXPECT_EQ(playedFrom, 0u);
    played.clear();
    pane->playPlaylist(zoo); // nothing to play
    finishWork();
    EXPECT_TRUE(played.isEmpty());

    // The menu is made without a parent, so the unique_ptr owns it and deletes it at the end of
    // the test. A row of -1 yields no menu at all.
    std::unique_ptr<QMenu> menu(pane->makeContextMenu(zebra, nullptr));
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->actions().isEmpty());
    EXPECT_FALSE(pane->makeContextMenu(-1, nullptr));
}

TEST_F(PlaylistGridPaneTest, ALibraryWithoutSongsShowsTheEmptyStateWhateverPlaylistsItKeeps)
{
    PlaylistGridPane* pane = shown(new PlaylistGridPane(services), QSize(900, 600));
    ASSERT_FALSE(pane->showsEmptyState());
    // Only the songs are deleted here, no playlist is touched by the statement. The empty state
    // therefore has to follow from the missing songs, and the count label has to go with it.
    execute("DELETE FROM songs");
    changeLibrary();
    finishWork();
    EXPECT_TRUE(pane->showsEmptyState());
    EXPECT_FALSE(pane->countLabel()->isVisible());
    pane->reload();
    finishWork();
    EXPECT_TRUE(pane->showsEmptyState()) << "one empty state however often it reloads";
    // One new song, which belongs to none of the playlists made in SetUp, is enough to bring the
    // grid back. Zebra returns as well, although the songs it was made with are gone.
    saveRows({BrowseTesting::browseRow("20", "Return", "New Order", "Substance")});
    changeLibrary();
    finishWork();
    EXPECT_FALSE(pane->showsEmptyState());
    EXPECT_GE(rowNamed(*pane, QStringLiteral("Zebra")), 0);
}

TEST_F(PlaylistGridPaneTest, AsAKeyboardColumnItsPathsAreGroupAndPlaceAndTypeAheadSkipsArticlesAndWraps)
{
    PlaylistGridPane* pane = shown(new PlaylistGridPane(services), QSize(900, 600));
    // The calls go through the base interface, the way a focus manager sees any column, so the
    // overrides are what is tested.
    FocusNavigable& column = *pane;
    const std::vector<int> groups = pane->groupSizes();
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(column.firstFocusableIndexPath(), (FocusPath{0, 0}));
    // Nothing has been focused yet, so there is nothing to activate and the call reports false.
    // The same call returns true at the end, once a tile has the focus.
    EXPECT_FALSE(column.activateFocusedItem());
    // Every row and its path agree.
    for (int row = 0; row < pane->model()->rowCount(); ++row) {
        const auto path = pane->pathOf(row);
        ASSERT_TRUE(path) << row;
        EXPECT_EQ(pane->rowOf(*path), row);
    }
    const int last = int(groups.size()) - 1;
    // A path is a group and a place in it. With groups of 2 and 3 tiles the last path is {1, 2}
    // and {2, 0} is out of range. Only the sign of the step counts, so 5 moves as far as 1.
    // Stepping off either end gives no path, while starting from nowhere or from a stale path
    // begins again at {0, 0}.
    const struct {
        const char* what;
        std::optional<FocusPath> from;
        int by;
        std::optional<FocusPath> reached;
    } steps[] = {
        {"no focus yet", std::nullopt, 1, FocusPath{0, 0}},
        {"back from the first", FocusPath{0, 0}, -1, std::nullopt},
        {"a long step moves one", FocusPath{0, 0}, 5, pane->pathOf(1)},
        {"past the last", FocusPath{last, groups.back() - 1}, 1, std::nullopt},
        {"out of range", FocusPath{last + 1, 0}, 1, FocusPath{0, 0}},
    };
    for (const auto& step : steps)
        EXPECT_EQ(column.indexPathSteppingFrom(step.from, step.by), step.reached) << step.what;
    // Crossing from one group to another can only be checked when there are at least two; with a
    // single group these two steps are left out.
    if (groups.size() > 1) {
        EXPECT_EQ(column.indexPathSteppingFrom(FocusPath{0, groups[0] - 1}, 1), (FocusPath{1, 0})) << "into the next group";
        EXPECT_EQ(column.indexPathSteppingFrom(FocusPath{1, 0}, -1), (FocusPath{0, groups[0] - 1})) << "back into the group before";
    }

    // English names lose their "The" for type-ahead.
    VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(QStringLiteral("en"));
    const auto zebra = pane->pathOf(rowNamed(*pane, QStringLiteral("Zebra")));
    const auto zoo = pane->pathOf(rowNamed(*pane, QStringLiteral("The Zoo")));
    ASSERT_TRUE(zebra && zoo);
    // The search starts after the given path, not on it: from nowhere it finds Zebra, from Zebra
    // it goes on to The Zoo, and from there it comes round to Zebra. Starting on the current tile
    // would never leave the first match. Empty text matches nothing.
    EXPECT_EQ(column.indexPathForTypeAheadMatching(QStringLiteral("z"), std::nullopt), zebra);
    EXPECT_EQ(column.indexPathForTypeAheadMatching(QStringLiteral("z"), zebra), zoo) << "the article is skipped";
    EXPECT_EQ(column.indexPathForTypeAheadMatching(QStringLiteral("z"), zoo), zebra) << "wraps around";
    EXPECT_EQ(column.indexPathForTypeAheadMatching(QString(), std::nullopt), std::nullopt);
    // The language was set through a static call and would outlast this test, so it is given back
    // before the remaining checks.
    VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(std::nullopt);

    column.requestFocusAt(*zebra, false);
    EXPECT_EQ(column.focusedIndexPath(), zebra);
    ASSERT_EQ(column.focusedEntities().size(), 1u);
    EXPECT_EQ(column.focusedEntities().front()->name(), QStringLiteral("Zebra"));
    column.requestFocusAt(FocusPath{last + 1, 0}, false);
    EXPECT_EQ(column.focusedIndexPath(), zebra) << "a path out of range changes nothing";
    EXPECT_TRUE(column.activateFocusedItem());
    EXPECT_EQ(openedPlaylists, QStringList{userKey(QStringLiteral("Zebra"))});
}

TEST(TileFitTest, TilesKeepTheirSizeUnlessTwoWouldNotFitOnALine)
{
    // Two tiles need twice the side plus 10, and three gaps of 8. At width 403 that leaves (403 -
    // 24) / 2 - 10 = 179.5, cut to 179; at 375 it is 165.5, cut to 165. At 100 only 28 would
    // remain, so the lower limit of 60 applies, but a preferred side of 40 is never enlarged to
    // reach it.
    const struct {
        double preferred;
        int width;
        double side;
    } cases[] = {
        {180, 900, 180},  // wide: as preferred
        {180, 404, 180},  // two just fit: 2 × 190 + 3 × 8
        {180, 403, 179},  // a point less: a point smaller
        {180, 375, 165},  // the compact width, its scroll bar taken
        {130, 375, 130},  // small tiles already fit
        {180, 100, 60},   // never below 60
        {40, 100, 40},    // nor above the preferred side
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypeAheadListView::fittedSide(c.preferred, c.width, 8), c.side) << c.preferred << " in " << c.width;
}

TEST_F(PlaylistGridPaneTest, AtTheCompactWidthTwoTilesShareALineAndTheyGrowBackWhenWidened)
{
    PlaylistGridPane* pane = shown(new PlaylistGridPane(services), QSize(390, 640));
    // Tiles on one line have the same top edge, so comparing tops tells lines apart without
    // knowing any tile height. The rectangles are relative to the viewport.
    const auto top = [pane](int row) { return pane->grid()->visualRect(pane->model()->index(row)).top(); };
    ASSERT_GE(pane->model()->rowCount(), 3);
    EXPECT_EQ(top(0), top(1));
    EXPECT_LT(top(1), top(2));
    pane->resize(900, 640);
    // Lets the resize and the layout it causes run before the rectangles are read again. The final
    // width of 190 is the preferred side of 180 plus the 10 around it.
    QCoreApplication::processEvents();
    EXPECT_EQ(top(0), top(2)) << "three on a line once wide";
    EXPECT_EQ(pane->grid()->visualRect(pane->model()->index(0)).width(), 190);
}

// The tiles of a grid, laid out in lines of a known width.
class GridRowKeysTest : public PlaylistGridPaneTest {};

TEST_F(GridRowKeysTest, NeighboursAreTheTilesBesideOnTheSameLineOnly)
{
    PlaylistGridPane* pane = shown(new PlaylistGridPane(services), QSize(900, 600));
    QListView* grid = pane->grid();
    const int rows = pane->model()->rowCount();
    ASSERT_GE(rows, 3);
    // Counts the tiles that share the top edge of tile 0 and stops at the last row, so the cases
    // below hold for whatever number fits. More than one per line is required, or tile 1 would not
    // be beside tile 0.
    const int perLine = [&] {
        int count = 1;
        while (count < rows && grid->visualRect(pane->model()->index(count)).top() == grid->visualRect(pane->model()->index(0)).top())
            ++count;
        return count;
    }();
    ASSERT_GT(perLine, 1);
    const GridRowKeys::PathOf path = [pane](int row) { return pane->pathOf(row); };
    const struct {
        const char* what;
        int row;
        int step;
        std::optional<int> beside;
    } cases[] = {
        {"right within the line", 0, 1, 1},
        {"left from the first", 0, -1, std::nullopt},
        {"left within the line", 1, -1, 0},
        {"right at the line's end", perLine - 1, 1, std::nullopt},
        {"past the last tile", rows - 1, 1, std::nullopt},
        {"no step", 0, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GridRowKeys::neighbourInLine(*grid, c.row, c.step, path), c.beside) << c.what;
    // A row that is no tile is never a neighbour.
    EXPECT_EQ(GridRowKeys::neighbourInLine(*grid, 0, 1, [](int row) { return row == 1 ? std::nullopt : std::optional<FocusPath>(FocusPath{0, row}); }),
              std::nullopt);
}

TEST_F(GridRowKeysTest, InTheWindowLeftAndRightMoveAlongALineAndLeaveItAtItsEndsForTheNeighbouringColumn)
{
    auto* pane = qobject_cast<PlaylistGridPane*>(screenInWindow([this] { return new PlaylistGridPane(services); }));
    ASSERT_TRUE(pane);
    RegularContentViewController& content = *window;
    QListView* grid = pane->grid();
    ASSERT_EQ(content.focusManager().focusedColumn(), FocusColumn::paneAt(0));
    ASSERT_TRUE(grid->hasFocus());
    ASSERT_EQ(grid->currentIndex().row(), 0);
    const int rows = pane->model()->rowCount();
    // Finds the last row on the first line. The key presses below are counted from it: with
    // lineEnd at 3, one press reaches row 1 and the loop adds two more.
    int lineEnd = 0;
    while (lineEnd + 1 < rows && grid->visualRect(pane->model()->index(lineEnd + 1)).top() == grid->visualRect(pane->model()->index(0)).top())
        ++lineEnd;
    ASSERT_GT(lineEnd, 0) << "the window shows several tiles on a line";
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(content.focusManager().focusedColumn(), FocusColumn::paneAt(0));
    for (int row = 1; row < lineEnd; ++row)
        QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->currentIndex().row(), lineEnd);
    // Past the line's end the focus goes on to the next column; there is none here, so it stays.
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->currentIndex().row(), lineEnd) << "never wraps to the next line";
    EXPECT_EQ(content.focusManager().focusedColumn(), FocusColumn::paneAt(0));
    QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_EQ(grid->currentIndex().row(), lineEnd - 1);
    while (grid->currentIndex().row() > 0)
        QTest::keyClick(grid, Qt::Key_Left);
    // The loop above stops on row 0, still inside the pane. This extra press is the one that has
    // no tile to its left and so hands the focus to the sidebar.
    QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_EQ(content.focusManager().focusedColumn(), FocusColumn::sidebar()) << "left of the first tile is the sidebar";
    EXPECT_TRUE(content.sidebar()->hasFocus());
}

} // namespace
