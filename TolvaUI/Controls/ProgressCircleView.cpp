/*
 * Keeps two progress values, the requested progress_ and the drawn displayed_, and moves the
 * second towards the first. A new value passes through setProgress() to updateProgressLayer(),
 * which either copies it or starts a spring animation. Painting uses displayed_ alone and leaves
 * the clamping to paintProgressCircle().
 */
#include "TolvaUI/Controls/ProgressCircleView.h"

#include "TolvaUI/Controls/ProgressCirclePainter.h"

#include "VeskKit/Motion/Animator.h"

#include <QPainter>
#include <QPointer>

namespace Tolva {

ProgressCircleView::ProgressCircleView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void ProgressCircleView::setProgress(double progress)
{
    if (progress == progress_)
        return;
    progress_ = progress;
    updateProgressLayer(animatesProgress_);
}

void ProgressCircleView::setProgress(double progress, bool animated)
{
    animatesProgress_ = animated;
    setProgress(progress);
    animatesProgress_ = true;
}

void ProgressCircleView::updateProgressLayer(bool animated)
{
    // Counted up for unanimated changes too, so a running animation cannot overwrite the value set
    // directly.
    const quint64 generation = ++animationGeneration_;
    if (!animated) {
        displayed_ = progress_;
        update();
        return;
    }
    // Starts from what is drawn, so a change made at 0.3 on the way to 0.5 moves on from 0.3
    // without a jump.
    const double from = displayed_;
    const double to = progress_;
    QPointer<ProgressCircleView> weak(this);
    VeskKit::animateSpring(this, 0.2, 1.0, [weak, from, to, generation](double t) {
        // A newer change replaces a running animation.
        if (!weak || weak->animationGeneration_ != generation)
            return;
        weak->displayed_ = VeskKit::mix(from, to, t);
        weak->update();
    });
}

void ProgressCircleView::setDiameter(double diameter)
{
    if (diameter == diameter_)
        return;
    diameter_ = diameter;
    // sizeHint() depends on the diameter, so the layout has to be told.
    updateGeometry();
    update();
}

void ProgressCircleView::setLineWidth(double width)
{
    lineWidth_ = width;
    update();
}

void ProgressCircleView::setBaseCircleColor(const QColor& color)
{
    baseColor_ = color;
    update();
}

void ProgressCircleView::setProgressLineColor(const QColor& color)
{
    lineColor_ = color;
    update();
}

QRectF ProgressCircleView::ringRect() const
{
    return QRectF((width() - diameter_) / 2.0, (height() - diameter_) / 2.0, diameter_, diameter_);
}

QSize ProgressCircleView::sizeHint() const
{
    // Half the line width lies outside the diameter on each side: 20 and 2 give 22.
    const int side = static_cast<int>(std::ceil(diameter_ + lineWidth_));
    return QSize(side, side);
}

void ProgressCircleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintProgressCircle(painter, ringRect().center(), diameter_, lineWidth_, displayed_, baseColor_, lineColor_);
}

} // namespace Tolva
