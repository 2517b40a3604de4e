/*
 * Builds the built-in themes, holds the current theme and tint, and derives translucent colours
 * from them. Each built-in starts in builtIn(), which sets identity, style and contrast, and some
 * then fill in their own colours. The tint is stored apart from the theme, so changing the theme
 * leaves it alone, yet both announce through dataChanges(). Themes are handed out as copies, and a
 * change takes effect only through setCurrent().
 */
#include "TolvaUI/Theme/Theme.h"

#include "TolvaUI/Theme/DeviceTraits.h"

#include "VeskKitCore/Notifications/ChangeSignal.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCoreUI/WindowHelpers.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QPalette>
#include <QWidget>

namespace Tolva {

namespace {

QString settingsTitle(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Settings"));
}

// The starting theme's builder must not call current(), which would re-enter this static's
// initialisation.
Theme& currentStorage()
{
    static Theme theme = Theme::BuiltIn::lightGray();
    return theme;
}

QColor& tintStorage()
{
    static QColor tint = QColor(0, 0, 255);
    return tint;
}

void announceChange(const QString& logLine)
{
    Theme::dataChanges().announceNextTurn();
    qCDebug(Log::ui).noquote() << logLine;
}

// The title is looked up at build time, so a stored theme keeps the wording it was built with.
Theme builtIn(const char* identifier, const char* titleKey, Theme::Style style, bool highContrast)
{
    Theme theme;
    theme.identifier = QString::fromLatin1(identifier);
    theme.localizedTitle = settingsTitle(titleKey);
    theme.setStyle(style);
    theme.setHighContrast(highContrast);
    return theme;
}

} // namespace

// Replaces the alpha rather than multiplying it: text at 0.84 given 0.1 ends at 0.1. The colour
// comes by value, so the caller's own is untouched.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QColor Theme::Color::grey(double white, double alpha)
{
    QColor color;
    color.setRgbF(static_cast<float>(white), static_cast<float>(white), static_cast<float>(white),
                  static_cast<float>(alpha));
    return color;
}

bool Theme::Color::Text::operator==(const Text& other) const
{
    return primary == other.primary && secondary == other.secondary && tertiary == other.tertiary;
}

QColor Theme::Color::tint() const
{
    return Theme::tintColor();
}

// The contrast setting counts only in the dark style: 0.15 normally, 0.2 with increased contrast.
// Light always uses 0.1.
QColor Theme::Color::selectionTint() const
{
    if (style == Style::light)
        return withAlpha(Theme::tintColor(), 0.1);
    return withAlpha(Theme::tintColor(), increaseContrast ? 0.2 : 0.15);
}

QColor Theme::Color::fadedText() const
{
    return withAlpha(text.primary, style == Style::light ? 0.05 : 0.1);
}

QColor Theme::Color::translucentBackground() const
{
    return withAlpha(contentBackground, 0.92);
}

QColor Theme::Color::softBackground() const
{
    if (style == Style::light)
        return withAlpha(contentBackground, 0.5);
    return withAlpha(contentBackground, increaseContrast ? 0.2 : 0.1);
}

// Differs from softBackground() only in the light style, with 0.92 in place of 0.5.
QColor Theme::Color::denseBackground() const
{
    if (style == Style::light)
        return withAlpha(contentBackground, 0.92);
    return withAlpha(contentBackground, increaseContrast ? 0.2 : 0.1);
}

bool Theme::Color::operator==(const Color& other) const
{
    return primary == other.primary && contrast == other.contrast && separator == other.separator
        && contentBackground == other.contentBackground && text == other.text;
}

QString Theme::defaultTitle()
{
    return settingsTitle("Theme.LightGray");
}

// The style is kept both here and in colors, because the derived colours read their own copy.
// Setting it through this method keeps the two in step and resets primary and contrast.
void Theme::setStyle(Style style)
{
    style_ = style;
    colors.style = style;
    colors.primary = style == Style::dark ? QColor(Qt::black) : QColor(Qt::white);
    colors.contrast = style == Style::dark ? QColor(Qt::white) : QColor(Qt::black);
}

void Theme::setHighContrast(bool highContrast)
{
    highContrast_ = highContrast;
    colors.increaseContrast = highContrast;
}

// Judged by this theme's own style, whereas BuiltIn::highContrast() goes by the current theme.
Theme Theme::highContrastVariant() const
{
    return isDark() ? BuiltIn::black() : BuiltIn::white();
}

// Decides whether setCurrent() announces. The title is not compared, so the same theme with a
// title in another language counts as unchanged.
bool Theme::operator==(const Theme& other) const
{
    return identifier == other.identifier && style_ == other.style_ && colors == other.colors;
}

// Sets no colours beyond those that follow from the style; the others keep their defaults.
Theme Theme::BuiltIn::lightGray()
{
    return builtIn("light", "Theme.LightGray", Style::light, false);
}

Theme Theme::BuiltIn::black()
{
    Theme theme = builtIn("black", "Theme.Black", Style::dark, true);
    auto& c = theme.colors;
    c.separator = Color::grey(1.0, 0.1);
    // The desktop's own dark window background rather than pure black.
    c.contentBackground = DeviceTraits::current().isDesktop ? QColor(30, 30, 30) : QColor(Qt::black);
    c.alternateCellBackground = Color::grey(1.0, 0.07);
    c.text = {Color::grey(1.0, 1.0), Color::grey(1.0, 0.75), Color::grey(1.0, 0.5)};
    return theme;
}

Theme Theme::BuiltIn::white()
{
    Theme theme = builtIn("white", "Theme.White", Style::light, true);
    auto& c = theme.colors;
    c.separator = Color::grey(0.0, 0.12);
    c.contentBackground = Qt::white;
    c.alternateCellBackground = QColor(249, 249, 251);
    c.text = {Color::grey(0.0, 1.0), Color::grey(0.0, 0.6), Color::grey(0.0, 0.55)};
    return theme;
}

Theme Theme::BuiltIn::darkGray()
{
    Theme theme = builtIn("dark", "Theme.DarkGray", Style::dark, false);
    auto& c = theme.colors;
    c.separator = Color::grey(1.0, 0.08);
    c.contentBackground = QColor(28, 28, 30);
    // Translucent black: over the content background of 28, 28, 30 it comes to about 19, 19, 20,
    // so alternate rows turn darker. In black() a white overlay makes them lighter.
    c.alternateCellBackground = Color::grey(0.0, 0.333);
    c.text = {Color::grey(1.0, 0.84), Color::grey(1.0, 0.64), Color::grey(1.0, 0.5)};
    return theme;
}

Theme Theme::BuiltIn::highContrast()
{
    return current().isDark() ? black() : white();
}

// Not its own reverse: light gray leads to dark gray, and dark gray leads to white.
Theme Theme::BuiltIn::inverted()
{
    return current().isDark() ? white() : darkGray();
}

// The strings must match those given to builtIn(). Anything unknown or empty falls back to light
// gray, which is also how "light" is resolved.
Theme Theme::BuiltIn::byIdentifier(const QString& identifier)
{
    if (identifier == QLatin1String("black"))
        return black();
    if (identifier == QLatin1String("white"))
        return white();
    if (identifier == QLatin1String("dark"))
        return darkGray();
    return lightGray();
}

Theme Theme::current()
{
    return currentStorage();
}

void Theme::setCurrent(const Theme& theme)
{
    // Copied before the assignment, which would otherwise overwrite the value to compare with. The
    // new theme is stored even when it counts as equal, so its title is still taken over.
    const Theme previous = currentStorage();
    currentStorage() = theme;
    if (previous == theme)
        return;
    announceChange(QStringLiteral("Theme changed"));
}

QColor Theme::tintColor()
{
    return tintStorage();
}

void Theme::setTintColor(const QColor& color)
{
    tintStorage() = color;
    // Only the window active at this moment gets the new highlight colour, and with none active
    // just the stored tint changes. The announcement follows on every call, even for the same
    // colour.
    if (QWidget* window = VeskKitCore::activeKeyWindow()) {
        QPalette palette = window->palette();
        palette.setColor(QPalette::Highlight, color);
        window->setPalette(palette);
    }
    announceChange(QStringLiteral("Tint changed"));
}

// The current theme decides only between dark and light; the result is always black() or white().
Theme Theme::resolvedForCurrentStyle()
{
    return BuiltIn::highContrast();
}

VeskKitCore::ChangeSignal& Theme::dataChanges()
{
    // Never destroyed: receivers may outlive the statics' end.
    static auto* changes = new VeskKitCore::ChangeSignal;
    return *changes;
}

// Under a dark theme this is white at 0.12, under a light one black at 0.06.
QColor Theme::platterColor()
{
    const Theme player = resolvedForCurrentStyle();
    return withAlpha(player.colors.contrast, player.isDark() ? 0.12 : 0.06);
}

// The same in every theme; an alpha of 41 out of 255 is about 0.16.
QColor Theme::secondarySystemFill()
{
    return QColor(120, 120, 128, 41);
}

} // namespace Tolva
