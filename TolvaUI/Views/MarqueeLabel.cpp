/*
 * Draws text either still and elided or gliding in a loop, depending on its width and the plain
 * flag. The timer only asks for repaints; paintEvent() works out the position from the time on
 * clock_, so late ticks do not slow the motion. Changes of text, size, mode or visibility go
 * through restart(), apart from hiding, which just stops the timer.
 */
#include "TolvaUI/Views/MarqueeLabel.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace Tolva {

namespace {
const VeskKitCore::Defaults::Key& reduceMotionKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("Reduce motion"));
    return key;
}
// Space between the end of the text and the copy that follows it.
constexpr double gap = 30.0;
} // namespace

MarqueeLabel::MarqueeLabel(QWidget* parent) : QWidget(parent)
{
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] { update(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MarqueeLabel::setText(const QString& text)
{
    text_ = text;
    updateGeometry();
    restart();
}

void MarqueeLabel::setTextColor(const QColor& color)
{
    color_ = color;
    update();
}

void MarqueeLabel::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

void MarqueeLabel::setPlainLabel(bool plain)
{
    plain_ = plain;
    restart();
}

double MarqueeLabel::textWidth() const
{
    return QFontMetricsF(font()).horizontalAdvance(text_);
}

bool MarqueeLabel::isScrolling() const
{
    return !plain_ && textWidth() > width();
}

void MarqueeLabel::restart()
{
    // Each restart puts the text back at its starting position, beginning with the pause.
    clock_.restart();
    if (isScrolling() && isVisible())
        timer_.start();
    else
        timer_.stop();
    update();
}

void MarqueeLabel::resizeEvent(QResizeEvent*)
{
    restart();
}

void MarqueeLabel::showEvent(QShowEvent*)
{
    restart();
}

void MarqueeLabel::hideEvent(QHideEvent*)
{
    timer_.stop();
}

QSize MarqueeLabel::sizeHint() const
{
    return QSize(static_cast<int>(std::ceil(textWidth())), static_cast<int>(std::ceil(QFontMetricsF(font()).height())));
}

void MarqueeLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(color_);
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    if (!isScrolling()) {
        painter.drawText(rect(), static_cast<int>(alignment_ | Qt::AlignVCenter),
                         metrics.elidedText(text_, Qt::ElideRight, width()));
        return;
    }
    // A font change does not pass through restart(), so text that has just become too wide gets
    // its timer here.
    if (!timer_.isActive() && isVisible())
        timer_.start();
    // Ease in and out over each lap of the text plus the gap.
    const double distance = textWidth() + gap;
    // Text 150 wide plus the gap of 30 at rate 36 takes 5 seconds, or 6.5 with the pause. The
    // lower bound of 1 keeps a zero or negative rate out of the division.
    const double lap = distance / std::max(1.0, rate_);
    const double pause = 1.5;
    const double t = std::fmod(static_cast<double>(clock_.elapsed()) / 1000.0, lap + pause);
    const double progress = t < pause ? 0.0 : (t - pause) / lap;
    // Two parabolas meet at 0.5: in the example above, t = 4 gives progress 0.5, eased 0.5 and an
    // offset of -90.
    const double eased = progress < 0.5 ? 2 * progress * progress : 4 * progress - 2 * progress * progress - 1;
    const double offset = -distance * eased;
    painter.setClipRect(rect());
    painter.drawText(QPointF(offset, (height() + metrics.ascent() - metrics.descent()) / 2), text_);
    // At the end of a lap this copy stands at 0, where the first one begins the next lap, so the
    // jump back is not seen.
    painter.drawText(QPointF(offset + distance, (height() + metrics.ascent() - metrics.descent()) / 2), text_);
}

bool isReduceMotionEnabled()
{
    return VeskKitCore::Defaults::boolFor(reduceMotionKey());
}

void followReduceMotion(MarqueeLabel* label)
{
    label->setPlainLabel(isReduceMotionEnabled());
    VeskKitCore::DefaultsEvents::follow(label, {reduceMotionKey()},
                                        [label](const auto&) { label->setPlainLabel(isReduceMotionEnabled()); });
}

} // namespace Tolva
