/*
 * Turns text styles into fonts and styled text. A style first settles its size, scaled unless
 * fixed, then picks the named family or falls back to systemFont(), and attributedString() adds
 * the case transform, spacing and colour.
 */
#include "VeskKitCore/Graphics/TypeStyle.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace VeskKitCore {

double scaledFontSize(double size)
{
    // 17 × 0.882 = 14.994 gives 15.
    return std::round(size * fontScale);
}

double roundedMetric(double value)
{
    return std::round(value);
}

namespace {

void setSize(QFont& font, double size)
{
    // QFont takes whole pixels; a fixed fractional size goes to the nearest one.
    font.setPixelSize(std::max(1, int(std::lround(size))));
}

// The font database needs a GUI application, so font() asks this before looking a family up.
bool fontsAvailable()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

QFont systemFont(double size, QFont::Weight weight)
{
    // QFont() is the application font, which follows the desktop's setting.
    QFont font;
    setSize(font, size);
    font.setWeight(weight);
    return font;
}

QFont monospacedDigitFont(double size, QFont::Weight weight)
{
    return systemFont(size, weight);
}

double TypeStyle::pointSize() const
{
    return isFixedSize ? normalSize : scaledFontSize(normalSize);
}

QFont TypeStyle::font() const
{
    const double size = pointSize();
    if (fontName && !fontName->isEmpty() && fontsAvailable() && QFontDatabase::hasFamily(*fontName)) {
        // The style's weight is not applied to a named font; only the fallback below uses it.
        QFont named(*fontName);
        setSize(named, size);
        return named;
    }
    return systemFont(size, weight);
}

StyledText TypeStyle::attributedString(const QString& text, std::optional<QColor> color) const
{
    QString transformed = text;
    if (textTransform == TextTransform::lowercase)
        transformed = text.toLower();
    else if (textTransform == TextTransform::uppercase)
        transformed = text.toUpper();
    return StyledText{transformed, font(), letterSpacing.value_or(0.0), color};
}

TypeStyle TypeStyle::withWeight(QFont::Weight newWeight) const
{
    TypeStyle copy = *this;
    copy.weight = newWeight;
    // Has to go, because font() would otherwise choose the named family and ignore the new weight.
    copy.fontName.reset();
    return copy;
}

} // namespace VeskKitCore
