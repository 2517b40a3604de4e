/*
 * Paints a rounded card into a transparent pixmap, from back to front: background and outline,
 * then the count's badge, then the two lines of text. The badge comes before the text because it
 * decides how much width the text has left.
 */
#include "Tolva/Browse/DragPreview.h"

#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Theme/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace Tolva {

QPixmap DragPreview::make(const QString& title, const QString& subtitle, int count, qreal devicePixelRatio)
{
    // A ratio of zero or less would leave no pixels to paint on. At a ratio of 2 the pixmap is 680
    // by 128 pixels, while the painting below keeps to 340 by 64.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    QPixmap card(QSize(width, height) * ratio);
    card.setDevicePixelRatio(ratio);
    card.fill(Qt::transparent);
    const Theme::Color& colors = Theme::current().colors;
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // The half-unit inset keeps a line one unit wide, centred on the path, inside the card.
    outline.addRoundedRect(QRectF(0.5, 0.5, width - 1.0, height - 1.0), 10, 10);
    painter.fillPath(outline, colors.alternateCellBackground);
    painter.setPen(colors.separator);
    painter.drawPath(outline);

    // A badge of the count on the right when more than one row goes.
    double right = width - 14.0;
    if (count > 1) {
        const QFont badgeFont = TypeStyles::medium13().font();
        const QString number = QString::number(count);
        // A number 30 wide gives a badge 44 wide, from 282 to 326, and the text then ends at 272.
        const double badgeWidth = std::max(24.0, QFontMetricsF(badgeFont).horizontalAdvance(number) + 14.0);
        const QRectF badge(right - badgeWidth, (height - 24.0) / 2.0, badgeWidth, 24.0);
        QPainterPath pill;
        pill.addRoundedRect(badge, 12, 12);
        painter.fillPath(pill, colors.tint());
        painter.setFont(badgeFont);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, number);
        right = badge.left() - 10.0;
    }
    // Without a badge the text runs from 14 to 326 and is 40 high, 20 for each line.
    const QRectF text(14.0, 12.0, right - 14.0, height - 24.0);
    const QFont titleFont = TypeStyles::medium13().font();
    const QFont subtitleFont = TypeStyles::regular11().font();
    painter.setFont(titleFont);
    painter.setPen(colors.text.primary);
    painter.drawText(QRectF(text.left(), text.top(), text.width(), text.height() / 2.0), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, text.width()));
    painter.setFont(subtitleFont);
    painter.setPen(colors.text.secondary);
    painter.drawText(QRectF(text.left(), text.center().y(), text.width(), text.height() / 2.0), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(subtitleFont).elidedText(subtitle, Qt::ElideRight, text.width()));
    return card;
}

} // namespace Tolva
