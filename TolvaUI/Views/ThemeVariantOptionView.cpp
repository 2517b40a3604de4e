/*
 * Paints one theme swatch by hand and turns a left click, Space or Return into a callback.
 * applyTheme() copies the colours of the swatch's own theme into cached fields and ends in
 * updateSelection(), which works out border, tick and accessible name from the selection flag and
 * asks for a repaint. paintEvent() draws from these cached values, and asks for the application's
 * tint itself only for the tick and the focus frame. The name is a child label laid over the
 * painted strip.
 */
#include "TolvaUI/Views/ThemeVariantOptionView.h"

#include "TolvaUI/Resources/ModuleImages.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace Tolva {

namespace {
// Shared by paintEvent() and resizeEvent(), so that the label stays over the strip it belongs to.
constexpr int stripHeight = 22;
} // namespace

ThemeVariantOptionView::ThemeVariantOptionView(QWidget* parent) : QWidget(parent), label_(new QLabel(this))
{
    setObjectName(QStringLiteral("themeOption"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    label_->setAlignment(Qt::AlignCenter);
    // A theme name with markup characters is shown literally instead of being read as rich text.
    label_->setTextFormat(Qt::PlainText);
    applyTheme();
}

void ThemeVariantOptionView::applyTheme()
{
    card_ = theme_.colors.contentBackground;
    strip_ = theme_.colors.alternateCellBackground;
    QPalette colours = label_->palette();
    colours.setColor(QPalette::WindowText, theme_.colors.text.primary);
    label_->setPalette(colours);
    updateSelection();
}

void ThemeVariantOptionView::updateSelection()
{
    // The border takes the application's tint when chosen, else the current theme's separator.
    borderWidth_ = selected_ ? 3.0 : 1.0;
    borderColor_ = selected_ ? Theme::tintColor() : Theme::current().colors.separator;
    checkmarkOpacity_ = selected_ ? 1.0 : 0.0;
    // The name is copied only here, so after changing the label's text updateSelection() must run
    // again for assistive tools to hear it.
    setAccessibleName(label_->text());
    update();
}

void ThemeVariantOptionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the card is inset by half the border: at 96 by 72 a border
    // of 3 gives a card of 93 by 69 at 1.5, 1.5, and the stroke stays inside the widget.
    const QRectF card = QRectF(rect()).adjusted(borderWidth_ / 2, borderWidth_ / 2, -borderWidth_ / 2, -borderWidth_ / 2);
    QPainterPath shape;
    shape.addRoundedRect(card, cornerRadius, cornerRadius);
    // The clip rounds the corners of the two fills. It must be gone before the border is drawn, or
    // the outer half of the stroke would be cut off.
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(card, card_);
    painter.fillRect(QRectF(card.left(), card.bottom() - stripHeight, card.width(), stripHeight), strip_);
    painter.restore();
    painter.setPen(QPen(borderColor_, borderWidth_));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    if (checkmarkOpacity_ > 0) {
        painter.setOpacity(checkmarkOpacity_);
        const QPixmap mark = ModuleImages::pixmap(QStringLiteral("icon-checkmark-24"), {18, 18}, devicePixelRatioF(), Theme::tintColor());
        // The mark is 18 wide, so starting 24 from the right edge leaves 6 beside it, as above it.
        painter.drawPixmap(QPointF(card.right() - 24, card.top() + 6), mark);
    }
    if (hasFocus()) {
        painter.setOpacity(1.0);
        painter.setPen(QPen(Theme::tintColor(), 1, Qt::DotLine));
        painter.drawRoundedRect(card.adjusted(3, 3, -3, -3), cornerRadius - 2, cornerRadius - 2);
    }
}

void ThemeVariantOptionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // At height 72 the label starts at 49, between the strip's top of 48.5 when selected and 49.5
    // when not, so it need not move with the selection.
    label_->setGeometry(0, height() - stripHeight - 1, width(), stripHeight);
}

void ThemeVariantOptionView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && tapAction_)
        tapAction_();
}

void ThemeVariantOptionView::keyPressEvent(QKeyEvent* event)
{
    // Without a tap action the key goes on to the base class instead of being swallowed.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && tapAction_) {
        tapAction_();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ThemeVariantOptionView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The tint follows the application's; a palette change is how the desktop announces a new one.
    if (event->type() == QEvent::PaletteChange)
        updateSelection();
}

} // namespace Tolva
