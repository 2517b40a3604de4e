#pragma once

#include <QListView>
#include <QPointer>

#include <memory>
#include <vector>

namespace Tolva::Car {

class CarListModel;
class CarListTemplate;
class CarRow;

// One list template as the car draws it, through the painting delegate: section headers and 56-pixel
// rows, made and asked for their artwork only as they come into view. Scrolled by wheel, a touch-style
// drag or the arrow keys (like a car's knob); Enter or a tap picks the row. GUI thread.
class CarListView : public QListView {
    Q_OBJECT
public:
    explicit CarListView(QWidget* parent = nullptr);
    ~CarListView() override;

    // A template standing in for the one shown before at the same place (a tab rebuilt by a library
    // refresh) keeps the scroll position and the current row.
    void setListTemplate(std::shared_ptr<CarListTemplate> list, bool keepsPosition);
    const std::shared_ptr<CarListTemplate>& listTemplate() const;
    int scrollOffset() const;
    void setScrollOffset(int offset);
    // The rectangle of a section's row in the viewport's coordinates.
    QRect rowRect(int section, int row) const;
    // The rows drawn now.
    std::vector<CarRow*> shownRows() const;
    CarListModel& listModel() const { return *model_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshShown();
    void activate(int entry, QPoint point);
    void moveCurrent(int step);

    CarListModel* model_;
    QPoint pressAt_;
    int pressScroll_ = 0;
    bool pressed_ = false;
    bool dragging_ = false;
    std::vector<QMetaObject::Connection> rowConnections_;
};

} // namespace Tolva::Car
