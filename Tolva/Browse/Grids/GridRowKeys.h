#pragma once

#include "TolvaUI/Focus/FocusNavigable.h"

#include <QObject>

#include <functional>
#include <optional>

class QAbstractItemView;

namespace Tolva {

// Left and Right in a grid of tiles or a list that is a keyboard column of the window: within a line of
// tiles the focus goes to the tile beside, past the line's end (at once in a list) to the neighbouring
// column. Outside the regular layout the view keeps its own arrow keys. Installed on the view, which
// owns it. GUI thread.
class GridRowKeys : public QObject {
public:
    // The column's path of a row; none for a row that is no tile (a group's title).
    using PathOf = std::function<std::optional<FocusPath>(int row)>;
    // How many rows apart two tiles side by side stand: 1 in a grid filled line by line.
    using Stride = std::function<int()>;

    GridRowKeys(QAbstractItemView* grid, FocusNavigable* column, PathOf pathOf, Stride stride = {});

    // The tile `step` rows from `row` when it is a tile on the same line (centres less than a point
    // apart); none at a line's end, past either end of the grid, or on a title row.
    static std::optional<int> neighbourInLine(const QAbstractItemView& grid, int row, int step, const PathOf& pathOf);
    // The arrow's move: true when it was used (the regular layout is there to take it).
    bool move(int direction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* grid_;
    FocusNavigable* column_;
    PathOf pathOf_;
    Stride stride_;
};

} // namespace Tolva
