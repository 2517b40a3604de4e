/*
 * Paints a rounded panel in three layers: a fill in the content colour, a white radial wash and a
 * thin white radial border. The theme's style picks the alphas of the two white layers, and the
 * applied progress is the opacity of the whole.
 */
#include "Tolva/Window/SolidGlassView.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace Tolva {

namespace {
constexpr double borderWidth = 0.8;

QColor white(double alpha)
{
    QColor color(Qt::white);
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}
} // namespace

SolidGlassView::Gradients SolidGlassView::gradientsFor(Theme::Style style)
{
    // The values stand in the order wash, border start, border end.
    if (style == Theme::Style::dark)
        return {0.08, 0.32, 0.04};
    return {0.8, 1.0, 0.4};
}

double SolidGlassView::borderInset(double screenScale)
{
    // At scale 1 the inset is 0.8, at scale 2 it is 0.8 - 0.5 = 0.3. Scales under 1 count as 1,
    // which also rules out a division by zero.
    return borderWidth - (1.0 - 1.0 / std::max(screenScale, 1.0));
}

SolidGlassView::SolidGlassView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Replaces the light defaults with the alphas of the theme in effect before the first paint.
    themeDidChange();
}

void SolidGlassView::setCornerRadius(double radius)
{
    // A NaN is never equal to the old radius, so it needs its own test to keep it out of the
    // paths.
    if (!std::isfinite(radius) || radius == cornerRadius_)
        return;
    cornerRadius_ = radius;
    update();
}

void SolidGlassView::applyMaterializationProgress()
{
    // Clamped here and not when stored: a stored 1.2 reads back as 1.2 but paints as 1.
    appliedProgress_ = std::clamp(materializationProgress_, 0.0, 1.0);
    update();
}

void SolidGlassView::resetMaterialization()
{
    materializationProgress_ = 1.0;
    applyMaterializationProgress();
}

void SolidGlassView::setContentColor(const QColor& color)
{
    contentColor_ = color;
    update();
}

void SolidGlassView::themeDidChange()
{
    // Only the style of the theme counts: the black or white built-in look.
    gradients_ = gradientsFor(effectiveTheme().style());
    update();
}

void SolidGlassView::paintEvent(QPaintEvent*)
{
    if (appliedProgress_ <= 0.0 || width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(appliedProgress_);
    const QRectF bounds = rect();
    // Limited to half the shorter side: a radius of 24 on a panel 200 by 30 becomes 15.
    const double radius = std::min({cornerRadius_, bounds.width() / 2, bounds.height() / 2});
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    painter.fillPath(shape, contentColor_);

    // The wash: from a point below the middle of the bottom edge outwards, fading to nothing.
    QRadialGradient wash(QPointF(bounds.width() * 0.5, bounds.height() * 1.2), std::hypot(bounds.width() * 0.8, bounds.height()));
    // On a panel 100 by 50 the centre is (50, 60), 10 below the edge, and the radius is hypot(80,
    // 50), about 94.
    wash.setColorAt(0.0, white(gradients_.washAlpha));
    wash.setColorAt(1.0, white(0.0));
    painter.fillPath(shape, wash);

    // The hairline: brightest at the middle of the top edge.
    const double inset = borderInset(devicePixelRatioF());
    QRadialGradient border(QPointF(bounds.width() * 0.5, 0.0), std::hypot(bounds.width() * 0.7, bounds.height() * 1.5));
    // The first stop's colour also fills everything before it, so the border keeps its full start
    // alpha over the first fifth of the radius.
    border.setColorAt(0.2, white(gradients_.borderStartAlpha));
    border.setColorAt(1.0, white(gradients_.borderEndAlpha));
    QPainterPath line;
    // The corner radius shrinks by the inset so that the line runs parallel to the edge, and stops
    // at 0 for square corners.
    line.addRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset), std::max(0.0, radius - inset));
    painter.strokePath(line, QPen(QBrush(border), borderWidth));
}

} // namespace Tolva
