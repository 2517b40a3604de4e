/*
 * Keeps the full string apart from the string QLabel shows, and cuts the shown one again whenever
 * the text, width or font changes.
 */
#include "TolvaUI/Views/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace Tolva {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    // An empty text is applied even when nothing changed.
    if (text == fullText_ && !text.isEmpty())
        return;
    fullText_ = text;
    setAccessibleName(text);
    setToolTip(text);
    updateGeometry();
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    // Room for one wide letter and the ellipsis, so a layout may squeeze the label far below its
    // full text.
    return QSize(metrics.horizontalAdvance(QStringLiteral("W\u2026")), QLabel::minimumSizeHint().height());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // Measured on the full text: a hint taken from the cut text would keep the label from growing
    // back.
    return QSize(metrics.horizontalAdvance(fullText_) + margins.left() + margins.right() + 2 * margin(),
                 QLabel::sizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        elide();
    }
}

void ElidedLabel::elide()
{
    const QString shown = QFontMetrics(font()).elidedText(fullText_, Qt::ElideRight, contentsRect().width() - 2 * margin());
    if (shown != text())
        QLabel::setText(shown);
}

} // namespace Tolva
