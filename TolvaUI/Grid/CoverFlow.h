#pragma once

#include <QTransform>
#include <QVariant>

namespace Tolva {

// What the cover-flow layout hands a tile. Missing or mistyped values take their fallbacks.
struct CoverFlowAttributes {
    bool isCentered = true;
    double rotation = 0.0;     // radians about the horizontal axis
    double zTranslation = 0.0; // points towards the viewer
    double yOffset = 0.0;
    double perspective = 1000.0;
    double scrollVelocity = 0.0;
    int zIndex = 0;

    // None when the value is not a map (grid mode).
    static std::optional<CoverFlowAttributes> fromVariant(const QVariant& value);
    QVariantMap toVariant() const;
};

// The projective transform of a tile of the size, about its centre.
QTransform coverFlowTransform(const CoverFlowAttributes& attributes, const QSizeF& tileSize);

// Seconds a change of transform animates for at a scroll velocity: 0.32 below 50, 0.14 below 200, else
// none (also for 0 or less).
double coverFlowAnimationDuration(double scrollVelocity);

// Alphas of a cover-flow tile's parts: the title shows on the centred tile only when there is no artwork
// or labels are always shown; the subtitle never; the play button on the centred tile.
struct CoverFlowLabels {
    double title = 1.0;
    double subtitle = 0.0;
    double playButton = 1.0;
};
CoverFlowLabels coverFlowLabels(bool isCentered, bool hasArtwork, bool alwaysShowLabel);

} // namespace Tolva
