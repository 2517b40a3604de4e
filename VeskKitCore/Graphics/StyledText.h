#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace VeskKitCore {

// Text with one font, one kerning and an optional colour over all of it.
struct StyledText {
    QString text;
    QFont font;
    double kerning = 0.0; // extra space between letters, in points
    std::optional<QColor> color;

    // The font with the kerning set as absolute letter spacing, ready for a label or a painter.
    QFont kernedFont() const;

    bool operator==(const StyledText&) const = default;
};

} // namespace VeskKitCore
