#pragma once

#include "VeskKitCore/Graphics/Shadow.h"

#include <QColor>

#include <optional>

namespace VeskKit {

// The look of a glass container for its container colour and state. Pure.
struct GlassAppearance {
    enum class Effect { none, thinLight, ultraThinDark, glass };

    std::optional<QColor> contentColor; // none: fully clear
    QColor borderColor;
    double borderWidth = 0.0;
    Effect effect = Effect::none;
    VeskKitCore::Shadow containerShadow; // around the glass
    VeskKitCore::Shadow viewShadow;      // around the whole view

    struct Inputs {
        QColor containerColor = Qt::white;
        double backgroundColorOpacity = 0.42;
        bool isFloating = true;
        bool isMuted = false;
        bool usesLiquidGlass = false;
        bool keyWindowIsPhoneOrAbsent = false;
        double screenScale = 1.0;
    };
    static GlassAppearance make(const Inputs& inputs);

    static const VeskKitCore::Shadow& subtleShadow(); // radius 1, offset 0, opacity 0.12
    static const VeskKitCore::Shadow& softShadow();   // radius 12, offset 8, opacity 0.12
};

} // namespace VeskKit
