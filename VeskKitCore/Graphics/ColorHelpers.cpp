/*
 * Builds colours from bytes, hexadecimal values and random draws, and measures, darkens and prints
 * them. Hexadecimal text is checked, read as one number and split into bytes, so the three
 * constructors form a chain. Nothing is kept between calls, except that the shorter randomColor
 * advances Qt's global generator.
 */
#include "VeskKitCore/Graphics/ColorHelpers.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace VeskKitCore {

QColor colorFromRgb255(int red, int green, int blue)
{
    return QColor::fromRgbF(float(red / 255.0), float(green / 255.0), float(blue / 255.0), 1.0f);
}

QColor colorFromHex(quint32 hex)
{
    // Bits above the low 24 are masked away: 0xFF8000 gives 255, 128, 0.
    return colorFromRgb255(int((hex >> 16) & 0xFF), int((hex >> 8) & 0xFF), int(hex & 0xFF));
}

QColor colorFromHexString(const QString& text)
{
    QString digits = text.trimmed().toUpper();
    if (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    bool ok = false;
    // A wrong length skips the parse and leaves ok false, which ends in the grey below.
    const quint32 value = digits.size() == 6 ? digits.toUInt(&ok, 16) : 0;
    // toUInt accepts a sign or "0X"; only six plain hexadecimal digits make a colour.
    const bool plainDigits = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
    });
    if (!ok || !plainDigits)
        return QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1.0f);
    return colorFromHex(value);
}

QColor randomColor(std::optional<HueRange> avoiding, double minSaturation, double scale, double minBrightness)
{
    return randomColor(avoiding, minSaturation, scale, minBrightness, *QRandomGenerator::global());
}

QColor randomColor(std::optional<HueRange> avoiding, double minSaturation, double scale, double minBrightness,
                   QRandomGenerator& random)
{
    // Hues run from 0 to 358, so the division by 359 below stays under 1.
    int hue = int(random.generate() % 359);
    if (avoiding && hue >= avoiding->lower && hue <= avoiding->upper) {
        const double halfWidth = (avoiding->upper - avoiding->lower) / 2.0;
        // For a range of 100 to 140 half the width is 20: a hue of 125 moves to 140, and 120,
        // exactly halfway, to 100.
        hue = hue - avoiding->lower > halfWidth ? avoiding->upper : avoiding->lower;
    }
    // The draw ends at 255, so with a floor of 0.5 a draw of 128 gives 0.75 before the scale.
    const auto component = [&](double floor) { return (floor + (1.0 - floor) * random.bounded(256) / 256.0) * scale; };
    // Saturation is drawn before brightness; swapping them changes the colours a seeded generator
    // yields.
    const double saturation = component(minSaturation);
    const double brightness = component(minBrightness);
    return QColor::fromHsvF(float(hue / 359.0), float(clampedToUnit(saturation)), float(clampedToUnit(brightness)), 1.0f);
}

double perceivedBrightness(const QColor& color)
{
    if (!color.isValid())
        return 0.0;
    const QColor rgb = color.toRgb();
    return (299.0 * rgb.redF() + 587.0 * rgb.greenF() + 114.0 * rgb.blueF()) / 1000.0;
}

bool isBrighter(const QColor& color, double threshold)
{
    return perceivedBrightness(color) >= threshold;
}

bool isLight(const QColor& color, double threshold)
{
    return isBrighter(color, threshold);
}

QColor darkened(const QColor& color, double amount)
{
    if (!color.isValid())
        return color;
    const QColor hsv = color.toHsv();
    const double brightness = clampedToUnit(hsv.valueF() - amount);
    double saturation = hsv.hsvSaturationF();
    // With an amount of -0.2, a brightness of 0.5 becomes 0.7 and a saturation of 0.6 becomes 0.4.
    if (amount < 0)
        saturation = clampedToUnit(saturation + amount);
    // hsvHueF() is -1 for a grey, which fromHsvF keeps as "no hue".
    return QColor::fromHsvF(hsv.hsvHueF(), float(saturation), float(brightness), hsv.alphaF());
}

QString hexString(const QColor& color)
{
    if (!color.isValid())
        return QStringLiteral("#000000");
    const QColor rgb = color.toRgb();
    // Extended-range components would otherwise print more than two digits.
    const auto channel = [](double value) { return std::clamp<long>(std::lround(value * 255.0), 0, 255); };
    // Padding to two digits keeps the length at seven characters: a channel of 5 prints as 05.
    return QStringLiteral("#%1%2%3")
        .arg(channel(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(channel(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(channel(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

double clampedToUnit(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

} // namespace VeskKitCore
