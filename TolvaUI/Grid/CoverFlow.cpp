/*
 * Carries cover-flow tile attributes through a QVariantMap and turns them into what a tile needs
 * to paint: a projective transform, a duration for changes and the alphas of its labels. Reading
 * is tolerant: a value that is not a map means no cover flow, and a bad entry falls back alone
 * without spoiling the rest.
 */
#include "TolvaUI/Grid/CoverFlow.h"

#include <cmath>

namespace Tolva {

namespace {
double number(const QVariantMap& map, const char* key, double fallback)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    bool ok = false;
    const double result = value.toDouble(&ok);
    // QVariant would also convert a string such as "12" or a bool to a double, so the type is
    // checked as well as the conversion. Infinity and NaN take the fallback too.
    const bool numeric = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float
        || value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
    return ok && numeric && std::isfinite(result) ? result : fallback;
}
} // namespace

std::optional<CoverFlowAttributes> CoverFlowAttributes::fromVariant(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    CoverFlowAttributes a;
    const QVariant centred = map.value(QStringLiteral("isCentered"));
    a.isCentered = centred.typeId() == QMetaType::Bool ? centred.toBool() : true;
    a.rotation = number(map, "coverFlowRotation", 0.0);
    a.zTranslation = number(map, "coverFlowZTranslation", 0.0);
    a.yOffset = number(map, "coverFlowYOffset", 0.0);
    a.perspective = number(map, "coverFlowPerspective", 1000.0);
    // The transform divides by the perspective, so an explicit zero is replaced by the default
    // distance.
    if (a.perspective == 0.0)
        a.perspective = 1000.0;
    a.scrollVelocity = number(map, "scrollVelocity", 0.0);
    // The cast drops the fraction, so 2.7 becomes 2.
    a.zIndex = static_cast<int>(number(map, "zIndex", 0.0));
    return a;
}

QVariantMap CoverFlowAttributes::toVariant() const
{
    return {{QStringLiteral("isCentered"), isCentered},
            {QStringLiteral("coverFlowRotation"), rotation},
            {QStringLiteral("coverFlowZTranslation"), zTranslation},
            {QStringLiteral("coverFlowYOffset"), yOffset},
            {QStringLiteral("coverFlowPerspective"), perspective},
            {QStringLiteral("scrollVelocity"), scrollVelocity},
            {QStringLiteral("zIndex"), zIndex}};
}

QTransform coverFlowTransform(const CoverFlowAttributes& a, const QSizeF& size)
{
    // About the tile's centre: y is tilted into depth by the rotation, moved by the offsets, and the
    // depth divides both axes as under a perspective of the given distance (w = 1 − z / d).
    const double d = a.perspective;
    const double c = std::cos(a.rotation);
    const double s = std::sin(a.rotation);
    // Qt multiplies row vectors, so the third column yields w. With no rotation, a zTranslation of
    // 500 at distance 1000 gives w = 0.5, which doubles the tile's size and its yOffset.
    const QTransform projection(1.0, 0.0, 0.0, 0.0, c, -s / d, 0.0, a.yOffset, 1.0 - a.zTranslation / d);
    // Qt applies the left factor first: the centre moves to the origin, the projection acts there,
    // and the tile moves back. Another order would tilt it about a corner.
    return QTransform::fromTranslate(-size.width() / 2, -size.height() / 2) * projection
        * QTransform::fromTranslate(size.width() / 2, size.height() / 2);
}

double coverFlowAnimationDuration(double velocity)
{
    // The negated test also sends NaN to no animation.
    if (!(velocity > 0.0) || velocity >= 200.0)
        return 0.0;
    return velocity < 50.0 ? 0.32 : 0.14;
}

CoverFlowLabels coverFlowLabels(bool isCentered, bool hasArtwork, bool alwaysShowLabel)
{
    CoverFlowLabels labels;
    labels.subtitle = 0.0;
    labels.title = isCentered && (alwaysShowLabel || !hasArtwork) ? 1.0 : 0.0;
    labels.playButton = isCentered ? 1.0 : 0.0;
    return labels;
}

} // namespace Tolva
