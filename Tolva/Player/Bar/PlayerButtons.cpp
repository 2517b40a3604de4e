/*
 * Paints symbol buttons in a tint that depends on their state, with a platter behind the symbol
 * for utility buttons. Setters store a value and ask for a repaint; the paint events then work out
 * colours through isActive, which each subclass defines for itself. A utility button paints its
 * platter first, then the symbol, then the focus ring.
 */
#include "Tolva/Player/Bar/PlayerButtons.h"

#include "Tolva/Player/PlayerSymbols.h"

#include "TolvaUI/Theme/Theme.h"

#include <QPainter>

#include <algorithm>

namespace Tolva {

PlayerSymbolButton::PlayerSymbolButton(const QString& symbol, QWidget* parent) : QAbstractButton(parent), symbol_(symbol)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void PlayerSymbolButton::setSymbol(const QString& symbol)
{
    symbol_ = symbol;
    update();
}

void PlayerSymbolButton::setSymbolSize(double points)
{
    symbolSize_ = points;
    // The size hint is derived from the symbol size, so layouts have to ask for it again.
    updateGeometry();
    update();
}

void PlayerSymbolButton::setNormalTintColor(const QColor& color)
{
    normalTint_ = color;
    update();
}

void PlayerSymbolButton::setHighlightedTintColor(const QColor& color)
{
    highlightedTint_ = color;
    update();
}

bool PlayerSymbolButton::isActive() const { return isDown(); }

// An active button with no highlighted tint keeps its normal one. With neither set it takes the
// theme's contrast colour, read at each call.
QColor PlayerSymbolButton::currentTint() const
{
    const QColor fallback = Theme::current().colors.contrast;
    if (isActive() && highlightedTint_)
        return *highlightedTint_;
    return normalTint_.value_or(fallback);
}

void PlayerSymbolButton::paintSymbol(QPainter& painter) const
{
    painter.setOpacity(isEnabled() ? 1.0 : disabledAlpha);
    const QRectF box(QPointF(width() / 2.0 - symbolSize_ / 2, height() / 2.0 - symbolSize_ / 2), QSizeF(symbolSize_, symbolSize_));
    PlayerSymbols::draw(painter, symbol_, box, currentTint());
    // Restored so that the focus ring, painted next with the same painter, is not dimmed.
    painter.setOpacity(1.0);
}

void PlayerSymbolButton::paintFocus(QPainter& painter) const
{
    if (!hasFocus())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
    painter.setBrush(Qt::NoBrush);
    // The pen is 1.5 wide and centred on the outline, so the ring needs room at the edges: a 72 by
    // 56 button gets a circle 53 across.
    const double side = std::min(width(), height()) - 3.0;
    painter.drawEllipse(QRectF(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side));
}

void PlayerSymbolButton::enterEvent(QEnterEvent* event)
{
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PlayerSymbolButton::leaveEvent(QEvent* event)
{
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

QSize PlayerSymbolButton::sizeHint() const
{
    // The default symbol size of 18 gives a side of 32, a utility button's 16 gives 30.
    const int side = static_cast<int>(symbolSize_) + 14;
    return {side, side};
}

void TransportControlButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintSymbol(painter);
    paintFocus(painter);
}

PlayerUtilityButton::PlayerUtilityButton(const QString& symbol, QWidget* parent) : PlayerSymbolButton(symbol, parent)
{
    setSymbolSize(16);
}

QRectF PlayerUtilityButton::platterRect() const
{
    if (platterSize_)
        return QRectF(QPointF((width() - platterSize_->width()) / 2, (height() - platterSize_->height()) / 2), *platterSize_);
    return QRectF(rect());
}

std::optional<QColor> PlayerUtilityButton::currentPlatterFill() const
{
    if (!isActive())
        return std::nullopt;
    QColor rest = platterColor_.value_or(QColor());
    // Without a valid platter colour the tint at 0.08 serves instead; pressed, that doubles to
    // 0.16. A platter colour at 0.6 would stop at 1.
    if (!rest.isValid()) {
        rest = currentTint();
        rest.setAlphaF(0.08);
    }
    if (!isDown())
        return rest;
    QColor pressed = rest;
    pressed.setAlphaF(std::min(1.0, rest.alphaF() * 2.0));
    return pressed;
}

void PlayerUtilityButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (const auto platter = currentPlatterFill()) {
        painter.setOpacity(isEnabled() ? 1.0 : disabledAlpha);
        painter.setPen(Qt::NoPen);
        painter.setBrush(*platter);
        painter.drawRoundedRect(platterRect(), cornerRadius_, cornerRadius_);
    }
    paintSymbol(painter);
    paintFocus(painter);
}

} // namespace Tolva
