#pragma once

#include "VeskKitCore/Graphics/Shadow.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSizeF>
#include <QString>

namespace Tolva {

struct Theme;

// The highlight colours offered for the interface's tint.
namespace Constants {
QColor defaultTintColor(); // "Theme.TolvaPurple"
QColor leafGreen();
QColor yellowSubmarine();
QColor freshlySqueezed();
QColor strawberry();
} // namespace Constants

namespace Metrics {
inline constexpr double barHeight = 44.0;
// A desktop window has no safe-area inset above its bars.
inline constexpr double topBarHeight = 44.0;
double searchPullDistance();
void setSearchPullDistance(double distance);
} // namespace Metrics

namespace CornerRadius {
double small();
double medium();
double large();
double extraLarge();
double screen();
} // namespace CornerRadius

// One size class of artwork: its suffix names the scaled images kept for it.
struct Artwork {
    QString suffix;
    QSizeF size;
    double cornerRadius = 0.0;

    // mainScreenWidth is the width of the screen the window is on, in points.
    static Artwork fullWidth(double mainScreenWidth);
    static Artwork albumCell(double mainScreenWidth = 1440.0);
    static Artwork artistCell();
    static Artwork standardCell();
    static QSizeF thumbnailSize() { return {100.0, 100.0}; }
    static QSizeF largeSize() { return {400.0, 400.0}; }
};

// The module's placeholder images at their natural sizes (drawn, not loaded).
namespace Placeholders {
// A cover for what has none: a soft platter a shade off the theme's background with a faint note, so it
// sits in light and dark themes alike.
QImage artwork();      // the current theme's, 100 × 100
QImage artwork(const Theme& theme, const QSizeF& size, double scale);
// The current theme's as a pixmap, kept per size and theme. GUI thread.
QPixmap artworkPixmap(const QSizeF& size, double scale);
QImage song();         // template
QImage artist();       // template
QImage artistSmall();  // template
QImage artworkImage(); // drawn once
QImage nothing();      // drawn once
} // namespace Placeholders

namespace InfoBubble {
inline constexpr double height = 44.0;
inline constexpr double hiddenScale = 0.01;
VeskKitCore::Shadow shadow();
namespace Animation {
struct Spec {
    double duration = 0.0;
    double dampingRatio = 1.0;
};
inline constexpr Spec show{0.64, 0.72};
inline constexpr Spec showProgress{0.64, 0.64};
inline constexpr Spec hide{0.32, 1.0};
inline constexpr Spec hideProgress{0.42, 1.0};
} // namespace Animation
} // namespace InfoBubble

namespace PlayerUI {
VeskKitCore::Shadow artworkShadow();
double disabledAlpha();
void setDisabledAlpha(double alpha);
namespace Colors {
QColor white100();
QColor white75();
QColor white50();
QColor white32();
QColor white16();
QColor white64();
QColor opaqueWhite();
QColor vibrantPlatter();
QColor controlTint();
// The player theme's contrast at 0.06 (light) or 0.12 (dark).
QColor contrastFill();
} // namespace Colors
namespace CornerRadius {
inline constexpr double standard = 13.0;
namespace PlayerCard {
inline constexpr double small = 10.0;
inline constexpr double medium = 24.0;
inline constexpr double large = 28.0;
} // namespace PlayerCard
} // namespace CornerRadius
namespace BarHeight {
double compact();
inline constexpr double regular = 90.0;
inline constexpr double slim = 52.0;
} // namespace BarHeight
} // namespace PlayerUI

// Shared durations in seconds, times the "Animation speed multiplier" setting (1 when unset).
namespace AnimationDuration {
double multiplier();
double standard();
double moderate();
double longDuration();
double extraLong();
} // namespace AnimationDuration

} // namespace Tolva
