#pragma once

#include "Tolva/Browse/Lists/TypeAhead.h"

#include <QListView>
#include <QPointer>

#include <functional>

namespace Tolva {

class AlbumGridCellDelegate;

// A list or grid where typing the start of a name moves to the first row whose sort text begins with
// it; without a sort text a row's shown title is used.
class TypeAheadListView : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;

    std::function<QString(int row)> sortText;
    void keyboardSearch(const QString& search) override;
    // A grid of tiles: wrapping lines of one tile size, scrolled by the pixel, never edited, hover
    // followed, its menus asked of its owner, the tiles' artwork lined up with the screen's title.
    void setUpAsTileGrid();
    // Tiles drawn by `tiles` as large as `preferredSide`, smaller where two would not fit on a line;
    // fitted again whenever the grid's width changes.
    void fitTiles(AlbumGridCellDelegate* tiles, double preferredSide);
    // The artwork side of tiles in a grid this wide: the preferred one, or less so that two fit a line.
    static double fittedSide(double preferredSide, int width, int spacing);
    // Tiles drawn by `tiles` in `columns` columns (2 or 3) that share the grid's width, 15 in from its
    // leading edge and 5 apart; fitted again whenever the grid's width changes.
    void fitColumns(AlbumGridCellDelegate* tiles, int columns);
    // The width of each tile in a grid of this usable width (the view's, less its insets).
    static int columnTileWidth(int columns, int usableWidth);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTileSide(bool relayout);
    QModelIndex topItem() const;

    TypeAhead typeAhead_;
    QPointer<AlbumGridCellDelegate> tiles_;
    double preferredSide_ = 0.0;
    int columns_ = 0; // 0: tiles of the preferred side
};

} // namespace Tolva
