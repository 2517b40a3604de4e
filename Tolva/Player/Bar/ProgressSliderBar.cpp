/*
 * Draws a horizontal bar for a level and turns the pointer and the arrow keys into changes of it.
 * PlayerMaths maps a press and its moves to a level, which passes through setCurrentProgress() to
 * storeProgress(); there slideChangeAction hears it while sliding_ is set, and the updated signal
 * goes out. endPress() closes a press that is released, dragged off the bar or cut short by
 * disabling. Key steps go through adjustProgress() instead, which calls the slide actions in one
 * go.
 */
#include "Tolva/Player/Bar/ProgressSliderBar.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Tolva {

ProgressSliderBar::ProgressSliderBar(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    refreshAccessibility();
}

QSize ProgressSliderBar::sizeHint() const { return {160, 20}; }

// An unchanged level stops here, without action, repaint or signal, so a handler may set the same
// level again without starting a loop.
void ProgressSliderBar::setCurrentProgress(double progress)
{
    const double clamped = PlayerMaths::clampProgress(progress);
    if (clamped == progress_)
        return;
    storeProgress(clamped);
}

void ProgressSliderBar::storeProgress(double progress)
{
    // Stored before the action runs, so a handler that reads the bar finds the new level. During a
    // press, a level set from elsewhere reaches slideChangeAction too.
    progress_ = progress;
    if (sliding_ && slideChangeAction)
        slideChangeAction(progress_);
    update();
    refreshAccessibility();
    emit updated();
}

// There is no early return for an unchanged state: updated goes out each time, and a listener can
// use it to dim what belongs to the bar.
void ProgressSliderBar::setEnabledBar(bool enabled)
{
    enabled_ = enabled;
    if (!enabled && sliding_)
        endPress(true);
    update();
    refreshAccessibility();
    emit updated();
}

void ProgressSliderBar::setPositionLabelText(const QString& text)
{
    labelText_ = text;
    // The label is painted only while sliding or hovering; otherwise the new text waits for the
    // next paint.
    if (sliding_ || hovering_)
        update();
}

void ProgressSliderBar::setBarInsets(const QMargins& insets)
{
    insets_ = insets;
    update();
}

void ProgressSliderBar::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    update();
}

void ProgressSliderBar::setColors(const Colors& colors)
{
    colors_ = colors;
    update();
}

QRectF ProgressSliderBar::trackRect() const
{
    return QRectF(rect().marginsRemoved(insets_));
}

// A track that starts at 0 and is 160 wide gives 40 for a progress of 0.25.
double ProgressSliderBar::fillEnd() const
{
    const QRectF track = trackRect();
    return track.left() + track.width() * progress_;
}

double ProgressSliderBar::fractionAt(double x) const
{
    return PlayerMaths::trackFraction(x, insets_.left(), trackRect().width());
}

void ProgressSliderBar::paintEvent(QPaintEvent*)
{
    const QRectF track = trackRect();
    if (track.width() <= 0 || track.height() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(enabled_ ? 1.0 : 0.5);
    const bool active = sliding_ || hovering_;
    // Limits the ends to half circles: a radius of 12 on a track 20 high becomes 10.
    const double radius = std::min(cornerRadius_, track.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(track, radius, radius);
    painter.fillPath(shape, active ? colors_.activeTrack : colors_.track);
    // Gives the filled part the track's rounded ends. It is lifted again below because the label
    // and the focus ring may reach beyond the track.
    painter.setClipPath(shape);
    painter.fillRect(QRectF(track.left(), track.top(), track.width() * progress_, track.height()),
                     active ? colors_.activeProgress : colors_.progress);
    painter.setClipping(false);
    if (showsLabel_ && active && !labelText_.isEmpty()) {
        const QFontMetricsF metrics(font());
        const QSizeF size(metrics.horizontalAdvance(labelText_) + 16, metrics.height() + 6);
        QRectF pill(QPointF(fillEnd() - size.width() / 2, 0), size);
        // Keeps the label inside the widget: at a width of 160, a pill 50 wide around 150 would
        // start at 125 and is moved to 110. The inner maximum keeps the upper bound from falling
        // below 0 when the pill is wider than the bar.
        pill.moveLeft(std::clamp(pill.left(), 0.0, std::max(0.0, width() - pill.width())));
        painter.setBrush(palette().color(QPalette::Base));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(pill, size.height() / 2, size.height() / 2);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(pill, Qt::AlignCenter, labelText_);
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    }
}

void ProgressSliderBar::mousePressEvent(QMouseEvent* event)
{
    if (!enabled_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Set first, so that the level chosen by the press itself reaches slideChangeAction. press_
    // then keeps the level from before the press, which a tap returns to.
    sliding_ = true;
    const double at = fractionAt(event->position().x());
    press_ = {at, progress_};
    travel_ = 0;
    if (beginSlidingAction)
        beginSlidingAction();
    lastPointerFraction_ = at;
    setCurrentProgress(PlayerMaths::progressForPointer(at, relative_, press_));
    update();
}

void ProgressSliderBar::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking also delivers moves without a button held, and after a cancelled press the
    // rest of the drag ends up here.
    if (!sliding_)
        return;
    if (PlayerMaths::leavesSlider(event->position().y(), height())) {
        endPress(true);
        return;
    }
    pointerMoved(event->position());
}

void ProgressSliderBar::pointerMoved(const QPointF& at)
{
    if (continueSlidingAction)
        continueSlidingAction();
    const double fraction = fractionAt(at.x());
    // Keeps the furthest distance, not the present one: from 0.3 to 0.6 and back leaves 0.3, so
    // returning to the start doesn't turn a drag into a tap.
    travel_ = std::max(travel_, std::abs(fraction - press_.initialPosition));
    lastPointerFraction_ = fraction;
    setCurrentProgress(PlayerMaths::progressForPointer(fraction, relative_, press_));
}

void ProgressSliderBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (!sliding_)
        return;
    lastPointerFraction_ = fractionAt(event->position().x());
    endPress(false);
}

void ProgressSliderBar::endPress(bool cancelled)
{
    const bool tap = tapEnabled_ && travel_ <= PlayerMaths::tapTravel;
    // A tap is not a change of the level: the owner hears the level as it was before the press.
    if (tap)
        setCurrentProgress(press_.progressBefore);
    if (tap && tapAction)
        tapAction();
    // Cleared before the closing action, so a level its handler sets isn't reported back as part
    // of the slide.
    sliding_ = false;
    if (cancelled) {
        if (cancelSlidingAction)
            cancelSlidingAction();
    } else if (endSlidingAction) {
        endSlidingAction();
    }
    // Repeated because the actions above may have set another level.
    if (tap)
        setCurrentProgress(press_.progressBefore);
    else if (lastPointerFraction_)
        setCurrentProgress(PlayerMaths::progressForPointer(*lastPointerFraction_, relative_, press_));
    lastPointerFraction_.reset();
    update();
}

// Plays a whole slide for one key step. It doesn't set sliding_, so it calls slideChangeAction
// itself. At an end of the range the clamped level equals the present one, and no action runs.
void ProgressSliderBar::adjustProgress(double delta)
{
    if (!enabled_)
        return;
    const double next = PlayerMaths::clampProgress(progress_ + delta);
    if (next == progress_)
        return;
    if (beginSlidingAction)
        beginSlidingAction();
    progress_ = next;
    if (slideChangeAction)
        slideChangeAction(next);
    if (continueSlidingAction)
        continueSlidingAction();
    if (endSlidingAction)
        endSlidingAction();
    update();
    refreshAccessibility();
    emit updated();
}

void ProgressSliderBar::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up:
        adjustProgress(step_);
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        adjustProgress(-step_);
        break;
    default:
        // Other keys go to QWidget, which lets them travel on to the parent.
        QWidget::keyPressEvent(event);
    }
}

void ProgressSliderBar::enterEvent(QEnterEvent* event)
{
    hovering_ = true;
    update();
    QWidget::enterEvent(event);
}

void ProgressSliderBar::leaveEvent(QEvent* event)
{
    hovering_ = false;
    update();
    QWidget::leaveEvent(event);
}

// Without a provider, or when it returns an empty text, the description is a rounded percentage:
// 0.256 becomes 26%.
void ProgressSliderBar::refreshAccessibility()
{
    const QString provided = accessibilityValueProvider ? accessibilityValueProvider(progress_) : QString();
    setAccessibleDescription(provided.isEmpty() ? QString::number(std::lround(progress_ * 100)) + QLatin1Char('%') : provided);
}

} // namespace Tolva
