/*
 * Paints three layers of a pane: its large title, the tint or fade behind its bar, and the picture
 * shown in place of the live screen while the pane is covered or moving. The title keeps its own
 * text, colour, scale and alpha, and its setters schedule a repaint. The other two widgets read
 * the wrapper's state each time they paint, so the wrapper must call update() on them when that
 * state changes. Both hold the wrapper as a plain pointer, which stays valid because it is also
 * their parent.
 */
#include "VeskKit/Pane/PaneWrapperParts.h"

#include "VeskKit/Pane/PaneWrapperViewController.h"

#include "VeskKitCore/Graphics/TypeStyle.h"

#include <QAbstractScrollArea>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace VeskKit {

LargeTitleLabel::LargeTitleLabel(QWidget* parent) : QWidget(parent)
{
    setFont(VeskKitCore::systemFont(28, QFont::Bold));
    color_ = palette().color(QPalette::WindowText);
    // Clicks pass through until the wrapper's setTitleTapAction installs an action and clears this
    // attribute.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void LargeTitleLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    update();
}

void LargeTitleLabel::setTextColor(const QColor& color)
{
    color_ = color;
    update();
}

void LargeTitleLabel::setScaleAndAlpha(double scale, double alpha)
{
    if (scale == scale_ && alpha == alpha_)
        return;
    scale_ = scale;
    alpha_ = alpha;
    update();
}

void LargeTitleLabel::paintEvent(QPaintEvent*)
{
    const double shown = std::clamp(alpha_, 0.0, 1.0);
    if (shown <= 0.0 || text_.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(shown);
    painter.setPen(color_);
    // About the bottom-left corner.
    painter.translate(0, height());
    // Scaling between the two translations keeps the bottom edge fixed: at height 40 and scale
    // 1.2, y = 40 stays put while y = 0 moves to -8.
    painter.scale(scale_, scale_);
    painter.translate(0, -height());
    // The text is laid out in unscaled units, so a 300-point label at scale 1.2 elides at 250,
    // which fills 300 once drawn. The floor of 0.01 prevents division by zero.
    const double width = this->width() / std::max(scale_, 0.01);
    const QString text = fontMetrics().elidedText(text_, Qt::ElideRight, int(width));
    painter.drawText(QRectF(0, 0, width, height() - 4), Qt::AlignLeft | Qt::AlignBottom, text);
}

void LargeTitleLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && tapped)
        tapped();
}

PaneBackdrop::PaneBackdrop(PaneWrapperViewController* wrapper) : QWidget(wrapper), wrapper_(wrapper)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void PaneBackdrop::paintEvent(QPaintEvent*)
{
    const PaneWrapperViewController& w = *wrapper_;
    QPainter painter(this);
    const double t = w.topInset();
    const double width = this->width();
    if (w.usesContentFadeMask()) {
        // Content fades into the bar's colour at the top of its scroll view once it has moved.
        QAbstractScrollArea* view = w.maskedScrollView_;
        if (!view || w.maskAlphas_.empty())
            return;
        const QColor base = w.navigationBarBackgroundColor_ ? *w.navigationBarBackgroundColor_ : palette().color(QPalette::Window);
        const QPoint origin = view->viewport()->mapTo(wrapper_, QPoint(0, 0));
        const double band = t + (w.isModal() ? 68.0 : 56.0);
        // With a top inset of 47 a non-modal band is 103, and its half, 51.5, is capped at 28.
        const double bandHeight = std::min(band / 2.0, 28.0);
        QLinearGradient gradient(0, origin.y(), 0, origin.y() + bandHeight);
        const auto& stops = w.dimmingGradient();
        for (size_t i = 0; i < stops.size() && i < w.maskAlphas_.size(); ++i) {
            QColor color = base;
            // The mask alpha is how much content shows, so the colour laid over it takes the
            // complement: 0.25 gives 0.75.
            color.setAlphaF(float(1.0 - w.maskAlphas_[i]));
            gradient.setColorAt(std::clamp(stops[i].location, 0.0, 1.0), color);
        }
        painter.fillRect(QRectF(origin.x(), origin.y(), view->viewport()->width(), bandHeight), gradient);
        return;
    }
    if (!w.navigationBarBackgroundColor_ || w.navigationBarBackgroundColor_->alpha() == 0 || !w.showsNavigationBarBackground())
        return;
    const QColor c = *w.navigationBarBackgroundColor_;
    QColor status = c;
    status.setAlphaF(0.9f);
    painter.fillRect(QRectF(0, 0, width, t + 20.0), status);
    const double top = t + 20.0;
    const double height = w.isModal() ? 48.0 : 36.0;
    QLinearGradient gradient(0, top, 0, top + height);
    for (const auto& stop : w.dimmingGradient()) {
        QColor color = c;
        // The factor 0.9 matches the strip above, so a stop of opacity 1 joins it without a seam.
        color.setAlphaF(float(std::clamp(stop.opacity * 0.9, 0.0, 1.0)));
        gradient.setColorAt(std::clamp(stop.location, 0.0, 1.0), color);
    }
    painter.fillRect(QRectF(0, top, width, height), gradient);
}

CoverSnapshot::CoverSnapshot(PaneWrapperViewController* wrapper) : QWidget(wrapper), wrapper_(wrapper) {}

void CoverSnapshot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    wrapper_->paintCovered(painter);
}

} // namespace VeskKit
