// The album grid and the artist page: each album shown once, tiles open and play, keys and sizes behave.
#include "BrowseTesting.h"

#include "Tolva/Browse/Artist/ArtistPage.h"
#include "Tolva/Browse/BrowsePages.h"
#include "Tolva/Browse/Grids/AlbumGridModel.h"
#include "Tolva/Browse/Grids/AlbumGridPane.h"
#include "Tolva/Browse/Grids/CoverFlowView.h"
#include "Tolva/Browse/Lists/LibraryListModel.h"
#include "Tolva/Browse/Lists/LibraryListPane.h"
#include "Tolva/Browse/Lists/LibraryRootWrapper.h"
#include "Tolva/Browse/Lists/SongsPane.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/EntityStrings.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Grid/GridTileDelegate.h"
#include "VeskKit/Pane/PaneNavigationController.h"
#include "VeskKit/Pane/PaneWrapperViewController.h"
#include "VeskKit/Views/BarGlassEffectView.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using VeskKitCore::Defaults;

// Checks the album grid from its model up to its pane, and then the artist page that shows albums
// in a strip above a song list. The model tests use handmade albums, with songs from gridSong;
// most pane and page tests read the fixture's library and look at what the fixture recorded as
// opened, played or pushed. Settings are written before a pane is built, and finishWork comes
// between a change and the checks that depend on its layout or loaded rows.
SongPtr gridSong(const char* id)
{
    Song::Parameters parameters;
    // The id goes into both the URL and the title, so songs with different ids differ in both.
    parameters.assetUrl = QUrl(QStringLiteral("file:///music/") + QString::fromLatin1(id));
    parameters.title = QString::fromLatin1(id);
    return std::make_shared<Song>(parameters);
}

// The first two albums differ in their songs alone and count as equal, so the earlier one is kept.
// The third has 12 where they have 10, which is enough to make it an album of its own.
TEST(AlbumGridModelTest, EqualAlbumsShowOnceAndEachTileIsItsOwnAlbum)
{
    const auto first = std::make_shared<Album>(QStringLiteral("Same"), QStringLiteral("Band"), SongList{gridSong("a")}, false, 10, 2001);
    const auto twin = std::make_shared<Album>(QStringLiteral("Same"), QStringLiteral("Band"), SongList{gridSong("b")}, false, 10, 2001);
    const auto other = std::make_shared<Album>(QStringLiteral("Same"), QStringLiteral("Band"), SongList{gridSong("c")}, false, 12, 2001);
    const auto last = std::make_shared<Album>(QStringLiteral("Later"), std::nullopt, SongList{gridSong("d")}, true, 3, std::nullopt);
    AlbumGridModel model(nullptr);
    model.setAlbums(AlbumGridModel::deduplicated({first, twin, other, last}));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.albumAt(0), first);
    EXPECT_EQ(model.albumAt(1), other);
    EXPECT_EQ(model.albumAt(2), last); // not shifted onto a dropped twin
    // This album has no artist name and its compilation argument is true, so the subtitle falls
    // back to the various-artists text.
    EXPECT_EQ(model.index(2).data(CellRoles::subtitle).toString(), EntityStrings::variousArtists());
    // Row 3 is one past the end, and the model answers with null instead of reading beyond its
    // albums.
    EXPECT_EQ(model.albumAt(3), nullptr);
}

// Titles and album lists are matched by position. A header stores its title and the index of its
// first album in the flat list, so C gets 1: alpha is at 0 and the twin was dropped. The empty #
// group leaves no header either.
TEST(AlbumGridModelTest, GroupsKeepTheirTitlesAndAnAlbumShowsOnceInTheFirstGroupThatHasIt)
{
    const auto alpha = std::make_shared<Album>(QStringLiteral("Alpha"), QStringLiteral("Band"), SongList{gridSong("a")}, false, 10, 2001);
    const auto twin = std::make_shared<Album>(QStringLiteral("Alpha"), QStringLiteral("Band"), SongList{gridSong("b")}, false, 10, 2001);
    const auto beta = std::make_shared<Album>(QStringLiteral("Beta"), QStringLiteral("Band"), SongList{gridSong("c")}, false, 4, 2001);
    // "B" holds only a twin of an album already shown: it disappears with its title.
    const auto [albums, headers] = AlbumGridModel::grouped({"A", "B", "C", "#"}, {{alpha}, {twin}, {beta}, {}});
    EXPECT_EQ(albums, (AlbumList{alpha, beta}));
    EXPECT_EQ(headers, (std::vector<AlbumGridModel::Header>{{"A", 0}, {"C", 1}}));

    AlbumGridModel model(nullptr);
    model.setAlbums(albums, headers);
    // Two albums and two title rows. Each title takes a row of its own before the album its header
    // points to, which pushes the later albums down.
    ASSERT_EQ(model.rowCount(), 4);
    struct Row {
        int row;
        AlbumPtr album;
        QString title;
        bool selectable;
    };
    for (const Row& r : {Row{0, nullptr, "A", false}, Row{1, alpha, "Alpha", true}, Row{2, nullptr, "C", false}, Row{3, beta, "Beta", true}}) {
        EXPECT_EQ(model.albumAt(r.row), r.album) << r.row;
        EXPECT_EQ(model.index(r.row).data().toString(), r.title) << r.row;
        // A row without an album has to be a title row, so the expected flag is derived from the
        // album pointer.
        EXPECT_EQ(model.index(r.row).data(BrowseRoles::isHeader).toBool(), !r.album) << r.row;
        EXPECT_EQ(bool(model.flags(model.index(r.row)) & Qt::ItemIsSelectable), r.selectable) << r.row;
    }
    // Album index 1 has two title rows before it, A and C, so it is found at row 1 + 2 = 3.
    EXPECT_EQ(model.rowOfAlbum(1), 3);
    // The same albums flat again: the titles go.
    model.setAlbums(albums);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.albumAt(1), beta);
}

// Starts each test from the same stored settings: size 0 is the medium tile, sorting 0 is the one
// that allows alphabetical groups, and grouping 1 is the flat grid. Tests that need groups write 0
// before they build the pane.
class AlbumGridPaneTest : public BrowseTesting::BrowseFixture {
protected:
    void SetUp() override
    {
        BrowseFixture::SetUp();
        Defaults::setInteger(0, DefaultsKey::artworkSizeInLibrary());
        Defaults::setInteger(0, DefaultsKey::albumSortingInLibrary());
        Defaults::setInteger(1, DefaultsKey::albumGroupingInLibrary());
    }

    // Finds a row by its displayed text and returns -1 if there is none. In a grouped grid the
    // title rows are searched too, so the result is a model row and not an index into the albums.
    int rowTitled(const AlbumGridPane& pane, const QString& title) const
    {
        for (int row = 0; row < pane.model()->rowCount(); ++row)
            if (pane.model()->index(row).data().toString() == title)
                return row;
        return -1;
    }
};

TEST_F(AlbumGridPaneTest, TilesOpenAndPlayTheirAlbums)
{
    AlbumGridPane* pane = shown(new AlbumGridPane(services));
    ASSERT_EQ(pane->model()->rowCount(), 5);
    EXPECT_FALSE(pane->showsCoverFlow());
    // The count stands under the tiles, not under the cover flow.
    EXPECT_TRUE(pane->countLabel()->isVisible());
    EXPECT_EQ(pane->countLabel()->text(), DisplayUtilities::albumsString(5));
    pane->chooseTileSize(AlbumGridPane::TileSize::artStream);
    EXPECT_FALSE(pane->countLabel()->isVisible());
    pane->chooseTileSize(AlbumGridPane::TileSize::medium);
    EXPECT_TRUE(pane->countLabel()->isVisible());
    const int mezzanine = rowTitled(*pane, QStringLiteral("Mezzanine"));
    ASSERT_GE(mezzanine, 0);
    // The rectangle is read after the return to medium tiles, because the click has to match the
    // layout then on screen.
    const QRect tile = pane->grid()->visualRect(pane->model()->index(mezzanine));
    // One click opens a tile; Shift extends the selection instead.
    QTest::mouseClick(pane->grid()->viewport(), Qt::LeftButton, {}, QPoint(tile.center().x(), tile.top() + 20));
    EXPECT_EQ(openedAlbums, QStringList{QStringLiteral("Mezzanine")});
    QTest::mouseClick(pane->grid()->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(tile.center().x(), tile.top() + 20));
    EXPECT_EQ(openedAlbums, QStringList{QStringLiteral("Mezzanine")});
    pane->playAlbum(mezzanine);
    // Sorting leaves the check to which songs were played, whatever their order.
    played.sort();
    EXPECT_EQ(played, (QStringList{"4", "5"}));
}

TEST_F(AlbumGridPaneTest, MediumTilesShareANarrowPaneInTwoColumnsAndTheTopTileStaysOnResize)
{
    AlbumGridPane* pane = shown(new AlbumGridPane(services), QSize(300, 330));
    QListView* grid = pane->grid();
    ASSERT_EQ(pane->model()->rowCount(), 5);
    const auto tile = [&](int row) { return grid->visualRect(pane->model()->index(row)); };
    // The scroll bar's extent comes from the style in use, so the expected tile widths hold on
    // each platform's style.
    const int scrollBar = grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    const struct {
        AlbumGridPane::TileSize size;
        int columns;
    } sizes[] = {{AlbumGridPane::TileSize::medium, 2}, {AlbumGridPane::TileSize::small, 3}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.columns);
        pane->chooseTileSize(size.size);
        finishWork();
        // W: the grid's width less its leading inset of 15 and the scroll bar's room.
        const int usable = grid->width() - 15 - scrollBar;
        // With a grid 300 wide and a scroll bar of 15, usable is 270: two columns give (270 - 15)
        // / 2 = 127, and three give (270 - 30) / 3 + 3 = 83. Integer division drops the remainder.
        const int width = size.columns == 2 ? (usable - 15) / 2 : (usable - 30) / 3 + 3;
        EXPECT_EQ(tile(0).width(), width);
        for (int row = 1; row < size.columns; ++row)
            EXPECT_EQ(tile(row).top(), tile(0).top()) << row;
        // With n columns, row n is the first tile of the second line, so it has to start below the
        // bottom of tile 0.
        EXPECT_GT(tile(size.columns).top(), tile(0).bottom());
        // visualRect is relative to the viewport; mapping to the grid makes any viewport margin
        // count towards the inset of 15.
        EXPECT_EQ(grid->viewport()->mapTo(grid, tile(0).topLeft()).x(), 15);
    }
    pane->chooseTileSize(AlbumGridPane::TileSize::medium);
    finishWork();
    // Scrolled to the second line, the grid is widened: the tile that was at the top is still there.
    grid->scrollTo(pane->model()->index(2), QAbstractItemView::PositionAtTop);
    finishWork();
    // In two columns row 2 starts the second line, so it can be at the top just when the grid has
    // scrolled. An unscrolled grid would make the resize check meaningless.
    ASSERT_GT(grid->verticalScrollBar()->value(), 0);
    // Probes down the middle of the first column for up to 12 pixels, since the top edge may fall
    // in the space between two lines. It gives -1 if no tile is met.
    const auto rowAtTop = [&] {
        for (int y = 0; y < 12; ++y)
            if (const QModelIndex index = grid->indexAt(QPoint(tile(0).center().x(), y)); index.isValid())
                return index.row();
        return -1;
    };
    ASSERT_EQ(rowAtTop(), 2) << grid->verticalScrollBar()->value() << " of " << grid->verticalScrollBar()->maximum();
    pane->resize(420, 330);
    finishWork();
    EXPECT_EQ(rowAtTop(), 2);
    // The tile may move a little as the line heights change with the width, so up to 8 pixels
    // either way are accepted.
    EXPECT_LE(std::abs(tile(2).top()), 8);
}

TEST_F(AlbumGridPaneTest, AlphabeticalGroupingShowsTitlesAboveTheirTilesOutsideCoverFlow)
{
    // Overrides the flat grouping from SetUp, and does so before the pane is built so that it
    // starts out grouped.
    Defaults::setInteger(0, DefaultsKey::albumGroupingInLibrary());
    AlbumGridPane* pane = shown(new AlbumGridPane(services));
    ASSERT_TRUE(pane->model()->isGrouped());
    EXPECT_EQ(pane->model()->albums().size(), 5u);
    // Rows are albums plus titles, while albums() still counts the albums alone.
    EXPECT_GT(pane->model()->rowCount(), 5);
    EXPECT_TRUE(pane->model()->index(0).data(BrowseRoles::isHeader).toBool());
    // A title spans the grid: the tile after it starts a line of its own.
    const QRect title = pane->grid()->visualRect(pane->model()->index(0));
    const QRect tile = pane->grid()->visualRect(pane->model()->index(1));
    EXPECT_GT(title.width(), 2 * tile.width());
    EXPECT_GE(tile.top(), title.bottom());
    // Tiles still open their own albums.
    const int mezzanine = rowTitled(*pane, QStringLiteral("Mezzanine"));
    ASSERT_GE(mezzanine, 0);
    // Mezzanine is the first album of its group here, so the row just before it is the group's
    // title.
    EXPECT_TRUE(pane->model()->index(mezzanine - 1).data(BrowseRoles::isHeader).toBool());
    pane->openAlbum(mezzanine);
    EXPECT_EQ(openedAlbums, QStringList{QStringLiteral("Mezzanine")});
    // Row 0 is a title and has no album, so opening it must leave the list of opened albums at
    // one.
    pane->openAlbum(0);
    EXPECT_EQ(openedAlbums.size(), 1);

    pane->chooseTileSize(AlbumGridPane::TileSize::artStream);
    finishWork();
    // Cover flow takes the titles out of the model without changing the grouping setting, which is
    // why they come back with the medium tiles below.
    EXPECT_FALSE(pane->model()->isGrouped());
    EXPECT_EQ(pane->model()->rowCount(), 5);
    pane->chooseTileSize(AlbumGridPane::TileSize::medium);
    finishWork();
    EXPECT_TRUE(pane->model()->isGrouped());

    // By date added there are no alphabetical groups.
    pane->chooseSorting(2);
    finishWork();
    EXPECT_FALSE(pane->model()->isGrouped());
}

TEST_F(AlbumGridPaneTest, TheCompactScreenHoldsTheGridUnderALargeTitleThatFollowsItsScrolling)
{
    // The factory returns a general pane; the cast confirms that the compact screen is the
    // wrapper, which holds the grid as its hosted pane.
    auto* root = qobject_cast<LibraryRootWrapper*>(BrowsePages::compactRootPane(LibrarySection::albums, services));
    ASSERT_NE(root, nullptr);
    shown(root, QSize(390, 300));
    auto* pane = qobject_cast<AlbumGridPane*>(root->hosted());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(root->title(), VeskKitCore::localizedString(QStringLiteral("Albums"), QStringLiteral("Library")));
    // The wrapper shows the section's title, so the hosted pane hides its own, and its view menu
    // button moves into the wrapper's capsule.
    EXPECT_FALSE(pane->titleLabel()->isVisible());
    ASSERT_NE(root->buttonsCapsule(), nullptr);
    EXPECT_TRUE(root->buttonsCapsule()->isAncestorOf(pane->viewMenuButton()));
    // A scroll bar clamps its value to its maximum. Without this range the next line could scroll
    // by less than 20 and the title would not collapse as expected.
    ASSERT_GT(pane->grid()->verticalScrollBar()->maximum(), 20);
    pane->grid()->verticalScrollBar()->setValue(20);
    EXPECT_EQ(root->titleArea()->height(), 44);
    EXPECT_TRUE(root->collapse().isMinimized);
}

TEST_F(AlbumGridPaneTest, TypingTheStartOfATitleMovesToItsTileAndReturnOpensIt)
{
    AlbumGridPane* pane = shown(new AlbumGridPane(services));
    // The key events go to the grid itself, so it takes the focus first as it would in use.
    pane->grid()->setFocus();
    QTest::keyClicks(pane->grid(), QStringLiteral("mez"));
    EXPECT_EQ(pane->grid()->currentIndex().row(), rowTitled(*pane, QStringLiteral("Mezzanine")));
    pane->grid()->keyboardSearch(QStringLiteral("\u0437")); // "з" of "Звезда", after a pause
    EXPECT_EQ(pane->grid()->currentIndex().row(), rowTitled(*pane, QStringLiteral("Mezzanine")));
    // Letters typed within the keyboard input interval belong to one search. Waiting past it makes
    // CAFE a new search instead of an addition to the earlier letters.
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    pane->grid()->keyboardSearch(QStringLiteral("CAFE"));
    // Neither case nor accent counts in the match: CAFE reaches Café del Mar.
    EXPECT_EQ(pane->grid()->currentIndex().row(), rowTitled(*pane, QStringLiteral("Café del Mar")));
    QTest::keyClick(pane->grid(), Qt::Key_Return);
    EXPECT_EQ(openedAlbums, QStringList{QStringLiteral("Café del Mar")});
}

// Runs the same steps on the flat grid and then on the grouped one. A FocusPath row is an index
// into albums(), so the expected paths are the same in both passes although the grid's own rows
// shift by the title rows.
TEST_F(AlbumGridPaneTest, TheWindowsFocusManagerStepsTypesAheadAndOpensInTheGridGroupedOrNot)
{
    for (const int grouping : {1, 0}) {
        Defaults::setInteger(grouping, DefaultsKey::albumGroupingInLibrary());
        // The record outlives the pass, so without this the second pass would still hold the album
        // opened in the first.
        openedAlbums.clear();
        AlbumGridPane* pane = shown(new AlbumGridPane(services));
        ASSERT_EQ(pane->model()->isGrouped(), grouping == 0);
        FocusNavigable& column = *pane;
        const AlbumList albums = pane->model()->albums();
        ASSERT_EQ(albums.size(), 5u);
        const auto titleAt = [&albums](const std::optional<FocusPath>& path) {
            return path ? albums[std::size_t(path->row)]->title().value_or(QString()) : QString();
        };
        EXPECT_EQ(titleAt(column.firstFocusableIndexPath()), albums.front()->title().value_or(QString()));
        // Nothing has been focused yet, so there is no item to activate and the call reports
        // false.
        EXPECT_FALSE(column.activateFocusedItem());
        const struct {
            int from;
            int by;
            int reached;
        } steps[] = {{0, 1, 1}, {1, 3, 4}, {4, 1, 4}, {2, -5, 0}};
        // Steps stop at the ends instead of wrapping: from 4 by 1 stays at 4, the last of five
        // albums, and from 2 by -5 stops at 0.
        for (const auto& step : steps)
            EXPECT_EQ(column.indexPathSteppingFrom(FocusPath{0, step.from}, step.by), (FocusPath{0, step.reached})) << grouping;
        const auto mezzanine = column.indexPathForTypeAheadMatching(QStringLiteral("MEZ"), std::nullopt);
        EXPECT_EQ(titleAt(mezzanine), QStringLiteral("Mezzanine")) << grouping;
        EXPECT_EQ(titleAt(column.indexPathForTypeAheadMatching(QStringLiteral("cafe"), std::nullopt)), QStringLiteral("Café del Mar"));
        // From the last album a letter wraps round to the first that starts with it.
        EXPECT_EQ(titleAt(column.indexPathForTypeAheadMatching(QStringLiteral("p"), FocusPath{0, int(albums.size()) - 1})),
                  QStringLiteral("Power, Corruption & Lies")) << grouping;
        // An empty search text gives no path, rather than matching the first album as a prefix of
        // everything.
        EXPECT_FALSE(column.indexPathForTypeAheadMatching(QString(), std::nullopt)) << grouping;
        ASSERT_TRUE(mezzanine);
        column.setFocusColumnActive(false);
        EXPECT_FALSE(static_cast<GridTileDelegate*>(pane->grid()->itemDelegate())->isFocusColumnActive()) << "its tiles ring in the resting colour";
        column.setFocusColumnActive(true);
        EXPECT_TRUE(static_cast<GridTileDelegate*>(pane->grid()->itemDelegate())->isFocusColumnActive());
        column.requestFocusAt(*mezzanine, false);
        // The tile focused is the album's, never a group's title row.
        EXPECT_EQ(pane->grid()->currentIndex().row(), rowTitled(*pane, QStringLiteral("Mezzanine"))) << grouping;
        // The grid's current row may include title rows, but the path read back is the album index
        // that was requested.
        EXPECT_EQ(column.focusedIndexPath(), mezzanine);
        ASSERT_EQ(column.focusedEntities().size(), 1u);
        EXPECT_EQ(column.focusedEntities().front()->name(), QStringLiteral("Mezzanine"));
        // Activation now succeeds because requestFocusAt has given the column a focused album;
        // before that the same call returned false.
        EXPECT_TRUE(column.activateFocusedItem());
        EXPECT_EQ(openedAlbums, QStringList{QStringLiteral("Mezzanine")}) << grouping;
    }
}

TEST_F(AlbumGridPaneTest, TheViewMenuSwitchesToCoverFlowWhereKeysMoveAndReturnOpens)
{
    AlbumGridPane* pane = shown(new AlbumGridPane(services));
    // The menu is made without a parent, so the test owns it and deletes it through the pointer.
    std::unique_ptr<QMenu> menu(pane->makeViewMenu(nullptr));
    ASSERT_TRUE(menu);
    QAction* artStream = nullptr;
    QAction* medium = nullptr;
    // The entries are found by the same localized strings the test looks up, so the search does
    // not depend on the language in use.
    for (QAction* action : menu->actions()) {
        if (action->text() == VeskKitCore::localizedString(QStringLiteral("Art Stream"), QStringLiteral("Settings")))
            artStream = action;
        if (action->text() == VeskKitCore::localizedString(QStringLiteral("Medium Size"), QStringLiteral("Settings")))
            medium = action;
    }
    ASSERT_TRUE(artStream && medium);
    EXPECT_TRUE(medium->isChecked());
    artStream->trigger();
    // Triggering the entry writes the stored size as well as switching the view; 2 is the value
    // for the art stream.
    EXPECT_EQ(Defaults::integerFor(DefaultsKey::artworkSizeInLibrary()), 2);
    ASSERT_TRUE(pane->showsCoverFlow());
    CoverFlowView* flow = pane->coverFlow();
    EXPECT_EQ(flow->centeredIndex(), 0);
    QTest::keyClick(flow, Qt::Key_Down);
    QTest::keyClick(flow, Qt::Key_Down);
    // Each Down moves the centre on by one cover, so two presses go from 0 to 2.
    EXPECT_EQ(flow->centeredIndex(), 2);
    QTest::keyClick(flow, Qt::Key_Return);
    ASSERT_EQ(openedAlbums.size(), 1);
    // Return opens the centred cover. Cover flow has no title rows, so its index 2 is also row 2
    // of the model.
    EXPECT_EQ(openedAlbums.front(), pane->model()->index(2).data().toString());
    // A cover other than the centred one comes to the centre when clicked.
    flow->centerItem(0);
    std::unique_ptr<QMenu> again(pane->makeViewMenu(nullptr));
    for (QAction* action : again->actions())
        if (action->text() == VeskKitCore::localizedString(QStringLiteral("Medium Size"), QStringLiteral("Settings")))
            action->trigger();
    EXPECT_FALSE(pane->showsCoverFlow());
}

TEST_F(AlbumGridPaneTest, ChoosingTheSortAlreadyOnWritesNothing)
{
    AlbumGridPane* pane = shown(new AlbumGridPane(services));
    int changes = 0;
    // Declared after the counter and so destroyed before it: the connection is gone by the time
    // changes, which the lambda holds by reference, goes out of scope.
    QObject receiver;
    QObject::connect(&VeskKitCore::DefaultsEvents::shared(), &VeskKitCore::DefaultsEvents::changed, &receiver,
                     [&changes](const Defaults::Key&) { ++changes; });
    // Sorting 0 and medium tiles are what SetUp stored. Choosing them again must neither send a
    // change event nor queue work.
    pane->chooseSorting(0);
    pane->chooseTileSize(AlbumGridPane::TileSize::medium);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(jobs.empty());
    pane->chooseSorting(1);
    EXPECT_EQ(Defaults::integerFor(DefaultsKey::albumSortingInLibrary()), 1);
    // A different sorting needs the albums loaded again, which shows as work waiting in jobs.
    EXPECT_FALSE(jobs.empty());
}

// The provider returns the same album twice and the grid shows it once, so albums from a provider
// are deduplicated too. Such a grid has no view menu: makeViewMenu returns null and the button
// stays hidden.
TEST_F(AlbumGridPaneTest, AGridOverAProviderHasNoViewMenu)
{
    const auto album = std::make_shared<Album>(QStringLiteral("Only"), QStringLiteral("One"), SongList{gridSong("x")}, false, 1, std::nullopt);
    AlbumGridPane* pane = shown(new AlbumGridPane(QStringLiteral("Albums"), [album] { return AlbumList{album, album}; }, services));
    EXPECT_EQ(pane->model()->rowCount(), 1);
    EXPECT_FALSE(pane->makeViewMenu(nullptr));
    EXPECT_FALSE(pane->viewMenuButton()->isVisibleTo(pane));
}

class ArtistPageTest : public BrowseTesting::BrowseFixture {
protected:
    // The artist is given a name but no albums or songs. What the page shows therefore comes from
    // looking that name up in the library.
    ArtistPage* pageOf(const char* name)
    {
        auto artist = std::make_shared<Artist>(QString::fromUtf8(name), AlbumList{}, SongList{});
        return shown(new ArtistPage(artist, services), QSize(800, 700));
    }
};

TEST(ArtistPageTexts, HeadersAndStripHeights)
{
    const auto library = [](const char* key) { return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Library")); };
    EXPECT_EQ(ArtistPage::albumsHeader(0), QString());
    EXPECT_EQ(ArtistPage::albumsHeader(1), library("Album"));
    // The count follows after two spaces, and just for more than one album; a single album has the
    // bare singular, and none gives an empty header.
    EXPECT_EQ(ArtistPage::albumsHeader(3), library("Albums") + "  3");
    // The source returns no artist at all, and the title still has to come out, with a count of 0.
    ArtistSongsDataProvider one([] { return nullptr; });
    EXPECT_EQ(one.title(), library("Songs") + "  0");
    const struct {
        int albums;
        int height;
    } strips[] = {{0, 0}, {1, ArtistPage::tileHeight}, {3, ArtistPage::tileHeight}, {4, 2 * ArtistPage::tileHeight + 2}};
    // Up to three albums take one line of tiles. Four take two lines with 2 pixels more, and no
    // albums take no height.
    for (const auto& strip : strips)
        EXPECT_EQ(ArtistPage::stripHeight(strip.albums), strip.height) << strip.albums;
}

TEST_F(ArtistPageTest, ShowsTheArtistsAlbumsAndSongs)
{
    ArtistPage* page = pageOf("New Order");
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("New Order"));
    EXPECT_EQ(page->albumModel()->rowCount(), 2);
    EXPECT_FALSE(page->seeAllButton()->isVisibleTo(page));
    EXPECT_EQ(page->albumStrip()->height(), ArtistPage::tileHeight);
    EXPECT_EQ(page->songs()->model()->rowCount(), 3);
    // The song list's title ends with two spaces and the song count, in the same form as the
    // albums header.
    EXPECT_TRUE(page->songs()->titleLabel()->text().endsWith(QStringLiteral("  3")));
    // Rows name the album alone: every song here is the artist's.
    EXPECT_EQ(page->songs()->model()->index(0).data(CellRoles::subtitle).toString().contains(QStringLiteral("New Order")), false);
    // With two albums the button shuffles; an artist with one album gets Play instead, as a later
    // test checks.
    EXPECT_EQ(page->playButton()->text(), VeskKitCore::localizedString(QStringLiteral("Shuffle"), QStringLiteral("PlayerView")));
}

TEST_F(ArtistPageTest, InANarrowPaneTheHeaderControlsKeepApartAndTheStripShowsWholeTiles)
{
    // As the window shows it: pushed in a pane stack, so the pane has its Back button.
    auto* stack = shown(new VeskKit::PaneNavigationController, QSize(300, 700));
    stack->setScreensDrawOwnTitles(true);
    // An empty screen goes in first, so the page is the second in the stack, at index 1, and has
    // something to go back to.
    stack->pushViewController(new QWidget, false);
    auto* page = new ArtistPage(std::make_shared<Artist>(QStringLiteral("New Order"), AlbumList{}, SongList{}), services);
    stack->pushViewController(page, false);
    finishWork();
    ASSERT_TRUE(page->isVisible());
    // The controls sit in different parents, so their rectangles are brought into the stack's
    // coordinates before they are compared.
    const auto rectOf = [stack](const QWidget* widget) { return QRect(widget->mapTo(stack, QPoint(0, 0)), widget->size()); };
    const VeskKit::PaneWrapperViewController* wrapper = stack->wrapper(1);
    ASSERT_TRUE(wrapper->navigationBar()->backButton()->isVisible());
    const std::vector<const QWidget*> controls{wrapper->navigationBar()->backButton(), page->titleLabel(), page->queueButton(),
                                               page->playButton(), page->albumsLabel()};
    for (std::size_t i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(stack->rect().contains(rectOf(controls[i]))) << controls[i]->objectName().toStdString();
        // Starting at i + 1 compares each pair once and keeps a control from being tested against
        // itself; five controls make ten pairs.
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(rectOf(controls[i]).intersects(rectOf(controls[j])))
                << controls[i]->objectName().toStdString() << " over " << controls[j]->objectName().toStdString();
    }
    // The name gives way with an ellipsis; the whole name stays its accessible name.
    EXPECT_TRUE(page->titleLabel()->text().endsWith(QChar(0x2026))) << page->titleLabel()->text().toStdString();
    EXPECT_EQ(page->titleLabel()->accessibleName(), QStringLiteral("New Order"));
    // The tiles' full height shows, with no scroll bar taking part of it.
    QListView* strip = page->albumStrip();
    EXPECT_FALSE(strip->horizontalScrollBar()->isVisible());
    EXPECT_GE(strip->viewport()->height(), ArtistPage::tileHeight);
    for (int row = 0; row < page->albumModel()->rowCount(); ++row) {
        // Both visualRect and the viewport's rectangle use viewport coordinates, so they can be
        // compared without mapping.
        const QRect tile = strip->visualRect(page->albumModel()->index(row));
        EXPECT_LE(tile.bottom(), strip->viewport()->rect().bottom()) << row;
        EXPECT_GE(tile.top(), 0) << row;
    }
}

TEST_F(ArtistPageTest, ASongPlaysTheArtistFromItAndItsMenuHasNoWayToTheArtist)
{
    ArtistPage* page = pageOf("New Order");
    LibraryListPane* songs = page->songs();
    const QRect row = songs->list()->visualRect(songs->model()->index(1));
    QTest::mouseClick(songs->list()->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(songs->list()->viewport(), Qt::LeftButton, {}, row.center());
    finishWork();
    // Starting one song queues the artist's three songs, with the start at index 1, the row that
    // was clicked.
    EXPECT_EQ(played.size(), 3);
    EXPECT_EQ(playedFrom, 1u);
    std::unique_ptr<QMenu> menu(songs->makeContextMenu(row.center()));
    ASSERT_TRUE(menu);
    // The entries are looked up by object name. The way to the artist is left out because this
    // page is already the artist's.
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("goToArtist")));
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("goToAlbum")));
}

TEST_F(ArtistPageTest, AsAKeyboardColumnThePageIsItsSongs)
{
    ArtistPage* page = pageOf("New Order");
    FocusNavigable& column = *page;
    const auto ceremony = column.indexPathForTypeAheadMatching(QStringLiteral("cer"), std::nullopt);
    ASSERT_TRUE(ceremony);
    // The path from the type-ahead search is handed straight back as the focus target, so both
    // calls have to count rows in the same way.
    column.requestFocusAt(*ceremony, false);
    EXPECT_TRUE(page->songs()->list()->hasFocus());
    EXPECT_EQ(column.focusedIndexPath(), ceremony);
    ASSERT_EQ(column.focusedEntities().size(), 1u);
    EXPECT_EQ(column.focusedEntities().front()->name(), QStringLiteral("Ceremony"));
    EXPECT_TRUE(column.activateFocusedItem());
    finishWork();
    ASSERT_EQ(played.size(), 3);
    // playedFrom is an index into played, so this reads the id of the song that playback started
    // with.
    EXPECT_EQ(played[int(playedFrom)], QStringLiteral("3")) << "played from the focused song";
}

TEST_F(ArtistPageTest, InTheWindowReturnOrOneClickOnAnAlbumOpensItAndPlaysNothing)
{
    auto artist = std::make_shared<Artist>(QStringLiteral("New Order"), AlbumList{}, SongList{});
    ArtistPage* page = nullptr;
    // The factory stores the page as it creates it, which gives the test a pointer to the screen
    // that the window shows.
    screenInWindow([&] { return page = new ArtistPage(artist, services); });
    ASSERT_TRUE(page);
    page->requestFocusAt(FocusPath{0, 1}, false);
    ASSERT_TRUE(page->albumStrip()->hasFocus());
    finishWork();
    // Resting the keyboard focus on an album can open it, so the record is cleared after the focus
    // has settled and holds just what Return opens.
    openedAlbums.clear();
    QTest::keyClick(page->albumStrip(), Qt::Key_Return);
    finishWork();
    const QString second = page->albumModel()->index(1).data().toString();
    EXPECT_EQ(openedAlbums, QStringList{second});
    EXPECT_TRUE(played.isEmpty());

    const QRect first = page->albumStrip()->visualRect(page->albumModel()->index(0));
    QTest::mouseClick(page->albumStrip()->viewport(), Qt::LeftButton, {}, QPoint(first.center().x(), first.top() + 20));
    finishWork();
    EXPECT_EQ(openedAlbums, (QStringList{second, page->albumModel()->index(0).data().toString()}));
    // The keyboard moving along the strip shows the album it rests on.
    QTest::keyClick(page->albumStrip(), Qt::Key_Right);
    // The click left the first album current, so Right moves to the second. It opens once the
    // keyboard has rested, which makes three records: second, first, second.
    restKeyboard();
    EXPECT_EQ(openedAlbums.size(), 3);
    EXPECT_EQ(openedAlbums.last(), second);
    EXPECT_TRUE(played.isEmpty());
}

TEST_F(ArtistPageTest, OneAlbumPlaysThatAlbumAndThreeOfferSeeAll)
{
    ArtistPage* single = pageOf("Massive Attack");
    EXPECT_EQ(single->playButton()->text(), VeskKitCore::localizedString(QStringLiteral("Play"), QStringLiteral("PlayerView")));
    single->playOrShuffle();
    // Unlike the shuffled case, the order matters here: one album plays its songs in sequence, so
    // the list is not sorted first.
    EXPECT_EQ(played, (QStringList{"4", "5"}));

    // Adds a third album for New Order. The page is built after the library has changed, so it
    // starts with all three.
    saveRows({BrowseTesting::browseRow("11", "Crime", "New Order", "Low-Life")});
    changeLibrary();
    ArtistPage* page = pageOf("New Order");
    EXPECT_EQ(page->albumModel()->rowCount(), 3);
    ASSERT_TRUE(page->seeAllButton()->isVisibleTo(page));
    page->seeAllButton()->click();
    ASSERT_EQ(pushed.size(), 1u);
    // See all pushes a new screen; the cast gives null if that is anything but an album grid.
    auto* grid = qobject_cast<AlbumGridPane*>(pushed.front().get());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->model()->rowCount(), 3);
}

TEST_F(ArtistPageTest, AnArtistGoneFromTheLibraryLeavesAnEmptyPage)
{
    ArtistPage* page = pageOf("Massive Attack");
    ASSERT_EQ(page->songs()->model()->rowCount(), 2);
    // The songs are removed from the table directly, so changeLibrary is needed before the open
    // page can find out that its artist is gone.
    execute("DELETE FROM songs WHERE id IN ('4', '5')");
    changeLibrary();
    finishWork();
    EXPECT_EQ(page->songs()->model()->rowCount(), 0);
    EXPECT_EQ(page->albumModel()->rowCount(), 0);
    // The page stays open without its artist: both lists empty, and the albums header and strip
    // hide instead of leaving a blank area.
    EXPECT_FALSE(page->albumsLabel()->isVisibleTo(page));
    EXPECT_FALSE(page->albumStrip()->isVisibleTo(page));
}

TEST_F(ArtistPageTest, TheFactoryMakesEachSectionsScreenAndTheArtistPage)
{
    PageFactories pages;
    installBrowsePages(pages);
    ASSERT_TRUE(pages.section && pages.artist);
    // These pages supply the section and artist factories; the album factory is left unset.
    EXPECT_FALSE(pages.album);
    struct Case {
        LibrarySection section;
        const char* className;
    };
    const Case cases[] = {{LibrarySection::songs, "Tolva::SongsPane"},          {LibrarySection::albums, "Tolva::AlbumGridPane"},
                          {LibrarySection::artists, "Tolva::LibraryListPane"},  {LibrarySection::playlists, "Tolva::LibraryListPane"},
                          {LibrarySection::genres, "Tolva::LibraryListPane"},   {LibrarySection::composers, "Tolva::LibraryListPane"},
                          {LibrarySection::years, "Tolva::LibraryListPane"}};
    for (const Case& c : cases) {
        // The panes are made without a parent, so each one is owned here and destroyed at the end
        // of its pass.
        std::unique_ptr<QWidget> pane(pages.section(c.section, services));
        ASSERT_TRUE(pane) << c.className;
        // The class name from the meta-object includes the namespace, hence the qualified names in
        // the table.
        EXPECT_STREQ(pane->metaObject()->className(), c.className) << rawValue(c.section).toStdString();
    }
    std::unique_ptr<QWidget> artist(pages.artist(std::make_shared<Artist>(QStringLiteral("Кино"), AlbumList{}, SongList{}), services));
    EXPECT_TRUE(qobject_cast<ArtistPage*>(artist.get()));
    EXPECT_EQ(BrowsePages::iconName(LibrarySection::albums), QStringLiteral("opticaldisc.fill"));
    // The panes from the loop are gone by now, so any work they left queued is dropped.
    jobs.clear();
}

} // namespace
