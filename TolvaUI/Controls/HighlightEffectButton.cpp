/*
 * Draws a flat push button by hand and keeps its pressed look apart from its normal one. Qt's
 * pressed and released signals lead to setHighlighted(), which saves the normal colours, applies
 * the pressed look at once and eases back on release. The setters store values and schedule a
 * repaint; paintEvent() then draws from background_, border_, title_ and alpha_. Press feedback
 * and the fade after an enabled change both write alpha_.
 */
#include "TolvaUI/Controls/HighlightEffectButton.h"

#include "TolvaUI/Theme/Theme.h"

#include "VeskKit/Motion/Animator.h"

#include "VeskKitCore/Graphics/ScreenScale.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>

namespace Tolva {

namespace {
double selectionTintAlpha()
{
    const Theme::Color palette = Theme::current().colors;
    if (palette.style == Theme::Style::light)
        return 0.1;
    return palette.increaseContrast ? 0.2 : 0.15;
}
} // namespace

HighlightEffectButton::HighlightEffectButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::pressed, this, [this] { setHighlighted(true); });
    connect(this, &QAbstractButton::released, this, [this] { setHighlighted(false); });
}

void HighlightEffectButton::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    update();
}

void HighlightEffectButton::setBackgroundColor(const QColor& color)
{
    background_ = color;
    update();
}

void HighlightEffectButton::setBorderColor(const QColor& color, double width)
{
    border_ = color;
    borderWidth_ = width;
    update();
}

void HighlightEffectButton::setTitleColor(const QColor& color)
{
    title_ = color;
    update();
}

void HighlightEffectButton::setHighlighted(bool pressed)
{
    const bool old = highlighted_;
    // Saved only while not highlighted, and before the pressed colours are written, so a second
    // setHighlighted(true) cannot store the pressed colours as the normal ones.
    if (!highlighted_) {
        normalBackground_ = background_;
        normalBorder_ = border_;
    }
    highlighted_ = pressed;
    if (old == pressed)
        return;
    if (pressed) {
        if (highlightedBackgroundColor)
            setBackgroundColor(*highlightedBackgroundColor);
        if (highlightActions)
            highlightActions(true, *this);
        alpha_ = highlightedAlpha;
        update();
    } else {
        const double from = alpha_;
        const double to = isEnabled() ? 1.0 : 0.24;
        const QColor fromBackground = background_;
        const QColor toBackground = normalBackground_.value_or(background_);
        QPointer<HighlightEffectButton> weak(this);
        // The flag lives on in the mutable callback, so highlightActions(false) runs once per
        // release, on the first animation step that finds an action set.
        bool calledAction = false;
        VeskKit::animateSpring(this, 0.24, 1.0, [weak, from, to, fromBackground, toBackground, calledAction](double t) mutable {
            if (!weak)
                return;
            if (!calledAction && weak->highlightActions) {
                calledAction = true;
                weak->highlightActions(false, *weak);
            }
            weak->alpha_ = VeskKit::mix(from, to, t);
            // The background is not blended: it keeps the pressed colour until t reaches 1 and
            // then switches to the saved one, while the alpha eases throughout.
            weak->background_ = t >= 1.0 ? toBackground : fromBackground;
            weak->update();
        });
    }
    // The border switches at once both ways. On a press, the repaint scheduled above runs later
    // from the event loop and so already sees the new border.
    if (highlightedBorderColor)
        border_ = pressed ? *highlightedBorderColor : normalBorder_.value_or(border_);
}

void HighlightEffectButton::animateAlpha(double target)
{
    const double from = alpha_;
    QPointer<HighlightEffectButton> weak(this);
    VeskKit::animateSpring(this, 0.24, 1.0, [weak, from, target](double t) {
        if (!weak)
            return;
        weak->alpha_ = VeskKit::mix(from, target, t);
        weak->update();
    });
}

void HighlightEffectButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        animateAlpha(isEnabled() ? 1.0 : 0.24);
}

void HighlightEffectButton::configureFilled(std::optional<QColor> color)
{
    const QColor c = color.value_or(Theme::tintColor());
    setBackgroundColor(c);
    setTitleColor(Qt::white);
    highlightedAlpha = 0.6;
    highlightActions = nullptr;
}

void HighlightEffectButton::configureTinted(std::optional<QColor> color)
{
    const QColor c = color.value_or(Theme::tintColor());
    // A given colour gets a fixed 0.1; the process-wide tint gets the theme's alpha, for example
    // 0.15 in a style that is not light, without increased contrast.
    setBackgroundColor(color ? withAlpha(*color, 0.1) : withAlpha(Theme::tintColor(), selectionTintAlpha()));
    setTitleColor(c);
    highlightedAlpha = 0.6;
    highlightActions = nullptr;
}

void HighlightEffectButton::applyThemeColors(std::optional<QColor> color)
{
    setBackgroundColor(Qt::transparent);
    setTitleColor(color.value_or(Theme::tintColor()));
    highlightedBackgroundColor = withAlpha(Theme::tintColor(), selectionTintAlpha());
}

void HighlightEffectButton::configureBordered(std::optional<QColor> color)
{
    const Theme theme = Theme::current();
    setBackgroundColor(withAlpha(theme.colors.contrast, theme.isDark() ? 0.1 : 0.046));
    setTitleColor(color.value_or(Theme::tintColor()));
    // One device pixel wide: 0.5 at a screen scale of 2. Outside dark themes the border is
    // transparent, and paintEvent() then uses no pen.
    setBorderColor(theme.isDark() ? withAlpha(theme.colors.contrast, 0.1) : QColor(Qt::transparent),
                   1.0 / VeskKitCore::mainScreenScale());
    highlightedAlpha = 0.6;
    highlightActions = nullptr;
}

QSize HighlightEffectButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A font height of 16 gives 32, raised to the minimum of 36; a height of 24 gives 40.
    return QSize(metrics.horizontalAdvance(text()) + 30, std::max(36, metrics.height() + 16));
}

void HighlightEffectButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha_);
    // A pen is centred on its path, so the outline moves in by half the border width, 1 on each
    // side for a width of 2, to keep the stroke inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(borderWidth_ / 2, borderWidth_ / 2, -borderWidth_ / 2, -borderWidth_ / 2);
    painter.setPen(border_.alpha() > 0 && borderWidth_ > 0 ? QPen(border_, borderWidth_) : Qt::NoPen);
    painter.setBrush(background_);
    painter.drawRoundedRect(bounds, cornerRadius_, cornerRadius_);
    painter.setPen(title_);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace Tolva
