/*
 * Shows the album model as a scrollable column of tilted covers, with the vertical scroll bar's
 * value as the one record of position. Painting, hit testing and keys each derive the centred
 * cover from that value through the layout, so no current index is stored. The delegate is handed
 * only a rectangle and a model index; the tilt is offered through a callback installed on the
 * model. relayout() brings frames, scroll range and artwork size back in step after a change of
 * model contents, delegate or size.
 */
#include "Tolva/Browse/Grids/CoverFlowView.h"

#include "Tolva/Browse/Grids/AlbumGridModel.h"

#include "TolvaUI/Grid/GridTileDelegate.h"

#include <QAbstractItemDelegate>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>

namespace Tolva {

CoverFlowView::CoverFlowView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll comes to rest on a cover once the wheel has been still a moment.
    snapTimer_.setSingleShot(true);
    snapTimer_.setInterval(180);
    connect(&snapTimer_, &QTimer::timeout, this, [this] {
        // The bar holds whole pixels, so the resting place can be up to half a pixel off the line;
        // setValue also keeps it within the range.
        verticalScrollBar()->setValue(static_cast<int>(std::lround(layout_.snappedOffset(verticalScrollBar()->value()))));
    });
}

CoverFlowView::~CoverFlowView()
{
    // The model may outlive the view, so the callback is taken back; if the model went first, the
    // QPointer is already null.
    if (model_)
        model_->setCoverFlowAttributes({});
}

void CoverFlowView::setModel(AlbumGridModel* model)
{
    if (model_) {
        // Connections were made with two receivers, this view and its viewport, and each needs its
        // own disconnect.
        disconnect(model_, nullptr, this, nullptr);
        disconnect(model_, nullptr, viewport(), nullptr);
    }
    model_ = model;
    if (!model_)
        return;
    // Of the model's signals only a reset leads to a new row count here, so rows have to change
    // through a reset for the frames to match.
    connect(model_, &QAbstractItemModel::modelReset, this, &CoverFlowView::relayout);
    connect(model_, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
    // The model keeps this callback, so it holds a guarded pointer and returns an empty variant
    // once the view is gone. Attributes are computed per call from the current scroll value, never
    // cached.
    QPointer<CoverFlowView> self(this);
    model_->setCoverFlowAttributes([self](int row) -> QVariant {
        if (!self)
            return {};
        const double offset = self->verticalScrollBar()->value();
        return self->layout_.attributes(row, offset, self->layout_.centeredIndex(offset)).toVariant();
    });
    relayout();
}

void CoverFlowView::setItemDelegate(QAbstractItemDelegate* delegate)
{
    delegate_ = delegate;
    relayout();
}

void CoverFlowView::relayout()
{
    const int count = model_ ? model_->rowCount() : 0;
    layout_.prepare(viewport()->width(), viewport()->height(), 0.0, 0.0, count);
    QScrollBar* bar = verticalScrollBar();
    // Rounded up so the last cover can still reach the line: a resting offset of 655.5 needs a
    // maximum of 656.
    bar->setRange(0, std::max(0, static_cast<int>(std::ceil(layout_.contentHeight() - viewport()->height()))));
    bar->setSingleStep(std::max(1, static_cast<int>(layout_.step())));
    // The artwork side set next is the cover side less the label space, 440 - 40 = 400, and at
    // least 40. A delegate of another type is left as it is.
    bar->setPageStep(std::max(1, viewport()->height()));
    // Covers fill their square but for a line of title below the centred one.
    if (auto* tiles = qobject_cast<AlbumGridCellDelegate*>(delegate_.data()))
        tiles->setArtworkSide(std::max(40.0, layout_.side() - labelSpace));
    viewport()->update();
}

int CoverFlowView::centeredIndex() const
{
    return layout_.centeredIndex(verticalScrollBar()->value());
}

void CoverFlowView::centerItem(int index)
{
    verticalScrollBar()->setValue(static_cast<int>(std::lround(layout_.contentOffsetFor(index))));
}

// The index must be within the frames, as there is no bounds check; callers pass what itemsNear()
// returned.
QRect CoverFlowView::itemRect(int index) const
{
    // The tile's artwork starts 5 points in: the rectangle is narrowed so the cover sits centred.
    const QRectF frame = layout_.frames()[static_cast<std::size_t>(index)].translated(0, -verticalScrollBar()->value());
    // This is 15 on each side: a 440 wide frame becomes 410, which holds 400 of artwork with 5
    // left and right.
    const double inset = (labelSpace - 10.0) / 2.0;
    return frame.adjusted(inset, 0, -inset, 0).toAlignedRect();
}

int CoverFlowView::itemAt(const QPoint& point) const
{
    const double offset = verticalScrollBar()->value();
    const int centered = layout_.centeredIndex(offset);
    int best = -1;
    int bestZ = 0;
    for (int index : layout_.itemsNear(offset)) {
        const CoverFlowAttributes attributes = layout_.attributes(index, offset, centered);
        const QRect rect = itemRect(index);
        // The tile is transformed as a rectangle at the origin and then moved into place, so a
        // click is tested against the tilted outline and not the flat frame.
        const QPolygonF shown = coverFlowTransform(attributes, rect.size()).map(QRectF(QPointF(0, 0), rect.size())).translated(rect.topLeft());
        if (shown.containsPoint(point, Qt::OddEvenFill) && (best < 0 || attributes.zIndex > bestZ)) {
            best = index;
            bestZ = attributes.zIndex;
        }
    }
    return best;
}

void CoverFlowView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    if (!model_ || !delegate_)
        return;
    const double offset = verticalScrollBar()->value();
    const int centered = layout_.centeredIndex(offset);
    std::vector<int> items = layout_.itemsNear(offset);
    // Nearer covers are drawn last, over the ones they overlap.
    std::stable_sort(items.begin(), items.end(), [&](int a, int b) {
        // The centred cover has z-index 10000 and its neighbours 4999, falling with distance, so
        // it is painted last.
        return layout_.attributes(a, offset, centered).zIndex < layout_.attributes(b, offset, centered).zIndex;
    });
    QStyleOptionViewItem option;
    option.initFrom(viewport());
    option.widget = viewport();
    for (int index : items) {
        option.rect = itemRect(index);
        option.state = QStyle::State_Enabled;
        if (index == centered && hasFocus())
            option.state |= QStyle::State_Selected | QStyle::State_HasFocus;
        delegate_->paint(&painter, option, model_->index(index));
    }
}

void CoverFlowView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void CoverFlowView::scrollContentsBy(int, int)
{
    // Scrolling changes the tilt of covers as well as their place, so shifting the old pixels
    // would not do and the whole viewport is repainted.
    viewport()->update();
}

void CoverFlowView::keyPressEvent(QKeyEvent* event)
{
    const int centered = centeredIndex();
    const int count = model_ ? model_->rowCount() : 0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left: centerItem(std::max(0, centered - 1)); return;
    case Qt::Key_Down:
    // With no rows the target is -1, which contentOffsetFor() turns into offset 0; End relies on
    // the same.
    case Qt::Key_Right: centerItem(std::min(count - 1, centered + 1)); return;
    case Qt::Key_Home: centerItem(0); return;
    case Qt::Key_End: centerItem(count - 1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (count > 0 && activated)
            activated(centered);
        return;
    default: QAbstractScrollArea::keyPressEvent(event);
    }
}

void CoverFlowView::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = event->button() == Qt::LeftButton ? itemAt(event->position().toPoint()) : -1;
    if (index < 0)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    // Compared at the time of release, so a cover that scrolled to the centre after the press
    // counts as centred.
    if (index == centeredIndex()) {
        if (activated)
            activated(index);
    } else {
        centerItem(index);
    }
}

void CoverFlowView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Consumed without acting, because opening and centring hang on the button's release.
    event->accept();
}

void CoverFlowView::contextMenuEvent(QContextMenuEvent* event)
{
    const int index = itemAt(event->pos());
    if (index >= 0 && contextMenuRequested)
        contextMenuRequested(index, event->globalPos());
}

void CoverFlowView::wheelEvent(QWheelEvent* event)
{
    QAbstractScrollArea::wheelEvent(event);
    // Starting a running timer restarts it, so wheel events at 0, 100 and 200 ms give a single
    // snap at 380 ms.
    snapTimer_.start();
}

} // namespace Tolva
