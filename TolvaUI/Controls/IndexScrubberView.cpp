/*
 * Maps a pointer's height in a column of titles to an index and shows the current title in a
 * bubble beside it. Mouse events become column coordinates and run through beginPress(),
 * movePress() and endPress(); trackPoint() does the shared work and reports index changes.
 * bubbleTop_, bubbleScale_ and bubbleShift_ describe the bubble, spring animations change them,
 * and placeBubble() carries them to a separate widget on the parent. While isTrackingTouch_ is on,
 * the animations of bubbleTop_ skip their steps and the pointer alone places the bubble.
 */
#include "TolvaUI/Controls/IndexScrubberView.h"

#include "TolvaUI/Cells/CellPainting.h"

#include "VeskKit/Motion/Animator.h"

#include "VeskKitCore/Graphics/TypeStyle.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <utility>
#include <cmath>

namespace Tolva {

namespace IndexScrubberMapping {

// A 400 high view without insets gives 26 titles floor(390 / 26) = 15 each, and 10 titles the cap
// of 20. With too little room the result is 0 or negative, for example 0 for 100 titles in a
// height of 100, which the press handlers test for.
double entryHeight(double viewHeight, double insetTop, double insetBottom, int count)
{
    if (viewHeight > 0.0 && count > 0)
        return std::min(20.0, std::floor((viewHeight - insetTop - insetBottom - 10.0) / count));
    return 20.0;
}

int indexAt(double y, double entryHeight, int count)
{
    if (count <= 0)
        return -1;
    const double m = std::max(1.0, entryHeight);
    const double raw = std::floor(y / m);
    if (!std::isfinite(raw) || raw < 0.0)
        return 0;
    // Clamped as a double before the cast, so a far-off y cannot overflow the int. With rows of 15
    // and 26 titles, y 47 gives 3 and y 1000 gives 25.
    return static_cast<int>(std::min(raw, static_cast<double>(count - 1)));
}

double bubbleTop(double y, double bubbleHeight, double columnHeight)
{
    // For a 28 high bubble in a 390 high column, y 100 gives 86, y 5 gives 0 and y 385 gives 362.
    // The outer min wins when the column is shorter than the bubble, so the top then turns
    // negative.
    return std::min(columnHeight - bubbleHeight, std::max(0.0, y - bubbleHeight * 0.5));
}

bool showsTitles(double entryHeight, bool compactWidth)
{
    return entryHeight >= 15.0 && compactWidth;
}

} // namespace IndexScrubberMapping

namespace {
constexpr double bubbleHeight = 28.0;
constexpr double bubbleWidth = 44.0;
} // namespace

// Paints the bubble from the owner's private state and keeps no copy of it. It lets mouse events
// through, so lying over the content does not take clicks from it.
class IndexScrubberBubble : public QWidget {
public:
    IndexScrubberBubble(IndexScrubberView* owner, QWidget* parent) : QWidget(parent), owner_(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!owner_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF full = rect();
        painter.translate(full.center());
        painter.scale(owner_->bubbleScale_, owner_->bubbleScale_);
        painter.translate(-full.center());
        CellPainting::fillRoundedRect(painter, full, owner_->bubbleRadius_, 15, owner_->currentBackground_);
        painter.setFont(owner_->currentFont_);
        painter.setPen(owner_->currentTextColor_);
        painter.drawText(full, Qt::AlignCenter, owner_->accessibilityValue());
    }

private:
    QPointer<IndexScrubberView> owner_;
};

IndexScrubberView::IndexScrubberView(QWidget* parent) : QWidget(parent)
{
    baseFont_ = VeskKitCore::systemFont(12, QFont::Medium);
    currentFont_ = baseFont_;
    baseColor_ = QColor(0, 0, 0, 107);
    currentBackground_ = QColor(0, 0, 0, 107);
    setMouseTracking(false);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(VeskKitCore::localizedString(QStringLiteral("Accessibility.Index"), QStringLiteral("Library")));
}

IndexScrubberView::~IndexScrubberView()
{
    // With a parent widget the bubble is that parent's child, so it would outlive this view. If
    // the parent has already destroyed it, the QPointer is null and the delete does nothing.
    delete bubble_;
}

void IndexScrubberView::setIndices(const QStringList& titles)
{
    if (titles == indices_)
        return;
    indices_ = titles;
    setAccessibleDescription(accessibilityValue());
    update();
}

void IndexScrubberView::setRightInset(double inset)
{
    if (inset == insets_.right())
        return;
    QMarginsF next = insets_;
    next.setRight(inset);
    setInsets(next);
}

void IndexScrubberView::setInsets(const QMarginsF& insets)
{
    if (insets == insets_)
        return;
    insets_ = insets;
    update();
}

void IndexScrubberView::setBaseIndicesFont(const QFont& font) { baseFont_ = font; update(); }
void IndexScrubberView::setBaseIndicesColor(const QColor& color) { baseColor_ = color; update(); }
void IndexScrubberView::setCurrentIndexFont(const QFont& font) { currentFont_ = font; update(); }
void IndexScrubberView::setCurrentIndexTextColor(const QColor& color) { currentTextColor_ = color; update(); }
void IndexScrubberView::setCurrentIndexBackgroundColor(const QColor& color) { currentBackground_ = color; update(); }
void IndexScrubberView::setBaseBackgroundColor(const QColor& color) { baseBackground_ = color; update(); }
void IndexScrubberView::setCurrentIndexIndicatorCornerRadius(double radius) { bubbleRadius_ = radius; update(); }
void IndexScrubberView::setCompactWidth(bool compact) { compactWidth_ = compact; update(); }

double IndexScrubberView::entryHeight() const
{
    return IndexScrubberMapping::entryHeight(height(), insets_.top(), insets_.bottom(), static_cast<int>(indices_.size()));
}

QRectF IndexScrubberView::columnRect() const
{
    const double h = entryHeight() * static_cast<double>(indices_.size());
    return QRectF(0, insets_.top(), width(), std::max(h, 0.0));
}

QRectF IndexScrubberView::bubbleRect() const
{
    // isPressed_ drops at once on release, but the rectangle stays until the scale is back at its
    // resting 0.7, so the bubble can be seen shrinking.
    if (!isPressed_ && bubbleScale_ <= 0.7)
        return {};
    const QRectF column = columnRect();
    // Fully shown in a 35 wide view without insets, the left edge is 35 - 44 - 64 = -73, outside
    // the view.
    return QRectF(width() - insets_.right() - bubbleWidth + bubbleShift_, column.top() + bubbleTop_, bubbleWidth, bubbleHeight);
}

void IndexScrubberView::placeBubble()
{
    QWidget* host = parentWidget() ? parentWidget() : this;
    if (!bubble_ || bubble_->parentWidget() != host) {
        delete bubble_;
        bubble_ = new IndexScrubberBubble(this, host);
    }
    const QRectF rect = bubbleRect();
    if (rect.isEmpty()) {
        bubble_->hide();
        return;
    }
    const QPoint origin = host == this ? QPoint(0, 0) : mapTo(host, QPoint(0, 0));
    bubble_->setGeometry(rect.translated(origin).toAlignedRect());
    bubble_->show();
    bubble_->raise();
    bubble_->update();
}

QSize IndexScrubberView::sizeHint() const
{
    return QSize(35, 400);
}

QString IndexScrubberView::accessibilityValue() const
{
    if (currentIndex_ >= 0 && currentIndex_ < indices_.size())
        return indices_.at(currentIndex_);
    return {};
}

// Does not call indexChangeAction; adjustIndex() and tapOutside() do so themselves. The bubble
// goes to the top of the row, for example 45 for index 3 with rows of 15.
void IndexScrubberView::setCurrentIndex(int index)
{
    if (indices_.isEmpty())
        return;
    currentIndex_ = std::clamp(index, 0, static_cast<int>(indices_.size()) - 1);
    setAccessibleDescription(accessibilityValue());
    bubbleTop_ = entryHeight() * currentIndex_;
    update();
}

void IndexScrubberView::setCurrentIndexAnimated(int index)
{
    if (isTrackingTouch_)
        return;
    // The index changes at once and only bubbleTop_ is animated: setCurrentIndex() moves it to its
    // goal, which is read back as the end value. A press that starts meanwhile takes over, as the
    // steps then return early.
    const double from = bubbleTop_;
    setCurrentIndex(index);
    const double to = bubbleTop_;
    QPointer<IndexScrubberView> weak(this);
    VeskKit::animateSpring(this, 0.2, 1.0, [weak, from, to](double t) {
        if (!weak || weak->isTrackingTouch_)
            return;
        weak->bubbleTop_ = VeskKit::mix(from, to, t);
        weak->placeBubble();
        weak->update();
    });
}

void IndexScrubberView::adjustIndex(int delta)
{
    if (indices_.isEmpty())
        return;
    int target = currentIndex_ + delta;
    if (target < 1) {
        if (currentIndex_ == 0)
            return;
        target = 0;
    } else {
        target = std::min(target, static_cast<int>(indices_.size()) - 1);
    }
    if (target == currentIndex_)
        return;
    setCurrentIndex(target);
    if (indexChangeAction)
        indexChangeAction(target);
}

void IndexScrubberView::setBubbleShown(bool shown)
{
    const double fromScale = bubbleScale_;
    const double fromShift = bubbleShift_;
    const double toScale = shown ? 1.0 : 0.7;
    const double toShift = shown ? -64.0 : 0.0;
    QPointer<IndexScrubberView> weak(this);
    VeskKit::animateSpring(this, 0.32, 0.8, [weak, fromScale, fromShift, toScale, toShift](double t) {
        if (!weak)
            return;
        weak->bubbleScale_ = VeskKit::mix(fromScale, toScale, t);
        weak->bubbleShift_ = VeskKit::mix(fromShift, toShift, t);
        weak->placeBubble();
        weak->update();
    });
}

void IndexScrubberView::trackPoint(const QPointF& point)
{
    const double columnHeight = columnRect().height();
    bubbleTop_ = IndexScrubberMapping::bubbleTop(point.y(), bubbleHeight, columnHeight);
    // isPressed_ has to be set before the bubble is placed, because without it bubbleRect() is
    // empty at the resting scale.
    if (!isPressed_) {
        isPressed_ = true;
        setBubbleShown(true);
    }
    const int count = static_cast<int>(indices_.size());
    const double entry = entryHeight();
    // The change is found by comparing the previous point with this one, so callers must store
    // previousTouchPoint_ after this call, not before. Without titles both results are -1 and
    // nothing is reported.
    const int old = IndexScrubberMapping::indexAt(previousTouchPoint_.y(), entry, count);
    const int now = IndexScrubberMapping::indexAt(point.y(), entry, count);
    if (old != now) {
        currentIndex_ = now;
        setAccessibleDescription(accessibilityValue());
        if (indexChangeAction)
            indexChangeAction(now);
    }
    placeBubble();
    update();
}

void IndexScrubberView::beginPress(const QPointF& point)
{
    // Too short for its entries there is no row to land on: the press is ignored.
    if (entryHeight() <= 0)
        return;
    isTrackingTouch_ = true;
    if (touchDownAction)
        touchDownAction();
    trackPoint(point);
    previousTouchPoint_ = point;
    lastPoint_ = point;
}

void IndexScrubberView::movePress(const QPointF& point)
{
    if (!isTrackingTouch_)
        return;
    trackPoint(point);
    previousTouchPoint_ = point;
    lastPoint_ = point;
}

void IndexScrubberView::endPress(const QPointF& point)
{
    if (!isTrackingTouch_)
        return;
    // Cleared first: a second end, such as an UngrabMouse after the release, then returns early,
    // and the settling animation below is allowed to run.
    isTrackingTouch_ = false;
    if (touchUpAction)
        touchUpAction();
    if (isPressed_) {
        isPressed_ = false;
        setBubbleShown(false);
    }
    const double from = bubbleTop_;
    // Snaps from the pointer to a row: released at y 100 with rows of 15, the bubble glides from
    // 86 to 90, the top of row 6.
    setCurrentIndex(IndexScrubberMapping::indexAt(point.y(), entryHeight(), static_cast<int>(indices_.size())));
    const double to = bubbleTop_;
    QPointer<IndexScrubberView> weak(this);
    VeskKit::animateSpring(this, 0.24, 0.8, [weak, from, to](double t) {
        if (!weak || weak->isTrackingTouch_)
            return;
        weak->bubbleTop_ = VeskKit::mix(from, to, t);
        weak->placeBubble();
        weak->update();
    });
    previousTouchPoint_ = point;
}

void IndexScrubberView::cancelPress()
{
    // A press taken away (grab lost, window hidden) must not leave tracking on.
    endPress(lastPoint_);
}

void IndexScrubberView::tapOutside(const QPointF& point)
{
    if (indices_.isEmpty())
        return;
    // The half is taken from the view's full height: at 400, a y greater than 200 picks the last
    // title and other values the first.
    const int target = point.y() > height() * 0.5 ? static_cast<int>(indices_.size()) - 1 : 0;
    setCurrentIndex(target);
    if (indexChangeAction)
        indexChangeAction(target);
}

void IndexScrubberView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPointF point = event->position() - QPointF(0, insets_.top());
    // With no row to hit, both flags are set so that the matching release neither ends a press nor
    // counts as a tap outside.
    if (entryHeight() <= 0) {
        pressInColumn_ = false;
        ignoresRelease_ = true;
        event->accept();
        return;
    }
    ignoresRelease_ = false;
    // Without titles the column is empty, yet the press counts as inside, so the touch actions
    // still run and the release goes to endPress().
    pressInColumn_ = columnRect().contains(event->position()) || indices_.isEmpty();
    if (pressInColumn_)
        beginPress(point);
    event->accept();
}

void IndexScrubberView::mouseMoveEvent(QMouseEvent* event)
{
    if (pressInColumn_)
        movePress(event->position() - QPointF(0, insets_.top()));
}

void IndexScrubberView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF point = event->position() - QPointF(0, insets_.top());
    if (pressInColumn_)
        endPress(point);
    else if (!std::exchange(ignoresRelease_, false))
        tapOutside(point);
    pressInColumn_ = false;
}

bool IndexScrubberView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        // The bubble is a child of the host, so it does not follow this view by itself.
        if (bubble_ && !bubbleRect().isEmpty())
            placeBubble();
        break;
    case QEvent::UngrabMouse:
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
        if (isTrackingTouch_)
            cancelPress();
        // Cleared as well, so later moves are not taken for this press.
        pressInColumn_ = false;
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void IndexScrubberView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Down: adjustIndex(1); break;
    case Qt::Key_Up: adjustIndex(-1); break;
    case Qt::Key_Escape:
        if (isTrackingTouch_)
            cancelPress();
        break;
    default: QWidget::keyPressEvent(event);
    }
}

void IndexScrubberView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF column = columnRect();
    if (baseBackground_.alpha() > 0)
        painter.fillRect(QRectF(0, column.top(), width(), column.height()), baseBackground_);
    const double entry = entryHeight();
    const bool titles = IndexScrubberMapping::showsTitles(entry, compactWidth_);
    painter.setFont(baseFont_);
    painter.setPen(baseColor_);
    for (int i = 0; i < indices_.size(); ++i) {
        // Row 3 with rows of 15 starts 45 below the column's top. The same entryHeight() feeds
        // indexAt(), so the row drawn is the row hit.
        const QRectF rect(0, column.top() + entry * i, width() - insets_.right(), entry);
        painter.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, titles ? indices_.at(i) : QStringLiteral("\u2219"));
    }
}

} // namespace Tolva
