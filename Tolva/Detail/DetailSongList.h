#pragma once

#include <QListView>

namespace Tolva {

class DetailSongsModel;
class LibraryRowDelegate;

// The song list of a detail page: rows painted by the shared delegate, a double click or Return acts on
// a row (a single click only selects), the context-menu key or a right click asks for a row's menu, and
// the row's button reports its tap. GUI thread.
class DetailSongList : public QListView {
    Q_OBJECT
public:
    DetailSongList(DetailSongsModel* model, LibraryRowDelegate* delegate, QWidget* parent = nullptr);

    DetailSongsModel* songsModel() const { return model_; }
    LibraryRowDelegate* rowDelegate() const { return delegate_; }
    // The rows selected, in row order.
    std::vector<int> selectedRowNumbers() const;

Q_SIGNALS:
    void rowActivated(int row);
    void rowMenuRequested(int row, const QPoint& globalPosition);
    void rowActionTapped(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    DetailSongsModel* model_;
    LibraryRowDelegate* delegate_;
};

} // namespace Tolva
