/*
 * Paints the curve from gains fetched through a callback at each paint, so nothing is cached and
 * whoever changes the gains has to call update().
 */
#include "Tolva/Player/Equalizer/EqualizerCurveView.h"

#include "Tolva/Player/Equalizer/EqualizerPresets.h"

#include "TolvaUI/Theme/Theme.h"

#include <QPainter>

namespace Tolva {

EqualizerCurveView::EqualizerCurveView(std::function<std::vector<float>()> values, QWidget* parent)
    : QWidget(parent), values_(std::move(values))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("equalizerCurve"));
}

void EqualizerCurveView::setCurveArea(const QRectF& area)
{
    area_ = area;
    update();
}

void EqualizerCurveView::setDrawn(bool drawn)
{
    drawn_ = drawn;
    update();
}

void EqualizerCurveView::paintEvent(QPaintEvent*)
{
    // Nothing is drawn until setCurveArea has given a non-empty area.
    if (!drawn_ || !values_ || area_.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor accent = Theme::tintColor();
    accent.setAlphaF(0.5);
    painter.setPen(QPen(accent, 4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    // The path is built from the area's size alone, so the painter moves to its corner first.
    painter.translate(area_.topLeft());
    painter.drawPath(EqualizerPresets::responseCurve(values_(), area_.size()));
}

} // namespace Tolva
