#pragma once

#include "Tolva/Browse/TypeAhead.h"

#include <QListView>

#include <functional>

namespace Tolva {

// A list or grid where typing the start of a name moves to the first row whose sort text begins with
// it; without a sort text a row's shown title is used.
class TypeAheadListView : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;

    std::function<QString(int row)> sortText;
    void keyboardSearch(const QString& search) override;
    // A grid of tiles: wrapping lines of one tile size, scrolled by the pixel, never edited, hover
    // followed, its menus asked of its owner.
    void setUpAsTileGrid();

private:
    TypeAhead typeAhead_;
};

} // namespace Tolva
