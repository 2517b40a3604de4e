#pragma once

#include <QRect>
#include <QSize>

namespace Tolva {

// Where the tiles of an artist's album strip go: pages of two columns by two rows (down the first
// column, then the second), one row for fewer than four albums, and offsets that end on a column.
struct HorizontalAlbumGridMetrics {
    static constexpr int gutter = 5;
    static constexpr int cellsPerPage = 4;

    double referenceWidth = 0; // the width of the list that hosts the strip
    int count = 0;
    int artworkWidth = 32;     // the standard row artwork on the desktop

    QSize cellSize() const;
    int step() const { return cellSize().width() + gutter; }
    int pageWidth() const { return 2 * cellSize().width() + 10; }
    int gridHeight() const;
    QRect frame(int index) const;
    int columns() const;
    int contentWidth() const;
    int leftInset() const { return artworkWidth + 20; }
    int rightInset(int gridWidth) const;
    // The offset (as the content's scroll position, the left inset included) a drag that would end at
    // `proposed` ends at instead: the nearest column boundary.
    double snappedOffset(double proposed) const;
};

} // namespace Tolva
