#pragma once

#include "Tolva/Detail/RowListView.h"

namespace Tolva {

class DetailSongsModel;
class LibraryRowDelegate;

// The song list of a detail page: rows painted by the shared delegate, a double click or Return acts on
// a row (a single click only selects), the context-menu key or a right click asks for a row's menu, and
// the row's button reports its tap, from a click or from Space on the current row. GUI thread.
class DetailSongList : public RowListView {
    Q_OBJECT
public:
    DetailSongList(DetailSongsModel* model, LibraryRowDelegate* delegate, QWidget* parent = nullptr);

    DetailSongsModel* songsModel() const { return model_; }
    LibraryRowDelegate* rowDelegate() const { return delegate_; }
    // The rows selected, in row order.
    std::vector<int> selectedRowNumbers() const;

Q_SIGNALS:
    void rowMenuRequested(int row, const QPoint& globalPosition);
    void rowActionTapped(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    DetailSongsModel* model_;
    LibraryRowDelegate* delegate_;
};

} // namespace Tolva
