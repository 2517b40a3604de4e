/*
 * Draws a picture in a rounded frame and makes it a keyboard target for copy and paste. Copying
 * works here on the stored image, while pasting is only passed on through a callback, whose owner
 * may hand a new picture back with setImage. Focus changes schedule a repaint, because the ring is
 * drawn from the focus state at paint time, and are then told to the owner. Both callbacks are
 * optional and are tested before use.
 */
#include "Tolva/Editor/FirstResponderImageView.h"

#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace Tolva {

namespace {
constexpr qreal imageRadius = 8;
}

FirstResponderImageView::FirstResponderImageView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(VeskKitCore::localizedString(QStringLiteral("Artwork"), QStringLiteral("Metadata")));
}

void FirstResponderImageView::setImage(const QImage& image)
{
    image_ = image;
    update();
}

void FirstResponderImageView::copy() const
{
    if (canCopy())
        QGuiApplication::clipboard()->setImage(image_);
}

void FirstResponderImageView::paintEvent(QPaintEvent*)
{
    const Theme::Color colors = Theme::current().colors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(ringOutset, ringOutset, -ringOutset, -ringOutset);
    QPainterPath shape;
    shape.addRoundedRect(frame, imageRadius, imageRadius);
    QColor fill = colors.contrast;
    fill.setAlphaF(0.02f);
    painter.fillPath(shape, fill);
    if (!image_.isNull()) {
        // The picture is scaled to fit, not to fill: 300 x 200 in a 150 x 150 frame becomes 150 x
        // 100, with 25 free above and below.
        QSizeF fitted = QSizeF(image_.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        const QRectF target(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.save();
        painter.setClipPath(shape);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image_);
        // Ends the clip, which would otherwise cut off the outer half of the border and the whole
        // ring.
        painter.restore();
    }
    QColor border = colors.contrast;
    border.setAlphaF(0.2f);
    painter.setPen(QPen(border, 1.0 / devicePixelRatioF()));
    painter.drawPath(shape);
    if (hasFocus()) {
        painter.setPen(QPen(Theme::tintColor(), 2));
        // The pen is 2 wide and centred on this line, so the ring covers the outer 2 pixels and
        // leaves 1 free before the frame.
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.drawRoundedRect(ring, imageRadius + ringOutset, imageRadius + ringOutset);
    }
}

void FirstResponderImageView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy) && canCopy()) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::Paste) && pasteRequested) {
        pasteRequested();
        return;
    }
    // Other keys, and a copy without a picture or a paste without a callback, go to the base
    // class, which leaves them for the parent widget.
    QWidget::keyPressEvent(event);
}

void FirstResponderImageView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
    if (focusDidChange)
        focusDidChange(true);
}

void FirstResponderImageView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
    if (focusDidChange)
        focusDidChange(false);
}

void FirstResponderImageView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

// Copy while a picture shows, and paste from the row.
void FirstResponderImageView::contextMenuEvent(QContextMenuEvent* event)
{
    setFocus(Qt::OtherFocusReason);
    QMenu menu(this);
    QAction* copyAction = menu.addAction(VeskKitCore::localizedString(QStringLiteral("Copy"), QStringLiteral("Localizable")),
                                         this, [this] { copy(); });
    copyAction->setEnabled(canCopy());
    if (pasteRequested)
        menu.addAction(VeskKitCore::localizedString(QStringLiteral("Paste"), QStringLiteral("Localizable")), this,
                       [this] { pasteRequested(); });
    // exec returns only when the menu has closed, so a local menu lives long enough.
    menu.exec(event->globalPos());
}

} // namespace Tolva
