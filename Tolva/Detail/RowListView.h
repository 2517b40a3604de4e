#pragma once

#include <QListView>

namespace Tolva {

// A list of full-width rows: rows are as wide as the view at any width (never a sideways scroll), and
// Return acts on the current row as a double click does. GUI thread.
class RowListView : public QListView {
    Q_OBJECT
public:
    explicit RowListView(QWidget* parent = nullptr);

Q_SIGNALS:
    void rowActivated(int row);

protected:
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace Tolva
