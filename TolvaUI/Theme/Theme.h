#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace VeskKitCore {
class ChangeSignal;
}

namespace Tolva {

// The colour with its alpha replaced.
QColor withAlpha(QColor color, double alpha);

// The colours of the whole interface. Values are plain copies; readers take Theme::current() each time
// they colour something and never keep the colours.
// State: current() and tintColor() live on the GUI thread, which alone reads and writes them.
struct Theme {
    enum class Style { light, dark };

    struct Color {
        struct Text {
            QColor primary;
            QColor secondary;
            QColor tertiary;
            bool operator==(const Text& other) const;
        };

        Style style = Style::light;
        bool increaseContrast = false;
        QColor primary = Qt::white;
        QColor contrast = Qt::black;
        QColor separator = grey(0.0, 0.09);
        QColor contentBackground = QColor(249, 249, 251);
        QColor alternateCellBackground = Qt::white;
        Text text{grey(0.0, 0.84), grey(0.0, 0.52), grey(0.0, 0.4)};
        QColor destructive = QColor(255, 0, 0);

        static Color lightGrayPalette() { return Color{}; }

        // Derived at use time from the palette (and the process-wide tint).
        QColor tint() const;
        QColor selectionTint() const;
        QColor fadedText() const;
        QColor translucentBackground() const;
        QColor softBackground() const;
        QColor denseBackground() const;

        // Style, contrast flag, alternate background and destructive colour take no part.
        bool operator==(const Color& other) const;

        static QColor grey(double white, double alpha);
    };

    struct BuiltIn {
        static Theme lightGray();
        static Theme black();
        static Theme white();
        static Theme darkGray();
        static Theme highContrast(); // Black for a dark current theme, else White
        static Theme inverted();     // White for a dark current theme, else Dark Gray
        static Theme byIdentifier(const QString& identifier); // Light Gray for an unknown one
    };

    QString identifier = QStringLiteral("light");
    QString localizedTitle = defaultTitle();
    Color colors;

    Style style() const { return style_; }
    // Also sets the palette's style, primary and contrast colours.
    void setStyle(Style style);
    bool isHighContrast() const { return highContrast_; }
    // Also sets the palette's increased-contrast flag.
    void setHighContrast(bool highContrast);

    bool isDark() const { return style_ == Style::dark; }
    Theme highContrastVariant() const;

    // Identifier, style and palette (by the palette's own rule).
    bool operator==(const Theme& other) const;

    // Process-wide values; only the window appearance routine assigns them.
    static Theme current();
    // Stores the theme; announces "Theme data changed" when it differs from the previous one.
    static void setCurrent(const Theme& theme);
    static QColor tintColor();
    // Stores the tint, gives it to the key window and always announces the change.
    static void setTintColor(const QColor& color);
    static Theme resolvedForCurrentStyle();
    // The built-in theme that stands out against the current one (the same as BuiltIn::inverted()).
    static Theme contrastingBuiltIn() { return BuiltIn::inverted(); }
    // The fill behind the player's utility buttons: the player theme's contrast at 0.12 (dark) or 0.06.
    static QColor platterColor();

    // The theme or the tint changed: emitted on the main thread's next turn, once for a run of changes.
    // Process-wide, like the theme itself.
    static VeskKitCore::ChangeSignal& dataChanges();

    // The neutral fill of a selected item in a column without keyboard focus.
    static QColor secondarySystemFill();

private:
    static QString defaultTitle();
    Style style_ = Style::light;
    bool highContrast_ = false;
};

// Objects that take their colours from the theme. themeDidChange() may run any number of times.
class Themable {
public:
    virtual ~Themable() = default;
    virtual void themeDidChange() = 0;
};

// A themable object that may be given its own theme instead of following the current one.
class CustomThemable : public Themable {
public:
    const std::optional<Theme>& customTheme() const { return customTheme_; }
    // Stored only; colours follow at the next themeDidChange().
    void setCustomTheme(const std::optional<Theme>& theme) { customTheme_ = theme; }
    // The custom theme when there is one, else the current theme.
    Theme effectiveTheme() const { return customTheme_ ? *customTheme_ : Theme::current(); }
    // Stores the theme as the custom one and re-colours.
    void setEffectiveTheme(const Theme& theme)
    {
        customTheme_ = theme;
        themeDidChange();
    }

private:
    std::optional<Theme> customTheme_;
};

} // namespace Tolva
