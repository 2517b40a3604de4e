/*
 * Shows albums as tiles in a scroll area whose hidden horizontal bar holds the scroll position.
 * Geometry comes from metrics(), made afresh from the reference width and the album count, so
 * painting, hit testing and scrolling agree with one another. setAlbums fills albums_ and model_
 * together, and a tile's model row is also its index in albums_. After the albums or the width
 * change, updateRange has to run before an offset is set, because the bar clamps values to its
 * range.
 */
#include "Tolva/Detail/Album/HorizontalAlbumGrid.h"

#include "Tolva/Common/EntityTilesModel.h"
#include "Tolva/Common/LibraryMenuActions.h"
#include "Tolva/Common/NearbyLibraryDevice.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaUI/Grid/GridTileDelegate.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCoreUI/MenuConversion.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionViewItem>

namespace Tolva {

// context_ is declared before model_, so the model reads the artwork from the member and not from
// the moved-from parameter.
HorizontalAlbumGrid::HorizontalAlbumGrid(DetailContext context, QWidget* parent)
    : QAbstractScrollArea(parent), context_(std::move(context)), model_(new EntityTilesModel(context_.artwork, this)),
      delegate_(new HorizontalAlbumTileDelegate(this))
{
    setObjectName(QStringLiteral("horizontalAlbumGrid"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hidden, the bar still keeps the range and value that the offsets are worked out from.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is held, and the hover highlight would
    // not follow the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    connect(model_, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
    if (context_.nearby)
        model_->showRemoteTiles(context_.nearby->progress());
    connect(delegate_, &GridTileDelegate::actionButtonTapped, this, [this](const QModelIndex& index) { pressButton(index.row()); });
}

void HorizontalAlbumGrid::pressButton(int index)
{
    // An invalid model index has row -1 and ends here, before the cast to an unsigned index.
    if (index < 0 || static_cast<std::size_t>(index) >= albums_.size())
        return;
    const AlbumPtr& album = albums_[static_cast<std::size_t>(index)];
    if (!context_.nearby) {
        context_.actions->playAlbum(album, std::nullopt);
        return;
    }
    // A device's album: the files it can send of it are asked for, in the album's order.
    if (context_.nearby->requestSongs(album->songs(), context_.window.alerts.get()))
        model_->markRequested(index);
}

void HorizontalAlbumGrid::setAlbums(AlbumList albums)
{
    // The albums come first: the tiles are built from the member, and metrics() counts it.
    albums_ = std::move(albums);
    model_->setTiles(EntityTilesModel::albumTiles(albums_));
    // The current tile keeps its place where it can: 5 becomes 2 in a list of three, -1 becomes 0,
    // and an empty list gives -1.
    current_ = albums_.empty() ? -1 : std::min(std::max(current_, 0), static_cast<int>(albums_.size()) - 1);
    updateRange();
    // Minus the left inset is bar value 0, the strip's start.
    setContentOffset(-metrics().leftInset());
    // The height hint depends on the album count, as a fourth album adds the second row.
    updateGeometry();
    viewport()->update();
}

void HorizontalAlbumGrid::setReferenceWidth(std::optional<double> width)
{
    referenceWidth_ = width;
    updateRange();
    updateGeometry();
}

HorizontalAlbumGridMetrics HorizontalAlbumGrid::metrics() const
{
    HorizontalAlbumGridMetrics made;
    // Without a reference width the widget's own width sizes the tiles, which is why a resize also
    // updates the range.
    made.referenceWidth = referenceWidth_.value_or(width());
    made.count = static_cast<int>(albums_.size());
    return made;
}

QSize HorizontalAlbumGrid::sizeHint() const
{
    return {QAbstractScrollArea::sizeHint().width(), gridHeight()};
}

double HorizontalAlbumGrid::contentOffset() const
{
    // Offset 0 puts the first tile at the viewport's left edge; at bar value 0 the offset is -52
    // with the default artwork width, which leaves the inset visible.
    return horizontalScrollBar()->value() - metrics().leftInset();
}

void HorizontalAlbumGrid::setContentOffset(double offset)
{
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(offset + metrics().leftInset())));
}

void HorizontalAlbumGrid::snap()
{
    setContentOffset(metrics().snappedOffset(contentOffset()));
}

void HorizontalAlbumGrid::updateRange()
{
    const HorizontalAlbumGridMetrics shape = metrics();
    // The viewport's width cancels out and the range ends at (columns - 2) * step, with the last
    // two columns showing. Eight albums at a step of 408 make four columns and a maximum of 816;
    // two columns or fewer give 0.
    const int span = shape.leftInset() + shape.contentWidth() + shape.rightInset(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, span - viewport()->width()));
    horizontalScrollBar()->setSingleStep(shape.step());
    horizontalScrollBar()->setPageStep(shape.pageWidth());
    delegate_->setCellSize(shape.cellSize());
}

QRect HorizontalAlbumGrid::screenFrame(int index) const
{
    return metrics().frame(index).translated(-static_cast<int>(std::lround(contentOffset())), 0);
}

int HorizontalAlbumGrid::indexAt(const QPoint& point) const
{
    // The gaps between tiles and the insets belong to no tile, so a point there gives -1.
    for (int index = 0; index < static_cast<int>(albums_.size()); ++index)
        if (screenFrame(index).contains(point))
            return index;
    return -1;
}

void HorizontalAlbumGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    for (int index = 0; index < static_cast<int>(albums_.size()); ++index) {
        const QRect frame = screenFrame(index);
        if (!frame.intersects(viewport()->rect()))
            continue;
        QStyleOptionViewItem option;
        option.initFrom(viewport());
        option.rect = frame;
        // Replaces the state initFrom took from the viewport, so that its own focus or hover does
        // not show on each tile.
        option.state = QStyle::State_Enabled;
        if (index == current_ && hasFocus())
            option.state |= QStyle::State_Selected | QStyle::State_HasFocus;
        // Hover is worked out from the cursor while painting and stored nowhere, so a pointer move
        // has to cause a repaint.
        if (frame.contains(viewport()->mapFromGlobal(QCursor::pos())))
            option.state |= QStyle::State_MouseOver;
        delegate_->paint(&painter, option, model_->index(index));
    }
}

void HorizontalAlbumGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
}

bool HorizontalAlbumGrid::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int index = indexAt(mouse->position().toPoint());
        if (index >= 0) {
            QStyleOptionViewItem option;
            option.rect = screenFrame(index);
            // The tile's own button takes its clicks first.
            if (delegate_->editorEvent(event, model_, option, model_->index(index)))
                return true;
            if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
                current_ = index;
                context_.openAlbum(albums_[static_cast<std::size_t>(index)]);
                return true;
            }
        }
        if (event->type() == QEvent::MouseMove)
            viewport()->update();
        break;
    }
    case QEvent::ContextMenu: {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        // The menu key has no meaningful pointer position, so it takes the current tile; with no
        // albums that is -1 and the event goes on to the base class.
        const int index = menu->reason() == QContextMenuEvent::Mouse ? indexAt(menu->pos()) : current_;
        if (index >= 0) {
            showMenu(index, menu->globalPos());
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void HorizontalAlbumGrid::showMenu(int index, const QPoint& globalPosition)
{
    MenuRequest request;
    request.entity = albums_[static_cast<std::size_t>(index)];
    request.excluded = {MenuSection::goToArtist};
    request.isRemote = context_.nearby != nullptr;
    // The menu's callback may run after the strip is gone, so it holds the viewport weakly.
    QPointer<QWidget> surface(viewport());
    request.presenter.refreshState = [surface] {
        if (surface)
            surface->update();
    };
    QMenu* shown = VeskKitCore::uiMenu(*context_.menus().songMenu(request), this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(globalPosition);
}

void HorizontalAlbumGrid::keyPressEvent(QKeyEvent* event)
{
    const int count = static_cast<int>(albums_.size());
    if (count == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Two rows: up and down stay in the column, left and right move a column.
    const int rows = count < HorizontalAlbumGridMetrics::cellsPerPage ? 1 : 2;
    // Steps are taken freely and clamped at the end. With five albums, Right from 3 gives 5 and
    // lands on 4; Left from 1 gives -1 and lands on 0.
    int next = std::max(current_, 0);
    switch (event->key()) {
    case Qt::Key_Right:
        next += rows;
        break;
    case Qt::Key_Left:
        next -= rows;
        break;
    case Qt::Key_Down:
        // Even indexes are the top row, so Down takes 2 to 3 and leaves 3 alone. In a single row
        // neither Up nor Down moves.
        next += rows == 2 && next % 2 == 0 ? 1 : 0;
        break;
    case Qt::Key_Up:
        next -= rows == 2 && next % 2 == 1 ? 1 : 0;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current_ >= 0)
            context_.openAlbum(albums_[static_cast<std::size_t>(current_)]);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    current_ = std::clamp(next, 0, count - 1);
    // The tile comes into view, its column at the leading edge when it was outside.
    const QRect frame = screenFrame(current_);
    // A tile cut off at an edge counts as outside too. Its x is a whole number of steps, so
    // snapping keeps it, but the bar's maximum can stop it short: the last of four columns then
    // shows second, not first.
    if (!viewport()->rect().contains(frame))
        setContentOffset(metrics().snappedOffset(metrics().frame(current_).x() - metrics().leftInset()));
    viewport()->update();
}

void HorizontalAlbumGrid::wheelEvent(QWheelEvent* event)
{
    QAbstractScrollArea::wheelEvent(event);
    // Scrolling comes to rest on a column once the wheel has been still a moment.
    const std::uint64_t token = ++snapToken_;
    QPointer<HorizontalAlbumGrid> self(this);
    VeskKitCore::delay(snapDelay, [self, token] {
        if (self && token == self->snapToken_)
            self->snap();
    });
}

void HorizontalAlbumGrid::scrollContentsBy(int, int)
{
    // Tiles are placed from the bar's value at paint time, so there are no pixels or child widgets
    // to shift.
    viewport()->update();
}

} // namespace Tolva
