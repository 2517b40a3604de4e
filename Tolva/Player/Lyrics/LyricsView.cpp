/*
 * Paints timed lyrics as rows of one fixed height and turns wheel, click and key input into
 * scrolling and seeks. The scroll offset is the distance in pixels from the first line being
 * centred; painting and hit testing both start from topOfLines, so a click finds the row drawn
 * under it. The model supplies the lines, the current line and the scrolling pause, and its
 * signals lead back to followCurrentLine, which moves the offset only while that pause is off.
 */
#include "Tolva/Player/Lyrics/LyricsView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <QWheelEvent>

#include <cmath>

namespace Tolva {

LyricsView::LyricsView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("lyricsView"));
}

void LyricsView::setModel(TimedLyricsModel* model)
{
    // Cuts only the old model's connections to this view; its other listeners stay connected.
    // Without this, a replaced model would go on moving the offset.
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    focusLine_ = 0;
    if (model_) {
        connect(model_, &TimedLyricsModel::currentLineChanged, this, &LyricsView::followCurrentLine);
        // When the pause ends the view returns to the current line at once, not at the next line
        // change.
        connect(model_, &TimedLyricsModel::userScrollingChanged, this, [this](bool scrolling) {
            if (!scrolling)
                followCurrentLine();
        });
    }
    followCurrentLine();
}

int LyricsView::lineCount() const { return model_ && model_->lyrics() ? static_cast<int>(model_->lyrics()->lines.size()) : 0; }

double LyricsView::topOfLines() const { return height() / 2.0 - lineHeight / 2.0 - offset_; }

void LyricsView::followCurrentLine()
{
    // Before the first timed line there is no current index, and the first line is centred
    // instead. The repaint below also runs during a scrolling pause, because the bright line can
    // change while the offset stays.
    if (model_ && !model_->isUserScrolling())
        offset_ = model_->currentLineIndex().value_or(0) * lineHeight;
    update();
}

std::optional<int> LyricsView::lineAt(const QPoint& point) const
{
    const int line = static_cast<int>(std::floor((point.y() - topOfLines()) / lineHeight));
    if (line < 0 || line >= lineCount())
        return std::nullopt;
    return line;
}

void LyricsView::paintEvent(QPaintEvent*)
{
    if (!model_ || !model_->lyrics())
        return;
    QPainter painter(this);
    QFont font = this->font();
    // The minimum also covers a font sized in pixels, for which Qt reports a point size of -1.
    font.setPointSizeF(std::max(14.0, font.pointSizeF() * 1.5));
    font.setBold(true);
    painter.setFont(font);
    const auto current = model_->currentLineIndex();
    const auto& lines = model_->lyrics()->lines;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const QRectF box(16, topOfLines() + i * lineHeight, width() - 32, lineHeight);
        if (box.bottom() < 0 || box.top() > height())
            continue;
        QColor color = palette().color(QPalette::WindowText);
        color.setAlphaF(current == i ? 1.0 : 0.35);
        painter.setPen(color);
        painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(lines[static_cast<std::size_t>(i)].text, Qt::ElideRight, static_cast<int>(box.width())));
        if (hasFocus() && focusLine_ == i) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            painter.drawRoundedRect(box.adjusted(-6, 2, 6, -2), 6, 6);
        }
    }
}

void LyricsView::wheelEvent(QWheelEvent* event)
{
    if (!model_)
        return;
    // Devices that report pixels scroll by exactly those; otherwise one wheel notch, 120 units,
    // moves one row of 40 pixels.
    const double delta = event->pixelDelta().isNull() ? event->angleDelta().y() / 120.0 * lineHeight : event->pixelDelta().y();
    // The range lets both the first and the last line reach the middle: ten lines allow 0 to 360.
    // With no lines the upper end would be -40, below the lower one, which std::clamp does not
    // permit, hence the inner maximum.
    offset_ = std::clamp(offset_ - delta, 0.0, std::max(0.0, (lineCount() - 1.0) * lineHeight));
    model_->userDidScroll();
    update();
}

void LyricsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (model_ && event->button() == Qt::LeftButton)
        if (const auto line = lineAt(event->position().toPoint()))
            model_->seekToLine(*line);
}

void LyricsView::keyPressEvent(QKeyEvent* event)
{
    if (!model_ || lineCount() == 0)
        return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Down:
        focusLine_ = std::min(focusLine_ + 1, lineCount() - 1);
        break;
    case Qt::Key_Up:
        focusLine_ = std::max(focusLine_ - 1, 0);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        model_->seekToLine(focusLine_);
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    update();
}

void LyricsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

} // namespace Tolva
