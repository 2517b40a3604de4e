/*
 * Supplies the interface's colours, corner radii, artwork sizes, animation durations and drawn
 * placeholder images. Getters that depend on the device, the theme or the speed setting read it
 * again on each call, so callers should ask when they need a value rather than keep it. Two
 * tunables, the search pull distance and the player's disabled alpha, live here as plain
 * process-wide variables behind getter and setter pairs. Placeholder covers are painted from theme
 * colours by one drawing function, which a pixmap cache and a draw-once image build on.
 */
#include "TolvaUI/Design/DesignConstants.h"

#include "TolvaUI/Resources/ModuleImages.h"
#include "TolvaUI/Theme/DeviceTraits.h"
#include "TolvaUI/Theme/Theme.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Graphics/ImageHelpers.h"
#include "VeskKitCore/Graphics/ScreenScale.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace Tolva {

namespace {
bool desktop()
{
    return DeviceTraits::current().isDesktop;
}

// Takes channels from 0 to 1 and leaves alpha at setRgbF's default, so the result is opaque.
QColor rgbF(double r, double g, double b)
{
    QColor color;
    color.setRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
    return color;
}

// These defaults hold until a setter replaces them. A setter notifies nobody, so a view that has
// already read the old value keeps it until it asks again.
double pullDistance = 52.0;
double playerDisabledAlpha = 0.32;
} // namespace

QColor Constants::defaultTintColor() { return rgbF(91.0 / 255.0, 84.0 / 255.0, 232.0 / 255.0); }
QColor Constants::leafGreen() { return rgbF(0.0, 0.761, 0.0); }
QColor Constants::yellowSubmarine() { return rgbF(1.0, 0.702, 0.0); }
QColor Constants::freshlySqueezed() { return rgbF(1.0, 0.412, 0.122); }
QColor Constants::strawberry() { return rgbF(1.0, 0.176, 0.333); }

double Metrics::searchPullDistance() { return pullDistance; }
void Metrics::setSearchPullDistance(double distance) { pullDistance = distance; }

double CornerRadius::small() { return 6.0; }
double CornerRadius::medium() { return desktop() ? 8.0 : 12.0; }
double CornerRadius::large() { return desktop() ? 12.0 : 16.0; }
double CornerRadius::extraLarge() { return desktop() ? 16.0 : 20.0; }
// Screens that are not tall get 0, which means square corners.
double CornerRadius::screen() { return DeviceTraits::current().isTallScreen ? 38.0 : 0.0; }

Artwork Artwork::fullWidth(double mainScreenWidth)
{
    const double side = mainScreenWidth - 10.0;
    return {QString(), QSizeF(side, side), 0.0};
}

Artwork Artwork::albumCell(double mainScreenWidth)
{
    // Two columns share the width after the margins are taken off. On a 375-point screen that is
    // (375 − 75) / 2 = 150. From 600 points upwards the width counts as 420, so the default 1440
    // gives (420 − 75) / 2 = 172.5, floored to 172.
    const double width = mainScreenWidth < 600.0 ? mainScreenWidth : 420.0;
    const double side = std::floor((width - (DeviceTraits::current().isFourInchScreen ? 70.0 : 75.0)) * 0.5);
    return {QStringLiteral("-albumCell"), QSizeF(side, side), 6.0};
}

Artwork Artwork::artistCell()
{
    const double side = desktop() ? 45.0 : 55.0;
    return {QStringLiteral("-artistCell"), QSizeF(side, side), desktop() ? 12.0 : 16.0};
}

Artwork Artwork::standardCell()
{
    const double side = desktop() ? 32.0 : 40.0;
    return {QStringLiteral("-standardCell"), QSizeF(side, side), 6.0};
}

QImage Placeholders::artwork() { return artwork(Theme::current(), QSizeF(100, 100), VeskKitCore::mainScreenScale()); }

QImage Placeholders::artwork(const Theme& theme, const QSizeF& size, double scale)
{
    // QSizeF counts as empty when either side is zero or negative. Callers then get a null image,
    // and no painter is opened on a canvas without pixels.
    if (size.isEmpty())
        return {};
    const QColor& contrast = theme.colors.contrast;
    // Moves each channel of the background towards the contrast colour by the given share: 0 is
    // the background itself and 1 the contrast. With a background channel of 1.0 and a contrast of
    // 0.0, 0.07 gives 0.93. Alpha is not carried over, so the platter is opaque.
    const auto shade = [&](double amount) {
        const QColor& base = theme.colors.contentBackground;
        return QColor::fromRgbF(float(base.redF() + (contrast.redF() - base.redF()) * amount),
                                float(base.greenF() + (contrast.greenF() - base.greenF()) * amount),
                                float(base.blueF() + (contrast.blueF() - base.blueF()) * amount));
    };
    // The canvas is allocated in device pixels, for example 200 × 200 for 100 × 100 points at
    // scale 2. Its pixel ratio is set before the painter opens, so the drawing below can use
    // points.
    QImage canvas((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(scale);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(QPointF(0, 0), size);
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0.0, shade(theme.isDark() ? 0.1 : 0.07));
    gradient.setColorAt(1.0, shade(theme.isDark() ? 0.18 : 0.16));
    painter.fillRect(rect, gradient);
    // The note takes half of the shorter side and is centred: on a 100 × 100 cover it is 50 points
    // wide and starts at (25, 25). Using the shorter side keeps it inside covers that are not
    // square.
    const double side = std::min(size.width(), size.height()) * 0.5;
    const QImage note = VeskKitCore::tinted(ModuleImages::image(QStringLiteral("placeholder-song"), QSizeF(side, side), scale), contrast);
    // Set after the gradient is filled, so the platter stays solid and just the note is faint.
    painter.setOpacity(0.28);
    painter.drawImage(QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side), note);
    return canvas;
}

// Looks the cover up first and draws it on a miss. The map is static and has no lock, which is why
// calls must stay on one thread.
QPixmap Placeholders::artworkPixmap(const QSizeF& size, double scale)
{
    const Theme::Color& colors = Theme::current().colors;
    using Key = std::tuple<double, double, double, QRgb, QRgb, bool>;
    static std::map<Key, QPixmap> cache;
    // The key holds what the drawing depends on: size, scale, the two theme colours it mixes and
    // the dark flag that picks the gradient's strength. If artwork() starts to read another theme
    // value, add it here, or covers drawn for the old value will be returned.
    const Key key{size.width(), size.height(), scale, colors.contentBackground.rgba(), colors.contrast.rgba(), Theme::current().isDark()};
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    // Bounds the memory by dropping the whole map once it holds 65 entries and another is needed.
    // Pixmaps already handed out stay valid, because QPixmap shares its data by reference count.
    if (cache.size() > 64)
        cache.clear();
    QPixmap pixmap = QPixmap::fromImage(artwork(Theme::current(), size, scale));
    pixmap.setDevicePixelRatio(scale);
    return cache[key] = pixmap;
}
// The template images are requested again on each call, so they follow the main screen's current
// scale.
QImage Placeholders::song() { return ModuleImages::image(QStringLiteral("placeholder-song"), VeskKitCore::mainScreenScale()); }
QImage Placeholders::artist() { return ModuleImages::image(QStringLiteral("placeholder-artist"), VeskKitCore::mainScreenScale()); }
QImage Placeholders::artistSmall()
{
    return ModuleImages::image(QStringLiteral("placeholder-artist-small"), VeskKitCore::mainScreenScale());
}
QImage Placeholders::artworkImage()
{
    // The first call fixes the theme and the scale for the life of the process. Use artworkPixmap
    // where the cover has to follow a theme change.
    static const QImage image = artwork();
    return image;
}
QImage Placeholders::nothing()
{
    static const QImage image = ModuleImages::image(QStringLiteral("placeholder-nothing"), VeskKitCore::mainScreenScale());
    return image;
}

VeskKitCore::Shadow InfoBubble::shadow() { return {8.0, 8.0, 0.1f}; }

VeskKitCore::Shadow PlayerUI::artworkShadow() { return {72.0, 8.0, 0.24f}; }
double PlayerUI::disabledAlpha() { return playerDisabledAlpha; }
void PlayerUI::setDisabledAlpha(double alpha) { playerDisabledAlpha = alpha; }
// Some of these share values under different names: white100 with opaqueWhite, white32 with
// vibrantPlatter and white50 with controlTint. Each is written out separately, so changing one
// leaves its twin as it was.
QColor PlayerUI::Colors::white100() { return Theme::Color::grey(1.0, 1.0); }
QColor PlayerUI::Colors::white75() { return Theme::Color::grey(1.0, 0.75); }
QColor PlayerUI::Colors::white50() { return Theme::Color::grey(1.0, 0.5); }
QColor PlayerUI::Colors::white32() { return Theme::Color::grey(1.0, 0.32); }
QColor PlayerUI::Colors::white16() { return Theme::Color::grey(1.0, 0.16); }
QColor PlayerUI::Colors::white64() { return Theme::Color::grey(1.0, 0.64); }
QColor PlayerUI::Colors::opaqueWhite() { return Theme::Color::grey(1.0, 1.0); }
QColor PlayerUI::Colors::vibrantPlatter() { return Theme::Color::grey(1.0, 0.32); }
QColor PlayerUI::Colors::controlTint() { return Theme::Color::grey(1.0, 0.5); }
QColor PlayerUI::Colors::contrastFill()
{
    // Works on a copy of the theme resolved for the current style, not on Theme::current(). The
    // alpha replaces whatever alpha the contrast colour had.
    const Theme theme = Theme::resolvedForCurrentStyle();
    QColor color = theme.colors.contrast;
    color.setAlphaF(theme.isDark() ? 0.12f : 0.06f);
    return color;
}
double PlayerUI::BarHeight::compact() { return DeviceTraits::current().isTallScreen ? 75.0 : 65.0; }

// Read from the settings on each call, so a change applies to the next duration asked for. A value
// of 2 makes standard() 0.48 seconds. Zero or a negative value gives durations that springAnimate
// treats as finished at once.
double AnimationDuration::multiplier()
{
    // Nothing writes the setting, and an unset one must not switch every animation off.
    return VeskKitCore::Defaults::doubleFor(VeskKitCore::Defaults::Key(QStringLiteral("Animation speed multiplier")))
        .value_or(1.0);
}
double AnimationDuration::standard() { return multiplier() * 0.24; }
double AnimationDuration::moderate() { return multiplier() * 0.32; }
double AnimationDuration::longDuration() { return multiplier() * 0.42; }
double AnimationDuration::extraLong() { return multiplier() * 0.64; }

} // namespace Tolva
