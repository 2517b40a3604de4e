#pragma once

#include "Tolva/Browse/Grids/CoverFlowLayout.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTimer>

#include <functional>

class QAbstractItemDelegate;

namespace Tolva {

class AlbumGridModel;

// The album grid's cover flow: the grid's tiles in one tilted column, painted by the album tile
// delegate through each cover's attributes. Up and Down move one cover, Return or a click on the
// centred cover opens it, a click on another cover brings it to the centre; a scroll comes to rest
// with a cover on the centre line. GUI thread.
class CoverFlowView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CoverFlowView(QWidget* parent = nullptr);
    ~CoverFlowView() override;

    void setModel(AlbumGridModel* model);
    void setItemDelegate(QAbstractItemDelegate* delegate);
    const CoverFlowLayout& layoutGeometry() const { return layout_; }
    int centeredIndex() const;
    // Brings the item to the centre line.
    void centerItem(int index);
    // The item under a point of the viewport, the nearest to the viewer first; -1 for none.
    int itemAt(const QPoint& point) const;

    // The space below a cover for its title.
    static constexpr double labelSpace = 40.0;

    std::function<void(int row)> activated;
    std::function<void(int row, const QPoint& globalPoint)> contextMenuRequested;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void relayout();
    QRect itemRect(int index) const;

    QPointer<AlbumGridModel> model_;
    QPointer<QAbstractItemDelegate> delegate_;
    CoverFlowLayout layout_;
    QTimer snapTimer_;
};

} // namespace Tolva
