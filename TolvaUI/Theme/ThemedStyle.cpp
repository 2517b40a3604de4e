/*
 * Paints push buttons and scroll bars from the palette in the style option and leaves other
 * elements to the proxied style. A scroll bar's handle is painted where subControlRect() puts it,
 * so the picture and the mouse areas share one geometry. A push button goes from drawControl() to
 * drawPrimitive(), which fills the platter. The style keeps no state, so a new palette shows at
 * the next paint.
 */
#include "TolvaUI/Theme/ThemedStyle.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <algorithm>

namespace Tolva {

namespace {

constexpr int sliderMinimum = 24;
constexpr double buttonRadius = 6.0;

QColor alpha(QColor color, double value)
{
    color.setAlphaF(float(value));
    return color;
}

} // namespace

ThemedStyle::ThemedStyle() = default;

int ThemedStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_ScrollBarSliderMin)
        return sliderMinimum;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect ThemedStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub, const QWidget* widget) const
{
    // The cast gives null for a missing option or one of another type, and such calls go to the
    // base style.
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    // No arrows: the whole length is the groove the handle runs in.
    const QRect whole = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? whole.width() : whole.height();
    // Widened before subtracting: a bar from -2000000000 to 2000000000 has a range that does not
    // fit an int.
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    int handle = length;
    // The handle takes the page's share of the content. A 200 pixel bar over 0 to 300 with a page
    // of 100 gets 200 * 100 / 400 = 50, and a page of 1 is raised to 24. On a 10 pixel bar the
    // lower bound drops to 10, since clamp needs it no greater than the upper one. Without a range
    // the handle fills the bar.
    if (range > 0)
        handle = int(std::clamp<qint64>(qint64(length) * bar->pageStep / (range + bar->pageStep), std::min(sliderMinimum, length), length));
    // The handle travels over what it leaves free. In the example above, position 150 of 300
    // starts it at 75 of 150, so the page areas are 0 to 75 and 125 to 200, and the three pieces
    // meet without gaps.
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle, bar->upsideDown);
    const auto along = [&](int from, int size) {
        return horizontal ? QRect(whole.left() + from, whole.top(), size, whole.height())
                          : QRect(whole.left(), whole.top() + from, whole.width(), size);
    };
    switch (sub) {
    case SC_ScrollBarAddLine:
    case SC_ScrollBarSubLine:
        return {};
    case SC_ScrollBarGroove:
        return whole;
    case SC_ScrollBarSlider:
        return along(start, handle);
    case SC_ScrollBarSubPage:
        return along(0, start);
    case SC_ScrollBarAddPage:
        return along(start + handle, length - start - handle);
    default:
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
}

void ThemedStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    if (bar->minimum == bar->maximum)
        return;
    // Hovering elsewhere on the bar does not darken the handle; the slider itself must be the
    // active part.
    const bool active = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & (State_MouseOver | State_Sunken));
    const QRectF handle = QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget)).adjusted(2.5, 2.5, -2.5, -2.5);
    // Half the shorter side gives fully round ends: a handle 12 wide is 7 after the inset, with a
    // radius of 3.5.
    const double radius = std::min(handle.width(), handle.height()) / 2.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(alpha(bar->palette.color(QPalette::WindowText), active ? 0.5 : 0.3));
    painter->drawRoundedRect(handle, radius, radius);
    painter->restore();
}

void ThemedStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (element == CE_PushButtonBevel) {
        // Flat buttons fall through to the base style and get no platter.
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option); button && !(button->features & QStyleOptionButton::Flat)) {
            drawPrimitive(PE_PanelButtonCommand, option, painter, widget);
            if (button->features & QStyleOptionButton::HasMenu) {
                QStyleOption arrow = *option;
                const int size = pixelMetric(PM_MenuButtonIndicator, option, widget);
                // right() is the last pixel inside the rectangle. With a width of 100 and an arrow
                // of 12, the arrow starts at 99 - 12 - 4 = 83 and leaves 5 pixels free at the
                // edge.
                arrow.rect = QRect(option->rect.right() - size - 4, option->rect.top(), size, option->rect.height());
                drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
            }
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void ThemedStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // The platter's own ring marks the default button, so the separate frame is left out.
    if (element == PE_FrameDefaultButton)
        return;
    if (element != PE_PanelButtonCommand) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // May be null for another kind of option; the platter is then drawn without the default ring.
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    const QPalette& palette = option->palette;
    QColor fill = palette.color(QPalette::Button);
    const QColor text = palette.color(QPalette::ButtonText);
    // Tested before hovering, so a pressed button under the mouse gets the stronger mix. With a
    // fill of 0.8 and text of 0.2, pressed gives (2.4 + 0.2) / 4 = 0.65 and hovered (5.6 + 0.2) /
    // 8 = 0.725.
    if (option->state & (State_Sunken | State_On))
        fill = QColor::fromRgbF(float((fill.redF() * 3 + text.redF()) / 4), float((fill.greenF() * 3 + text.greenF()) / 4),
                                float((fill.blueF() * 3 + text.blueF()) / 4));
    else if (option->state & State_MouseOver)
        fill = QColor::fromRgbF(float((fill.redF() * 7 + text.redF()) / 8), float((fill.greenF() * 7 + text.greenF()) / 8),
                                float((fill.blueF() * 7 + text.blueF()) / 8));
    const bool isDefault = button && (button->features & QStyleOptionButton::DefaultButton);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(isDefault ? QPen(palette.color(QPalette::Link), 1.5) : QPen(palette.color(QPalette::Mid), 1.0));
    if (!(option->state & State_Enabled))
        painter->setOpacity(0.6);
    painter->setBrush(fill);
    // The inset keeps the outer half of the border, at most 0.75, inside the button's rectangle.
    painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), buttonRadius, buttonRadius);
    painter->restore();
}

void installThemedStyle()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // QApplication takes ownership of the new style and deletes the one it replaces.
    if (!qobject_cast<ThemedStyle*>(QApplication::style()))
        QApplication::setStyle(new ThemedStyle);
}

} // namespace Tolva
