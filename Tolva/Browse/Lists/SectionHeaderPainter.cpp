/*
 * Computes the geometry of a section header and paints it, keeping no state between calls. paint()
 * takes the title line from titleRect() and the action's area from buttonRect(), then fits title
 * and count into what is left. It leaves its pen and font set on the painter, and for a focused
 * header the brush and antialiasing too, so a caller that needs its own must save them.
 */
#include "Tolva/Browse/Lists/SectionHeaderPainter.h"

#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Theme/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace Tolva::SectionHeaderPainter {

int titleX(int iconWidth)
{
    // An icon 20 wide puts the title at 15 + 20 + 10 = 45.
    return iconWidth > 0 ? leftInset + iconWidth + 10 : leftInset;
}

QRect buttonRect(const QRect& header)
{
    // QRect::right() is the last pixel inside, hence the + 1: a header from 0 with width 300 gets
    // its button at x 200 to 299.
    return {header.right() + 1 - buttonWidth, header.top(), buttonWidth, header.height()};
}

QRect titleRect(const QRect& header, int iconWidth, int lineHeight)
{
    const int x = header.left() + titleX(iconWidth);
    // In a header 40 high, a line of 16 starts at 40 - 10 - 16 = 14.
    return {x, header.bottom() + 1 - bottomMargin - lineHeight, header.right() + 1 - x, lineHeight};
}

QString text(const Content& content)
{
    return content.count < 0 ? content.title : content.title + separator + QString::number(content.count);
}

void paint(QPainter& painter, const QRect& header, const Content& content)
{
    const Theme theme = Theme::current();
    if (content.isFocused) {
        // Where the keyboard is: the header's button answers Return.
        QColor focus = Theme::tintColor();
        focus.setAlphaF(0.16);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(focus);
        painter.drawRoundedRect(QRectF(header).adjusted(8, 2, -8, -2), 10, 10);
    }
    const QFont titleFont = TypeStyles::regular13().font();
    QFont countFont = titleFont;
    countFont.setWeight(QFont::Medium);
    const QFontMetrics titleMetrics(titleFont);
    QRect line = titleRect(header, 0, titleMetrics.height());
    if (!content.action.isEmpty())
        line.setRight(buttonRect(header).left() - 1);
    // The count keeps its place; a long title gives way in its middle.
    const QString count = content.count < 0 ? QString() : separator + QString::number(content.count);
    // Measured in the font it is drawn in: medium weight for a positive count, the title's own for
    // 0. The separator is part of the text, so the gap is included.
    const int countWidth = QFontMetrics(content.count > 0 ? countFont : titleFont).horizontalAdvance(count);
    // A line of 185 with a count of 25 leaves 160 for the title; the lower bound of 0 covers
    // headers too narrow for the count.
    const QString title = titleMetrics.elidedText(content.title, Qt::ElideMiddle, std::max(0, line.width() - countWidth));
    painter.setFont(titleFont);
    painter.setPen(theme.colors.text.secondary);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    if (!count.isEmpty()) {
        // Starts where the elided title ends, so the count follows the text instead of sitting at
        // the right edge.
        const QRect after = line.adjusted(titleMetrics.horizontalAdvance(title), 0, 0, 0);
        painter.setFont(content.count > 0 ? countFont : titleFont);
        painter.setPen(content.count > 0 ? theme.colors.text.tertiary : theme.colors.text.secondary);
        painter.drawText(after, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, count);
    }
    if (!content.action.isEmpty()) {
        // Its bottom matches that of the title's line.
        const QRect button = buttonRect(header).adjusted(0, 0, -buttonRightInset, -bottomMargin);
        painter.setFont(titleFont);
        painter.setPen(Theme::tintColor());
        painter.drawText(button, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, content.action);
    }
}

} // namespace Tolva::SectionHeaderPainter
