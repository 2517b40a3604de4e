#pragma once

#include "VeskKitCore/Graphics/StyledText.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace VeskKitCore {

// Every size that is not fixed is multiplied by this and rounded to a whole point.
inline constexpr double fontScale = 0.882;

// A size × fontScale, rounded to the nearest whole number (halves away from zero).
double scaledFontSize(double size);
// The same scaling, under the name the screens use for bare text sizes.
inline double scaledTextSize(double size) { return scaledFontSize(size); }
double roundedMetric(double value);

// Sizes are in points, and a point is one device-independent pixel: fonts are sized in pixels so that a
// 15-point style is 15 pixels high on every screen, whatever its dots per inch.
QFont systemFont(double size, QFont::Weight weight);

// The system font of the weight at the size, with digits of equal width where the toolkit can ask the
// font for them. Qt 6.4 has no font-feature call, so this is the plain system font for now.
QFont monospacedDigitFont(double size, QFont::Weight weight);

// A named text style: a font (by family, else the system font of the weight), a size, letter spacing and
// a case transform.
struct TypeStyle {
    enum class TextTransform { none, lowercase, uppercase };

    std::optional<QString> fontName;
    double normalSize = 17.0;
    bool isFixedSize = false;
    QFont::Weight weight = QFont::Normal;
    std::optional<double> letterSpacing;
    std::optional<TextTransform> textTransform;

    // normalSize when fixed, else normalSize × fontScale rounded.
    double pointSize() const;
    // The named font when it is installed, else the system font of the weight, at pointSize().
    QFont font() const;
    StyledText attributedString(const QString& text, std::optional<QColor> color = std::nullopt) const;
    // A copy with the weight and no font name, so it uses the system font.
    TypeStyle withWeight(QFont::Weight newWeight) const;

    bool operator==(const TypeStyle&) const = default;
};

} // namespace VeskKitCore
