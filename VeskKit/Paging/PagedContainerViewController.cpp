/*
 * Lays child widgets side by side in a row inside a scroll area and tracks which one is current.
 * Each change of the horizontal scroll bar reports progress; changes that did not come from
 * setHorizontalOffset also start a timer, and when it runs out scrollingEnded picks the page. An
 * event filter keeps the pages fitted to the viewport and passes sideways wheel events from page
 * content to the scroll bar. The row must be laid out before an offset is set, because the row's
 * size decides how far the bar can go.
 */
#include "VeskKit/Paging/PagedContainerViewController.h"

#include "VeskKit/Device/Device.h"
#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Paging/PagerGeometry.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace VeskKit {

namespace {

// The scroll area a child scrolls its content with: itself, or the first one inside it.
QAbstractScrollArea* scrollViewOf(QWidget* child)
{
    if (auto* area = qobject_cast<QAbstractScrollArea*>(child))
        return area;
    return child ? child->findChild<QAbstractScrollArea*>() : nullptr;
}

// Reaches the protected viewport margins of any scroll area. Naming the members through this
// derived class satisfies the access check, yet the pointers have the base class's type and so
// work on areas that are not a MarginAccess. None is ever created.
struct MarginAccess : QAbstractScrollArea {
    static void set(QAbstractScrollArea* area, const QMargins& margins)
    {
        // The declared pointer type also selects the QMargins overload of the setter.
        void (QAbstractScrollArea::*setter)(const QMargins&) = &MarginAccess::setViewportMargins;
        (area->*setter)(margins);
    }
    static QMargins get(QAbstractScrollArea* area)
    {
        QMargins (QAbstractScrollArea::*getter)() const = &MarginAccess::viewportMargins;
        return (area->*getter)();
    }
};

} // namespace

PagedContainerViewController::PagedContainerViewController(QWidget* parent) : QWidget(parent)
{
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setWidgetResizable(false);
    row_ = new QWidget;
    // The scroll area takes ownership of the row here.
    scrollArea_->setWidget(row_);
    scrollArea_->viewport()->installEventFilter(this);
    // A sideways scroll over a page's content turns the page unless that content scrolls sideways itself.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    // Each user scroll step restarts these 150 ms, so scrollingEnded runs once, after the movement
    // has paused.
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(150);
    connect(&settleTimer_, &QTimer::timeout, this, [this] { scrollingEnded(); });
    connect(scrollArea_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        emit didScroll(PagerGeometry::scrollProgress(value, scrollArea_->viewport()->width()));
        // Offsets set by the pager itself must not start the timer, or the frames of a snap
        // animation would lead to another snap.
        if (!settingOffset_)
            settleTimer_.start();
    });
}

void PagedContainerViewController::setControllers(const std::vector<QWidget*>& controllers)
{
    // Children present in both lists stay alive. The others leave the row at once but are deleted
    // later from the event loop, so a child may be replaced from within its own handler. The list
    // holds plain pointers: a page must not be deleted elsewhere while it is listed.
    for (QWidget* old : controllers_) {
        if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
    }
    controllers_ = controllers;
    installControllers();
}

std::vector<QString> PagedContainerViewController::titles() const
{
    std::vector<QString> result;
    for (const QWidget* child : controllers_)
        result.push_back(child->windowTitle());
    return result;
}

void PagedContainerViewController::installControllers()
{
    for (QWidget* child : controllers_) {
        child->setParent(row_);
        // setParent hides a widget, so kept children need showing again as well.
        child->show();
    }
    layoutRow();
    const int count = int(controllers_.size());
    // The initial page is limited to the last one: 5 with three pages gives 2, and an empty pager
    // gives 0. didChangePage is emitted even when the index stays the same.
    setCurrentPageIndex(std::min(std::max(count - 1, 0), initialPageIndex_));
    setHorizontalOffset(PagerGeometry::scrollOffset(currentPageIndex_, isSingleColumn_, scrollArea_->viewport()->width(),
                                                    row_->width() - (isSingleColumn_ ? 0 : 2 * PagerGeometry::columnSpacing)));
    applyScrollInsets(true);
}

// Places every page and sizes the row, without moving the offset. Pages take the viewport's full
// height in both modes, and the row is never narrower than the viewport.
void PagedContainerViewController::layoutRow()
{
    const int viewportWidth = scrollArea_->viewport()->width();
    const int height = scrollArea_->viewport()->height();
    const int count = int(controllers_.size());
    if (isSingleColumn_) {
        for (int i = 0; i < count; ++i)
            controllers_[size_t(i)]->setGeometry(i * viewportWidth, 0, viewportWidth, height);
        row_->resize(std::max(count * viewportWidth, viewportWidth), height);
    } else {
        const int width = int(PagerGeometry::columnWidth);
        const int spacing = int(PagerGeometry::columnSpacing);
        for (int i = 0; i < count; ++i)
            controllers_[size_t(i)]->setGeometry(spacing + i * (width + spacing), 0, width, height);
        // Three columns start at 20, 415 and 810, and the row is 40 + 1125 + 40 = 1205 wide, with
        // a margin of 20 at both ends.
        row_->resize(std::max(spacing * 2 + count * width + std::max(count - 1, 0) * spacing, viewportWidth), height);
    }
}

void PagedContainerViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The pages follow when the viewport takes its new size (see the event filter), at once while shown.
    scrollArea_->setGeometry(rect());
}

// Puts the current page back in place after a resize, since in single column its offset depends on
// the viewport's width. It jumps without animation and leaves the page index alone, so
// didChangePage is not emitted.
void PagedContainerViewController::followViewport()
{
    layoutRow();
    setHorizontalOffset(PagerGeometry::scrollOffset(currentPageIndex_, isSingleColumn_, scrollArea_->viewport()->width(),
                                                    row_->width()));
}

void PagedContainerViewController::updateLayout()
{
    layoutRow();
    applyScrollInsets(false);
    scrollToPage(currentPageIndex_, false);
}

void PagedContainerViewController::setSingleColumn(bool single)
{
    if (single == isSingleColumn_)
        return;
    isSingleColumn_ = single;
    updateLayout();
}

void PagedContainerViewController::setScrollInsets(const VeskKitCore::EdgeInsets& insets)
{
    if (insets == scrollInsets_)
        return;
    scrollInsets_ = insets;
    applyScrollInsets(false);
}

// Writes the top and bottom insets into the viewport margins of each child's scroll area; children
// without one are skipped. The safe-area flag is read here, so changing it shows only at the next
// pass. resetsOffset is true just for the pass made when children are installed, which also
// scrolls them to the top.
void PagedContainerViewController::applyScrollInsets(bool resetsOffset)
{
    VeskKitCore::EdgeInsets base = scrollInsets_;
    if (insetsScrollInsetsWithSafeArea_) {
        const VeskKitCore::EdgeInsets safe = Device::safeAreaInsets();
        base.top += safe.top;
        base.bottom += safe.bottom;
    }
    base.leading = 0;
    base.trailing = 0;
    for (QWidget* child : controllers_) {
        QAbstractScrollArea* view = scrollViewOf(child);
        if (!view)
            continue;
        QMargins margins(0, int(base.top), 0, int(base.bottom));
        if (preservesContentInsets_) {
            const QMargins current = MarginAccess::get(view);
            // With preserved insets, the install pass adds to the margins the view already has;
            // later passes write those back unchanged.
            margins = resetsOffset ? current + margins : current;
        }
        MarginAccess::set(view, margins);
        if (resetsOffset)
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
    }
}

// Records the page and tells listeners, but does not scroll; scrollToPage does both. The index is
// not limited here, which is why currentController checks the range.
void PagedContainerViewController::setCurrentPageIndex(int index)
{
    currentPageIndex_ = index;
    emit didChangePage(index);
}

QWidget* PagedContainerViewController::currentController() const
{
    if (currentPageIndex_ < 0 || currentPageIndex_ >= int(controllers_.size()))
        return nullptr;
    return controllers_[size_t(currentPageIndex_)];
}

double PagedContainerViewController::horizontalOffset() const
{
    return scrollArea_->horizontalScrollBar()->value();
}

void PagedContainerViewController::setHorizontalOffset(double x)
{
    settingOffset_ = true;
    // The scroll bar limits the value to its own range, and valueChanged fires inside this call,
    // while the flag is still set.
    scrollArea_->horizontalScrollBar()->setValue(int(std::lround(x)));
    settingOffset_ = false;
}

// The page index changes only in the completion callback, so during the animation currentPageIndex
// still gives the old page.
void PagedContainerViewController::scrollToPage(int index, bool animated)
{
    const double stackWidth = row_->width() - (isSingleColumn_ ? 0.0 : 2.0 * PagerGeometry::columnSpacing);
    const double target = PagerGeometry::scrollOffset(index, isSingleColumn_, scrollArea_->viewport()->width(), stackWidth);
    const double from = horizontalOffset();
    // The callbacks may run after the pager is gone, so they hold a guarded pointer and test it.
    QPointer<PagedContainerViewController> self = this;
    animateSpring(this, animated ? 0.32 : 0.0, 1.0,
        [self, from, target](double p) {
            if (self)
                self->setHorizontalOffset(mix(from, target, p));
        },
        [self, index] {
            if (self)
                self->setCurrentPageIndex(index);
        });
}

void PagedContainerViewController::scrollingEnded()
{
    const double width = scrollArea_->viewport()->width();
    if (isSingleColumn_) {
        // Pages snap: the nearest page takes the scroll.
        const int page = width > 0.0 ? int(std::lround(horizontalOffset() / width)) : 0;
        // The inner max keeps the upper bound at 0 for an empty pager, as std::clamp needs low ≤
        // high.
        scrollToPage(std::clamp(page, 0, std::max(0, int(controllers_.size()) - 1)), true);
        return;
    }
    // Columns are not snapped: the offset stays where the user left it and only the index is
    // updated.
    setCurrentPageIndex(PagerGeometry::pageIndex(horizontalOffset(), false, width));
}

bool PagedContainerViewController::scrollsSideways(QWidget* widget) const
{
    for (QWidget* w = widget; w && w != row_; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w); area && area->horizontalScrollBar()->maximum() > 0)
            return true;
    return false;
}

// Installed on the application too, so it sees the events of every widget; the cheap type tests
// come first for that reason. Returning true stops the event from reaching its target.
bool PagedContainerViewController::eventFilter(QObject* watched, QEvent* event)
{
    // A pager resized while hidden learns its viewport's size only once shown: the pages follow it then.
    if (event->type() == QEvent::Resize && watched == scrollArea_->viewport()) {
        followViewport();
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::Wheel)
        return QWidget::eventFilter(watched, event);
    // With scrolling disabled, wheel events over the viewport itself are swallowed.
    if (watched == scrollArea_->viewport() && !isScrollEnabled_)
        return true;
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint delta = wheel->angleDelta();
    // Only a mainly sideways wheel over a page's content is taken over. The viewport's own events
    // go on to the scroll area, which handles them itself.
    if (!isScrollEnabled_ || !widget || widget == scrollArea_->viewport() || !row_->isAncestorOf(widget)
        || std::abs(delta.x()) <= std::abs(delta.y()) || scrollsSideways(widget))
        return QWidget::eventFilter(watched, event);
    // The bar is not inside the row, so this filter lets the forwarded event through instead of
    // forwarding it again. The bar's change then starts the settle timer as any user scroll does.
    QCoreApplication::sendEvent(scrollArea_->horizontalScrollBar(), wheel);
    return true;
}

} // namespace VeskKit
