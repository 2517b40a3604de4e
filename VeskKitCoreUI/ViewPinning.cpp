/*
 * Holds chosen edges of a widget to its parent's without a layout. pinToSuperview retires any
 * earlier pin, creates an EdgePin as a child of the view and places the view once. From then on
 * the pin filters the events of both view and container, and update works out the rectangle
 * through pinnedGeometry, which treats each axis separately. A change of parent retires the pin.
 */
#include "VeskKitCoreUI/ViewPinning.h"

#include <QEvent>
#include <QWidget>

#include <cmath>

namespace VeskKitCore {

namespace {

// One axis: the start and length of the view along it.
std::pair<double, double> placeOnAxis(double containerStart, double containerLength, double currentStart,
                                      double currentLength, double preferredLength, bool startPinned, double startInset,
                                      bool endPinned, double endInset)
{
    // Take a container from 0 to 100, insets of 10 and a preferred length of 30. Both edges pinned
    // give start 10 and length 80, the start alone gives 10 and 30, the end alone gives 60 and 30.
    if (startPinned && endPinned)
        return {containerStart + startInset, containerLength - startInset - endInset};
    if (startPinned)
        return {containerStart + startInset, preferredLength};
    if (endPinned)
        return {containerStart + containerLength - endInset - preferredLength, preferredLength};
    return {currentStart, currentLength};
}

bool mattersToPlacement(QEvent::Type type)
{
    return type == QEvent::Resize || type == QEvent::ContentsRectChange || type == QEvent::LayoutDirectionChange
        || type == QEvent::LayoutRequest;
}

} // namespace

QRect pinnedGeometry(const QRect& container, const QRect& current, const QSize& preferred, Edges pinned,
                     const EdgeInsets& insets, Qt::LayoutDirection direction)
{
    // Leading and trailing become left and right here, flags and insets together. In a
    // right-to-left layout a view with only its leading edge pinned therefore sits at the right.
    const bool leftToRight = direction != Qt::RightToLeft;
    const Edge left = leftToRight ? Edge::leading : Edge::trailing;
    const Edge right = leftToRight ? Edge::trailing : Edge::leading;
    const double leftInset = leftToRight ? insets.leading : insets.trailing;
    const double rightInset = leftToRight ? insets.trailing : insets.leading;
    // A negative preferred size means there is none, and the current length stands in.
    const double preferredWidth = preferred.width() >= 0 ? preferred.width() : current.width();
    const double preferredHeight = preferred.height() >= 0 ? preferred.height() : current.height();

    const auto [x, width] = placeOnAxis(container.x(), container.width(), current.x(), current.width(), preferredWidth,
                                        pinned.testFlag(left), leftInset, pinned.testFlag(right), rightInset);
    const auto [y, height] = placeOnAxis(container.y(), container.height(), current.y(), current.height(), preferredHeight,
                                         pinned.testFlag(Edge::top), insets.top, pinned.testFlag(Edge::bottom), insets.bottom);
    // The two ends are rounded, not the length, so each pinned edge lands on its nearest pixel.
    // Insets of 10.4 in a width of 100 give 10.4 to 89.6, hence 10 to 90 and a width of 80;
    // rounding the length 79.2 would end at 89. Insets larger than the container give a length of
    // 0, not a negative one.
    const int left0 = int(std::lround(x));
    const int top0 = int(std::lround(y));
    return QRect(left0, top0, std::max(0, int(std::lround(x + width)) - left0), std::max(0, int(std::lround(y + height)) - top0));
}

EdgePin::EdgePin(QWidget* view, QWidget* container, bool toMargins, Edges pinned, EdgeInsets insets)
    : QObject(view), view_(view), container_(container), toMargins_(toMargins), pinned_(pinned), insets_(insets)
{
    if (container)
        container->installEventFilter(this);
    if (view)
        view->installEventFilter(this);
}

void EdgePin::setInsets(const EdgeInsets& insets)
{
    insets_ = insets;
    update();
}

void EdgePin::update()
{
    if (!view_ || !container_)
        return;
    const QRect area = toMargins_ ? container_->contentsRect() : container_->rect();
    const QSize preferred = view_->sizeHint().isValid()
        ? view_->sizeHint().expandedTo(view_->minimumSize()).boundedTo(view_->maximumSize())
        : QSize(-1, -1);
    const QRect placed = pinnedGeometry(area, view_->geometry(), preferred, pinned_, insets_, view_->layoutDirection());
    // Placing the view sends it a resize event, which comes back here through the event filter;
    // the comparison ends that round trip.
    if (placed != view_->geometry())
        view_->setGeometry(placed);
}

void EdgePin::retire()
{
    // deleteLater lets a pin retire from inside its own event filter, and until the deletion
    // happens this flag makes edgePin pass over it.
    retired_ = true;
    if (container_)
        container_->removeEventFilter(this);
    if (view_)
        view_->removeEventFilter(this);
    deleteLater();
}

bool EdgePin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::ParentChange && view_->parentWidget() != container_) {
        // Like constraints to a former parent, the pin goes with it.
        retire();
    } else if (mattersToPlacement(event->type())) {
        update();
    }
    return QObject::eventFilter(watched, event);
}

EdgePin* edgePin(const QWidget* view)
{
    if (!view)
        return nullptr;
    for (QObject* child : view->children()) {
        auto* pin = dynamic_cast<EdgePin*>(child);
        if (pin && !pin->isRetired())
            return pin;
    }
    return nullptr;
}

EdgePin* pinToSuperview(QWidget* view, const PinOptions& options)
{
    QWidget* container = view ? view->parentWidget() : nullptr;
    if (!container)
        return nullptr;
    // Two live pins on one view would each move it to their own place.
    if (EdgePin* earlier = edgePin(view))
        earlier->retire();
    EdgeInsets insets = options.insets;
    const bool noInsets = insets == EdgeInsets{};
    // Insets win over padding. With zero insets, a padding of 20 by 10 gives 10 at each side and 5
    // at top and bottom.
    if (noInsets && (options.padding.width() != 0 || options.padding.height() != 0)) {
        insets.top = insets.bottom = options.padding.height() / 2.0;
        insets.leading = insets.trailing = options.padding.width() / 2.0;
    }
    auto* pin = new EdgePin(view, container, options.toMargins, allEdges & ~options.leftOut, insets);
    pin->update();
    return pin;
}

} // namespace VeskKitCore
