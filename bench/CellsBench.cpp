/*
 * Measures how fast the item delegates paint song rows and album tiles, with no view widget
 * involved. Two small models answer the cell roles from texts and covers made beforehand, and each
 * benchmark plays the part of the view: it sets the rectangle and state of every item in one
 * reused option and calls the delegate's paint. Canvas and covers both have a device pixel ratio
 * of 2, so the geometry is in logical units while twice as many pixels are filled each way. The
 * painter begins and ends inside each iteration, so its own cost is part of the time.
 */
#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Cells/ImageRowDelegate.h"
#include "TolvaUI/Grid/GridTileDelegate.h"
#include "TolvaUI/Theme/Theme.h"

#include "Support/SyntheticLibrary.h"

#include <QAbstractListModel>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Tolva;

namespace {

// Makes a square gradient picture whose side is given in logical units: side 48 gives 96 by 96
// pixels at ratio 2. The hue moves 47 degrees per seed and wraps at 360, so seed 8 starts at 376 %
// 360 = 16 and ends 120 degrees further on.
QPixmap cover(int seed, int side)
{
    QImage image(side * 2, side * 2, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, side * 2, side * 2);
    gradient.setColorAt(0, QColor::fromHsv((seed * 47) % 360, 160, 220));
    gradient.setColorAt(1, QColor::fromHsv((seed * 47 + 120) % 360, 200, 120));
    painter.fillRect(image.rect(), gradient);
    // Ended before the image is turned into a pixmap, so the drawing is complete when it is read.
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

// The song list of a real-sized library: texts from the synthetic library, artwork for one row in
// three (the rest show placeholders), a few liked or playing rows.
class SongListModel : public QAbstractListModel {
public:
    // Builds all texts and covers up front, so that data() only looks them up while painting is
    // timed. A song without a title becomes "Untitled"; a missing artist or album leaves its side
    // of the dot empty.
    explicit SongListModel(std::size_t count)
    {
        const auto records = TestSupport::syntheticSongRecords(count);
        titles_.reserve(records.size());
        subtitles_.reserve(records.size());
        for (const auto& record : records) {
            titles_.push_back(record.title.value_or(QStringLiteral("Untitled")));
            subtitles_.push_back(record.artistName.value_or(QString()) + QStringLiteral(" · ")
                                 + record.albumTitle.value_or(QString()));
        }
        for (int i = 0; i < 24; ++i)
            covers_.push_back(cover(i, 48));
    }

    // A valid parent is a row of this flat list, and rows have no children.
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(titles_.size());
    }

    // The row is used directly as a position in the vectors, so the index must come from this
    // model. The different periods mix the states: row 34 is liked, row 41 is skipped, and row 5
    // is playing without artwork.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto row = static_cast<std::size_t>(index.row());
        switch (role) {
        case CellRoles::title: return titles_[row];
        case CellRoles::subtitle: return subtitles_[row];
        case CellRoles::artwork:
            // Covers are reused in a cycle: row 27 has artwork and takes cover 27 % 24 = 3.
            return row % 3 == 0 ? QVariant(covers_[row % covers_.size()]) : QVariant();
        case CellRoles::isLiked: return row % 17 == 0;
        case CellRoles::isSkipped: return row % 41 == 0;
        case CellRoles::isNowPlaying: return row == 5;
        default: return {};
        }
    }

private:
    std::vector<QString> titles_;
    std::vector<QString> subtitles_;
    std::vector<QPixmap> covers_;
};

// One viewport of 40 song rows painted at scale 2 (a HiDPI desktop).
void paintSongRows(benchmark::State& state)
{
    Theme::setCurrent(Theme::BuiltIn::lightGray());
    SongListModel model(40);
    MediaCellDelegate delegate;
    // 40 rows of 44 make 1,760 logical units in height, doubled to 3,520 pixels; the width of 600
    // doubles to 1,200.
    QImage canvas(1200, 40 * 44 * 2, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2.0);
    QStyleOptionViewItem option;
    for (auto _ : state) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int row = 0; row < 40; ++row) {
            option.rect = QRect(0, row * 44, 600, 44);
            // One selected row brings the selected look into the measured frame too.
            option.state = row == 7 ? QStyle::State_Selected : QStyle::State_None;
            delegate.paint(&painter, option, model.index(row, 0));
        }
        painter.end();
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(paintSongRows)->Unit(benchmark::kMillisecond);

// Supplies thirty tiles, each with a cover slot of its own, so no picture is shared between tiles.
// Rows 4, 9 and so on up to 29 return no artwork, which makes six tiles take the path without a
// picture.
class TileModel : public QAbstractListModel {
public:
    TileModel()
    {
        for (int i = 0; i < 30; ++i)
            covers_.push_back(cover(i, 172));
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 30; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        switch (role) {
        case CellRoles::title: return QStringLiteral("Album number %1 with a longer title").arg(index.row());
        case CellRoles::subtitle: return QStringLiteral("Artist %1").arg(index.row());
        case CellRoles::artwork: return index.row() % 5 == 4 ? QVariant() : QVariant(covers_[index.row()]);
        case CellRoles::isLiked: return index.row() % 7 == 0;
        default: return {};
        }
    }

private:
    std::vector<QPixmap> covers_;
};

// One viewport of 30 album tiles (five rows of six) at scale 2.
void paintAlbumTiles(benchmark::State& state)
{
    TileModel model;
    AlbumGridCellDelegate delegate;
    QStyleOptionViewItem option;
    // The size comes from the delegate, so the canvas follows any change to its layout; the first
    // tile's size is taken for all thirty.
    const QSize tile = delegate.sizeHint(option, model.index(0, 0));
    QImage canvas(QSize(tile.width() * 6, tile.height() * 5) * 2, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2.0);
    for (auto _ : state) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 30; ++i) {
            // Six tiles to a row: tile 8 lands in column 8 % 6 = 2 of row 8 / 6 = 1.
            option.rect = QRect((i % 6) * tile.width(), (i / 6) * tile.height(), tile.width(), tile.height());
            option.state = i == 3 ? QStyle::State_Selected : QStyle::State_None;
            delegate.paint(&painter, option, model.index(i, 0));
        }
        painter.end();
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(paintAlbumTiles)->Unit(benchmark::kMillisecond);

// A list of 100,000 songs scrolled through its delegate: each step asks the model
// for the rows that come into view and paints them.
void scrollSongList(benchmark::State& state)
{
    SongListModel model(100'000);
    MediaCellDelegate delegate;
    QImage canvas(1200, 40 * 44 * 2, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2.0);
    QStyleOptionViewItem option;
    int first = 0;
    const int rows = model.rowCount();
    for (auto _ : state) {
        // Wraps early enough that a full screen of 40 rows always exists below the first: it is at
        // most 99,959, so the last row asked for is 99,998. The modulus needs a list of more than
        // 40 rows.
        first = (first + static_cast<int>(state.range(0))) % (rows - 40);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        // Clears the previous step's rows, which would otherwise stay under the new ones; the fill
        // is part of the measured step.
        canvas.fill(Qt::white);
        for (int row = 0; row < 40; ++row) {
            option.rect = QRect(0, row * 44, 600, 44);
            option.state = QStyle::State_None;
            delegate.paint(&painter, option, model.index(first + row, 0));
        }
        painter.end();
        benchmark::DoNotOptimize(canvas.bits());
    }
    state.counters["rows"] = rows;
}
// A wheel step moves three rows; a page jump brings forty new rows into view.
BENCHMARK(scrollSongList)->Arg(3)->Arg(40)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv, {}, true);
}
