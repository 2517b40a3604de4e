/*
 * Builds a widget palette from a theme and gives it to the application. The content background is
 * first flattened to an opaque window colour, and the other roles reuse that colour or are mixed
 * over it, except the link, which takes the tint as it is. The tint is process-wide, so the
 * palette has to be built again when either the theme or the tint changes.
 */
#include "TolvaUI/Theme/ThemePalette.h"

#include "TolvaUI/Theme/Theme.h"
#include "TolvaUI/Theme/ThemedStyle.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QApplication>

namespace Tolva {

namespace {

// `top` painted over the opaque `bottom`.
QColor over(const QColor& top, const QColor& bottom)
{
    // The alpha of `bottom` is not read and the result is opaque. Black at 0.84 over white gives 0
    // * 0.84 + 1 * 0.16 = 0.16 in each channel.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)), float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

QColor towards(const QColor& from, const QColor& to, double amount)
{
    // `amount` replaces whatever alpha `to` had: 0 gives `from`, 1 gives `to`.
    return over(withAlpha(to, amount), from);
}

} // namespace

QPalette themePalette(const Theme& theme)
{
    const Theme::Color& colors = theme.colors;
    const QColor window = over(colors.contentBackground, theme.isDark() ? QColor(Qt::black) : QColor(Qt::white));
    // With the default light colours, the red channel goes from 249 towards black by 0.06, to
    // about 234.
    const QColor button = towards(window, colors.contrast, theme.isDark() ? 0.14 : 0.06);
    const QColor text = over(colors.text.primary, window);
    const QColor faint = over(colors.text.tertiary, window);
    QPalette palette(button, window);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Base, window);
        palette.setColor(group, QPalette::AlternateBase, towards(window, colors.contrast, 0.03));
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ToolTipBase, button);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
            palette.setColor(group, role, disabled ? faint : text);
        palette.setColor(group, QPalette::BrightText, window);
        palette.setColor(group, QPalette::PlaceholderText, faint);
        palette.setColor(group, QPalette::Highlight, over(colors.selectionTint(), window));
        palette.setColor(group, QPalette::HighlightedText, text);
        palette.setColor(group, QPalette::Link, colors.tint());
        palette.setColor(group, QPalette::Mid, over(colors.separator, window));
        // An amount of 0.0 leaves this role equal to the window colour in a light theme.
        palette.setColor(group, QPalette::Light, towards(window, colors.contrast, theme.isDark() ? 0.2 : 0.0));
        palette.setColor(group, QPalette::Midlight, towards(window, colors.contrast, 0.08));
        palette.setColor(group, QPalette::Dark, towards(window, colors.contrast, 0.3));
        palette.setColor(group, QPalette::Shadow, towards(window, colors.contrast, 0.45));
    }
    return palette;
}

void applyThemeToApplication()
{
    TOLVA_ASSERT_MAIN_THREAD();
    installThemedStyle();
    QApplication::setPalette(themePalette(Theme::current()));
}

} // namespace Tolva
