#pragma once

#include "TolvaUI/Theme/Theme.h"

#include <QColor>
#include <QDBusVariant>
#include <QObject>

#include <memory>
#include <optional>

namespace Tolva {

// The theme and tint the settings and the desktop's light or dark preference choose, applied to the
// whole program. GUI thread.
namespace Appearance {

struct Settings {
    bool followsSystem = true;
    bool darkMode = false;
    qint64 preferredDarkTheme = 0;  // 0 black, else dark gray
    qint64 preferredLightTheme = 0; // 0 light gray, else white
    std::optional<QColor> storedTint;
    qint64 tintPreference = 0;
    static Settings read();
};

// The built-in theme for a style; more contrast takes black or white.
Theme themeFor(Theme::Style style, const Settings& settings, bool increaseContrast = false);
// The style the settings ask for, given the desktop's.
Theme::Style styleFor(const Settings& settings, Theme::Style desktop);
// The tint: the default one, or the stored colour adjusted to the theme's style by its preference.
QColor tintFor(const Settings& settings, Theme::Style style);
// Sets the current theme (only when it changes) and the tint from the stored settings.
void update(Theme::Style desktop);

} // namespace Appearance

// The desktop's light or dark preference: the XDG desktop portal's colour scheme over D-Bus, asked
// without waiting and followed when it changes, else the lightness of the application palette. The
// appearance is updated whenever it or an appearance setting changes. GUI thread.
class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    explicit SystemColorScheme(QObject* parent = nullptr);
    ~SystemColorScheme() override;

    Theme::Style style() const { return style_; }
    // The portal's value: 1 prefers dark, 2 prefers light, anything else says nothing.
    static std::optional<Theme::Style> styleForPortalValue(uint value);
    static Theme::Style paletteStyle();
    void setPortalValue(uint value);

private Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void apply(Theme::Style style);

    Theme::Style style_;
};

} // namespace Tolva
