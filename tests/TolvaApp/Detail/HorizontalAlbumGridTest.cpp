// The horizontal album strip: frames and drags end on a column, clicks open, a device's albums download.
#include "DetailFixture.h"
#include "FakeNearbyDevice.h"

#include "Tolva/Common/EntityTilesModel.h"
#include "Tolva/Detail/Album/HorizontalAlbumGrid.h"
#include "Tolva/Detail/Album/HorizontalAlbumGridMetrics.h"

#include "TolvaUI/Cells/CellActionButton.h"
#include "TolvaUI/Cells/CellRoles.h"

#include "TolvaModel/Entities/Album.h"

#include <QTest>

namespace {

using namespace Tolva;

TEST(HorizontalAlbumGridMetrics, FramesFromATable)
{
    // A 1000-point list: content round((1000 - 2 × 32) × 0.42) = 393, so tiles of 403 × 458 and a step of 408.
    HorizontalAlbumGridMetrics metrics{1000, 6, 32};
    // The tile adds 10 points to the content's width and 65 to its height: 393 + 10 = 403 and 393
    // + 65 = 458.
    EXPECT_EQ(metrics.cellSize(), QSize(403, 458));
    EXPECT_EQ(metrics.step(), 408);
    // A page is two columns wide: 2 × 408 = 816. The height below is two tiles with 2 points
    // between the rows.
    EXPECT_EQ(metrics.pageWidth(), 816);
    EXPECT_EQ(metrics.gridHeight(), 2 * 458 + 2);
    // With two rows the column is index / 2 and the row is index % 2. Index 3 is column 1, row 1,
    // so it sits at 408 across and 458 + 2 = 460 down.
    struct Case {
        int index;
        QPoint origin;
    };
    // Down the first column, then the second; the next page after a page width.
    for (const Case& each : {Case{0, {0, 0}}, Case{1, {0, 460}}, Case{2, {408, 0}}, Case{3, {408, 460}}, Case{4, {816, 0}},
                             Case{5, {816, 460}}})
        EXPECT_EQ(metrics.frame(each.index).topLeft(), each.origin) << each.index;
    EXPECT_EQ(metrics.columns(), 3);
    // The step includes the 5 points between columns, and the last column has nothing after it, so
    // one gap comes off: 1224 - 5 = 1219.
    EXPECT_EQ(metrics.contentWidth(), 3 * 408 - 5);
    // Under four albums: one row.
    HorizontalAlbumGridMetrics few{1000, 3, 32};
    EXPECT_EQ(few.gridHeight(), 458);
    // In a single row each album has a column of its own, so index 2 starts at 2 × 408 = 816.
    EXPECT_EQ(few.frame(2).topLeft(), QPoint(816, 0));
    EXPECT_EQ(few.columns(), 3);
    // Five albums make three columns.
    EXPECT_EQ((HorizontalAlbumGridMetrics{1000, 5, 32}.columns()), 3);
}

TEST(HorizontalAlbumGridMetrics, DragsEndOnAColumn)
{
    // The resting offsets start at minus the leading inset and go up by a step: -52, 356, 764. A
    // proposed 100 is 152 from the first and 256 from the second, so it goes back; 200 is 156 from
    // 356 and goes forward; 600 is nearer to 764.
    const HorizontalAlbumGridMetrics metrics{1000, 8, 32}; // step 408, leading inset 52
    struct Case {
        double proposed;
        double expected;
    };
    for (const Case& each : {Case{-52, -52}, Case{100, -52}, Case{200, 356}, Case{356, 356}, Case{600, 764}})
        EXPECT_DOUBLE_EQ(metrics.snappedOffset(each.proposed), each.expected) << each.proposed;
}

class HorizontalAlbumGridTest : public DetailTesting::DetailFixture {};

TEST_F(HorizontalAlbumGridTest, ClicksOpenArrowsMoveAndTheStripStartsAtItsFirstAlbum)
{
    AlbumList albums;
    for (int index = 0; index < 6; ++index)
        albums.push_back(std::make_shared<Album>(QStringLiteral("Album %1").arg(index), QStringLiteral("Artist"),
                                                 SongList{DetailTesting::makeSong(QStringLiteral("Song %1").arg(index))}, false, 1,
                                                 std::nullopt));
    HorizontalAlbumGrid grid(context());
    // The same width as in the metrics tests, so the tile and step sizes worked out there hold
    // here. Six albums make three columns of two, and the height of 920 fits both rows.
    grid.setReferenceWidth(1000);
    grid.resize(1000, 920);
    grid.setAlbums(albums);
    grid.show();
    EXPECT_DOUBLE_EQ(grid.contentOffset(), -52);
    // A reference and not a copy, so the albums opened by the later clicks and keys show up in it.
    const std::vector<AlbumPtr>& opened = openedAlbums; // through the window's route
    // The second album stands below the first.
    const QPoint second = grid.metrics().frame(1).translated(52, 0).topLeft() + QPoint(100, 100);
    EXPECT_EQ(grid.indexAt(second), 1);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, second);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front()->title(), QStringLiteral("Album 1"));
    // The click made album 1 current. Right goes one column on, which is two albums further, to 3;
    // Up goes to the album above it, 2; Return opens that one.
    QTest::keyClick(&grid, Qt::Key_Right);
    EXPECT_EQ(grid.currentIndex(), 3);
    QTest::keyClick(&grid, Qt::Key_Up);
    EXPECT_EQ(grid.currentIndex(), 2);
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(opened.back()->title(), QStringLiteral("Album 2"));
    // A scroll that stops between columns comes to rest on one.
    grid.setContentOffset(200);
    // Setting the offset alone leaves the strip between columns. Snapping moves 200 to the nearer
    // column at 356.
    grid.snap();
    EXPECT_DOUBLE_EQ(grid.contentOffset(), 356);
}

TEST_F(HorizontalAlbumGridTest, ADevicesAlbumsDownloadWhatTheDeviceCanSendFromTheirButton)
{
    using DetailTesting::deviceSong;
    // The last argument of a device song tells whether the device can send it. Here the first song
    // cannot be sent and the other two can.
    const AlbumPtr sendable = std::make_shared<Album>(
        QStringLiteral("Mixed"), QStringLiteral("B"),
        SongList{deviceSong(QStringLiteral("One"), QStringLiteral("B"), QStringLiteral("Mixed"), 1, false),
                 deviceSong(QStringLiteral("Two"), QStringLiteral("B"), QStringLiteral("Mixed"), 2, true),
                 deviceSong(QStringLiteral("Three"), QStringLiteral("B"), QStringLiteral("Mixed"), 3, true)},
        false, 3, std::nullopt);
    const AlbumPtr locked = std::make_shared<Album>(
        QStringLiteral("Locked"), QStringLiteral("B"), SongList{deviceSong(QStringLiteral("Four"), QStringLiteral("B"), QStringLiteral("Locked"), 1, false)},
        false, 1, std::nullopt);
    const auto device = std::make_shared<DetailTesting::FakeDevice>(artwork);
    DetailContext made = context();
    // The device has to be in the context before the grid is built from it; it is what makes the
    // tiles offer a download.
    made.nearby = device;
    HorizontalAlbumGrid grid(made);
    grid.setAlbums({sendable, locked});
    const QModelIndex first = grid.model()->index(0);
    const QModelIndex second = grid.model()->index(1);
    EXPECT_EQ(first.data(CellRoles::actionButtonKind).toInt(), static_cast<int>(CellActionButton::Kind::download));
    // One song that can be sent is enough to enable the button, even though the album's first song
    // cannot be. The second album has none, so its button is disabled.
    EXPECT_TRUE(first.data(CellRoles::isActionButtonEnabled).toBool());
    EXPECT_FALSE(second.data(CellRoles::isActionButtonEnabled).toBool());
    grid.pressButton(0);
    grid.pressButton(1);
    ASSERT_EQ(device->asked.size(), 1u) << "nothing is asked for an album the device cannot send";
    // Only the second and third songs are asked for, in track order and in a single request.
    EXPECT_EQ(device->asked[0], (QList<QUrl>{sendable->songs()[1]->assetUrl(), sendable->songs()[2]->assetUrl()}));
    EXPECT_TRUE(first.data(CellRoles::isActionButtonWaiting).toBool());
    EXPECT_TRUE(actions->calls.isEmpty()) << "nothing plays";
}

} // namespace
