/*
 * Computes a glass look as plain values: the container colour's lightness picks the light or dark
 * set, and the floating flag decides between tint, effect and shadows or a faint resting fill.
 */
#include "VeskKit/Views/GlassAppearance.h"

#include "VeskKitCore/Graphics/ColorHelpers.h"

#include <algorithm>

namespace VeskKit {

const VeskKitCore::Shadow& GlassAppearance::subtleShadow()
{
    static const VeskKitCore::Shadow shadow(1.0, 0.0, 0.12f);
    return shadow;
}

const VeskKitCore::Shadow& GlassAppearance::softShadow()
{
    static const VeskKitCore::Shadow shadow(12.0, 8.0, 0.12f);
    return shadow;
}

GlassAppearance GlassAppearance::make(const Inputs& in)
{
    GlassAppearance look;
    const bool light = VeskKitCore::isLight(in.containerColor, 0.5);
    const QColor resting = light ? QColor::fromRgbF(0, 0, 0, 0.05f) : QColor::fromRgbF(1, 1, 1, 0.1f);
    std::optional<QColor> tint;
    if (light) {
        QColor color = in.containerColor;
        // Glass halves the tint: 0.42 becomes 0.21.
        color.setAlphaF(float(in.usesLiquidGlass ? in.backgroundColorOpacity / 2.0 : in.backgroundColorOpacity));
        tint = color;
    }
    const double borderAlpha = light ? 0.84 : 0.12;
    // A dark container has no tint, so while floating its content colour is empty.
    look.contentColor = in.isFloating ? tint : std::optional<QColor>(resting);
    look.borderColor = QColor::fromRgbF(1, 1, 1, float(borderAlpha));
    // One device pixel up to scale 2: 1.0 at scale 1, 0.5 at 2 and still 0.5 at 3.
    look.borderWidth = in.usesLiquidGlass || !in.isFloating ? 0.0 : 1.0 / std::min(2.0, std::max(1.0, in.screenScale));
    // Comes after the fill is chosen, because it takes back the resting one.
    if (in.isMuted && !in.isFloating && in.keyWindowIsPhoneOrAbsent)
        look.contentColor.reset();
    if (in.isFloating)
        look.effect = in.usesLiquidGlass ? Effect::glass : (light ? Effect::thinLight : Effect::ultraThinDark);
    look.containerShadow = in.isFloating ? subtleShadow() : VeskKitCore::Shadow::none();
    look.viewShadow = in.isFloating ? softShadow() : VeskKitCore::Shadow::none();
    return look;
}

} // namespace VeskKit
