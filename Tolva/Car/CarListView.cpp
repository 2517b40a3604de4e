/*
 * Shows one list model and keeps its template told which rows are on screen. Scrolling, showing,
 * resizing and model resets all lead to refreshShown(), which hands over the visible rows and
 * follows their changes; hiding the view, destroying it or replacing the template hands over an
 * empty list instead. The mouse handlers stand in for QListView's own, so a press ends as either a
 * drag that scrolls or a tap that picks. Taps and the Enter keys meet in activate().
 */
#include "Tolva/Car/CarListView.h"

#include "Tolva/Car/CarListModel.h"
#include "Tolva/Car/CarRowPainter.h"
#include "Tolva/Car/CarTemplates.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace Tolva::Car {

namespace {

// In pixels, up or down: a move of 8 is still a tap, 9 starts a drag.
constexpr int dragThreshold = 8;

// The painting delegate: each entry drawn by the car's row painter.
class CarRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QVariant header = index.data(CarListModel::HeaderRole);
        // The model answers this role with a valid value for headers alone, which is how the two
        // kinds of entry are told apart.
        if (header.isValid()) {
            painter->fillRect(option.rect, CarRowPainter::palette().background);
            CarRowPainter::paintHeader(*painter, option.rect, header.toString());
        } else {
            auto* row = qobject_cast<CarRow*>(index.data(CarListModel::RowRole).value<QObject*>());
            // Selection counts as focus, so the picked row stays marked while the keyboard focus
            // is in another widget.
            const bool focused = (option.state & QStyle::State_HasFocus) || (option.state & QStyle::State_Selected);
            CarRowPainter::paintRow(*painter, option.rect, row, focused);
        }
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(option.rect.width(), index.data(CarListModel::HeightRole).toInt());
    }
};

} // namespace

CarListView::CarListView(QWidget* parent) : QListView(parent), model_(new CarListModel(this))
{
    setModel(model_);
    setItemDelegate(new CarRowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, CarRowPainter::palette().background);
    setPalette(colors);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CarListView::refreshShown);
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // With uniform sizes the view measures one entry and uses its height for all, so the flag
        // has to follow each reset; left on for a list with headers, it would lay entries out at
        // wrong heights.
        setUniformItemSizes(model_->hasUniformRows());
        // The layout is done on the next pass; the shown rows follow it.
        QMetaObject::invokeMethod(this, &CarListView::refreshShown, Qt::QueuedConnection);
    });
}

CarListView::~CarListView()
{
    // The template is shared and may outlive the view. The model is a child object, deleted only
    // later by the base destructor, so it can still be used here.
    if (model_->listTemplate())
        model_->listTemplate()->setShownRows({});
}

const std::shared_ptr<CarListTemplate>& CarListView::listTemplate() const { return model_->listTemplate(); }

void CarListView::setListTemplate(std::shared_ptr<CarListTemplate> list, bool keepsPosition)
{
    if (list == model_->listTemplate() && list)
        return;
    if (model_->listTemplate())
        model_->listTemplate()->setShownRows({});
    // Both are read before the swap, because the model's reset clears the current index.
    const int offset = keepsPosition ? scrollOffset() : 0;
    const int current = keepsPosition ? currentIndex().row() : -1;
    model_->setListTemplate(std::move(list));
    // Laid out at once so that the scroll bar has the new list's range before the offset is put
    // back; a scroll bar clamps its value to its range. If the new list is shorter, the offset
    // ends at its bottom.
    doItemsLayout();
    if (current >= 0 && current < model_->rowCount())
        setCurrentIndex(model_->index(current));
    // Comes after setCurrentIndex(), which may itself scroll to bring the current row into view.
    setScrollOffset(offset);
    refreshShown();
}

int CarListView::scrollOffset() const { return verticalScrollBar()->value(); }

void CarListView::setScrollOffset(int offset)
{
    verticalScrollBar()->setValue(offset);
    // The scroll bar signals only a changed value, so an unchanged offset needs this call to
    // refresh the rows.
    refreshShown();
}

QRect CarListView::rowRect(int section, int row) const
{
    const int entry = model_->entryOf(section, row);
    return entry < 0 ? QRect() : visualRect(model_->index(entry));
}

std::vector<CarRow*> CarListView::shownRows() const
{
    std::vector<CarRow*> rows;
    if (!model_->listTemplate())
        return rows;
    const QRect area = viewport()->rect();
    QModelIndex index = indexAt(QPoint(1, 1));
    if (!index.isValid() && model_->rowCount() > 0)
        index = model_->index(0);
    for (int entry = index.row(); entry >= 0 && entry < model_->rowCount(); ++entry) {
        const QRect rect = visualRect(model_->index(entry));
        if (rect.top() >= area.bottom())
            break;
        if (CarRow* row = model_->rowAt(entry))
            rows.push_back(row);
    }
    return rows;
}

void CarListView::refreshShown()
{
    // These connections carry the entry numbers of the last pass, which may belong to other rows
    // by now, so they are dropped and made anew each time.
    for (auto& connection : rowConnections_)
        disconnect(connection);
    rowConnections_.clear();
    const auto& list = model_->listTemplate();
    // A hidden view stops here and so makes no rows; showEvent() calls this again.
    if (!list || !isVisible())
        return;
    const QRect area = viewport()->rect();
    std::vector<CarRow*> rows;
    QModelIndex first = indexAt(QPoint(1, 1));
    for (int entry = first.isValid() ? first.row() : 0; entry < model_->rowCount(); ++entry) {
        // Ends at the first entry below the viewport, so the work depends on how many rows fit and
        // not on the length of the list.
        if (visualRect(model_->index(entry)).top() >= area.bottom())
            break;
        if (CarRow* row = model_->rowAt(entry)) {
            rows.push_back(row);
            rowConnections_.push_back(
                connect(row, &CarRow::changed, this, [this, entry] { model_->entryChanged(entry); }));
        }
    }
    list->setShownRows(rows);
    viewport()->update();
}

void CarListView::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    refreshShown();
}

void CarListView::hideEvent(QHideEvent* event)
{
    QListView::hideEvent(event);
    if (model_->listTemplate())
        model_->listTemplate()->setShownRows({});
}

void CarListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    refreshShown();
}

// The base handler is not called, so nothing is selected until the release proves to be a tap. The
// offset is kept from the press, and each move is measured from there rather than from the move
// before.
void CarListView::mousePressEvent(QMouseEvent* event)
{
    pressed_ = true;
    dragging_ = false;
    pressAt_ = event->position().toPoint();
    pressScroll_ = scrollOffset();
    setFocus();
}

void CarListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    const int moved = event->position().toPoint().y() - pressAt_.y();
    // Stays set until the release, so a drag that returns to its starting point does not pick a
    // row.
    if (!dragging_ && std::abs(moved) > dragThreshold)
        dragging_ = true;
    if (dragging_)
        setScrollOffset(pressScroll_ - moved);
}

void CarListView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tapped = pressed_ && !dragging_;
    pressed_ = false;
    dragging_ = false;
    if (!tapped)
        return;
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || model_->isHeader(index.row()))
        return;
    setCurrentIndex(index);
    activate(index.row(), point);
}

// A negative x means that the pick came from the keyboard and has no place in the row.
void CarListView::activate(int entry, QPoint point)
{
    CarRow* row = model_->rowAt(entry);
    if (!row || !row->isEnabled())
        return;
    if (auto* item = qobject_cast<CarListItem*>(row)) {
        item->select();
    } else if (auto* strip = qobject_cast<CarImageRowItem*>(row)) {
        int hit = point.x() < 0 ? -1 : CarRowPainter::stripHit(visualRect(model_->index(entry)), *strip, point);
        // The knob opens the strip's list, or its first album when the strip has no list.
        if (point.x() < 0 && !strip->hasHandler())
            hit = 0;
        // Here -1 stands for the title and 0 or more for an image; any other result picks nothing.
        if (hit == -1)
            strip->selectTitle();
        else if (hit >= 0)
            strip->selectImage(hit);
    }
}

void CarListView::moveCurrent(int step)
{
    const int count = model_->rowCount();
    // With no current row, Down starts before the first entry and Up after the last, so the first
    // step lands on an end of the list. If entry 0 is a header, Down goes on to entry 1.
    int next = currentIndex().isValid() ? currentIndex().row() : (step > 0 ? -1 : count);
    do
        next += step;
    while (next >= 0 && next < count && !(model_->flags(model_->index(next)) & Qt::ItemIsEnabled));
    // No enabled entry is left in that direction, so the current row stays where it is.
    if (next < 0 || next >= count)
        return;
    setCurrentIndex(model_->index(next));
    scrollTo(model_->index(next));
}

void CarListView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Down:
        moveCurrent(1);
        break;
    case Qt::Key_Up:
        moveCurrent(-1);
        break;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        return QListView::keyPressEvent(event);
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (currentIndex().isValid())
            activate(currentIndex().row(), QPoint(-1, -1));
        break;
    default:
        // Left, Right and Escape belong to the screen (tabs, back).
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace Tolva::Car
