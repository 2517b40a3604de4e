/*
 * Works out the colour a shadow is drawn in and compares shadows field by field.
 */
#include "VeskKitCore/Graphics/Shadow.h"

#include <algorithm>

namespace VeskKitCore {

const Shadow& Shadow::none()
{
    static const Shadow zero;
    return zero;
}

QColor Shadow::effectiveColor() const
{
    QColor drawn = color;
    // A colour alpha of 0.5 at opacity 0.4 draws at 0.2.
    drawn.setAlphaF(std::clamp(float(color.alphaF() * opacity), 0.0f, 1.0f));
    return drawn;
}

bool Shadow::operator==(const Shadow& other) const
{
    // QSizeF's own == is approximate, so the offsets are compared side by side.
    return radius == other.radius && opacity == other.opacity && offset.width() == other.offset.width()
        && offset.height() == other.offset.height() && color == other.color;
}

} // namespace VeskKitCore
