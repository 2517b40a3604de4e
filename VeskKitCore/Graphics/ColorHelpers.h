#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QRandomGenerator;

namespace VeskKitCore {

// Integer components 0 to 255; alpha 1.
QColor colorFromRgb255(int red, int green, int blue);
// 0xRRGGBB; alpha 1.
QColor colorFromHex(quint32 hex);
// "#RRGGBB" or "RRGGBB", blanks around it and either case allowed; anything else is a 0.7 grey.
QColor colorFromHexString(const QString& text);

// Hues in whole degrees, both ends included.
struct HueRange {
    int lower = 0;
    int upper = 0;
};

// A random colour whose hue stays out of the range (moved to its nearer end) and whose saturation and
// brightness lie above their floors, both multiplied by the common scale.
QColor randomColor(std::optional<HueRange> avoiding, double minSaturation, double scale, double minBrightness);
QColor randomColor(std::optional<HueRange> avoiding, double minSaturation, double scale, double minBrightness,
                   QRandomGenerator& random);

// Perceived brightness (299 R + 587 G + 114 B) / 1000; an invalid colour has none and counts as 0.
double perceivedBrightness(const QColor& color);
bool isBrighter(const QColor& color, double threshold);
bool isLight(const QColor& color, double threshold);

// Lowers the brightness by the amount; a negative amount raises it and lowers the saturation as well.
QColor darkened(const QColor& color, double amount);

// "#RRGGBB" in upper case; an invalid colour gives "#000000".
QString hexString(const QColor& color);

double clampedToUnit(double value);

} // namespace VeskKitCore
