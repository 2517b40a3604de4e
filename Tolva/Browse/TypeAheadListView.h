#pragma once

#include "Tolva/Browse/TypeAhead.h"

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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTileSide(bool relayout);

    TypeAhead typeAhead_;
    QPointer<AlbumGridCellDelegate> tiles_;
    double preferredSide_ = 0.0;
};

} // namespace Tolva
