/*
 * Works out tile sizes, positions and snapping offsets from the reference width, the album count
 * and the artwork width, keeping no state of its own.
 */
#include "Tolva/Detail/Album/HorizontalAlbumGridMetrics.h"

#include <cmath>

namespace Tolva {

QSize HorizontalAlbumGridMetrics::cellSize() const
{
    const double inset = artworkWidth + 10 + 10 - 20;
    // A reference width of 1000 less two insets of 32 is 936, and 0.42 of that rounds to 393: a
    // cell of 403 by 458 and a step of 408.
    const auto content = static_cast<int>(std::round((referenceWidth - 2 * inset) * 0.42));
    return {content + 10, content + 60 + 5};
}

int HorizontalAlbumGridMetrics::gridHeight() const
{
    const int height = cellSize().height();
    return count < cellsPerPage ? height : 2 * height + 2;
}

QRect HorizontalAlbumGridMetrics::frame(int index) const
{
    const QSize size = cellSize();
    if (count < cellsPerPage)
        return {index * step(), 0, size.width(), size.height()};
    const int page = index / cellsPerPage;
    const int place = index % cellsPerPage;
    // A page is two steps wide, so columns stay evenly spaced across pages. With 403 by 458 cells,
    // index 5 is page 1, place 1: x 816, y 460.
    const int x = page * (2 * size.width() + 10) + (place < 2 ? 0 : step());
    const int y = index % 2 == 0 ? 0 : size.height() + 2;
    return {x, y, size.width(), size.height()};
}

int HorizontalAlbumGridMetrics::columns() const
{
    // An odd count rounds up, as std::round takes halves away from zero: five albums need three
    // columns.
    return count <= 3 ? count : static_cast<int>(std::round(count / 2.0));
}

int HorizontalAlbumGridMetrics::contentWidth() const
{
    return std::max(0, columns() * step() - gutter);
}

int HorizontalAlbumGridMetrics::rightInset(int gridWidth) const
{
    return gridWidth - pageWidth() - (artworkWidth + 20) + 5;
}

double HorizontalAlbumGridMetrics::snappedOffset(double proposed) const
{
    // `proposed` counts from the content's left edge less the inset, as the content offset does.
    return std::round((proposed + leftInset()) / step()) * step() - leftInset();
}

} // namespace Tolva
