// The playlist page: rows keep their stored place in any order, edits remove the right copy, devices take none.
#include "DetailFixture.h"
#include "FakeNearbyDevice.h"

#include "Tolva/Common/EntityTilesModel.h"
#include "Tolva/Common/LibraryMenuButton.h"
#include "Tolva/Common/RemoteSongRows.h"
#include "Tolva/Detail/Album/AlbumPage.h"
#include "Tolva/Detail/DetailSongList.h"
#include "Tolva/Detail/DetailSongsModel.h"
#include "Tolva/Detail/Folder/FolderPage.h"
#include "Tolva/Detail/Folder/FolderSourcePage.h"
#include "Tolva/Detail/Playlist/PlaylistPage.h"
#include "Tolva/Detail/Playlist/PlaylistPageContent.h"
#include "Tolva/Detail/Playlist/PlaylistViewModes.h"
#include "Tolva/Detail/SongDrag.h"

#include "TolvaUI/Cells/CellActionButton.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Cells/LibraryRowDelegate.h"
#include "TolvaUI/Cells/SpinnerTurns.h"
#include "TolvaUI/Grid/GridTileDelegate.h"

#include "TolvaCore/Playlists/SmartPlaylist.h"
#include "TolvaCore/Foundation/TolvaCore.h"
#include "TolvaCore/Import/FolderSourceDownloader.h"
#include "TolvaCore/Playback/Queue/QueueTypes.h"
#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaModel/Entities/Album.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <numeric>

namespace {

using namespace Tolva;
using DetailTesting::FakeDetailActions;
using DetailTesting::makeSong;

// Each row becomes its title and its place in the stored list, so "A@1" and "A@3" tell two copies
// of the same song apart where the titles alone could not.
QStringList rowTexts(const DetailSongRows& rows)
{
    QStringList texts;
    for (const DetailSongRow& row : *rows)
        texts << QStringLiteral("%1@%2").arg(row.title).arg(row.referenceIndex);
    return texts;
}

// The three songs give a different order for each sort the tests use: B, A, C as stored, A, B, C
// by title, and B, C, A by falling duration (300, 200, 100). A sort that was skipped or mixed up
// therefore shows in the result.
struct Songs {
    SongPtr b = makeSong(QStringLiteral("B"), QStringLiteral("Zed"), QStringLiteral("One"), 0, 300);
    SongPtr a = makeSong(QStringLiteral("A"), QStringLiteral("Yan"), QStringLiteral("Two"), 0, 100);
    SongPtr c = makeSong(QStringLiteral("C"), QStringLiteral("Xu"), QStringLiteral("Three"), 0, 200);
};

// Sorting changes only the order of the rows. Each row keeps the index of its reference in the
// stored list, which is what an edit needs to reach the right copy.
TEST(PlaylistPageContent, RowsKnowTheirStoredPlaceInEveryOrder)
{
    const Songs songs;
    // Stored order: B, A, C, A (A twice).
    const auto playlist = std::make_shared<UserPlaylist>(QStringLiteral("P"), SongList{songs.b, songs.a, songs.c, songs.a});
    struct Case {
        PlaylistSortField field;
        PlaylistSortDirection direction;
        QStringList expected;
    };
    // Manual descending turns the whole list round, so the later copy, A@3, comes before A@1. In
    // the title and duration orders the two copies tie and stay in stored order, even when the
    // duration falls.
    const std::vector<Case> cases{
        {PlaylistSortField::manual, PlaylistSortDirection::ascending,
         {QStringLiteral("B@0"), QStringLiteral("A@1"), QStringLiteral("C@2"), QStringLiteral("A@3")}},
        {PlaylistSortField::manual, PlaylistSortDirection::descending,
         {QStringLiteral("A@3"), QStringLiteral("C@2"), QStringLiteral("A@1"), QStringLiteral("B@0")}},
        {PlaylistSortField::title, PlaylistSortDirection::ascending,
         {QStringLiteral("A@1"), QStringLiteral("A@3"), QStringLiteral("B@0"), QStringLiteral("C@2")}},
        {PlaylistSortField::duration, PlaylistSortDirection::descending,
         {QStringLiteral("B@0"), QStringLiteral("C@2"), QStringLiteral("A@1"), QStringLiteral("A@3")}},
    };
    // The same playlist is sorted again for each case, so an expected list also shows that an
    // earlier sort left the stored order alone.
    for (const Case& each : cases) {
        playlist->setSortField(each.field);
        playlist->setSortDirection(each.direction);
        EXPECT_EQ(rowTexts(PlaylistPageContent::rows(*playlist)), each.expected)
            << static_cast<int>(each.field) << "/" << static_cast<int>(each.direction);
        // A dragged row can take a new place only when the rows stand in stored order. Manual
        // descending shows the same field but runs backwards, so it does not count.
        EXPECT_EQ(PlaylistPageContent::canReorder(*playlist),
                  each.field == PlaylistSortField::manual && each.direction == PlaylistSortDirection::ascending);
    }
}

// The steps are meant to be carried out one after another, each on the list the step before it
// left. The test replays them on plain numbers and compares the final order, not the steps, so
// another sequence with the same outcome would pass too.
TEST(PlaylistPageContent, MoveStepsCarryTheBlockFromATable)
{
    struct Case {
        qint64 count;
        std::vector<qint64> moving;
        // The gap the block goes to, counted in the list before anything moves. It equals count
        // for the end: with 5 entries, moving {1, 3} before 5 gives 0, 2, 4, 1, 3.
        qint64 before;
        std::vector<qint64> expected; // the order after the steps
    };
    // The moved entries keep their list order whatever order they are given in: {3, 1} before 0
    // still gives 1, 3 at the front. Entry 2 moved before 2 or before 3 stays put, since both gaps
    // touch the place it already has.
    const std::vector<Case> cases{
        {5, {0}, 3, {1, 2, 0, 3, 4}},
        {5, {4}, 1, {0, 4, 1, 2, 3}},
        {5, {1, 3}, 5, {0, 2, 4, 1, 3}},
        {5, {3, 1}, 0, {1, 3, 0, 2, 4}},
        {5, {2}, 2, {0, 1, 2, 3, 4}},
        {5, {2}, 3, {0, 1, 2, 3, 4}},
        {3, {7}, 0, {0, 1, 2}}, // outside the list: nothing moves
    };
    for (const Case& each : cases) {
        std::vector<qint64> order(static_cast<std::size_t>(each.count));
        // Every entry starts out equal to its own index, so the final vector reads directly as
        // which old place ended up where.
        std::iota(order.begin(), order.end(), 0);
        for (const auto& [from, to] : PlaylistPageContent::moveSteps(each.count, each.moving, each.before)) {
            // The entry is taken out before it is put back, so the target counts in a list one
            // shorter and the last valid target is count - 1. Moving 0 before 3 in a list of 5
            // therefore inserts at 2. The check comes first because inserting past the end would
            // be undefined.
            ASSERT_LT(to, each.count);
            const qint64 taken = order[static_cast<std::size_t>(from)];
            order.erase(order.begin() + from);
            order.insert(order.begin() + to, taken);
        }
        EXPECT_EQ(order, each.expected) << each.before;
    }
}

// Each test gets its own fixture object, so the edits, sorts and view modes one test sets on the
// shared playlist do not reach the next.
class PlaylistPageTest : public DetailTesting::DetailFixture {
protected:
    Songs songs;
    // Song A is stored twice on purpose: an edit that looked for the song instead of its stored
    // place could hit the wrong copy. The member must stay below songs, since members are
    // initialised in the order they are declared.
    std::shared_ptr<UserPlaylist> playlist = std::make_shared<UserPlaylist>(QStringLiteral("Mix"), SongList{songs.b, songs.a, songs.c, songs.a});

    // Returns once the rows have been read: settle() lets the pending work finish, and the tests
    // index rows straight after this call.
    std::unique_ptr<PlaylistPage> open(const PlaylistPtr& shown)
    {
        auto page = std::make_unique<PlaylistPage>(shown, context());
        page->resize(1440, 900);
        page->show();
        settle();
        return page;
    }
    // The page of a nearby device's playlist, shown and read.
    std::unique_ptr<PlaylistPage> openFromDevice(const PlaylistPtr& shown, const std::shared_ptr<DetailTesting::FakeDevice>& device)
    {
        DetailContext made = context();
        // The nearby device in the context is the only difference from open(). It is what makes
        // the page offer downloads in place of playback and refuse edits.
        made.nearby = device;
        auto page = std::make_unique<PlaylistPage>(shown, made);
        page->resize(1440, 900);
        page->show();
        settle();
        return page;
    }
    // Reads the titles through the model, so it gives the rows in the order shown, not the order
    // stored. A song without a title gives an empty string and still counts as a row.
    static QStringList titlesShown(const PlaylistPage& page)
    {
        QStringList titles;
        for (int row = 0; row < page.model()->rowCount(); ++row)
            titles << page.model()->songAt(row)->title().value_or(QString());
        return titles;
    }
};

// The page names its playlist when shown and hands over null when hidden and again when destroyed.
// Its own address goes along each time, so the receiver can tell which page is letting go.
TEST_F(PlaylistPageTest, AShownPageRegistersItsPlaylistAndLetsGoWhenHiddenOrGone)
{
    std::vector<std::pair<PlaylistPtr, const void*>> registrations;
    DetailContext made = context();
    made.window.setActivePlaylist = [&registrations](const PlaylistPtr& shown, const void* page) {
        registrations.emplace_back(shown, page);
    };
    auto page = std::make_unique<PlaylistPage>(playlist, made);
    EXPECT_TRUE(registrations.empty()) << "not before it is shown";
    page->show();
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].first, playlist);
    EXPECT_EQ(registrations[0].second, page.get());
    page->hide();
    ASSERT_EQ(registrations.size(), 2u);
    EXPECT_EQ(registrations[1].first, nullptr);
    EXPECT_EQ(registrations[1].second, page.get());
    // The address is kept because page.get() is null after the reset. It is only compared
    // afterwards, never followed.
    const void* address = page.get();
    page.reset();
    // Destruction reports once more although hiding already did, so whoever receives these calls
    // must accept a second release from the same page.
    ASSERT_EQ(registrations.size(), 3u);
    EXPECT_EQ(registrations[2], (std::pair<PlaylistPtr, const void*>{nullptr, address}));
}

// The page passes every change of its selection to the window's selectSongs, and the empty
// selection too, so that no songs stay picked there after the rows are cleared.
TEST_F(PlaylistPageTest, TheRowsPickedAreWhatTheMenuBarsDeleteRemoves)
{
    SongList reported;
    DetailContext made = context();
    made.window.selectSongs = [&reported](const SongList& songs) { reported = songs; };
    const auto page = std::make_unique<PlaylistPage>(playlist, made);
    page->resize(700, 500);
    page->show();
    settle();
    ASSERT_GE(page->model()->rowCount(), 3);
    // Both rows go into one selection object and are applied together. Row 1 is left out so that
    // the report has to follow the picked rows and not a range.
    QItemSelection rows;
    rows.select(page->model()->index(0), page->model()->index(0));
    rows.select(page->model()->index(2), page->model()->index(2));
    page->list()->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(reported, (SongList{page->model()->songAt(0), page->model()->songAt(2)}));
    page->list()->clearSelection();
    EXPECT_TRUE(reported.empty());
}

// Sorted by title the rows are A@1, A@3, B@0, C@2. Deleting row 1 must therefore remove stored
// place 3, while using the row number as the place would remove the A at place 1.
TEST_F(PlaylistPageTest, DeletingARowOfASortedPlaylistRemovesTheCopyItShows)
{
    playlist->setSortField(PlaylistSortField::title);
    const auto page = open(playlist);
    ASSERT_EQ(titlesShown(*page), (QStringList{QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // The second "A" row is the last stored reference.
    page->list()->setCurrentIndex(page->model()->index(1));
    // The row is made current as well as selected, so the key press finds the same row by either
    // route.
    page->list()->selectionModel()->select(page->model()->index(1), QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(page->list(), Qt::Key_Delete);
    EXPECT_EQ(actions->calls, QStringList{QStringLiteral("remove:3")});
    settle();
    // The stored list loses its last entry and otherwise keeps its own order, B, A, C, although
    // the page shows it sorted by title.
    EXPECT_EQ(FakeDetailActions::titles(playlist->resolvedSongs()), QStringLiteral("B,A,C"));
    EXPECT_EQ(titlesShown(*page), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
}

// The places must go out in a single call because each removal shifts the ones behind it. Taking
// place 0 from B, A, C, A leaves A, C, A, where place 2 is now the last A and no longer C.
TEST_F(PlaylistPageTest, DeletingSeveralRowsRemovesThemInOneEdit)
{
    const auto page = open(playlist);
    // B, A, C, A stored; the first and third rows picked.
    page->list()->selectionModel()->select(page->model()->index(0), QItemSelectionModel::ClearAndSelect);
    page->list()->selectionModel()->select(page->model()->index(2), QItemSelectionModel::Select);
    page->list()->setFocus();
    QTest::keyClick(page->list(), Qt::Key_Delete);
    ASSERT_EQ(actions->calls.size(), 1) << actions->calls.join(QLatin1Char(' ')).toStdString();
    // The recorded call is cut to the places after "remove:" and compared as a set, so the order
    // in which the page lists them is left open.
    const QStringList removed = actions->calls.front().mid(QStringLiteral("remove:").size()).split(QLatin1Char(','));
    EXPECT_EQ(QSet<QString>(removed.begin(), removed.end()), (QSet<QString>{QStringLiteral("0"), QStringLiteral("2")}));
    settle();
    EXPECT_EQ(FakeDetailActions::titles(playlist->resolvedSongs()), QStringLiteral("A,A"));
}

// The enabled state, the empty notice and the header are worked out again at each read, so a page
// that opened empty becomes playable after a reload without being made anew.
TEST_F(PlaylistPageTest, PlayButtonsFollowEveryReadAndTheHeaderCountsTheSongs)
{
    const auto empty = std::make_shared<UserPlaylist>(QStringLiteral("Empty"), SongList{});
    const auto page = open(empty);
    EXPECT_FALSE(page->playButton()->isEnabled());
    EXPECT_FALSE(page->shuffleButton()->isEnabled());
    EXPECT_TRUE(page->menuButton()->isEnabled()) << "a user playlist keeps its menu";
    EXPECT_FALSE(page->emptyState()->isHidden());
    // The songs are added to the playlist directly and not through the page, so reload() is what
    // brings them in here.
    empty->addSongs({songs.a, songs.c});
    page->reload();
    settle();
    EXPECT_TRUE(page->playButton()->isEnabled());
    EXPECT_TRUE(page->shuffleButton()->isEnabled());
    EXPECT_TRUE(page->emptyState()->isHidden());
    EXPECT_EQ(page->headerLabel()->text(), PlaylistPageContent::headerText({songs.a, songs.c}, false));
    page->playButton()->click();
    page->shuffleButton()->click();
    // Both buttons end in the same action. Only the first number differs, 0 for play and 1 for
    // shuffle.
    EXPECT_EQ(actions->calls, (QStringList{QStringLiteral("playCollection:0:0"), QStringLiteral("playCollection:1:0")}));
}

// While rows are being picked, the title, header and play button speak for the picked rows instead
// of the playlist. Rows 0 and 2 give B and C, so the A between them must be absent from both the
// header and the play call.
TEST_F(PlaylistPageTest, PickedRowsDriveTitleHeaderAndPlay)
{
    const auto page = open(playlist);
    page->setSelecting(true);
    page->list()->selectionModel()->select(page->model()->index(0), QItemSelectionModel::Select);
    page->list()->selectionModel()->select(page->model()->index(2), QItemSelectionModel::Select);
    EXPECT_EQ(page->titleLabel()->text(),
              VeskKitCore::localizedString(QStringLiteral("Playlist.SelectedCount"), QStringLiteral("Playlist")).arg(2));
    EXPECT_EQ(page->headerLabel()->text(), PlaylistPageContent::headerText({songs.b, songs.c}, false));
    page->playButton()->click();
    EXPECT_EQ(actions->calls.last(), QStringLiteral("play:%1:0:B,C").arg(static_cast<int>(PlayActions::PlayWhen::now)));
    // The more menu acts on the picked rows, and leaving ends the picking.
    EXPECT_EQ(page->moreMenu()->children.size(), 7u) << "like, info, add, remove, play, reveal, manage";
    // Ending the picking must also clear the selection; otherwise the rows would stay picked under
    // a title that names the whole playlist again.
    page->setSelecting(false);
    settle();
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("Mix"));
    EXPECT_TRUE(page->list()->selectionModel()->selectedIndexes().isEmpty());
}

// A drop keeps the order of the dropped songs and puts them before the given row. Dropping D, E on
// row 2 of B, A, C, A gives B, A, D, E, C, A. Row -1 means no row was hit and appends.
TEST_F(PlaylistPageTest, DropsFromATable)
{
    const SongList dropped{makeSong(QStringLiteral("D")), makeSong(QStringLiteral("E"))};
    struct Case {
        const char* name;
        PlaylistSortField field;
        int row;
        QString expected;
    };
    const std::vector<Case> cases{
        {"manual, on row 2", PlaylistSortField::manual, 2, QStringLiteral("B,A,D,E,C,A")},
        {"manual, below the last row", PlaylistSortField::manual, -1, QStringLiteral("B,A,C,A,D,E")},
        {"sorted: appended whatever the row", PlaylistSortField::title, 0, QStringLiteral("B,A,C,A,D,E")},
    };
    for (const Case& each : cases) {
        // Each case gets a new playlist, because a drop changes the stored list and the next case
        // counts its rows from B, A, C, A.
        const auto target = std::make_shared<UserPlaylist>(QStringLiteral("Target"), SongList{songs.b, songs.a, songs.c, songs.a});
        target->setSortField(each.field);
        const auto page = open(target);
        // These songs do not come from the page's own model, so the drop adds them. Data made by
        // that model stands for rows of the playlist and can move them instead.
        std::unique_ptr<QMimeData> data(SongDrag::mimeData(dropped, nullptr));
        ASSERT_TRUE(page->drop(data.get(), each.row, true)) << each.name;
        EXPECT_EQ(FakeDetailActions::titles(target->resolvedSongs()), each.expected) << each.name;
    }
    // Files from outside the program and any drop on a smart playlist are refused.
    const auto page = open(playlist);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.mp3"))});
    EXPECT_FALSE(page->drop(&files, 0, true));
    SmartPlaylist::Description description;
    description.name = QStringLiteral("Smart");
    // A smart playlist gets its songs from this function and has no stored list that a drop could
    // insert into.
    const auto smart = std::make_shared<SmartPlaylist>(description, [this](SmartPlaylist&) { return SongList{songs.a}; });
    const auto smartPage = open(smart);
    std::unique_ptr<QMimeData> data(SongDrag::mimeData(dropped, nullptr));
    EXPECT_FALSE(smartPage->drop(data.get(), 0, true));
}

// The same drop call either moves or copies. In stored order, row 0 (B) dropped before row 3 is
// taken out and lands at index 2, giving A, C, B, A; five entries would mean it had been copied.
TEST_F(PlaylistPageTest, DraggingRowsWithinTheirPlaylistMovesThem)
{
    const auto page = open(playlist);
    page->list()->selectionModel()->select(page->model()->index(0), QItemSelectionModel::ClearAndSelect);
    std::unique_ptr<QMimeData> data(page->model()->mimeData({page->model()->index(0)}));
    ASSERT_TRUE(page->drop(data.get(), 3, true));
    EXPECT_EQ(FakeDetailActions::titles(playlist->resolvedSongs()), QStringLiteral("A,C,B,A"));
    // Shown in another order, the rows cannot move: the drop adds a copy at the end.
    playlist->setSortField(PlaylistSortField::title);
    page->reload();
    settle();
    page->list()->selectionModel()->select(page->model()->index(0), QItemSelectionModel::ClearAndSelect);
    std::unique_ptr<QMimeData> again(page->model()->mimeData({page->model()->index(0)}));
    ASSERT_TRUE(page->drop(again.get(), 2, true));
    EXPECT_EQ(FakeDetailActions::titles(playlist->resolvedSongs()), QStringLiteral("A,C,B,A,A"));
}

// The stored mode is a plain number, and the page decides whether this playlist can show it. A
// number it does not offer here falls back to the list and brings the header back.
TEST_F(PlaylistPageTest, ViewModesShowAlbumsAndFallBackToTheList)
{
    playlist->setViewMode(1);
    const auto page = open(playlist);
    EXPECT_EQ(page->viewModes()->mode(), PlaylistModeContent::albums);
    ASSERT_TRUE(page->viewModes()->albumTiles());
    // By name when the playlist is in its own order: One, Three, Two.
    QStringList titles;
    for (const EntityTile& tile : page->viewModes()->albumTiles()->tiles())
        titles << tile.title;
    // In stored order the albums would come as One, Two, Three, so this result shows that the
    // tiles are sorted by name.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("One"), QStringLiteral("Three"), QStringLiteral("Two")}));
    EXPECT_TRUE(page->headerLabel()->isHidden());
    // A tile's button plays its album; a click on the tile's button in the grid does the same.
    page->viewModes()->pressTile(1);
    EXPECT_EQ(actions->calls, QStringList{QStringLiteral("playAlbum:start")});
    QListView* grid = page->viewModes()->albumGrid();
    const QModelIndex first = page->viewModes()->albumTiles()->index(0);
    const auto* tiles = static_cast<GridTileDelegate*>(grid->itemDelegate());
    // The click goes to the centre of the button as the delegate lays it out for this tile, in
    // viewport coordinates. A click elsewhere on the tile would not test the button.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      tiles->geometry(QRectF(grid->visualRect(first)), first).button.center().toPoint());
    EXPECT_EQ(actions->calls.size(), 2);
    // Folders are offered only for the list of the library folder's songs.
    playlist->setViewMode(2);
    page->reload();
    settle();
    EXPECT_EQ(page->viewModes()->mode(), PlaylistModeContent::list);
    EXPECT_FALSE(page->headerLabel()->isHidden());
}

// For a device's songs, activating a row asks the device for the file instead of playing it. The
// last argument of deviceSong says whether the device can send that file.
TEST_F(PlaylistPageTest, ADevicesPlaylistDownloadsItsRowsAndTakesNoDrops)
{
    using DetailTesting::deviceSong;
    const SongPtr sendable = deviceSong(QStringLiteral("Here"), QStringLiteral("B"), QStringLiteral("A"), 1, true);
    const SongPtr locked = deviceSong(QStringLiteral("Locked"), QStringLiteral("B"), QStringLiteral("A"), 2, false);
    const auto theirs = std::make_shared<UserPlaylist>(QStringLiteral("Theirs"), SongList{sendable, locked});
    const auto device = std::make_shared<DetailTesting::FakeDevice>(artwork);
    const auto page = openFromDevice(theirs, device);
    ASSERT_EQ(page->model()->rowCount(), 2);
    EXPECT_TRUE(page->playButton()->isHidden());
    EXPECT_TRUE(page->shuffleButton()->isHidden());
    EXPECT_FALSE(page->menuButton()->isHidden());
    page->list()->setCurrentIndex(page->model()->index(0));
    QTest::keyClick(page->list(), Qt::Key_Return);
    page->downloadRow(1);
    // Two rows were tried but one request went out: the locked row is dropped before the device is
    // asked.
    ASSERT_EQ(device->asked.size(), 1u);
    EXPECT_EQ(device->asked[0], QList<QUrl>{sendable->assetUrl()});
    EXPECT_TRUE(actions->calls.isEmpty()) << "nothing plays";
    EXPECT_TRUE(page->model()->index(0).data(CellRoles::isActionButtonWaiting).toBool());
    EXPECT_FALSE(page->model()->index(1).data(CellRoles::isActionButtonEnabled).toBool());
    // Songs dropped on it are refused.
    const std::unique_ptr<QMimeData> dropped(SongDrag::mimeData({songs.a}, nullptr));
    // The model itself turns the songs down, so a view already learns during the drag that they
    // cannot land here.
    EXPECT_FALSE(page->model()->canDropMimeData(dropped.get(), Qt::CopyAction, 0, 0, {}));
}

// A device's playlist is read only whatever its kind: the Delete key removes nothing, and its button
// picks rows instead of editing.
TEST_F(PlaylistPageTest, ADevicesPlaylistTakesNoEdits)
{
    using DetailTesting::deviceSong;
    const auto theirs = std::make_shared<UserPlaylist>(
        QStringLiteral("Theirs"), SongList{deviceSong(QStringLiteral("One"), QStringLiteral("B"), QStringLiteral("A"), 1, true),
                                           deviceSong(QStringLiteral("Two"), QStringLiteral("B"), QStringLiteral("A"), 2, true)});
    const auto page = openFromDevice(theirs, std::make_shared<DetailTesting::FakeDevice>(artwork));
    // The button reads Select even though this is a user playlist, a kind that could otherwise be
    // edited.
    EXPECT_EQ(page->selectButton()->text(), VeskKitCore::localizedString(QStringLiteral("Select"), QStringLiteral("Localizable")));
    page->setSelecting(true);
    page->list()->selectionModel()->select(page->model()->index(0), QItemSelectionModel::Select);
    QTest::keyClick(page->list(), Qt::Key_Delete);
    // The removal is also called directly, without the key, so the refusal has to hold in the
    // page's own method and not just in its key handling.
    page->removeRows({0, 1});
    settle();
    EXPECT_TRUE(actions->calls.isEmpty());
    EXPECT_EQ(theirs->songRefs().size(), 2u);
    EXPECT_EQ(page->model()->rowCount(), 2);
}

// A device's playlist marks the songs this library has, as the device's album page does, and reads
// them again once after a burst of library changes.
TEST_F(PlaylistPageTest, ADevicesPlaylistChecksTheSongsThisLibraryHasAndReadsThemOnceAfterABurst)
{
    using DetailTesting::deviceSong;
    const SongPtr have = deviceSong(QStringLiteral("Have"), QStringLiteral("B"), QStringLiteral("A"), 1, true);
    const SongPtr want = deviceSong(QStringLiteral("Want"), QStringLiteral("B"), QStringLiteral("A"), 2, true);
    const auto theirs = std::make_shared<UserPlaylist>(QStringLiteral("Theirs"), SongList{want, have});
    int reads = 0;
    DetailContext made = context();
    made.nearby = std::make_shared<DetailTesting::FakeDevice>(artwork);
    // The set holds only the fingerprint of "Have", which stands second in the playlist, so row 1
    // must be checked and row 0 not. The counter is declared before the page and so outlives it.
    made.libraryFingerprints = [&reads, have] {
        ++reads;
        return QSet<QString>{RemoteSongRows::fingerprint(*have)};
    };
    // The page is never shown here; constructing it is enough to start the read.
    PlaylistPage page(theirs, made);
    EXPECT_EQ(reads, 0) << "the library's songs are read on a worker";
    settle();
    ASSERT_EQ(page.model()->rowCount(), 2);
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(page.model()->index(0).data(CellRoles::isChecked).toBool());
    EXPECT_TRUE(page.model()->index(1).data(CellRoles::isChecked).toBool());
    for (int change = 0; change < 3; ++change)
        emit libraryEvents.changed(LibraryChangePayload::fullRefresh());
    settle();
    EXPECT_EQ(reads, 1) << "not before the delay";
    // Each change asks for a new read, but the three share one delay. The count therefore goes
    // from 1 to 2, where a read for every change would make it 4.
    time.advanceSeconds(PlaylistPage::checksRereadDelay);
    settle();
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(page.model()->index(1).data(CellRoles::isChecked).toBool());
}

// The objects of the page with a Qt timer running.
QStringList objectsWithTimers(QWidget& page)
{
    // findChildren returns the descendants at every depth but not the page itself, so the page is
    // put in first.
    QObjectList objects{&page};
    for (QObject* child : page.findChildren<QObject*>())
        objects << child;
    QStringList running;
    for (QObject* object : objects)
        if (!QAbstractEventDispatcher::instance()->registeredTimers(object).isEmpty())
            running << QString::fromLatin1(object->metaObject()->className()) + u' ' + object->objectName();
    return running;
}

// A page where nothing waits comes to rest once shown and painted: nothing stays scheduled and no timer
// runs.
TEST_F(PlaylistPageTest, AShownPageWhereNothingWaitsRunsNoTimer)
{
    auto page = open(playlist);
    // Spinners start from painting, so the window must really be on screen and painted. Otherwise
    // the test would pass simply because nothing was drawn.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    page->list()->viewport()->repaint();
    settle();
    QCoreApplication::processEvents();
    auto* delegate = qobject_cast<LibraryRowDelegate*>(page->list()->itemDelegate());
    ASSERT_TRUE(delegate);
    EXPECT_FALSE(delegate->spinners().isTurning());
    // What showing it scheduled runs once, and nothing follows.
    time.advanceSeconds(30);
    // Work that schedules itself again would still be pending after the 30 seconds. The next check
    // covers real Qt timers, which this count does not include.
    EXPECT_EQ(time.pendingCount(), 0u);
    EXPECT_EQ(objectsWithTimers(*page), QStringList());
}

// A waiting button's spinner turns while it is drawn, and stops turning once it waits no more or is
// no longer shown.
TEST_F(PlaylistPageTest, AWaitingButtonsSpinnerTurnsOnlyWhileDrawn)
{
    using DetailTesting::deviceSong;
    const auto theirs = std::make_shared<UserPlaylist>(
        QStringLiteral("Theirs"), SongList{deviceSong(QStringLiteral("Here"), QStringLiteral("B"), QStringLiteral("A"), 1, true)});
    const auto device = std::make_shared<DetailTesting::FakeDevice>(artwork);
    const auto page = openFromDevice(theirs, device);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    auto* delegate = qobject_cast<LibraryRowDelegate*>(page->list()->itemDelegate());
    ASSERT_TRUE(delegate);
    QWidget* viewport = page->list()->viewport();
    viewport->repaint();
    EXPECT_FALSE(delegate->spinners().isTurning()) << "nothing waits";

    page->downloadRow(0);
    const QRect row = page->list()->visualRect(page->model()->index(0));
    // Asking for the file only marks the row as waiting. It is drawing the waiting button that
    // starts the spinner, so the repaint has to come before the check.
    viewport->repaint();
    EXPECT_TRUE(delegate->spinners().isTurning());
    const QImage first = viewport->grab(row).toImage();
    // At each tick the spinner needs to be drawn again to go on. A tick interval is let pass here
    // with the row still visible, and the two images of the row must then differ.
    time.advanceSeconds(SpinnerTurns::tickInterval);
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate->spinners().isTurning()) << "still waiting, drawn again at the tick";
    EXPECT_NE(viewport->grab(row).toImage(), first) << "the spinner turned";

    // The device is lost: the wait ends, the spinner is drawn no more, and its ticks stop.
    emit device->transfers->nearby.browsedPeerLost();
    settle();
    viewport->repaint();
    // The repaint has just drawn the row without a spinner. A whole interval then passes with no
    // spinner drawn, and that ends the turning.
    time.advanceSeconds(SpinnerTurns::tickInterval);
    QCoreApplication::processEvents();
    EXPECT_FALSE(delegate->spinners().isTurning());

    // A hidden page's spinner is not drawn, so it does not turn either.
    page->downloadRow(0);
    viewport->repaint();
    EXPECT_TRUE(delegate->spinners().isTurning());
    // The row still waits when the page is hidden, so only the missing painting can stop the
    // spinner here.
    page->hide();
    time.advanceSeconds(SpinnerTurns::tickInterval);
    QCoreApplication::processEvents();
    EXPECT_FALSE(delegate->spinners().isTurning());
}

// A tile acts on its whole album but asks only for files the device can send: of the two songs in
// "Night" one is requested, and the tile still shows as waiting.
TEST_F(PlaylistPageTest, ADevicesPlaylistInAlbumsAsksForAnAlbumsFilesAndOpensTheDevicesAlbum)
{
    using DetailTesting::deviceSong;
    const auto theirs = std::make_shared<UserPlaylist>(
        QStringLiteral("Theirs"), SongList{deviceSong(QStringLiteral("One"), QStringLiteral("B"), QStringLiteral("Night"), 1, true),
                                           deviceSong(QStringLiteral("Two"), QStringLiteral("B"), QStringLiteral("Night"), 2, false)});
    theirs->setViewMode(1);
    const auto device = std::make_shared<DetailTesting::FakeDevice>(artwork);
    const auto page = openFromDevice(theirs, device);
    ASSERT_EQ(page->viewModes()->mode(), PlaylistModeContent::albums);
    ASSERT_EQ(page->viewModes()->albumTiles()->rowCount(), 1);
    page->viewModes()->pressTile(0);
    ASSERT_EQ(device->asked.size(), 1u);
    EXPECT_EQ(device->asked[0].size(), 1) << "only the file the device can send";
    EXPECT_TRUE(actions->calls.isEmpty()) << "nothing plays";
    EXPECT_TRUE(page->viewModes()->albumTiles()->index(0).data(CellRoles::isActionButtonWaiting).toBool());
    // Opening the tile shows the device's album, not one of this library.
    QListView* grid = page->viewModes()->albumGrid();
    grid->setCurrentIndex(page->viewModes()->albumTiles()->index(0));
    // The signal is emitted directly, so the result does not depend on whether the platform
    // activates items on a single or a double click.
    Q_EMIT grid->activated(grid->currentIndex());
    EXPECT_TRUE(openedAlbums.empty());
    ASSERT_EQ(pushed.size(), 1u);
    // The cast gives null for any other kind of page, so the check after it must stop the test
    // before the pointer is used.
    auto* album = qobject_cast<AlbumPage*>(pushed[0]);
    ASSERT_TRUE(album);
    EXPECT_TRUE(album->showsNearbyDevice());
}

// Every page stops listening when it goes: what it observed, posted afterwards, hands nothing to the GUI
// thread and starts no read.
using PageObserversTest = PlaylistPageTest;

// Each kind of page is built, shown to react while alive, brought to rest and destroyed. Then the
// events are sent again, and any scheduled call or queued job must come from an observer that
// outlived its page.
TEST_F(PageObserversTest, APageGoneHearsNothingOfWhatItObserved)
{
    QTemporaryDir place;
    ASSERT_TRUE(QDir().mkpath(place.path() + QStringLiteral("/Source")));
    const std::optional<FolderSource> source = FolderSource::make(place.path() + QStringLiteral("/Source"));
    ASSERT_TRUE(source);
    const SongPtr song = makeSong(QStringLiteral("One"));
    // Each entry builds its page from the context it is given, so one loop can put all four
    // through the same steps.
    const struct {
        const char* name;
        std::function<std::unique_ptr<QWidget>(const DetailContext&)> make;
    } pages[] = {
        {"album",
         [&](const DetailContext& made) {
             return std::make_unique<AlbumPage>(std::make_shared<Album>(QStringLiteral("A"), QStringLiteral("B"), SongList{song}, false, 0,
                                                                        std::nullopt),
                                                made);
         }},
        {"playlist",
         [&](const DetailContext& made) {
             return std::make_unique<PlaylistPage>(std::make_shared<UserPlaylist>(QStringLiteral("P"), SongList{song}), made);
         }},
        {"folder",
         [&](const DetailContext& made) {
             // With a tree to read again, so that a change it hears starts work.
             const FolderNode root{QString(), QString(), {}, {song}, true};
             // The function returns the same tree every time. What matters is that reading it is
             // work the page has to queue.
             return std::make_unique<FolderPage>(root, true, [root] { return root; }, made);
         }},
        {"connected folder", [&](const DetailContext& made) { return std::make_unique<FolderSourcePage>(*source, made); }},
    };
    for (const auto& page : pages) {
        auto shown = page.make(context());
        settle();
        // Alive, it hears a change.
        emit libraryEvents.changed(LibraryChangePayload::fullRefresh());
        // A page may answer with a delayed call or with a job, so the two are added. Without this
        // check, a page that never listened at all would pass the rest.
        EXPECT_GT(time.pendingCount() + jobs.size(), 0u) << page.name;
        // Lets the delayed work come due and finish, so that both counts start from zero and
        // whatever appears later belongs to the destroyed page.
        time.advanceSeconds(2.0);
        settle();
        shown.reset();
        settle();
        emit artworkEvents.updateNeeded();
        emit libraryEvents.changed(LibraryChangePayload::fullRefresh());
        emit libraryEvents.playlistsChanged(false);
        emit folderPulls.pullFinished();
        EXPECT_EQ(time.pendingCount(), 0u) << page.name;
        EXPECT_TRUE(jobs.empty()) << page.name;
    }
}

} // namespace
